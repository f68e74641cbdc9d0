/*
 * Runs the login dialog of the label-printing station: it lists the production lines open to the
 * operator, lets one line, process and printer port be chosen, checks the password and then opens
 * the station window. AbreLoginEstacao creates the dialog and runs it modally; the first show
 * loads the lists, and later choices pass through LinhaEscolhida or the process combo. The row
 * vectors m_linhas and m_processos run parallel to the two combos, and AtualizaContexto copies the
 * current rows into m_contexto. SpeedButton2Click is the common end of the OK button, the Enter
 * key and the popup menu. AbreEstacao then receives the dialog with its filled context.
 */
#include "ui_U_ImpressaoEtiquetasLogin.h"

#include "U_ImpressaoEtiquetasLogin.h"

#include "Banco.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QStyle>
#include <QToolButton>

using tavro::Data_Base;
using tavro::executa;

// Being a QPointer, it turns null by itself when the dialog is deleted, so AbreLoginEstacao can
// test it to tell whether a login is still open.
QPointer<TF_ImpressaoEtiquetasLogin> F_ImpressaoEtiquetasLogin;

namespace {

// FormShow reads these columns by position, so their order must stay in step with its table of
// types: column 0 goes with "D", column 4 with "I".
const QString SqlDireitos = QStringLiteral(
    "/*PRG# 4901*/ SELECT f.imprimir_etiqueta_desossa, f.imprimir_etiqueta_miudos, f.imprimir_etiqueta_tendal,"
    " f.imprimir_etiqueta_embutidos, f.imprimir_etiq_industrializado"
    " FROM tavro_rh.funcionario f WHERE f.username = session_user");

// The lines of the operator (the session's login user) that the types of the session
// list allow, for one company.
const QString SqlLinhasDoUsuario =
    QStringLiteral("  FROM tavro_pcp.linha_producao l"
                   "  JOIN tavro_fis.empresa e ON e.codigo_empresa = l.codigo_empresa"
                   "  JOIN tavro_pcp.usuario_linha_producao u ON u.id_linha_producao = l.id_linha_producao"
                   " WHERE tavro.permissao_empresa(e.codigo_empresa) = 1"
                   "   AND u.usuario = trim(session_user)"
                   "   AND l.codigo_empresa = :codigo_empresa"
                   "   AND l.tipo_processo IN (SELECT c.caracter FROM tavro.clausula_in c WHERE c.chave = :chave)");

// The combo and m_linhas are filled from these rows in the same order, which lets a combo index
// serve as an index into m_linhas. The second sort key fixes the order of lines that share a
// description.
const QString SqlLinha =
    QStringLiteral(
        "/*PRG# 4901*/ SELECT l.id_linha_producao, l.codigo_empresa, l.descricao, l.tipo_processo,"
        " l.codigo_almoxarifado_producao, l.codigo_fabrica, l.desativar_controle_pc_produz, l.permite_selecionar_op,"
        " l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas, l.possui_etapas_producao,"
        " l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir, l.permite_alt_dt_impres_sd_prd,"
        " l.id_layout_etq_entrada_desossa, l.utiliza_esteira_automatizada, l.obriga_ordem_recebimento_op,"
        " l.utiliza_pre_etq_quantidade, coalesce(l.pre_etiqueta_saida_producao, 0) AS pre_etiqueta_saida_producao,"
        " l.fornecedor_esteira_automat, coalesce(l.pre_etiqueta_idalfanumerico, 0) AS pre_etiqueta_idalfanumerico,"
        " coalesce(l.pre_etiqueta_id_tabela_pcp, 0) AS pre_etiqueta_id_tabela_pcp,"
        " coalesce(l.confirmar_pecas_secundaria, 0) AS confirmar_pecas_secundaria") +
    SqlLinhasDoUsuario + QStringLiteral("   AND l.ativa = 1 ORDER BY l.descricao, l.id_linha_producao");

// The default line: its first row, active or not (ordered so that the first row is
// always the same one).
const QString SqlLinhaPadrao = QStringLiteral("/*PRG# 4901*/ SELECT l.id_linha_producao, l.tipo_processo") +
                               SqlLinhasDoUsuario + QStringLiteral(" ORDER BY l.id_linha_producao LIMIT 1");

// Lists just the steps of the line whose pesagem_saida is 'M'. A pesagem_entrada other than 'A',
// null included, is described as 'Manual'. Rows come in sequence order, so the first one, which
// ConfiguraProcessos selects, is the earliest step.
const QString SqlProcesso = QStringLiteral(
    "/*PRG# 4901*/ SELECT lp.id_linha_producao_processo, lp.id_linha_producao, p.id_processo, p.descricao_processo,"
    " lp.sequencia, lp.pesagem_entrada,"
    " CASE WHEN lp.pesagem_entrada = 'A' THEN 'Automática' ELSE 'Manual' END AS descricao_entrada,"
    " lp.pesagem_saida, CASE WHEN lp.pesagem_saida = 'A' THEN 'Automática' ELSE 'Manual' END AS descricao_saida,"
    " lp.agrupar, lp.imprimir_etiqueta, lp.codigo_almoxarifado"
    "  FROM tavro_pcp.processo p"
    "  JOIN tavro_pcp.linha_producao_processo lp ON lp.id_processo = p.id_processo"
    " WHERE lp.id_linha_producao = :id_linha_producao AND lp.pesagem_saida = 'M'"
    " ORDER BY lp.sequencia, lp.id_linha_producao_processo");

// The user name is compared in upper case on both sides, so a row stored with different casing
// still matches the session user.
const QString SqlDireitosUsuarioEstorno =
    QStringLiteral("/*PRG# 4901*/ SELECT p.codigo_empresa, p.tipo_permissao_estorno, p.forma_leitura, p.usuario"
                   "  FROM tavro_pcp.parametro_usuario_estorno p"
                   " WHERE upper(p.usuario) = upper(session_user) AND p.codigo_empresa = :codigo_empresa");

// The keys of binds are the placeholder names without the colon: "codigo_empresa" fills
// :codigo_empresa.
QSqlQuery abrir(const QString& sql, const QVariantMap& binds = {})
{
    return executa(Data_Base(), sql, binds);
}

} // namespace

