/*
 * Puts pallets into stock addresses and takes them out again, one label reading at a time. The
 * serial reader, the text field and the manual dialogs all hand their text to
 * ComDataPacketLeitorPacket, which goes by the first letter: C sets the chamber, E the address,
 * and other text is handled as a pallet label. The exit handlers of the two fields check the codes
 * and keep the address in use in V_ID_ENDERECO, without which no pallet is taken in. An accepted
 * pallet number joins clausula_in, is loaded into the grid and is confirmed at once by
 * b_confirmaClick in its own transaction. A change of operation, chamber or address empties
 * clausula_in and so starts a new batch.
 */
#include "U_EnderecamentoPallet.h"

#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "NumEdit.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletConsultas.h"
#include "U_PalletDesmontar.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Joins the lines of a message; the thrown error text at the end of b_confirmaClick is built with
// it too.
const QString Nl = QStringLiteral("\r");

// Chamber and address codes are whole numbers, so the field takes no decimals; the handlers rely
// on this when they cast Value() to qlonglong for the queries.
TNumEdit* campoNumerico(QWidget* pai, const char* nome)
{
    auto* e = new TNumEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->setDecimals(0);
    return e;
}

// The button takes no focus, so a click on it does not by itself move the focus out of the field
// being edited. The click handlers set the focus they need themselves.
QToolButton* botao(QWidget* pai, const char* nome, const QString& texto, const QString& dica = {})
{
    auto* b = new QToolButton(pai);
    b->setObjectName(QLatin1String(nome));
    b->setText(texto);
    b->setToolTip(dica);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The number of a chamber or address label: every label letter becomes a blank. Only a
// whole number that an id can hold counts; anything else names no chamber or address.
bool numeroDoRotulo(const QString& leitura, QChar letra, double& numero)
{
    // "C0012" becomes " 0012" and gives 12. "C" alone leaves an empty text and "C1C2" leaves "1
    // 2"; neither converts, so both are refused. The 9e15 limit stays below 2^53, the range in
    // which a double holds each whole number exactly, so the later cast to qlonglong loses
    // nothing.
    QString t = leitura;
    t.replace(letra, u' ');
    bool ok = false;
    numero = t.trimmed().toDouble(&ok);
    return ok && numero == std::floor(numero) && numero >= 0 && numero <= 9e15;
}
} // namespace