TF_ImpressaoEtiquetasLogin::TF_ImpressaoEtiquetasLogin(QWidget* parent)
    : TCF_Login(parent), ui(new Ui::TF_ImpressaoEtiquetasLogin)
{
    MontarTela(ui);
    Database_Login = QStringLiteral("Database_Login_Etiqueta");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    SpeedButton2()->setToolTip(QStringLiteral("Loga o usuário"));
    SpeedButton1()->setToolTip(QStringLiteral("Fecha a tela"));
    PreparaSenha(ui->Edit2);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* ok = m_popup->addAction(QStringLiteral("&Ok"));
    ok->setObjectName(QStringLiteral("Ok1"));
    ok->setShortcut(QKeySequence(Qt::Key_Return));
    QAction* cancela = m_popup->addAction(QStringLiteral("&Cancel"));
    cancela->setObjectName(QStringLiteral("Cancel1"));
    cancela->setShortcut(QKeySequence(Qt::Key_Escape));
    // The menu entries click the buttons instead of calling the handlers, so menu, keyboard and
    // mouse go through the same path.
    connect(ok, &QAction::triggered, SpeedButton2(), &QToolButton::click);
    connect(cancela, &QAction::triggered, SpeedButton1(), &QToolButton::click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_popup->popup(mapToGlobal(p)); });

    // Enter in any field logs in (the fields do not walk to the next control).
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Edit1, ui->Edit2, ui->DBLookupComboBox2, ui->cmbProcessos,
                                                      ui->ComboBox1, ui->ComboBox1->lineEdit()}) {
        w->setProperty("teclaEnterPropria", true);
        // An editable combo box holds a separate line edit that gets its own key events, which is
        // why ComboBox1 and its lineEdit() are both in the list.
        w->installEventFilter(this);
    }
    // Fires on changes by the user and by setCurrentIndex alike; FormShow and SelecionaLinha rely
    // on the latter to run the line change.
    connect(ui->DBLookupComboBox2, &QComboBox::currentIndexChanged, this,
            [this](int i) { tavro::guarda([this, i] { LinhaEscolhida(i); }); });
    // An index of -1 is fine here: AtualizaContexto checks the range and then leaves the process
    // record empty.
    connect(ui->cmbProcessos, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_processoAtual = i;
        AtualizaContexto();
    });
    connect(ui->ComboBox1, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { m_contexto.portaImpressora = t; });
    // The signal above reports later changes only, so the text already in the combo has to be
    // copied once by hand.
    m_contexto.portaImpressora = ui->ComboBox1->currentText();
}

TF_ImpressaoEtiquetasLogin::~TF_ImpressaoEtiquetasLogin()
{
    // The Ui object is not a QObject, so no parent frees it.
    delete ui;
}

QLineEdit* TF_ImpressaoEtiquetasLogin::Edit1() const
{
    return ui->Edit1;
}
QLineEdit* TF_ImpressaoEtiquetasLogin::Edit2() const
{
    return ui->Edit2;
}
QComboBox* TF_ImpressaoEtiquetasLogin::DBLookupComboBox2() const
{
    return ui->DBLookupComboBox2;
}
QComboBox* TF_ImpressaoEtiquetasLogin::cmbProcessos() const
{
    return ui->cmbProcessos;
}
QComboBox* TF_ImpressaoEtiquetasLogin::ComboBox1() const
{
    return ui->ComboBox1;
}
QLabel* TF_ImpressaoEtiquetasLogin::lblProcessos() const
{
    return ui->lblProcessos;
}

// The lists are loaded on the first show only, so showing the dialog again keeps the chosen line
// and process. FormActivate runs on each show, after FormShow, and puts the user name and the
// focus back in place.
void TF_ImpressaoEtiquetasLogin::showEvent(QShowEvent* e)
{
    TCF_Login::showEvent(e);
    if (!m_mostrado) {
        m_mostrado = true;
        tavro::guarda([this] { FormShow(); });
    }
    tavro::guarda([this] { FormActivate(); });
}

// Catches Enter and Escape in the watched fields before the fields handle them. Returning true
// ends the event there, so one key press cannot click the button and then also reach
// keyPressEvent.
bool TF_ImpressaoEtiquetasLogin::eventFilter(QObject* alvo, QEvent* evento)
{
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            SpeedButton2()->click();
            return true;
        }
        if (tecla == Qt::Key_Escape) {
            SpeedButton1()->click();
            return true;
        }
    }
    return TCF_Login::eventFilter(alvo, evento);
}

// Covers Enter when the focus is on a widget without the event filter. Qt::Key_Return is the main
// key and Qt::Key_Enter the one on the numeric keypad.
void TF_ImpressaoEtiquetasLogin::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        SpeedButton2()->click();
        return;
    }
    TCF_Login::keyPressEvent(e);
}

// QDialog calls reject() for Escape and for the title bar's close button, so sending it to
// SpeedButton1 gives all ways of cancelling the same handling.
void TF_ImpressaoEtiquetasLogin::reject()
{
    SpeedButton1()->click();
}