// Builds the controls first and connects them afterwards, because the handlers use panels, fields
// and the grid model together. What depends on the station or the company parameters waits for
// FormShow.
TF_EnderecamentoPallet::TF_EnderecamentoPallet(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_EnderecamentoPallet"));
    setWindowTitle(QStringLiteral("Endereçamento Pallets"));
    resize(980, 620);
    B_Sair()->setText(QStringLiteral("<F1> &Sair"));
    SpeedButton3 = AdicionaBotao(QStringLiteral("SpeedButton3"), QStringLiteral("<F8> Configurar"));
    B_CodBarManual = AdicionaBotao(QStringLiteral("B_CodBarManual"), QStringLiteral("CodBar &Manual"));
    b_consulta = AdicionaBotao(QStringLiteral("b_consulta"), QStringLiteral("<F2> &Consulta"));
    tavro::MostraBotao(ToolBar1(), b_consulta, false);

    auto* rgOperacao = new QGroupBox(QStringLiteral("Operação - F7"), Conteudo());
    rgOperacao->setObjectName(QStringLiteral("rgOperacao"));
    Entrada = new QRadioButton(QStringLiteral("Entrada"), rgOperacao);
    Saida = new QRadioButton(QStringLiteral("Saída"), rgOperacao);
    // Checked before toggled is connected further down, so this does not run OperacaoMudou while
    // the panels it shows and hides do not exist yet.
    Entrada->setChecked(true);
    auto* grupo = new QButtonGroup(this);
    grupo->addButton(Entrada);
    grupo->addButton(Saida);
    auto* lo = new QHBoxLayout(rgOperacao);
    lo->addWidget(Entrada);
    lo->addWidget(Saida);

    pnlCamara = new QWidget(Conteudo());
    pnlCamara->setObjectName(QStringLiteral("pnlCamara"));
    nEdtCamara = campoNumerico(pnlCamara, "nEdtCamara");
    b_Camara = botao(pnlCamara, "b_Camara", QStringLiteral("..."), QStringLiteral("F4-Consulta"));
    lblCamara = new QLabel(pnlCamara);
    lblCamara->setObjectName(QStringLiteral("lblCamara"));
    auto* lc = new QHBoxLayout(pnlCamara);
    lc->addWidget(new QLabel(QStringLiteral("F4 Câmara"), pnlCamara));
    lc->addWidget(nEdtCamara);
    lc->addWidget(b_Camara);
    lc->addWidget(lblCamara, 1);

    pnlEndereco = new QWidget(Conteudo());
    pnlEndereco->setObjectName(QStringLiteral("pnlEndereco"));
    nEdtEndereco = campoNumerico(pnlEndereco, "nEdtEndereco");
    b_endereco = botao(pnlEndereco, "b_endereco", QStringLiteral("..."), QStringLiteral("F4-Consulta"));
    lblEndereco = new QLabel(pnlEndereco);
    lblEndereco->setObjectName(QStringLiteral("lblEndereco"));
    auto* le = new QHBoxLayout(pnlEndereco);
    le->addWidget(new QLabel(QStringLiteral("F6 Endereço"), pnlEndereco));
    le->addWidget(nEdtEndereco);
    le->addWidget(b_endereco);
    le->addWidget(lblEndereco, 1);

    pnlCodBar = new QWidget(Conteudo());
    pnlCodBar->setObjectName(QStringLiteral("pnlCodBar"));
    EdtCodBar = new QLineEdit(pnlCodBar);
    EdtCodBar->setObjectName(QStringLiteral("EdtCodBar"));
    EdtCodBar->setProperty("teclaEnterPropria", true);
    auto* lb = new QHBoxLayout(pnlCodBar);
    lb->addWidget(new QLabel(QStringLiteral("Código de Barras"), pnlCodBar));
    lb->addWidget(EdtCodBar, 1);

    // The keys are the column aliases of the query in AtualizaListaPallets, so renaming one side
    // needs the other. That query also returns columns without a heading here, such as
    // id_destino_abate, which b_confirmaClick reads from the record.
    Q_EnderecamentoPallet = new ModeloRegistros({{QStringLiteral("id_pallet"), QStringLiteral("Pallet")},
                                                 {QStringLiteral("tipo_descricao"), QStringLiteral("Tipo")},
                                                 {QStringLiteral("produto"), QStringLiteral("Produto")},
                                                 {QStringLiteral("cliente"), QStringLiteral("Cliente")},
                                                 {QStringLiteral("contrato"), QStringLiteral("Contrato")},
                                                 {QStringLiteral("endereco"), QStringLiteral("Endereço Almoxarifado")},
                                                 {QStringLiteral("camara"), QStringLiteral("Câmara")},
                                                 {QStringLiteral("quantidade_caixa"), QStringLiteral("Qtde Etiquetas")},
                                                 {QStringLiteral("situacao_descricao"), QStringLiteral("Situação")},
                                                 {QStringLiteral("origem"), QStringLiteral("Origem")}},
                                                this);
    grdEndPallet = tavro::pallets::NovaGrade(Conteudo(), "grdEndPallet", Q_EnderecamentoPallet);
    auto* l = new QVBoxLayout(Conteudo());
    l->addWidget(rgOperacao);
    l->addWidget(pnlCamara);
    l->addWidget(pnlEndereco);
    l->addWidget(pnlCodBar);
    l->addWidget(grdEndPallet, 1);

    // The same two handlers are also called directly after a label or a search sets a field, so
    // they must stand being run twice for one value.
    RegistraSaida(nEdtCamara, [this] { nEdtCamaraExit(); });
    RegistraSaida(nEdtEndereco, [this] { edtEnderecoExit(); });
    // Remembers the value a field had when it was entered, so that its exit handler can tell a
    // real change from merely passing through. The signal belongs to the whole application, so the
    // connection is kept in m_foco for the destructor to cut.
    m_foco = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* agora) {
        if (agora == nEdtCamara)
            v_old_camara = nEdtCamara->Value();
        else if (agora == nEdtEndereco)
            v_old_endereco = nEdtEndereco->Value();
    });
    // The two buttons exclude each other, so a switch in either direction toggles Entrada exactly
    // once and one connection covers both.
    connect(Entrada, &QRadioButton::toggled, this, [this] { tavro::guarda([this] { OperacaoMudou(); }); });
    // Label letters are compared in upper case, so "p12" typed here becomes "P12". textEdited is
    // emitted for the user's editing and not for setText, so the correction does not call this
    // again.
    connect(EdtCodBar, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper())
            EdtCodBar->setText(t.toUpper());
    });
    // Emptied after every reading, refused or not: a label is never joined to the next one.
    tavro::leitura::LigaCampoLeitor(EdtCodBar, [this](const QString& t) { ComDataPacketLeitorPacket(t); });
    connect(b_Camara, &QToolButton::clicked, this, [this] { tavro::guarda([this] { b_CamaraClick(); }); });
    connect(b_endereco, &QToolButton::clicked, this, [this] { tavro::guarda([this] { b_enderecoClick(); }); });
    connect(b_consulta, &QToolButton::clicked, this, [this] {
        tavro::guarda([this] {
            TF_ConsultaPallet c(this);
            c.setWindowFlag(Qt::Window);
            tavro::modal::mostrarModal(&c);
        });
    });
    connect(B_CodBarManual, &QToolButton::clicked, this, [this] {
        // A typed code takes the same path as one from the reader, with the same checks; a
        // cancelled dialog or a blank text is dropped here.
        tavro::guarda([this] {
            QInputDialog d(this);
            d.setObjectName(QStringLiteral("CodBarManual"));
            d.setWindowTitle(QStringLiteral("Código de Barras - Manual"));
            d.setLabelText(QStringLiteral("Código de Barras"));
            if (tavro::modal::exec(&d) == QDialog::Accepted && !d.textValue().trimmed().isEmpty())
                ComDataPacketLeitorPacket(d.textValue());
        });
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] {
        tavro::guarda([this] {
            if (parametroPeriferico.leitorSerial()) // F8 reaches here also on a keyboard station
                tavro::leitura::ConfiguraLeitorJanela(this, ComPort3, true);
        });
    });
    // The shortcut belongs to the window, so it works whichever field has the focus. The function
    // is captured by value because the argument itself is gone by the time a key is pressed.
    const auto tecla = [this](const QKeySequence& k, const std::function<void()>& f) {
        auto* s = new QShortcut(k, this);
        connect(s, &QShortcut::activated, this, [f] { tavro::guarda(f); });
    };
    tecla(Qt::Key_F1, [this] { B_Sair()->click(); });
    tecla(Qt::Key_F2, [this] { b_consulta->click(); });
    // The chamber panel is hidden when taking pallets out and when the company does not ask for a
    // chamber; the key does nothing then.
    tecla(Qt::Key_F4, [this] {
        if (pnlCamara->isVisible() && nEdtCamara->isEnabled())
            nEdtCamara->setFocus();
    });
    tecla(Qt::Key_F6, [this] {
        if (nEdtEndereco->isVisible() && nEdtEndereco->isEnabled())
            nEdtEndereco->setFocus();
    });
    // Goes through the radio buttons, so the key has the full effect of a click: the panels change
    // and the batch is emptied.
    tecla(Qt::Key_F7, [this] { setOperacao(Operacao() == u'E' ? u'S' : u'E'); });
    tecla(Qt::Key_F8, [this] { SpeedButton3->click(); });
    // Does the same as the manual button but does not depend on it, as FormShow offers that button
    // for a serial reader only.
    tecla(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_E), [this] {
        QInputDialog d(this);
        d.setObjectName(QStringLiteral("CodBarManual"));
        d.setWindowTitle(QStringLiteral("CodBar Manual - Código de Barras"));
        d.setLabelText(QStringLiteral("Código de Barras:"));
        if (tavro::modal::exec(&d) == QDialog::Accepted && !d.textValue().trimmed().isEmpty())
            ComDataPacketLeitorPacket(d.textValue());
    });
    // The shortcut has widget context, so F3 acts only while that very field has the focus and one
    // key can serve both fields without being ambiguous. Testing pnlEndereco covers both of them,
    // since that panel is hidden when pallets are taken out.
    const auto f3 = [this](QWidget* campo, QToolButton* b) {
        auto* s = new QShortcut(QKeySequence(Qt::Key_F3), campo, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, [this, b] {
            if (b->isEnabled() && pnlEndereco->isVisible())
                b->click();
        });
    };
    f3(nEdtCamara, b_Camara);
    f3(nEdtEndereco, b_endereco);
    ComPort3 = new LeitorSerial(this);
    tavro::leitura::LigaLeitor(ComPort3, this, [this](const QString& t) { ComDataPacketLeitorPacket(t); });
    // Brings the grid to its empty state; with no open connection it just leaves the number list
    // empty.
    LimpaListaPallets();
}

TF_EnderecamentoPallet::~TF_EnderecamentoPallet()
{
    // The focus moves while the widgets go: this window no longer listens by then.
    disconnect(m_foco);
    // Covers a window that is destroyed without having gone through closeEvent.
    ComPort3->fechar();
}

// Anything but a checked Saida counts as 'E', so there is always an operation in force.
QChar TF_EnderecamentoPallet::Operacao() const
{
    return Saida->isChecked() ? u'S' : u'E';
}

// Any value other than 'S' selects Entrada. Choosing the operation already in force emits no
// toggled signal, so OperacaoMudou does not run and the batch stays.
void TF_EnderecamentoPallet::setOperacao(QChar op)
{
    (op == u'S' ? Saida : Entrada)->setChecked(true);
}

// With no parameter row the record is empty, its value converts to 0 and the chamber is not asked
// for.
bool TF_EnderecamentoPallet::informaCamara() const
{
    return Q_Parametros.value(QStringLiteral("informa_camara_enderecamento")).toInt() != 0;
}

// Shows the text through the pallet window when there is one, with cabecalho choosing the long
// form, and otherwise in a plain dialog that gives false. The callers in this window ignore the
// result, so a message never decides what happens next.
bool TF_EnderecamentoPallet::Mensagem(const QString& texto, bool cabecalho)
{
    if (!F_Pallet) {
        tavro::modal::informacao(texto, this);
        return false;
    }
    return F_Pallet->Mensagem(texto, cabecalho ? TF_Pallet::Msg::Longa : TF_Pallet::Msg::Curta);
}

void TF_EnderecamentoPallet::showEvent(QShowEvent* e)
{
    TF_Single_Form5::showEvent(e);
    // A spontaneous event comes from the window system, for instance when the window is restored,
    // and must not start the work over. The flag is set before FormShow because that can open
    // messages, and a further show event during them must not run it again.
    if (m_mostrado || e->spontaneous())
        return;
    m_mostrado = true;
    tavro::guarda([this] { FormShow(); });
}

// Loads the station and company parameters first, since the choice of reader, the chamber panel
// and the initial focus all follow from them.
void TF_EnderecamentoPallet::FormShow()
{
    const int empresa = EmpresaAtual().toInt();
    parametroPeriferico = CarregaParametrosPeriferico(empresa, NomeEstacao());
    {
        // The record is copied out and stays in Q_Parametros after the query ends with this block;
        // a company without a row gets an empty record, read as zeros.
        QSqlQuery q =
            tavro::executa(tavro::Data_Base(),
                           QStringLiteral("SELECT /*PRG# 6312*/ mensagem_automatica, imp_etiqueta_montagem_pallet, "
                                          "informa_camara_enderecamento FROM tavro_pcp.parametros "
                                          "WHERE codigo_empresa = :codigo_empresa"),
                           {{QStringLiteral("codigo_empresa"), empresa}});
        Q_Parametros = q.next() ? q.record() : QSqlRecord();
    }
    // Without a serial reader the labels arrive in the text field, so that field is enabled. With
    // one they arrive through the port: the field only displays them, and the manual and
    // configuration buttons are offered instead. A station with no reader type gets the warning
    // but can still work through the field.
    if (!parametroPeriferico.leitorSerial()) {
        if (parametroPeriferico.TipoLeitor.isEmpty())
            Mensagem(QStringLiteral("Atenção!") + Nl + QStringLiteral("Estação de trabalho ") + NomeEstacao() +
                         QStringLiteral(" não configurada nos Parâmetros de Produção!"),
                     true);
        pnlCodBar->setEnabled(true);
        tavro::MostraBotao(ToolBar1(), B_CodBarManual, false);
        tavro::MostraBotao(ToolBar1(), SpeedButton3, false);
        EdtCodBar->clear();
    } else {
        pnlCodBar->setEnabled(false);
        tavro::MostraBotao(ToolBar1(), B_CodBarManual, true);
        tavro::MostraBotao(ToolBar1(), SpeedButton3, true);
        // A port that does not open only gives a message; the window stays usable through manual
        // entry.
        if (!tavro::leitura::AbreLeitorJanela(ComPort3, parametroPeriferico))
            Mensagem(QStringLiteral("Não foi possível iniciar o leitor na porta: ") + ComPort3->porta()->portName(),
                     false);
    }
    DadosEntrada.clear();
    pnlCamara->setVisible(informaCamara());
    // Entrada is normally checked already, so this emits no signal. That is why the chamber panel
    // is set separately just above, and the focus just below, instead of leaving both to
    // OperacaoMudou.
    setOperacao(u'E');
    if (pnlCodBar->isEnabled())
        EdtCodBar->setFocus();
    else if (informaCamara())
        nEdtCamara->setFocus();
    else
        nEdtEndereco->setFocus();
}

void TF_EnderecamentoPallet::closeEvent(QCloseEvent* e)
{
    // The settings are written only when the port was open, and after it has been closed. A port
    // that never opened leaves the stored settings as they were.
    if (ComPort3->aberto()) {
        ComPort3->fechar();
        GravaConfiguracaoPorta(ComPort3->porta(), PastaLocalModulo(), QStringLiteral("PORT.INI"));
    }
    TF_Single_Form5::closeEvent(e);
}

// Restarts the reader on stations with a serial one and does nothing on the others.
void TF_EnderecamentoPallet::LiberaLeituraPorta()
{
    if (parametroPeriferico.leitorSerial())
        ComPort3->reiniciar();
}

// Taking a pallet out needs only its label, so both panels go away for 'S'. The address in use is
// not cleared by the switch, so going back to 'E' finds it as it was. The batch is emptied in both
// directions, because its pallets were read for the other operation.
void TF_EnderecamentoPallet::OperacaoMudou()
{
    if (Operacao() == u'S') {
        pnlEndereco->hide();
        pnlCamara->hide();
        if (pnlCodBar->isEnabled())
            EdtCodBar->setFocus();
    } else {
        pnlEndereco->show();
        pnlCamara->setVisible(informaCamara());
        if (informaCamara())
            nEdtCamara->setFocus();
        else
            nEdtEndereco->setFocus();
    }
    LimpaListaPallets();
}

// ---------------------------------------------------------------------------------
// The batch