// Loads everything the dialog offers, in an order that matters: permitted types first, since the
// line queries filter by them, then the lines, the processes of the current line, the default line
// and last the station's printer port, which needs the company of the chosen line.
void TF_ImpressaoEtiquetasLogin::FormShow()
{
    m_contexto.ID_Local_Producao = -1;
    m_contexto.localProducao.clear();

    // The line types the operator may label, in the list of this form's own key.
    QSqlQuery direitos = abrir(SqlDireitos);
    // Clearing comes before the test for a row, so an operator without a funcionario row ends with
    // an empty type list. The line query then returns nothing and VerificaLinhasUsuario stops the
    // login at OK.
    LimpaClausulaIn(ChaveTiposLinha);
    if (direitos.next()) {
        const struct {
            int coluna;
            const char* tipo;
        } tipos[] = {{0, "D"}, {1, "M"}, {2, "T"}, {3, "E"}, {4, "I"}};
        // Adds a type for each right that equals 1; null and 0 add nothing. With the columns 1, 0,
        // 1, 0, 0 the list becomes "D" and "T", and just lines with those values in tipo_processo
        // are offered.
        for (const auto& t : tipos)
            if (direitos.value(t.coluna).toInt() == 1)
                InsereClausulaIn(ChaveTiposLinha, QString::fromLatin1(t.tipo));
    }

    const QVariantMap binds{{QStringLiteral("codigo_empresa"), EmpresaAtual()},
                            {QStringLiteral("chave"), ChaveTiposLinha}};
    m_linhas.clear();
    {
        QSqlQuery q = abrir(SqlLinha, binds);
        while (q.next())
            m_linhas.push_back(q.record());
    }
    {
        // Adding the first item to an empty QComboBox selects it and emits currentIndexChanged.
        // Without the blocker LinhaEscolhida would run in the middle of the filling.
        const QSignalBlocker bloqueio(ui->DBLookupComboBox2);
        ui->DBLookupComboBox2->clear();
        for (const QSqlRecord& r : m_linhas)
            ui->DBLookupComboBox2->addItem(r.value(QStringLiteral("descricao")).toString(),
                                           r.value(QStringLiteral("id_linha_producao")));
        ui->DBLookupComboBox2->setCurrentIndex(-1);
    }
    // The combo shows no selection at this point, yet the context already works on the first row.
    // The two may differ until a line is chosen, so read the current line from m_linhaAtual and
    // not from the combo.
    m_linhaAtual = m_linhas.empty() ? -1 : 0;
    AtualizaContexto();
    // Needs the context updated just before, because it asks m_contexto whether the line has steps
    // and which id it has.
    ConfiguraProcessos();
    m_contexto.UsandoLocalProducao = UtilizaProducaoPorLocal();

    // The default line; when it is not listed nothing is selected and the line list
    // stays on its first row.
    const QVariant padrao = tavro::primeiroValor(Data_Base(), SqlLinhaPadrao, binds);
    // The default query also accepts inactive lines while the combo holds active ones, so a
    // default that exists may still not be found; findData then returns -1.
    const int indice = padrao.isNull() ? -1 : ui->DBLookupComboBox2->findData(padrao);
    if (indice >= 0)
        ui->DBLookupComboBox2->setCurrentIndex(indice); // runs the line change
    // Repeats what LinhaEscolhida does, for the case where no default was selected and the change
    // handler did not run.
    m_contexto.v_origem = m_contexto.valorLinha(QStringLiteral("tipo_processo")).toString();

    ui->ComboBox1->setCurrentIndex(0);
    // An operator without lines has no company in the context, so the current company is used to
    // find the station's parameters.
    const QVariant empresa = m_contexto.temLinha() ? m_contexto.codigo_empresa : EmpresaAtual();
    m_contexto.parametroPeriferico = CarregaParametrosPeriferico(empresa.toInt(), NomeEstacao());
    // ComboBox1 is editable, so a stored port that is not among its items is still shown as typed
    // text.
    if (m_contexto.parametroPeriferico.Parametrizado)
        ui->ComboBox1->setCurrentText(m_contexto.parametroPeriferico.portaImpressora1);
    // Setting a combo to the value it already has emits no signal, so the port is copied here in
    // any case.
    m_contexto.portaImpressora = ui->ComboBox1->currentText();

    m_contexto.arquivo_balanca = BuscaConfiguracao(QStringLiteral("arquivo_balanca")).toString();
}

void TF_ImpressaoEtiquetasLogin::FormActivate()
{
    // The operator is the session's login user, whatever role the session enabled.
    ui->Edit1->setText(UsuarioAtual());
    ui->Edit2->setFocus();
}

// Moves the context to another line. The first AtualizaContexto must come before the other calls,
// which read the company, type and steps of the new line. ConfiguraProcessos comes last and
// replaces the process list, which until then still belongs to the previous line.
void TF_ImpressaoEtiquetasLogin::LinhaEscolhida(int indice)
{
    if (indice < 0 || indice >= int(m_linhas.size()))
        return;
    m_linhaAtual = indice;
    AtualizaContexto();
    m_contexto.v_origem = m_contexto.valorLinha(QStringLiteral("tipo_processo")).toString();
    m_contexto.UsandoLocalProducao = UtilizaProducaoPorLocal();
    ConfiguraProcessos();
}

// Selects a line from code and returns false, changing nothing, when the id is not listed.
bool TF_ImpressaoEtiquetasLogin::SelecionaLinha(int id_linha_producao)
{
    const int i = ui->DBLookupComboBox2->findData(id_linha_producao);
    if (i < 0)
        return false;
    // setCurrentIndex emits nothing when the index stays the same, so the handler is called
    // directly to make sure the line's data is read again.
    if (i == ui->DBLookupComboBox2->currentIndex())
        LinhaEscolhida(i);
    else
        ui->DBLookupComboBox2->setCurrentIndex(i);
    return true;
}

// Searches the processes of the current line, so the line has to be selected first. If the process
// is already current no signal is sent, and none is needed because the context holds it already.
bool TF_ImpressaoEtiquetasLogin::SelecionaProcesso(int id_processo)
{
    const int i = ui->cmbProcessos->findData(id_processo);
    if (i >= 0)
        ui->cmbProcessos->setCurrentIndex(i);
    return i >= 0;
}