void TF_EnderecamentoPallet::AtualizaListaPallets()
{
    // Only numbers that passed the pallet-label check are in the list; each is bound.
    QStringList marcadores;
    QVariantMap binds;
    const QStringList numeros = clausula_in.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    // The ids travel as bound values and only the placeholders enter the SQL: "12, 45" gives ":p0,
    // :p1" with 12 and 45 bound to p0 and p1.
    for (int i = 0; i < numeros.size(); ++i) {
        marcadores << QStringLiteral(":p%1").arg(i);
        binds.insert(QStringLiteral("p%1").arg(i), numeros[i].toLongLong());
    }
    // Everything but the pallet is joined with LEFT JOIN, so a pallet without a product, client,
    // contract or address still gets a row. The chamber shown is the one of the address, not the
    // pallet's own id_camara, so a pallet without an address shows none.
    QString sql = QStringLiteral(
        "SELECT /*PRG# 6304*/ pa.id_pallet, pa.tipo, "
        "       CASE pa.tipo WHEN 'M' THEN 'MISTO' WHEN 'N' THEN 'NORMAL' END AS tipo_descricao, pa.id_camara, "
        "pa.id_contrato, "
        "       pa.situacao, CASE pa.situacao WHEN 'C' THEN 'COMPLETO' WHEN 'I' THEN 'INCOMPLETO' WHEN 'A' THEN "
        "'ABERTO' END AS situacao_descricao, "
        "       CASE WHEN pa.tipo = 'M' THEN 'MISTO' ELSE left(lpad(pr.codigo_produto, 8, '0') || ' - ' || "
        "pr.descricao, 100) END AS produto, "
        "       left(cl.codigo_cliente || ' - ' || cl.razao_social, 100) AS cliente, "
        "       (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = pa.id_pallet) AS quantidade_caixa, "
        "       pa.id_endereco_almoxarifado, e.busca || ' - ' || e.descricao AS endereco, c.codigo_camara, "
        "       c.codigo_camara || ' - ' || c.descricao AS camara, ct.id_contrato || ' - ' || ct.descricao AS "
        "contrato, "
        "       count(*) OVER () AS qtde_pallet, pa.id_destino_abate, "
        "       CASE pa.origem WHEN 'E' THEN 'Estocagem' WHEN 'R' THEN 'Recepção' WHEN 'P' THEN 'Producao' END AS "
        "origem "
        "  FROM tavro_pcp.pallet pa "
        "  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = pa.sequencial_produto "
        "  LEFT JOIN tavro_fin.cliente cl ON cl.codigo_cliente = pa.codigo_cliente "
        "  LEFT JOIN tavro_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = pa.id_endereco_almoxarifado "
        "  LEFT JOIN tavro_mat.camara c ON c.id_camara = e.id_camara "
        "  LEFT JOIN tavro_pcp.contrato ct ON ct.id_contrato = pa.id_contrato "
        " WHERE 1 = 1 /*CLAUSULA IN*/ "
        " ORDER BY pa.id_pallet");
    // The marker must be replaced, or WHERE 1 = 1 would return every pallet. An empty batch uses
    // IN (0) because an empty IN () is not valid SQL; the query still runs and empties the grid.
    SubstituiTextoSQL(sql, QStringLiteral("/*CLAUSULA IN*/"),
                      marcadores.isEmpty() ? QStringLiteral(" AND PA.ID_PALLET IN (0)")
                                           : QStringLiteral(" AND PA.ID_PALLET IN (") +
                                                 marcadores.join(QStringLiteral(", ")) + QLatin1Char(')'));
    QSqlQuery q = tavro::executa(tavro::Data_Base(), sql, binds);
    Q_EnderecamentoPallet->carregar(q);
}

// The number list is emptied first, so the reload that follows finds no pallet. The check for an
// open connection lets the constructor call this before there is one.
void TF_EnderecamentoPallet::LimpaListaPallets()
{
    clausula_in.clear();
    if (tavro::Data_Base().isOpen())
        AtualizaListaPallets();
}

// ---------------------------------------------------------------------------------
// Readings

void TF_EnderecamentoPallet::ComDataPacketLeitorPacket(const QString& Str)
{
    // Nothing read while this reading (and its messages) is processed counts, whatever happens.
    const tavro::leitura::SuspensaoLeitor suspensao(parametroPeriferico.leitorSerial() ? ComPort3 : nullptr);
    // Empties DadosEntrada on every way out, including the Abort that a refused address throws
    // through this method. It is declared after the suspension and so is destroyed before it: the
    // old text is gone when the suspension ends.
    struct Limpa {
        QString& dados;
        ~Limpa() { dados.clear(); }
    } limpa{DadosEntrada};
    DadosEntrada = Str.trimmed();
    // An empty reading gives a null character, which matches neither letter. It ends in the last
    // branch, refused there as a pallet label or answered with the request for an address.
    const QChar primeiro = DadosEntrada.isEmpty() ? QChar() : DadosEntrada[0];
    const bool entrada = Operacao() == u'E';
    if (entrada && primeiro == u'C') {
        // A chamber label is ignored unless the chamber is asked for and its panel is visible.
        if (Q_Parametros.value(QStringLiteral("informa_camara_enderecamento")).toInt() == 1 && pnlCamara->isVisible()) {
            // The label carries id_camara while the field shows codigo_camara, so the code is
            // looked up from the id. An unreadable or unknown label gives an empty value, hence 0
            // in the field, and the exit handler then treats the chamber as not given.
            double id = 0;
            const QVariant codigo =
                numeroDoRotulo(DadosEntrada, u'C', id)
                    ? BuscaValor(QStringLiteral("TAVRO_MAT.CAMARA"), QStringLiteral("CODIGO_CAMARA"),
                                 QStringLiteral("ID_CAMARA"), {}, id)
                    : QVariant();
            nEdtCamara->setValue(codigo.toDouble());
            nEdtCamaraExit();
            EdtCodBar->setFocus();
        }
    } else if (entrada && primeiro == u'E') {
        double id = 0;
        const QVariant busca =
            numeroDoRotulo(DadosEntrada, u'E', id)
                ? BuscaValor(QStringLiteral("TAVRO_MAT.ENDERECO_ALMOXARIFADO"), QStringLiteral("BUSCA"),
                             QStringLiteral("ID_ENDERECO_ALMOXARIFADO"), {}, id)
                : QVariant();
        // Set by hand because a reading does not enter the field, and edtEnderecoExit compares
        // with this value. With 101 in the field, a label for 102 empties the batch, while the
        // label for 101 read again keeps it.
        v_old_endereco = nEdtEndereco->Value();
        nEdtEndereco->setValue(busca.toDouble());
        edtEnderecoExit();
        EdtCodBar->setFocus();
    } else if (!entrada && (primeiro == u'E' || primeiro == u'C')) {
        // address and chamber labels mean nothing when taking pallets out
    } else {
        // Both values are tested because they can disagree: a code that was not found stays
        // visible in the field while V_ID_ENDERECO is 0. Taking a pallet out needs no address.
        if (!entrada || (nEdtEndereco->Value() != 0 && V_ID_ENDERECO != 0)) {
            ProcessaEtiquetaPallet();
        } else {
            Mensagem(QStringLiteral("Atenção!") + Nl +
                         QStringLiteral("É necessário informar o Endereço antes de realizar a leitura do Pallet."),
                     true);
        }
    }
    DadosEntrada.clear();
}

// Checks the chamber code, shows its description and, for a new chamber, proposes a free address.
// A code of 0 means no chamber and only clears the description.
void TF_EnderecamentoPallet::nEdtCamaraExit()
{
    const double codigo = nEdtCamara->Value();
    if (codigo == 0) {
        lblCamara->clear();
        return;
    }
    const int empresa = EmpresaAtual().toInt();
    // A chamber is accepted only if it is active and has at least one address in a warehouse of
    // the connected company. DISTINCT is needed because the join gives one row for each such
    // address.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT /*PRG# 6886*/ DISTINCT c.id_camara, c.descricao "
            "  FROM tavro_mat.camara c "
            "  JOIN tavro_mat.endereco_almoxarifado ea ON ea.id_camara = c.id_camara "
            "  JOIN tavro_mat.v_almoxarifado a ON a.codigo_almoxarifado = ea.codigo_almoxarifado "
            " WHERE a.codigo_empresa = :codigo_empresa AND c.ativo = 1 AND c.codigo_camara = :codigo_camara"),
        {{QStringLiteral("codigo_empresa"), empresa}, {QStringLiteral("codigo_camara"), qlonglong(codigo)}});
    if (!q.next()) {
        tavro::modal::erro(
            QStringLiteral("Atenção! Câmara não encontrada ou não pertence a Empresa conectada. Por favor, verifique!"),
            this);
        lblCamara->clear();
        nEdtCamara->setFocus();
        return;
    }
    const QString descricao = q.value(1).toString();
    q.finish();
    // A new chamber starts a new batch. v_old_camara is updated at once, so a second run for the
    // same code, by a direct call and then by leaving the field, counts as no change.
    const bool mudou = codigo != v_old_camara;
    if (mudou) {
        v_old_camara = codigo;
        clausula_in.clear();
    }
    lblCamara->setText(descricao);
    // The same chamber again keeps the address in use; only a new chamber (or none in use)
    // proposes one, and a chamber without a free address leaves none.
    if (!mudou && V_ID_ENDERECO != 0)
        return;
    // Picks the first address by description that can still take a pallet: type U when not
    // allocated, type L without a limit, type C while it holds fewer pallets than positions. With
    // 10 positions, 9 pallets still qualify and 10 do not. A missing number of positions counts as
    // 0, so that address is never proposed. A missing situation counts as 'L', which is not
    // blocked.
    QSqlQuery e = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT e.id_endereco_almoxarifado, e.busca AS codigo_endereco, e.descricao "
            "  FROM tavro_mat.endereco_almoxarifado e "
            "  JOIN tavro_mat.camara c ON c.id_camara = e.id_camara "
            "  JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = e.codigo_almoxarifado "
            " WHERE c.codigo_camara = :codigo_camara AND a.codigo_empresa = :codigo_empresa AND e.ativo = 1 "
            "   AND coalesce(e.situacao, 'L') <> 'B' "
            "   AND ((e.tipo_endereco = 'U' AND e.alocado = 0) OR e.tipo_endereco = 'L' "
            "        OR (e.tipo_endereco = 'C' AND (SELECT count(*) FROM tavro_pcp.pallet p "
            "                                        WHERE p.id_endereco_almoxarifado = e.id_endereco_almoxarifado) "
            "                                      < coalesce(e.numero_posicoes, 0))) "
            " ORDER BY e.descricao LIMIT 1"),
        {{QStringLiteral("codigo_empresa"), empresa}, {QStringLiteral("codigo_camara"), qlonglong(codigo)}});
    // The proposal is put in use without going through edtEnderecoExit, because the query has
    // already applied the block and capacity conditions.
    if (e.next()) {
        nEdtEndereco->setValue(e.value(1).toDouble());
        lblEndereco->setText(e.value(2).toString());
        V_ID_ENDERECO = e.value(0).toDouble();
    } else {
        nEdtEndereco->setValue(0);
        lblEndereco->clear();
        V_ID_ENDERECO = 0;
    }
    V_ID_DESTINO_ABATE_ENDERECO = 0; // read again from the address when a pallet is checked
}

// Gives the message, undoes the field and leaves by exception, so the checks that call it need no
// return of their own. Abort carries no text, as the user has already been told. Refusing the
// address field also drops the address in use.
[[noreturn]] void TF_EnderecamentoPallet::RecusaEndereco(TNumEdit* campo, const QString& texto)
{
    Mensagem(texto, true);
    if (campo)
        campo->setValue(0);
    if (campo == nEdtEndereco)
        EnderecoRecusado();
    throw tavro::Abort();
}

void TF_EnderecamentoPallet::EnderecoRecusado()
{
    // A refused address is in use nowhere: not in the field, not for the batch.
    nEdtEndereco->setValue(0);
    lblEndereco->clear();
    V_ID_ENDERECO = 0;
    V_ID_DESTINO_ABATE_ENDERECO = 0;
    // The batch is emptied only if an address was in use before. Setting the old value to 0
    // matches the emptied field, so the next exit sees no change and does not reload the grid
    // again.
    if (v_old_endereco != 0) {
        v_old_endereco = 0;
        LimpaListaPallets();
    }
}

// Turns the typed code into the address in use. V_ID_ENDERECO is assigned only after the last
// check; until then the previous address remains, so each way out has to leave it right: 0 when
// nothing was found, EnderecoRecusado when a rule refuses.
void TF_EnderecamentoPallet::edtEnderecoExit()
{
    // Run at the end of each path that returns normally: a changed code empties the batch once and
    // becomes the new old value, so a repeated exit does nothing more. The refusals throw and
    // leave this to EnderecoRecusado.
    const auto fim = [this] {
        if (nEdtEndereco->Value() != v_old_endereco) {
            v_old_endereco = nEdtEndereco->Value();
            LimpaListaPallets();
        }
    };
    if (nEdtEndereco->Value() == 0) {
        lblEndereco->clear();
        V_ID_ENDERECO = 0;
        fim();
        return;
    }
    // When the chamber is not asked for, the field still holds the one filled in for the previous
    // address. It must be 0 here, because the query takes 0 as any chamber and would otherwise
    // look for the new address in the old chamber only.
    if (!informaCamara())
        nEdtCamara->setValue(0);
    QSqlRecord r;
    {
        // With codigo_camara 0 the CASE compares the chamber with itself and lets all of them
        // through. The address code is compared as text, so it goes through qlonglong to give
        // plain digits without an exponent. Of several matches the lowest id is taken.
        QSqlQuery q = tavro::executa(
            tavro::Data_Base(),
            QStringLiteral(
                "SELECT /*PRG# 6304*/ e.id_endereco_almoxarifado, e.busca AS codigo_endereco, e.descricao, "
                "c.codigo_camara, "
                "       e.tipo_endereco, e.alocado, e.id_destino_abate, "
                "       (SELECT count(*) FROM tavro_pcp.pallet p WHERE p.id_endereco_almoxarifado = "
                "e.id_endereco_almoxarifado) "
                "           AS numero_pallet_enderecados, e.numero_posicoes "
                "  FROM tavro_mat.almoxarifado a, tavro_mat.camara c, tavro_mat.endereco_almoxarifado e "
                " WHERE a.codigo_almoxarifado = e.codigo_almoxarifado AND c.id_camara = e.id_camara AND e.ativo = 1 "
                "   AND e.tipo_endereco IN ('U', 'L', 'C') AND a.codigo_empresa = :codigo_empresa "
                "   AND c.codigo_camara = CASE WHEN CAST(:codigo_camara AS bigint) = 0 THEN c.codigo_camara "
                "                              ELSE CAST(:codigo_camara2 AS bigint) END "
                "   AND e.busca::text = :codigo_endereco "
                " ORDER BY e.id_endereco_almoxarifado LIMIT 1"),
            {{QStringLiteral("codigo_empresa"), EmpresaAtual().toInt()},
             {QStringLiteral("codigo_camara"), qlonglong(nEdtCamara->Value())},
             {QStringLiteral("codigo_camara2"), qlonglong(nEdtCamara->Value())},
             {QStringLiteral("codigo_endereco"), QString::number(qlonglong(nEdtEndereco->Value()))}});
        if (q.next())
            r = q.record();
    }
    // The field keeps the code so that the user can see what was not found; V_ID_ENDERECO at 0 is
    // what stops pallets from being taken in.
    if (r.isEmpty()) {
        Mensagem(QStringLiteral("Endereço não encontrado ou não disponível!"), false);
        V_ID_ENDERECO = 0;
        lblEndereco->clear();
        fim();
        return;
    }
    const QString tipo = r.value(QStringLiteral("tipo_endereco")).toString();
    const int pallets = r.value(QStringLiteral("numero_pallet_enderecados")).toInt();
    const int posicoes = r.value(QStringLiteral("numero_posicoes")).toInt();
    const QString proibido = QStringLiteral("OPERAÇÃO NÃO PERMITIDA!") + Nl;
    // The three refusals mirror the conditions of the proposal query. Type U refuses with one
    // pallet present or when marked as allocated, and type C when full: 4 positions with 4 pallets
    // refuse, with 3 they pass. Positions left empty read as 0 and always refuse, while type L has
    // no limit.
    if (tipo == QLatin1String("U") && pallets >= 1)
        RecusaEndereco(nEdtEndereco,
                       proibido +
                           QStringLiteral("Endereço Almoxarifado é do tipo Único e já existe um pallet endereçado."));
    if (tipo == QLatin1String("U") && r.value(QStringLiteral("alocado")).toInt() == 1)
        RecusaEndereco(nEdtEndereco, proibido + QStringLiteral("Endereço Almoxarifado já alocado."));
    if (tipo == QLatin1String("C") && pallets >= posicoes)
        RecusaEndereco(nEdtEndereco,
                       proibido + QStringLiteral("Endereço Almoxarifado é do tipo Coletivo com Capacidade para ") +
                           QString::number(posicoes) + QStringLiteral(" Pallets") + Nl +
                           QStringLiteral("e já existe(m) ") + QString::number(pallets) +
                           QStringLiteral(" Pallets endereçados."));
    const double id = r.value(QStringLiteral("id_endereco_almoxarifado")).toDouble();
    // The block check gives up with Abort. Without this catch the previous address would stay in
    // V_ID_ENDERECO while the field shows the refused code, and the next pallet would go to the
    // previous one.
    try {
        VerificaEnderecoBloqueado(id);
    } catch (const tavro::Abort&) {
        EnderecoRecusado();
        throw;
    }
    V_ID_ENDERECO = id;
    V_ID_DESTINO_ABATE_ENDERECO = r.value(QStringLiteral("id_destino_abate")).toDouble();
    lblEndereco->setText(r.value(QStringLiteral("descricao")).toString());
    // Fills the chamber from the address even though its panel is hidden: ProcessaEtiquetaPallet
    // derives V_ID_CAMARA from this field.
    if (!informaCamara())
        nEdtCamara->setValue(r.value(QStringLiteral("codigo_camara")).toDouble());
    fim();
}