// Rebuilds the process list for the current line. A line without steps gets hidden controls, an
// empty list and index -1, so no process of the previous line stays in the context.
void TF_ImpressaoEtiquetasLogin::ConfiguraProcessos()
{
    const bool etapas = m_contexto.linhaPossuiEtapas();
    ui->lblProcessos->setVisible(etapas);
    ui->cmbProcessos->setVisible(etapas);
    m_processos.clear();
    {
        const QSignalBlocker bloqueio(ui->cmbProcessos);
        ui->cmbProcessos->clear();
        if (etapas) {
            QSqlQuery q = abrir(SqlProcesso, {{QStringLiteral("id_linha_producao"), m_contexto.idLinha()}});
            while (q.next()) {
                m_processos.push_back(q.record());
                ui->cmbProcessos->addItem(q.value(QStringLiteral("descricao_processo")).toString(),
                                          q.value(QStringLiteral("id_processo")));
            }
        }
        ui->cmbProcessos->setCurrentIndex(m_processos.empty() ? -1 : 0);
    }
    // The signals were blocked while the combo was filled, so the index and the context are
    // brought up to date by hand.
    m_processoAtual = m_processos.empty() ? -1 : 0;
    AtualizaContexto();
}

// Copies the current rows into the context. An index out of range gives an empty record, so
// callers may pass through states such as -1 with no extra check. The line is assigned first
// because the company and the step test below are read from it.
void TF_ImpressaoEtiquetasLogin::AtualizaContexto()
{
    const bool linha = m_linhaAtual >= 0 && m_linhaAtual < int(m_linhas.size());
    m_contexto.linha = linha ? m_linhas[m_linhaAtual] : QSqlRecord();
    m_contexto.codigo_empresa = linha ? m_contexto.valorLinha(QStringLiteral("codigo_empresa")) : QVariant();
    const bool processo =
        m_contexto.linhaPossuiEtapas() && m_processoAtual >= 0 && m_processoAtual < int(m_processos.size());
    m_contexto.processo = processo ? m_processos[m_processoAtual] : QSqlRecord();
}

// Answers true just for a stored value of 1; no line, no parameter row, null or a failed query all
// give false. The result depends on the company of the current line, so it is asked again after a
// line change and at OK.
bool TF_ImpressaoEtiquetasLogin::UtilizaProducaoPorLocal()
{
    if (!m_contexto.temLinha())
        return false;
    try {
        return tavro::primeiroValor(
                   Data_Base(),
                   QStringLiteral("/*PRG# 4901*/ SELECT coalesce(p.producao_por_local, 0)"
                                  "  FROM tavro_pcp.parametros p WHERE p.codigo_empresa = :codigo_empresa"),
                   {{QStringLiteral("codigo_empresa"), m_contexto.codigo_empresa}})
                   .toInt() == 1;
    } catch (const std::exception&) {
        return false; // read as "locations not in use"
    }
}

// Finds the operator's location with the lowest id when several are registered. For id 7 and
// description "Sala" the context gets 7 and "7 - Sala".
bool TF_ImpressaoEtiquetasLogin::BuscaLocalProducao()
{
    // Reset before the query, so that no row or an error leaves -1 and an empty text and not the
    // values of an earlier attempt.
    m_contexto.ID_Local_Producao = -1;
    m_contexto.localProducao.clear();
    try {
        QSqlQuery q =
            abrir(QStringLiteral("/*PRG# 4901*/ SELECT l.id_local_producao,"
                                 " l.id_local_producao || ' - ' || l.descricao AS descricao"
                                 "  FROM tavro_pcp.parametros p"
                                 "  JOIN tavro_pcp.local_producao_usuario u ON u.id_parametros = p.id_parametros"
                                 "  JOIN tavro_pcp.local_producao l ON l.id_local_producao = u.id_local_producao"
                                 " WHERE p.codigo_empresa = :codigo_empresa"
                                 "   AND upper(u.usuario) = upper(session_user)"
                                 " ORDER BY l.id_local_producao LIMIT 1"),
                  {{QStringLiteral("codigo_empresa"), m_contexto.codigo_empresa}});
        if (!q.next())
            return false;
        m_contexto.ID_Local_Producao = q.value(0).toInt();
        m_contexto.localProducao = q.value(1).toString();
        return true;
    } catch (const std::exception&) {
        return false; // read as "no location"
    }
}