void TF_EnderecamentoPallet::VerificaEnderecoBloqueado(double id_endereco)
{
    tavro::pallets::ExigeEnderecoDesbloqueado(id_endereco, this);
}

void TF_EnderecamentoPallet::b_CamaraClick()
{
    // Entering the field first records its current code in v_old_camara, so the exit handler
    // called below can see whether the choice changes it.
    nEdtCamara->setFocus();
    const QString sql =
        QStringLiteral(
            "SELECT /*PRG# 6886*/ DISTINCT c.codigo_camara \"Código\", c.descricao \"Descrição\", c.numero_camara "
            "\"Número Câmara\" "
            "  FROM tavro_mat.camara c JOIN tavro_mat.endereco_almoxarifado ea ON ea.id_camara = c.id_camara "
            "  JOIN tavro_mat.v_almoxarifado a ON a.codigo_almoxarifado = ea.codigo_almoxarifado "
            " WHERE c.ativo = 1 AND a.codigo_empresa = %1")
            .arg(EmpresaAtual().toInt());
    // The search window receives finished SQL text without bound values, so the company number is
    // put in as an integer. A null result means nothing was chosen, and the field stays as it is.
    const QVariant v = F_PesquisaGlobal5->Open(sql, 1, 1, 1, pgStyle::pgWordSearch);
    if (v.isNull())
        return;
    nEdtCamara->setValue(v.toDouble());
    nEdtCamaraExit();
}

void TF_EnderecamentoPallet::b_enderecoClick()
{
    nEdtEndereco->setFocus();
    // Offers only addresses that can take a pallet now, by the same conditions as the proposal in
    // nEdtCamaraExit.
    QString sql = QStringLiteral("SELECT /*PRG# 6304*/ e.busca \"Código\", e.descricao \"Descrição\" "
                                 "  FROM tavro_mat.endereco_almoxarifado e JOIN tavro_mat.v_almoxarifado a ON "
                                 "a.codigo_almoxarifado = e.codigo_almoxarifado "
                                 "  JOIN tavro_mat.camara c ON c.id_camara = e.id_camara "
                                 " WHERE e.ativo = 1 AND a.codigo_empresa = %1 AND coalesce(e.situacao, 'L') <> 'B' "
                                 "   AND ((e.tipo_endereco = 'U' AND e.alocado = 0) OR e.tipo_endereco = 'L' "
                                 "        OR (e.tipo_endereco = 'C' AND (SELECT count(*) FROM tavro_pcp.pallet p "
                                 "            WHERE p.id_endereco_almoxarifado = e.id_endereco_almoxarifado) < "
                                 "coalesce(e.numero_posicoes, 0)))")
                      .arg(EmpresaAtual().toInt());
    // When the chamber is asked for, the search is limited to the one in the field.
    if (Q_Parametros.value(QStringLiteral("informa_camara_enderecamento")).toInt() == 1)
        sql += QStringLiteral(" AND c.codigo_camara = %1").arg(qlonglong(nEdtCamara->Value()));
    const QVariant v = F_PesquisaGlobal5->Open(sql, 1, 2, 1, pgStyle::pgWordSearch);
    if (v.isNull())
        return;
    // The chosen address goes through the field's own checks (block, capacity) before it is
    // taken; a refused one leaves no address in use.
    nEdtEndereco->setValue(v.toDouble());
    edtEnderecoExit();
}

// ---------------------------------------------------------------------------------
// Pallet labels and the batch

bool TF_EnderecamentoPallet::MercadoDestinoDifere(const QVariant& id_destino_pallet)
{
    // The market of the address in use (when it is kept for one), whichever way the address
    // was chosen, against the pallet's.
    V_ID_DESTINO_ABATE_ENDERECO =
        V_ID_ENDERECO == 0
            ? 0.0
            : tavro::primeiroValor(
                  tavro::Data_Base(),
                  QStringLiteral("SELECT /*PRG# 6304*/ id_destino_abate FROM tavro_mat.endereco_almoxarifado "
                                 "WHERE id_endereco_almoxarifado = :id_endereco_almoxarifado"),
                  {{QStringLiteral("id_endereco_almoxarifado"), qlonglong(V_ID_ENDERECO)}})
                  .toDouble();
    const double pallet = id_destino_pallet.toDouble();
    return pallet != 0 && V_ID_DESTINO_ABATE_ENDERECO != 0 && pallet != V_ID_DESTINO_ABATE_ENDERECO;
}