void TF_ImpressaoEtiquetasLogin::VerificaLinhasUsuario()
{
    if (!m_linhas.empty())
        return;
    tavro::modal::aviso(MensagemSemPermissao, this);
    // The exception leaves SpeedButton2Click at once, so neither the order check nor the station
    // opening runs.
    throw tavro::Abort();
}

// Requires an open order on the chosen line: the order has no data_encerramento, and one of its
// history rows has no data_fim and a situacao of 'A' or 'S'. The id found is not used, just
// whether there is one; without it a message is shown and the login ends with Abort.
void TF_ImpressaoEtiquetasLogin::VerificaOrdemAtiva()
{
    const QVariant ordem = tavro::primeiroValor(
        Data_Base(),
        QStringLiteral("/*PRG# 4901*/ SELECT DISTINCT h.id_tabela_pcp"
                       "  FROM tavro_pcp.historico_horas_tabela_pcp h"
                       "  JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = h.id_tabela_pcp"
                       " WHERE h.situacao IN ('A', 'S') AND t.id_linha_producao = :id_linha_producao"
                       "   AND t.data_encerramento IS NULL AND h.data_fim IS NULL"),
        {{QStringLiteral("id_linha_producao"), m_contexto.idLinha()}});
    if (!ordem.isNull())
        return;
    ExibeMensagemPadrao(
        QStringLiteral("Não é possível iniciar a pesagem! \rNão existe Ordem de Produção ativa  para a linha ") +
            QString::number(m_contexto.idLinha()) + QStringLiteral(" - ") +
            m_contexto.valorLinha(QStringLiteral("descricao")).toString() + QStringLiteral(" !"),
        27, true);
    throw tavro::Abort();
}

void TF_ImpressaoEtiquetasLogin::AbreDireitosUsuarioEstorno()
{
    // Cleared first, so an operator with no row for this company gets empty values and not those
    // of a line chosen before.
    m_contexto.tipoPermissaoEstorno.clear();
    m_contexto.formaLeituraEstorno.clear();
    QSqlQuery q = abrir(SqlDireitosUsuarioEstorno, {{QStringLiteral("codigo_empresa"), m_contexto.codigo_empresa}});
    if (q.next()) {
        m_contexto.tipoPermissaoEstorno = q.value(QStringLiteral("tipo_permissao_estorno")).toString();
        m_contexto.formaLeituraEstorno = q.value(QStringLiteral("forma_leitura")).toString();
    }
}

// Carries out the login. The steps run from the printer port through the password to the checks of
// lines, orders and location, and the station opens after all of them pass. A refused password or
// an Abort leaves the dialog open for another try, while a missing location closes it as rejected.
void TF_ImpressaoEtiquetasLogin::SpeedButton2Click()
{
    // One OK at a time: an Enter that arrives while a message of this OK is open
    // belongs to that message.
    if (m_emOk || !SairDoCampoAtual())
        return;
    m_emOk = true;
    // The destructor clears the flag on each way out, including the early returns and the Abort
    // exceptions thrown by the checks. A flag left set would make the dialog ignore all later OKs.
    struct Fim {
        bool& f;
        ~Fim() { f = false; }
    } fim{m_emOk};

    m_contexto.v_origem = m_contexto.valorLinha(QStringLiteral("tipo_processo")).toString();
    m_contexto.UsandoLocalProducao = UtilizaProducaoPorLocal();

    // The printer port is kept for this workstation even when the password is refused.
    m_contexto.portaImpressora = ui->ComboBox1->currentText();
    executa(
        Data_Base(),
        QStringLiteral("/*PRG# 4901*/ UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = :porta_impressora_1"
                       " WHERE id_parametro_balanca = :id_parametro_balanca"),
        {{QStringLiteral("porta_impressora_1"), m_contexto.portaImpressora},
         {QStringLiteral("id_parametro_balanca"), m_contexto.parametroPeriferico.id_parametro_balanca}});

    QString motivo;
    // There are three outcomes: the password matches, the server cannot be reached, or anything
    // else, which is shown as an invalid password. The reason in motivo is added to the message
    // just in the unreachable case.
    const ResultadoSenha senha = VerificaSenha(ui->Edit1->text(), ui->Edit2->text(), &motivo);
    if (senha != ResultadoSenha::Confere) {
        m_contexto.conectou = false;
        m_contexto.operador.clear();
        if (senha == ResultadoSenha::ServidorInacessivel)
            tavro::modal::erro(
                MensagemServidorInacessivel + (motivo.isEmpty() ? QString() : QStringLiteral("\n") + motivo), this);
        else
            tavro::modal::erro(MensagemSenhaInvalida, this);
        // The dialog stays open with the password selected, so the next typing replaces it.
        ui->Edit2->setFocus();
        ui->Edit2->selectAll();
        return;
    }
    ui->Edit2->clear(); // nothing of the password stays after the check

    AbreDireitosUsuarioEstorno();
    m_contexto.conectou = true;
    m_contexto.operador = ui->Edit1->text();
    // A PostgreSQL oid is an unsigned 32-bit number, so values such as 3000000000 do not fit a
    // signed int; hence the bigint cast and toLongLong.
    m_contexto.codigo_user = tavro::primeiroValor(Data_Base(),
                                                  QStringLiteral("/*PRG# 4901*/ SELECT oid::bigint AS id FROM pg_roles"
                                                                 " WHERE rolname = :usuario"),
                                                  {{QStringLiteral("usuario"), m_contexto.operador}})
                                 .toLongLong();

    VerificaLinhasUsuario();
    VerificaOrdemAtiva();

    if (m_contexto.UsandoLocalProducao && !BuscaLocalProducao()) {
        tavro::modal::erro(QStringLiteral("Nenhhum \"Local de Produção\" cadastrado para o usuário ") +
                               m_contexto.operador +
                               QStringLiteral(".\n Informe o Local de Produção nos Parâmetros para continuar !"),
                           this);
        done(QDialog::Rejected);
        return;
    }

    // The station window runs inside this call, so the login is accepted when the call returns and
    // this dialog exists for the whole time the station is open.
    AbreEstacao(this);
    done(QDialog::Accepted);
}

namespace {
// Holds the replacement for the station opening. As a function-local static it is built on first
// use, so DefineAberturaEstacao may be called even while other globals are being initialised.
std::function<void(TF_ImpressaoEtiquetasLogin*)>& aberturaEstacao()
{
    static std::function<void(TF_ImpressaoEtiquetasLogin*)> f;
    return f;
}
} // namespace

// Replaces the way AbreEstacao opens the station; passing an empty function brings back the
// built-in window.
void DefineAberturaEstacao(std::function<void(TF_ImpressaoEtiquetasLogin*)> abertura)
{
    aberturaEstacao() = std::move(abertura);
}

// Tries three ways in turn: the registered function if there is one, else the station window
// already open, which is brought to the front, else a new window shown modally.
void AbreEstacao(TF_ImpressaoEtiquetasLogin* login)
{
    if (aberturaEstacao()) {
        aberturaEstacao()(login);
        return;
    }
    if (F_ImpressaoEtiquetas) {
        F_ImpressaoEtiquetas->raise();
        F_ImpressaoEtiquetas->activateWindow();
        return;
    }
    // A window of its own (not a child of the login), freed when it ends.
    auto* estacao = new TF_ImpressaoEtiquetas(login);
    estacao->setWindowFlag(Qt::Window);
    // Libera deletes the window below; deletion on close as well would free it twice.
    estacao->setAttribute(Qt::WA_DeleteOnClose, false);
    F_ImpressaoEtiquetas = estacao;
    // Frees the window when the scope ends, also when an exception leaves mostrarModal.
    struct Libera {
        TF_ImpressaoEtiquetas* f;
        ~Libera() { delete f; }
    } libera{estacao};
    tavro::modal::mostrarModal(estacao);
}

// Keeps a single login at a time: a second call while one is open brings that one to the front and
// returns at once. Otherwise the call lasts until the dialog ends and then deletes it, so callers
// must not keep a pointer to it.
void AbreLoginEstacao(QWidget* pai)
{
    if (F_ImpressaoEtiquetasLogin) {
        F_ImpressaoEtiquetasLogin->raise();
        F_ImpressaoEtiquetasLogin->activateWindow();
        return;
    }
    auto* login = new TF_ImpressaoEtiquetasLogin(pai);
    F_ImpressaoEtiquetasLogin = login;
    // Deletes the dialog on normal return and on an exception alike, which also resets
    // F_ImpressaoEtiquetasLogin for the next call.
    struct Libera {
        TF_ImpressaoEtiquetasLogin* f;
        ~Libera() { delete f; }
    } libera{login};
    tavro::modal::exec(login);
}