// Checks a pallet label from its format through the pallet's situation to the rules of the
// address, and stops with a message at the first failure. Only a pallet that passes joins the
// batch, and it is confirmed at once.
void TF_EnderecamentoPallet::ProcessaEtiquetaPallet()
{
    // Shows the label in the field, also when it came from the serial reader or a dialog;
    // b_confirmaClick clears it when it is done.
    EdtCodBar->setText(DadosEntrada);
    const QString q = QStringLiteral("\"");
    if (!DadosEntrada.startsWith(u'P')) {
        Mensagem(QStringLiteral("Etiqueta fora do Padrão de Pallet!") + Nl +
                     QStringLiteral("A 1° posição deve ser \"P\" e foi lido ") + q + DadosEntrada.left(1) + q,
                 true);
        return;
    }
    const QString resto = DadosEntrada.mid(1).trimmed();
    bool ok = false;
    // The same range as in numeroDoRotulo, checked before the cast. "P000123" gives 123, and the
    // text built from the number has no leading zeros, so differently padded labels of one pallet
    // count as the same one.
    const double numero = resto.toDouble(&ok);
    if (!ok || numero != std::floor(numero) || numero < 0 || numero > 9e15) {
        Mensagem(QStringLiteral("Etiqueta fora do Padrão de Pallet!") + Nl + QStringLiteral("O N° do Pallet lido ") +
                     q + resto + q + QStringLiteral(" deve ser numérico!"),
                 true);
        return;
    }
    const QString texto = QString::number(qlonglong(numero));
    QSqlRecord pallet;
    {
        QSqlQuery b = tavro::executa(
            tavro::Data_Base(),
            QStringLiteral(
                "SELECT /*PRG# 6304*/ p.*, CASE p.situacao WHEN 'C' THEN 'COMPLETO' WHEN 'I' THEN 'INCOMPLETO' "
                "WHEN 'A' THEN 'ABERTO' WHEN 'E' THEN 'ENCERRADO' END AS situacao_descricao "
                "FROM tavro_pcp.pallet p WHERE p.id_pallet = :id_pallet"),
            {{QStringLiteral("id_pallet"), qlonglong(numero)}});
        if (b.next())
            pallet = b.record();
    }
    if (pallet.isEmpty()) {
        Mensagem(QStringLiteral("Pallet \"") + texto + QStringLiteral("\" não encontrado!"), false);
        return;
    }
    const QString situacao = pallet.value(QStringLiteral("situacao")).toString();
    // Only complete and incomplete pallets may move, in either direction; an open, closed or
    // unknown situation is refused.
    if (situacao != QLatin1String("C") && situacao != QLatin1String("I")) {
        Mensagem(QStringLiteral("Operação não permitida! O Pallet \"") + texto + QStringLiteral("\" está \"") +
                     pallet.value(QStringLiteral("situacao_descricao")).toString() + QStringLiteral("\" !"),
                 false);
        return;
    }
    if (Operacao() == u'E') {
        // The field holds the code, while the checks and the database routine need the id. The
        // value can be null when no chamber matches; both users of V_ID_CAMARA handle that.
        V_ID_CAMARA = BuscaValor(QStringLiteral("tavro_mat.camara"), QStringLiteral("id_camara"),
                                 QStringLiteral("codigo_camara"), {}, qlonglong(nEdtCamara->Value()));
        if (!ValidaMisturaProdutos(numero, V_ID_ENDERECO, V_ID_CAMARA))
            return;
        if (MercadoDestinoDifere(pallet.value(QStringLiteral("id_destino_abate")))) {
            Mensagem(QStringLiteral("Mercado de Destino do Pallet difere do Mercado de Destino do Endereço."), false);
            return;
        }
    }
    // Compares whole entries of the list, so 12 is not taken for present because 112 is. A pallet
    // read again is not added twice, but it is still processed below as the last one read.
    if (!clausula_in.split(QStringLiteral(", ")).contains(texto))
        clausula_in += (clausula_in.isEmpty() ? QString() : QStringLiteral(", ")) + texto;
    // Must be set, and the grid loaded, before b_confirmaClick, which looks for this number among
    // the loaded rows.
    ultimo_pallet_lido = texto;
    AtualizaListaPallets();
    b_confirmaClick();
}

// Enforces the addresses that allow one product only, in two steps: first a pallet with a product
// against what is already stored, then a pallet without one, which counts as mixed. It gives the
// message itself, so callers only need to stop on false.
bool TF_EnderecamentoPallet::ValidaMisturaProdutos(double id_pallet, double id_endereco, const QVariant& id_camara)
{
    const QVariantMap binds{
        {QStringLiteral("id_pallet_leitura"), qlonglong(id_pallet)},
        {QStringLiteral("id_endereco_almoxarifado"), qlonglong(id_endereco)},
        {QStringLiteral("id_camara"), id_camara.isNull() ? QVariant(qlonglong(0)) : QVariant(id_camara.toLongLong())}};
    // Returns one row per product and address among the other pallets in single-product addresses.
    // An address id of 0 widens the check to the whole chamber. Stored pallets without a product
    // drop out through the product join. No rows come back if the pallet read has a cancelled
    // entry of its own product, so this step then passes.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "WITH leitura AS (SELECT coalesce(sequencial_produto, 0) AS seq FROM tavro_pcp.pallet WHERE id_pallet = "
            ":id_pallet_leitura) "
            "SELECT p.sequencial_produto, pr.codigo_produto, pr.descricao AS descricao_produto, count(*) AS "
            "qtde_pallets, "
            "       (SELECT seq FROM leitura) AS sequencial_produto_leitura "
            "  FROM tavro_pcp.pallet p "
            "  JOIN tavro_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = p.id_endereco_almoxarifado "
            "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto "
            " WHERE e.permite_misturar_produtos = 0 AND p.id_pallet <> :id_pallet_leitura2 "
            "   AND (CAST(:id_endereco AS bigint) = 0 AND e.id_camara = CAST(:id_camara AS bigint) "
            "        OR e.id_endereco_almoxarifado = CAST(:id_endereco2 AS bigint)) "
            "   AND NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada l JOIN tavro_pcp.pallet lp ON lp.id_pallet = "
            "l.id_pallet "
            "                    WHERE l.id_pallet = :id_pallet_leitura3 AND l.sequencial_produto = "
            "lp.sequencial_produto "
            "                      AND l.cancelado = 1) "
            " GROUP BY p.sequencial_produto, pr.codigo_produto, pr.descricao, e.id_endereco_almoxarifado"),
        {{QStringLiteral("id_pallet_leitura"), binds.value(QStringLiteral("id_pallet_leitura"))},
         {QStringLiteral("id_pallet_leitura2"), binds.value(QStringLiteral("id_pallet_leitura"))},
         {QStringLiteral("id_pallet_leitura3"), binds.value(QStringLiteral("id_pallet_leitura"))},
         {QStringLiteral("id_endereco"), binds.value(QStringLiteral("id_endereco_almoxarifado"))},
         {QStringLiteral("id_endereco2"), binds.value(QStringLiteral("id_endereco_almoxarifado"))},
         {QStringLiteral("id_camara"), binds.value(QStringLiteral("id_camara"))}});
    QString recusa;
    // Stops at the first different product. With 5 pallets of product 20 stored, a pallet of
    // product 20 passes and one of product 31 is refused. A value of 0 means the pallet has no
    // product, which the second step decides.
    while (q.next() && recusa.isEmpty()) {
        const double lido = q.value(4).toDouble();
        if (lido != 0 && q.value(0).toDouble() != lido)
            recusa = QStringLiteral("Já existem ") + q.value(3).toString() + QStringLiteral(" Pallets do Produto ") +
                     q.value(1).toString() + QStringLiteral(" - ") + q.value(2).toString() +
                     QStringLiteral(
                         " endereçadas neste endereço, e não é permitido misturar Produtos! Por favor, verifique!");
    }
    q.finish();
    if (!recusa.isEmpty()) {
        Mensagem(recusa, true);
        return false;
    }
    const QVariant semProduto = tavro::primeiroValor(
        tavro::Data_Base(),
        QStringLiteral("SELECT sequencial_produto IS NULL FROM tavro_pcp.pallet WHERE id_pallet = :id"),
        {{QStringLiteral("id"), qlonglong(id_pallet)}});
    // A pallet without a product is refused by any address that does not allow mixing, even an
    // empty one, because it would bring several products by itself.
    if (semProduto.toBool()) {
        const bool umProduto =
            tavro::primeiroValor(
                tavro::Data_Base(),
                QStringLiteral("SELECT 1 FROM tavro_mat.endereco_almoxarifado e WHERE e.permite_misturar_produtos = 0 "
                               "AND (CAST(:id_endereco AS bigint) = 0 AND e.id_camara = CAST(:id_camara AS bigint) "
                               "     OR e.id_endereco_almoxarifado = CAST(:id_endereco2 AS bigint)) LIMIT 1"),
                {{QStringLiteral("id_endereco"), binds.value(QStringLiteral("id_endereco_almoxarifado"))},
                 {QStringLiteral("id_endereco2"), binds.value(QStringLiteral("id_endereco_almoxarifado"))},
                 {QStringLiteral("id_camara"), binds.value(QStringLiteral("id_camara"))}})
                .isValid();
        if (umProduto) {
            Mensagem(QStringLiteral("Em endereços que não permitem misturar produtos, não é permitido endereçar "
                                    "pallets mistos! Por favor, verifique"),
                     true);
            return false;
        }
    }
    return true;
}

// Carries out the operation for ultimo_pallet_lido in one transaction. It expects the grid to have
// been loaded with that pallet, and works from the loaded row.
void TF_EnderecamentoPallet::b_confirmaClick()
{
    if (Q_EnderecamentoPallet->rowCount() == 0) {
        Mensagem(QStringLiteral("Pallet não informado!"), false);
        return;
    }
    // The reading applies to the pallet just read. The pallets read before stay as they were
    // committed: one taken out, moved or closed at another station meanwhile is not put back.
    QSqlRecord r;
    // Finds the row by the number as text. It can be missing although the number is in the batch,
    // if the pallet was deleted between the label check and the reload.
    for (int i = 0; i < Q_EnderecamentoPallet->rowCount() && r.isEmpty(); ++i)
        if (Q_EnderecamentoPallet->registro(i).value(QStringLiteral("id_pallet")).toString() == ultimo_pallet_lido)
            r = Q_EnderecamentoPallet->registro(i);
    if (r.isEmpty()) {
        Mensagem(QStringLiteral("Pallet não informado!"), false);
        return;
    }
    const double id = r.value(QStringLiteral("id_pallet")).toDouble();
    QSqlDatabase db = tavro::Data_Base();
    // If no transaction could be started, neither the commit nor the rollback is attempted.
    const bool transacao = db.transaction();
    const auto desfaz = [&] {
        if (transacao)
            db.rollback();
    };
    // Removes only the pallet just read, so that the ones confirmed earlier stay listed.
    const auto tiraDoLote = [this] {
        QStringList l = clausula_in.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        l.removeAll(ultimo_pallet_lido);
        clausula_in = l.join(QStringLiteral(", "));
        AtualizaListaPallets();
    };
    // Marks a refusal by this window's own checks, which have already given their message. Errors
    // and refusals from the database arrive as exceptions instead.
    bool falhou = false;
    try {
        if (Operacao() == u'S') {
            tavro::executa(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__desalocar_pallet(:p_id_pallet)"),
                           {{QStringLiteral("p_id_pallet"), id}});
        } else if (MercadoDestinoDifere(r.value(QStringLiteral("id_destino_abate")))) {
            Mensagem(QStringLiteral("Mercado de Destino do Pallet: ") + QString::number(qlonglong(id)) +
                         QStringLiteral(" difere do Mercado de Destino do Endereço."),
                     false);
            falhou = true;
        } else if (!ValidaMisturaProdutos(id, V_ID_ENDERECO, V_ID_CAMARA)) {
            falhou = true;
        } else {
            // The routine checks again, under its locks, what this window checked.
            tavro::executa(
                db,
                QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(:p_id_pallet, :p_id_endereco_almoxarifado, "
                               ":p_id_camara)"),
                {{QStringLiteral("p_id_pallet"), id},
                 {QStringLiteral("p_id_endereco_almoxarifado"), V_ID_ENDERECO},
                 {QStringLiteral("p_id_camara"),
                  V_ID_CAMARA.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(V_ID_CAMARA.toDouble())}});
        }
        // A failed commit is thrown as a database error, so it takes the same way out as a failed
        // routine.
        if (!falhou && transacao && !db.commit())
            throw tavro::ErroBanco(db.lastError(), QStringLiteral("COMMIT"));
    } catch (...) {
        // Keeps the exception as an object, because it is examined twice below: once for a refusal
        // by the routine, once for its text.
        const std::exception_ptr falha = std::current_exception();
        const QString recusa = tavro::pallets::RecusaDaRotina(falha);
        // The rollback has to come before tiraDoLote, which queries on the same connection:
        // PostgreSQL rejects further statements in a failed transaction until it is rolled back.
        desfaz();
        const QString texto = tavro::traduzErro(TF_Erro::TextoDe(falha));
        tiraDoLote();
        EdtCodBar->clear();
        if (!recusa.isEmpty()) { // the situation changed since this window checked it
            Mensagem(recusa, true);
            return;
        }
        // Unlike a refusal by the routine, which costs only the one pallet, any other error
        // empties the whole batch and is passed on with its translated text.
        LimpaListaPallets();
        throw tavro::Erro(texto + Nl + Nl + QStringLiteral("Operação cancelada!"));
    }
    // After a refusal by the window nothing was written; the transaction is closed and the batch
    // starts over. After a success the reload comes behind the commit, so the grid shows the
    // pallet's new address.
    if (falhou) {
        desfaz();
        LimpaListaPallets();
    } else {
        AtualizaListaPallets();
    }
    EdtCodBar->clear();
}
