/*
 * Lets the operator identify one produced box, by serial reader, typed label, product code or
 * pre-label, and confirm it for a second copy or a production reversal. Every way in ends in
 * VerificaEtiqueta, which looks the box up, applies the refusal rules and only on success fills
 * m_caixa and enables OK. Showing the dialog loads the station's peripheral settings, tries the
 * serial port and falls back to manual entry when no reader is available. OK runs the check once
 * more by the box's id, demands the reason the calling context needs, and only then stores the
 * number, id and language for the caller.
 */
#include "U_ImpressaoEtiquetasDetalhe.h"

#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "Som.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSqlQuery>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The columns of a box as the dialog shows and checks it. The age of the label is
// measured by the server's clock now (not the start of a running transaction), in
// whole seconds.
QString ColunasCaixa(const QString& mensagemErro, const QString& idPreEtiqueta)
{
    // The four lookups share this column list, so MostraDetalhes and VerificaEtiqueta can read a
    // record without knowing which search produced it. A null tare counts as 0, since otherwise
    // the sum for the gross weight would be null too: peso 12.5 with no tare gives peso_bruto
    // 12.5. A product code '123' appears padded as '00000123' in codigo_produto and unpadded in
    // cod_produto. Both arguments are SQL expressions pasted into the text, not bound values, so
    // they must come from the code itself.
    return QStringLiteral(
               "SELECT /*PRG# 4903*/ l.numero_caixa, lpad(trim(p.codigo_produto), 8, '0') AS codigo_produto, "
               "       trim(p.codigo_produto) AS cod_produto, p.descricao, pl.numero_lote, l.data_producao, "
               "       l.quantidade, l.peso + coalesce(l.tara_total, 0) AS peso_bruto, "
               "       coalesce(l.tara_total, 0) AS tara_total, l.peso AS peso_liquido, l.id_idioma, "
               "       l.usuario_criacao, l.id_lote_entrada, l.id_tabela_pcp, l.id_linha_producao, "
               "       coalesce(l.cancelado, 0) AS cancelado, "
               "       CASE WHEN EXISTS (SELECT 1 FROM tavro_pcp.desossa_pesagem d "
               "                          WHERE d.id_lote_entrada = l.id_lote_entrada "
               "                            AND d.pesagem_gerada_processo_autom = 1) THEN 1 ELSE 0 END "
               "         AS pesagem_gerada_processo_autom, "
               "       %1 AS mensagem_erro, %2 AS id_pre_etiqueta, l.data_etiqueta, "
               "       extract(epoch FROM date_trunc('second', clock_timestamp()::timestamp) "
               "                          - date_trunc('second', l.data_etiqueta))::bigint "
               "         AS limite_segundos_etiqueta, "
               "       t.situacao AS situacao_ordem, "
               "       CASE WHEN t.id_lote_entrada_conclusao IS NOT NULL THEN 1 ELSE 0 END AS ordem_fechada_por_caixa ")
        .arg(mensagemErro, idPreEtiqueta);
}
// The product join is an inner one, so a box without its product is not found, while a box without
// a lot or a production order still is, with those columns null. The aliases l, p, pl and t are
// the ones ColunasCaixa expects.
const QString JuncoesCaixa =
    QStringLiteral(" JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto "
                   " LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = l.id_parametro_lote "
                   " LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = l.id_tabela_pcp ");
// A box that may still be chosen: not shipped, not returned, not received, not on an order item.
const QString CaixaDisponivel =
    QStringLiteral(" l.expedido = 0 AND l.id_item_lote_devolucao IS NULL AND l.id_item_recepcao_produto IS NULL "
                   " AND l.id_item_pedido_lote IS NULL ");
// Several boxes of one number: the live one, then the newest.
const QString OrdemCaixa =
    QStringLiteral(" ORDER BY coalesce(l.cancelado, 0), l.data_etiqueta DESC, l.id_lote_entrada DESC LIMIT 1");

// A null weight converts to 0 and shows as 0.000; 12.5 shows as 12.500. QString::number writes a
// decimal point whatever the locale.
QString Peso(const QVariant& v)
{
    return QString::number(v.toDouble(), 'f', 3);
}

// Accepts only ASCII 0 to 9, which toLongLong can convert; QChar::isDigit would also let through
// digits of other scripts. Empty text is refused, so that it never reaches a query as the number
// 0.
bool SoDigitos(const QString& s)
{
    if (s.isEmpty())
        return false;
    // A sign, a space or a decimal point also fails here, so callers trim the text beforehand.
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString TF_ImpressaoEtiquetasDetalhe::MensagemMotivoInexistente(const QString& motivo)
{
    return QStringLiteral("O Motivo de Estorno informado(") + motivo + QStringLiteral(") não foi encontrado!");
}

QString TF_ImpressaoEtiquetasDetalhe::MensagemOrdemEncerrada(const QString& ordem)
{
    return QStringLiteral("A Ordem de Produção ") + ordem + QStringLiteral(" já foi encerrada.");
}

QString TF_ImpressaoEtiquetasDetalhe::MensagemLimiteTempo(int limite, const QString& dataEtiqueta)
{
    return QStringLiteral("ATENÇÃO: Não foi possível estornar a útlima etiqueta produzida.\rA mesma ultrapassou o "
                          "limite de ") +
           QString::number(limite) + QStringLiteral(" segundos parametrizados. Data Produção Etiqueta: ") +
           dataEtiqueta;
}

// Builds the SQL of the lookups once and then the whole form; BuscaEtiqueta only binds a key and
// opens one of them. Where a search has no error message or pre-label to offer, typed NULLs stand
// in their columns, which keeps the records alike. For a pre-label, the box and its joins form one
// LEFT JOIN group, so a pre-label that never produced a box still returns a row, sorted after
// those that have one; a row whose box exists but is no longer available is dropped.
TF_ImpressaoEtiquetasDetalhe::TF_ImpressaoEtiquetasDetalhe(const ContextoEtiquetaDetalhe& contexto, QWidget* parent)
    : TFilter5(parent), m_contexto(contexto),
      Q_Etiqueta(ColunasCaixa(QStringLiteral("NULL::varchar"), QStringLiteral("NULL::numeric")) +
                 QStringLiteral(" FROM tavro_pcp.lote_entrada l ") + JuncoesCaixa +
                 QStringLiteral(" WHERE l.numero_caixa = :numero_caixa AND ") + CaixaDisponivel + OrdemCaixa),
      Q_PreEtiqueta(ColunasCaixa(QStringLiteral("a.mensagem_erro"), QStringLiteral("a.id_pre_etiqueta")) +
                    QStringLiteral(" FROM tavro_pcp.producao_automatica a "
                                   " LEFT JOIN (tavro_pcp.lote_entrada l ") +
                    JuncoesCaixa +
                    QStringLiteral(") ON l.id_lote_entrada = a.id_lote_entrada "
                                   " WHERE a.id_pre_etiqueta = :id_pre_etiqueta "
                                   "   AND ((a.id_lote_entrada IS NULL AND l.id_lote_entrada IS NULL) OR (") +
                    CaixaDisponivel +
                    QStringLiteral(")) ORDER BY (l.id_lote_entrada IS NULL), coalesce(l.cancelado, 0), "
                                   " l.data_etiqueta DESC NULLS LAST, a.data_criacao DESC NULLS LAST, "
                                   " a.id_producao_automatica DESC LIMIT 1")),
      Q_EtiquetaCaixa(ColunasCaixa(QStringLiteral("NULL::varchar"),
                                   QStringLiteral("(SELECT max(a.id_pre_etiqueta) FROM tavro_pcp.producao_automatica a "
                                                  "  WHERE a.id_lote_entrada = l.id_lote_entrada)")) +
                      QStringLiteral(" FROM tavro_pcp.lote_entrada l ") + JuncoesCaixa +
                      QStringLiteral(" WHERE l.id_lote_entrada = :id_lote_entrada AND ") + CaixaDisponivel),
      Q_Produto(ColunasCaixa(QStringLiteral("NULL::varchar"), QStringLiteral("NULL::numeric")) +
                QStringLiteral(" FROM tavro_pcp.lote_entrada l ") + JuncoesCaixa +
                QStringLiteral(" WHERE l.sequencial_produto = (SELECT sequencial_produto FROM tavro_ven.produto "
                               "                               WHERE codigo_produto = :codigo_produto) "
                               "   AND l.producao = 1 AND l.expedido = 0 "
                               " ORDER BY l.numero_caixa DESC LIMIT 1"))
{
    // FormCreate
    if (m_contexto.origemChamada.isEmpty())
        m_contexto.origemChamada = QStringLiteral("NORMAL");
    // With this default the time limit in VerificaEtiqueta does not apply, as that test asks for
    // ULTIMA_ETIQUETA.
    if (m_contexto.v_OrigemEstorno.isEmpty())
        m_contexto.v_OrigemEstorno = QStringLiteral("ESTORNO");
    // The company is needed twice later: to load the peripheral settings in FormShow and to decode
    // barcodes.
    if (m_contexto.empresaLinha.isNull())
        m_contexto.empresaLinha = EmpresaAtual();

    setObjectName(QStringLiteral("F_ImpressaoEtiquetasDetalhe"));
    setWindowTitle(QStringLiteral("Informe o Número da Etiqueta...."));
    SpeedButton2()->setText(QStringLiteral("<F5> &OK"));
    SpeedButton1()->setText(QStringLiteral("<F4> &Cancel"));
    B_ConfigScanner = AdicionaBotao(QStringLiteral("B_ConfigScanner"), QStringLiteral("<F8> Configurar"));

    auto* c = Conteudo();
    // The search buttons take no focus, so clicking one leaves the cursor in the field it belongs
    // to.
    const auto botao = [c](const char* nome) {
        auto* b = new QToolButton(c);
        b->setObjectName(QLatin1String(nome));
        b->setText(QStringLiteral("..."));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    const auto campo = [c](const char* nome) {
        auto* e = new QLineEdit(c);
        e->setObjectName(QLatin1String(nome));
        return e;
    };
    const auto rotulo = [c](const char* nome) {
        auto* l = new QLabel(c);
        l->setObjectName(QLatin1String(nome));
        return l;
    };

    // Input mode.
    auto* forma = new QGroupBox(QStringLiteral("Forma de Entrada"), c);
    forma->setObjectName(QStringLiteral("grpFormaEntrada"));
    AdrockRadioButton1 = new QRadioButton(QStringLiteral("Leitor"), forma);
    AdrockRadioButton1->setObjectName(QStringLiteral("AdrockRadioButton1"));
    AdrockRadioButton2 = new QRadioButton(QStringLiteral("Manual"), forma);
    AdrockRadioButton2->setObjectName(QStringLiteral("AdrockRadioButton2"));
    // Red text on the focused option shows where the keyboard is, since FormShow may put the focus
    // on the reader option.
    for (QRadioButton* r : {AdrockRadioButton1, AdrockRadioButton2})
        r->setStyleSheet(QStringLiteral("QRadioButton:focus { color: red; }"));
    ComLed3 = rotulo("ComLed3");
    ComLed3->setFixedSize(14, 14);
    auto* lf = new QHBoxLayout(forma);
    lf->addWidget(AdrockRadioButton1);
    lf->addWidget(AdrockRadioButton2);
    lf->addStretch(1);
    lf->addWidget(ComLed3);

    // What is typed: the label, a product, or a pre-label.
    CheckBox1 = new QCheckBox(QStringLiteral("Etiqueta"), c);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Edit1 = campo("Edit1");
    CheckBox2 = new QCheckBox(QStringLiteral("Produto"), c);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    Edit2 = campo("Edit2");
    SpeedButton5 = botao("SpeedButton5");
    Label1 = rotulo("Label1");
    // The pre-label check box and field sit in a panel of their own so that FormShow can hide both
    // at once.
    pnlPreEtiqueta = new QWidget(c);
    pnlPreEtiqueta->setObjectName(QStringLiteral("pnlPreEtiqueta"));
    CheckBox3 = new QCheckBox(QStringLiteral("Pré-Etiqueta"), pnlPreEtiqueta);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    Edit4 = new QLineEdit(pnlPreEtiqueta);
    Edit4->setObjectName(QStringLiteral("Edit4"));
    auto* lp = new QHBoxLayout(pnlPreEtiqueta);
    lp->setContentsMargins(0, 0, 0, 0);
    lp->addWidget(CheckBox3);
    lp->addWidget(Edit4, 1);
    auto* entrada = new QGridLayout;
    entrada->addWidget(CheckBox1, 0, 0);
    entrada->addWidget(Edit1, 0, 1);
    entrada->addWidget(CheckBox2, 1, 0);
    entrada->addWidget(Edit2, 1, 1);
    entrada->addWidget(SpeedButton5, 1, 2);
    entrada->addWidget(Label1, 1, 3);
    entrada->addWidget(pnlPreEtiqueta, 2, 0, 1, 2);
    entrada->setColumnStretch(3, 1);

    // The box.
    grpDetalhes = new QGroupBox(QStringLiteral("Detalhes da Etiqueta"), c);
    grpDetalhes->setObjectName(QStringLiteral("grpDetalhes"));
    m_detalhes = new QFormLayout(grpDetalhes);
    // The names in this table become the keys of m_valores, which LimpaDetalhes, MostraDetalhes
    // and MarcaCampo look up and use without testing the pointer. A name changed here must be
    // changed there as well, or the lookup yields a null label.
    const struct {
        const char* nome;
        const char* texto;
    } linhas[] = {{"lblProduto", "Produto"},          {"lblDataProducao", "Data de Produção"},
                  {"lblQuantidade", "Quantidade"},    {"lblNumeroSerie", "Número de Série"},
                  {"lblPesoBruto", "Peso Bruto"},     {"lblTara", "Tara"},
                  {"lblPesoLiquido", "Peso Líquido"}, {"lblLote", "Lote"},
                  {"lblUsuario", "Usuário"},          {"lblIdPreEtiqueta", "ID Pré-Etiqueta"}};
    for (const auto& l : linhas) {
        QLabel* v = rotulo(l.nome);
        v->setParent(grpDetalhes);
        // The captions carry accented letters, so they are decoded as UTF-8; read as Latin-1,
        // "Produção" would come out garbled. The object names are plain ASCII and need no such
        // care.
        m_detalhes->addRow(QString::fromUtf8(l.texto), v);
        m_valores.insert(QLatin1String(l.nome), v);
    }

    // The reasons.
    pnlMotivoEstorno = new QWidget(c);
    pnlMotivoEstorno->setObjectName(QStringLiteral("pnlMotivoEstorno"));
    edtMotivoEstorno = campo("edtMotivoEstorno");
    edtMotivoEstorno->setParent(pnlMotivoEstorno);
    btnMotivoEstorno = botao("btnMotivoEstorno");
    btnMotivoEstorno->setParent(pnlMotivoEstorno);
    lblMotivoEstorno = rotulo("lblMotivoEstorno");
    lblMotivoEstorno->setParent(pnlMotivoEstorno);
    auto* le = new QHBoxLayout(pnlMotivoEstorno);
    le->setContentsMargins(0, 0, 0, 0);
    le->addWidget(new QLabel(QStringLiteral("Motivo Estorno"), pnlMotivoEstorno));
    le->addWidget(edtMotivoEstorno);
    le->addWidget(btnMotivoEstorno);
    le->addWidget(lblMotivoEstorno, 1);
    pnlMotivoSegundaVia = new QWidget(c);
    pnlMotivoSegundaVia->setObjectName(QStringLiteral("pnlMotivoSegundaVia"));
    Edit3 = campo("Edit3");
    Edit3->setParent(pnlMotivoSegundaVia);
    SpeedButton6 = botao("SpeedButton6");
    SpeedButton6->setParent(pnlMotivoSegundaVia);
    Label21 = rotulo("Label21");
    Label21->setParent(pnlMotivoSegundaVia);
    auto* ls = new QHBoxLayout(pnlMotivoSegundaVia);
    ls->setContentsMargins(0, 0, 0, 0);
    ls->addWidget(new QLabel(QStringLiteral("Motivo"), pnlMotivoSegundaVia));
    ls->addWidget(Edit3);
    ls->addWidget(SpeedButton6);
    ls->addWidget(Label21, 1);
    // Reasons are numbers: nothing else can be typed or pasted in.
    for (QLineEdit* e : {edtMotivoEstorno, Edit3}) {
        // An empty field stays valid, so a reason can be erased. Nine digits, at most 999999999,
        // also keep the later toLongLong conversions well inside their range.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), e));
        e->setMaxLength(9);
    }

    auto* l = new QVBoxLayout(c);
    l->addWidget(forma);
    l->addLayout(entrada);
    l->addWidget(grpDetalhes);
    l->addWidget(pnlMotivoEstorno);
    l->addWidget(pnlMotivoSegundaVia);
    l->addStretch(1);
    resize(560, 470);

    // Events.
    const auto guardado = [this](auto f) { return [this, f] { tavro::guarda([this, f] { f(); }); }; };
    // The signal is clicked, not toggled, so a setChecked made by the code does not switch the
    // mode. That is why FormShow calls ModoLeitor and ModoManual itself after checking an option.
    connect(AdrockRadioButton1, &QRadioButton::clicked, this, guardado([this] { ModoLeitor(); }));
    connect(AdrockRadioButton2, &QRadioButton::clicked, this, guardado([this] { ModoManual(); }));
    for (QCheckBox* b : {CheckBox1, CheckBox2, CheckBox3})
        connect(b, &QCheckBox::toggled, this, [this, b](bool marcado) {
            // Set while the code itself changes the boxes; without this test, MarcaCampo
            // unchecking a box would land in the branch below, which would check it again.
            if (m_marcando)
                return;
            if (!marcado) { // exactly one is checked: a click on the checked one keeps it
                m_marcando = true;
                b->setChecked(true);
                m_marcando = false;
                return;
            }
            tavro::guarda([this, b] { MarcaCampo(b); });
        });
    // Label and pre-label share one exit routine, which finds out from the check boxes which of
    // the two fields is in use.
    RegistraSaida(Edit1, [this] { Edit1Exit(); });
    RegistraSaida(Edit4, [this] { Edit1Exit(); });
    RegistraSaida(Edit2, [this] { Edit2Exit(); });
    RegistraSaida(edtMotivoEstorno, [this] { MotivoExit(edtMotivoEstorno); });
    RegistraSaida(Edit3, [this] { MotivoExit(Edit3); });
    connect(SpeedButton5, &QToolButton::clicked, this, guardado([this] { PesquisaProduto(); }));
    connect(btnMotivoEstorno, &QToolButton::clicked, this, guardado([this] { PesquisaMotivo(edtMotivoEstorno); }));
    connect(SpeedButton6, &QToolButton::clicked, this, guardado([this] { PesquisaMotivo(Edit3); }));
    connect(B_ConfigScanner, &QToolButton::clicked, this, guardado([this] { B_ConfigScannerClick(); }));
    // The filter serves F3, so it is installed just on the fields that have a search behind them.
    for (QLineEdit* e : {Edit2, edtMotivoEstorno, Edit3})
        e->installEventFilter(this);

    // Hidden menu: F5 OK (when enabled), F4 Cancel, F9 the lookup of what was typed,
    // F8 the reader set-up (as its button).
    const auto atalho = [this](const char* nome, Qt::Key tecla, std::function<void()> f) {
        // The actions appear in no visible menu; adding them to the dialog is what makes their
        // shortcuts work, with the focus on any widget of its window.
        auto* a = new QAction(this);
        a->setObjectName(QLatin1String(nome));
        a->setShortcut(QKeySequence(tecla));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [f = std::move(f)] { tavro::guarda(f); });
    };
    atalho("OK1", Qt::Key_F5, [this] {
        // The shortcut does not pass through the button, so the button's disabled state has to be
        // respected here.
        if (SpeedButton2()->isEnabled())
            SpeedButton2Click();
    });
    atalho("Cancelar1", Qt::Key_F4, [this] { SpeedButton1Click(); });
    // The forced call looks the text up again even when it has not been edited since the last
    // lookup, and covers the product as well, since Edit1Exit hands over to Edit2Exit when the
    // product box is checked.
    atalho("Localizar1", Qt::Key_F9, [this] { Edit1Exit(true); });
    atalho("Configurar1", Qt::Key_F8, [this] {
        // FormShow hides the button on stations without a serial reader, and this test makes F8 do
        // nothing there too.
        if (B_ConfigScanner->isVisible() && B_ConfigScanner->isEnabled())
            B_ConfigScannerClick();
    });

    ComPortLeitor = new LeitorSerial(this);
    tavro::leitura::LigaLeitor(ComPortLeitor, this, [this](const QString& s) { DataPacketLeitorPacket(s); });
    // OK starts disabled; VerificaEtiqueta is the one place that enables it.
    SpeedButton2()->setEnabled(false);
}

// Covers a dialog destroyed without passing through done(), as when it was used through
// AceitaEtiqueta and never shown.
TF_ImpressaoEtiquetasDetalhe::~TF_ImpressaoEtiquetasDetalhe()
{
    ComPortLeitor->fechar();
}

// ---- Showing and modes ----

void TF_ImpressaoEtiquetasDetalhe::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    // FormShow must run once per dialog. Spontaneous events come from the window system, for
    // instance when a minimised window is restored, and running it then would wipe what the
    // operator had entered.
    if (m_mostrado || e->spontaneous())
        return;
    // Set before FormShow runs, so that another show event arriving meanwhile cannot start it a
    // second time.
    m_mostrado = true;
    tavro::guarda([this] { FormShow(); });
}

// Prepares the dialog for its calling context and for the station's equipment. The settings have
// to be loaded first, because they decide whether the port is tried and whether the set-up button
// appears; reader mode is then applied as the base state, and manual mode is put over it if no
// port could be opened.
void TF_ImpressaoEtiquetasDetalhe::FormShow()
{
    cancelou = false;
    parametroPeriferico = CarregaParametrosPeriferico(m_contexto.empresaLinha.toInt(), NomeEstacao());
    // ESTORNO_PRODUCAO asks for a reversal reason and NORMAL for a second-copy reason. With
    // another origin neither panel shows, and SpeedButton2Click requires no reason either, so the
    // two places must stay in step.
    pnlMotivoEstorno->setVisible(m_contexto.origemChamada == QLatin1String("ESTORNO_PRODUCAO"));
    pnlMotivoSegundaVia->setVisible(m_contexto.origemChamada == QLatin1String("NORMAL"));
    pnlPreEtiqueta->setVisible(m_contexto.utilizaPrePesagem || m_contexto.esteiraAutomatizada);
    bool serial = false;
    // On a terminal declared without a serial port nothing is opened and serial stays false, which
    // leads to manual entry below.
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        tavro::MostraBotao(ToolBar1(), B_ConfigScanner, false);
    } else {
        serial = parametroPeriferico.leitorSerial();
        // From here on, serial means that the port really opened, not merely that a reader is
        // configured.
        if (serial)
            serial = tavro::leitura::AbreLeitorJanela(ComPortLeitor, parametroPeriferico);
        // Visibility follows the configuration and not the result of opening, so that a reader
        // whose port failed to open can still be set up from this dialog.
        tavro::MostraBotao(ToolBar1(), B_ConfigScanner, parametroPeriferico.leitorSerial());
    }
    AtualizaLed();
    LimpaDetalhes();
    AdrockRadioButton1->setChecked(true);
    ModoLeitor();
    // Without an open port the reader option is disabled, since no reading could arrive, and the
    // operator starts directly in the label field.
    if (!serial) {
        AdrockRadioButton1->setEnabled(false);
        AdrockRadioButton2->setEnabled(true);
        AdrockRadioButton2->setChecked(true);
        ModoManual();
        MarcaCampo(CheckBox1);
        Edit1->setFocus();
    } else if (AdrockRadioButton1->isEnabled()) {
        AdrockRadioButton1->setFocus();
        AdrockRadioButton1->setChecked(true);
    } else if (AdrockRadioButton2->isEnabled()) {
        AdrockRadioButton2->setChecked(true);
        ModoManual();
        MarcaCampo(CheckBox1);
        Edit1->setFocus();
    }
    SpeedButton2()->setEnabled(false);
}

bool TF_ImpressaoEtiquetasDetalhe::Manual() const
{
    return AdrockRadioButton2->isChecked();
}

// Puts the dialog in reading mode: the label option is checked, the typed values are dropped and
// the fields are locked, so that their text can come only from a reading. Manual mode undoes the
// locking through MarcaCampo.
void TF_ImpressaoEtiquetasDetalhe::ModoLeitor()
{
    {
        // The boxes are set by hand here, with the toggle handler held off, rather than through
        // MarcaCampo.
        m_marcando = true;
        CheckBox1->setChecked(true);
        CheckBox2->setChecked(false);
        CheckBox3->setChecked(false);
        m_marcando = false;
    }
    // Read-only still allows setText, which is how DataPacketLeitorPacket shows the number it
    // accepted.
    for (QLineEdit* e : {Edit1, Edit4, Edit2}) {
        e->clear();
        e->setReadOnly(true);
    }
    Edit2->setStyleSheet(QStringLiteral("background: #d4d0c8;"));
    Edit2->setFocusPolicy(Qt::NoFocus);
    // A product cannot be read by the serial reader, as a packet is looked up only as a label or a
    // pre-label, so this choice is closed in reading mode.
    CheckBox2->setEnabled(false);
    SpeedButton5->setEnabled(false);
    LimpaDetalhes();
}

// Opens the fields for typing. It relies on the manual option being checked already, because
// MarcaCampo unlocks a field only when Manual() is true; callers therefore check the button first.
void TF_ImpressaoEtiquetasDetalhe::ModoManual()
{
    MarcaCampo(CheckBox1);
    // Searching by product picks a box on the operator's behalf, so it is withheld when the
    // context is a second copy or a reversal, where the label itself has to be given.
    CheckBox2->setEnabled(!(m_contexto.segundaVia || m_contexto.estorno));
    LimpaDetalhes();
    // Focus is requested only while this window is the active one.
    if (isActiveWindow())
        Edit1->setFocus();
    MarcaCampo(CheckBox1);
}

// Makes one of the three check boxes the chosen one and, in manual mode, unlocks its field and
// locks the other two. In reading mode the boxes change but the fields stay locked; the choice
// still matters there, since it decides whether a packet is looked up as a label or as a
// pre-label.
void TF_ImpressaoEtiquetasDetalhe::MarcaCampo(QCheckBox* marcado)
{
    // Held during the whole loop, because two boxes may be checked for a moment and each change
    // emits toggled.
    m_marcando = true;
    for (QCheckBox* b : {CheckBox1, CheckBox2, CheckBox3})
        b->setChecked(b == marcado);
    m_marcando = false;
    if (Manual()) {
        const struct {
            QCheckBox* caixa;
            QLineEdit* campo;
        } pares[] = {{CheckBox1, Edit1}, {CheckBox2, Edit2}, {CheckBox3, Edit4}};
        for (const auto& p : pares) {
            const bool proprio = p.caixa == marcado;
            p.campo->setReadOnly(!proprio);
            p.campo->setStyleSheet(proprio ? QStringLiteral("background: white;") : QString());
        }
        // The product field is also taken out of the focus order when it is not the chosen one, so
        // that tabbing does not run its exit lookup.
        Edit2->setFocusPolicy(marcado == CheckBox2 ? Qt::StrongFocus : Qt::NoFocus);
        if (marcado != CheckBox2)
            Edit2->setStyleSheet(QStringLiteral("background: #d4d0c8;"));
    }
    m_detalhes->setRowVisible(m_valores.value(QStringLiteral("lblIdPreEtiqueta")), false);
    // PesquisaProduto tests this same enabled state, so the setting governs the F3 key as well as
    // the button.
    SpeedButton5->setEnabled(marcado == CheckBox2 && Manual());
}

void TF_ImpressaoEtiquetasDetalhe::AtualizaLed()
{
    const bool aberto = ComPortLeitor->aberto();
    // The property holds the state as a value, so it can be read without interpreting the colour.
    ComLed3->setProperty("aceso", aberto);
    ComLed3->setStyleSheet(aberto ? QStringLiteral("background: #00c000; border-radius: 7px;")
                                  : QStringLiteral("background: #c00000; border-radius: 7px;"));
}

// Empties only the display. The box held in m_caixa and the OK button are separate state, which
// the lookup routines reset next to their call to this one.
void TF_ImpressaoEtiquetasDetalhe::LimpaDetalhes()
{
    for (QLabel* v : std::as_const(m_valores))
        v->clear();
    // The weights go back to a zero text instead of blank, so this must follow the loop that
    // clears the labels.
    for (const char* peso : {"lblPesoBruto", "lblTara", "lblPesoLiquido"})
        m_valores.value(QLatin1String(peso))->setText(QStringLiteral("0.0"));
    m_detalhes->setRowVisible(m_valores.value(QStringLiteral("lblIdPreEtiqueta")), false);
}

// Fills the labels from a record of any of the lookups, relying on the column names of
// ColunasCaixa. It decides nothing: VerificaEtiqueta may show a box here and still refuse it.
void TF_ImpressaoEtiquetasDetalhe::MostraDetalhes(const QSqlRecord& r)
{
    const auto valor = [&r](const char* coluna) { return r.value(QLatin1String(coluna)); };
    const auto mostra = [this](const char* nome, const QString& texto) {
        m_valores.value(QLatin1String(nome))->setText(texto);
    };
    mostra("lblProduto", valor("codigo_produto").toString() + QStringLiteral(" - ") + valor("descricao").toString());
    mostra("lblDataProducao", valor("data_producao").toDate().toString(QStringLiteral("dd/MM/yyyy")));
    mostra("lblQuantidade", valor("quantidade").toString());
    mostra("lblNumeroSerie", valor("numero_caixa").toString());
    mostra("lblPesoBruto", Peso(valor("peso_bruto")));
    mostra("lblTara", Peso(valor("tara_total")));
    mostra("lblPesoLiquido", Peso(valor("peso_liquido")));
    mostra("lblLote", valor("numero_lote").toString());
    mostra("lblUsuario", valor("usuario_criacao").toString());
    const QVariant pre = valor("id_pre_etiqueta");
    // Going through toLongLong writes the id as a plain whole number, without decimals or an
    // exponent, whatever numeric type the driver returned.
    mostra("lblIdPreEtiqueta", pre.isNull() ? QString() : QString::number(pre.toLongLong()));
    // The row appears only for a box tied to a pre-label, which a search by label or by product
    // never reports.
    m_detalhes->setRowVisible(m_valores.value(QStringLiteral("lblIdPreEtiqueta")), !pre.isNull());
}

// ---- The check of a label ----

QSqlRecord TF_ImpressaoEtiquetasDetalhe::BuscaEtiqueta(Busca busca, const QString& chave)
{
    // Opens the one lookup that fits the kind of key and returns its first row. An empty record
    // means nothing was found, and it is the caller that turns this into a message.
    QSqlQuery* q = nullptr;
    switch (busca) {
    case Busca::Etiqueta:
        q = &Q_Etiqueta.abrir(tavro::Data_Base(), {{QStringLiteral("numero_caixa"), chave}});
        break;
    case Busca::PreEtiqueta:
        // Text that cannot be an id is treated as not found without asking the database. Fourteen
        // digits fit easily in 64 bits, so the conversion below cannot overflow.
        if (!SoDigitos(chave) || chave.size() > 14)
            return {};
        q = &Q_PreEtiqueta.abrir(tavro::Data_Base(), {{QStringLiteral("id_pre_etiqueta"), chave.toLongLong()}});
        break;
    case Busca::Caixa:
        // Here the key is the id of a box already found, passed as text, not something the
        // operator typed.
        q = &Q_EtiquetaCaixa.abrir(tavro::Data_Base(), {{QStringLiteral("id_lote_entrada"), chave.toLongLong()}});
        break;
    case Busca::Produto:
        q = &Q_Produto.abrir(tavro::Data_Base(), {{QStringLiteral("codigo_produto"), chave}});
        break;
    }
    return q->next() ? q->record() : QSqlRecord();
}

void TF_ImpressaoEtiquetasDetalhe::Recusa(const QString& texto)
{
    MensagemOperador(this)->Mostrar({}, texto, false);
}

// The common gate for every kind of entry. It runs in a fixed order: the box exists, it is within
// the time limit, the pre-label did produce a box, and its order allows a reversal. True means
// that m_caixa holds the box and OK is enabled; on false, or if a query throws, m_caixa is empty
// and OK disabled, because both are reset before the search. The som flag asks for the confirming
// sound, and inexistente replaces the standard "not found" text.
bool TF_ImpressaoEtiquetasDetalhe::VerificaEtiqueta(Busca busca, const QString& chave, bool som,
                                                    const QString& inexistente)
{
    // Nothing may be confirmed until this label passed every check.
    SpeedButton2()->setEnabled(false);
    m_caixa = QSqlRecord();
    LimpaDetalhes();
    const QSqlRecord r = BuscaEtiqueta(busca, chave);
    // Asked only for a label number: the other searches use keys that are not box numbers and
    // could not be compared with numero_caixa.
    if (r.isEmpty() && busca == Busca::Etiqueta) {
        // A reversed box is no longer a box: the operator is told it was reversed.
        const QVariant estornada =
            tavro::primeiroValor(tavro::Data_Base(),
                                 QStringLiteral("SELECT /*PRG# 4903*/ numero_caixa FROM tavro_pcp.lote_entrada_estorno"
                                                " WHERE numero_caixa = :numero_caixa LIMIT 1"),
                                 {{QStringLiteral("numero_caixa"), chave}});
        if (!estornada.isNull()) {
            Recusa(QStringLiteral("A Etiqueta ") + chave + QStringLiteral(" já passou pelo Estorno!"));
            return false;
        }
    }
    // Comes after the reversal test, so a reversed label gets its own message even when the caller
    // supplied a text.
    if (r.isEmpty() && !inexistente.isEmpty()) {
        Recusa(inexistente);
        return false;
    }
    if (r.isEmpty()) {
        Recusa(busca == Busca::PreEtiqueta ? MensagemPreEtiquetaInexistente
               : busca == Busca::Produto   ? MensagemProdutoInvalido
                                           : MensagemInexistente);
        return false;
    }
    const QVariant id = r.value(QStringLiteral("id_lote_entrada"));
    // The limit itself is still accepted: with 60 seconds, an age of 60 passes and 61 is refused.
    // Both times are cut to whole seconds first, so a label of 10:00:00.9 checked at 10:01:00.1
    // counts as 60 seconds old. The test applies just to the ULTIMA_ETIQUETA origin, and is
    // skipped when there is no box, whose age would be null.
    if (!id.isNull() && m_contexto.v_OrigemEstorno == QLatin1String("ULTIMA_ETIQUETA") &&
        qint64(m_contexto.limiteTempoEstorno) < r.value(QStringLiteral("limite_segundos_etiqueta")).toLongLong()) {
        tavro::modal::mensagem(
            QMessageBox::Warning, QStringLiteral("Atenção"),
            MensagemLimiteTempo(
                m_contexto.limiteTempoEstorno,
                r.value(QStringLiteral("data_etiqueta")).toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))),
            QMessageBox::Ok, QMessageBox::Ok, this);
        return false;
    }
    if (id.isNull()) { // a pre-label whose box was never produced
        QString texto = MensagemPreEtiquetaSemProducao;
        const QVariant erro = r.value(QStringLiteral("mensagem_erro"));
        // The last error recorded for the pre-label, if there is one, is added so that the
        // operator learns why no box came out.
        if (!erro.isNull())
            texto += QStringLiteral("\rÚltima ocorrência: ") + erro.toString();
        Recusa(texto);
        return false;
    }
    // Shown before the order is tested, so that when the order refuses the box its details stay on
    // screen beside the message.
    MostraDetalhes(r);
    // An order its own boxes closed is open to their reversal (which opens it again); one
    // closed otherwise is not.
    const bool fechadaPorCaixa = r.value(QStringLiteral("situacao_ordem")).toString() == QLatin1String("C") &&
                                 r.value(QStringLiteral("ordem_fechada_por_caixa")).toInt() == 1;
    // A box with no order passes. With an order, situacao "A" passes, "C" passes only when
    // id_lote_entrada_conclusao is filled, and other values are refused. This concerns reversals
    // alone; a second copy may be made whatever the state of the order.
    if (m_contexto.origemChamada == QLatin1String("ESTORNO_PRODUCAO") &&
        !r.value(QStringLiteral("id_tabela_pcp")).isNull() &&
        r.value(QStringLiteral("situacao_ordem")).toString() != QLatin1String("A") && !fechadaPorCaixa) {
        Recusa(MensagemOrdemEncerrada(QString::number(r.value(QStringLiteral("id_tabela_pcp")).toLongLong())));
        return false;
    }
    // Assigned after the last refusal, so a filled m_caixa stands for a box that passed all the
    // checks above.
    m_caixa = r;
    SpeedButton2()->setEnabled(true);
    if (som)
        tavro::som::ok();
    return true;
}

// ---- Entry ----

void TF_ImpressaoEtiquetasDetalhe::DataPacketLeitorPacket(const QString& Str)
{
    // The previous box is dropped before the packet is even decoded, so that an ignored reading
    // cannot leave the earlier one ready to be confirmed.
    Edit1->clear();
    Edit4->clear();
    LimpaDetalhes();
    SpeedButton2()->setEnabled(false);
    m_caixa = QSqlRecord();
    QString texto = Str;
    // Null characters go before the trim: trimmed() does not count them as white space, so one at
    // the end would shield a carriage return standing before it.
    texto.remove(QChar(0));
    DadosEntrada = texto.trimmed();
    // The destructor empties DadosEntrada on each way out, including the early return and an
    // exception from the lookup.
    struct Limpa {
        QString& dados;
        ~Limpa() { dados.clear(); }
    } limpa{DadosEntrada};
    // A reading whose length has no layout, or too short for its box number, is ignored.
    const QString numero = m_decodificador.Decodifica(tavro::Data_Base(), DadosEntrada, m_contexto.empresaLinha);
    if (numero.isEmpty())
        return;
    // The check box chooses the meaning of the reading, as the packet itself is decoded in the
    // same way for both.
    const bool pre = CheckBox3->isChecked();
    if (VerificaEtiqueta(pre ? Busca::PreEtiqueta : Busca::Etiqueta, numero, true, MensagemInexistenteLeitura)) {
        QLineEdit* campo = pre ? Edit4 : Edit1;
        // The number is written only after acceptance; a refused reading leaves the field empty.
        campo->setText(numero);
        campo->setModified(false);
    }
}

// Looks up what was typed in the field in use, when it is left or when F9 forces it. In reading
// mode it does nothing, since packets have their own path, and after Cancel it does nothing
// either, so closing the dialog raises no refusal.
void TF_ImpressaoEtiquetasDetalhe::Edit1Exit(bool forcar)
{
    if (cancelou || !Manual())
        return;
    if (CheckBox1->isChecked() || CheckBox3->isChecked()) {
        const bool pre = CheckBox3->isChecked();
        QLineEdit* campo = pre ? Edit4 : Edit1;
        // Leaving a field that was not typed into since its last lookup looks nothing up again.
        if (!forcar && !campo->isModified())
            return;
        // Cleared before the lookup, so that leaving the field again after a refusal does not
        // repeat the same message until the text is edited.
        campo->setModified(false);
        QString texto = campo->text().trimmed();
        // The old result goes even if the field is now empty: erasing the label also withdraws the
        // box that could be confirmed.
        LimpaDetalhes();
        SpeedButton2()->setEnabled(false);
        m_caixa = QSqlRecord();
        if (texto.isEmpty())
            return;
        // A keyboard reader types the whole barcode: its box number is looked up.
        if (!pre && parametroPeriferico.TipoLeitor == QLatin1String("L")) {
            const QString numero = m_decodificador.Decodifica(tavro::Data_Base(), texto, m_contexto.empresaLinha);
            // Text that does not decode is kept as typed, so a box number entered by hand still
            // works on a station with this kind of reader.
            if (!numero.isEmpty()) {
                texto = numero;
                Edit1->setText(numero);
            }
        }
        VerificaEtiqueta(pre ? Busca::PreEtiqueta : Busca::Etiqueta, texto);
    } else if (CheckBox2->isChecked()) {
        if (!forcar && !Edit2->isModified())
            return;
        Edit2Exit();
    }
}

// Turns a product code into a box: among the boxes of that product with producao 1 and expedido 0,
// the query takes the one with the highest number. Unlike Edit1Exit it does not test whether the
// text was edited, so each call searches again and may find a newer box.
void TF_ImpressaoEtiquetasDetalhe::Edit2Exit()
{
    if (cancelou || !Manual() || !CheckBox2->isChecked())
        return;
    Edit2->setModified(false);
    const QString codigo = Edit2->text().trimmed();
    // The description is shown even if no box is found afterwards, which lets the operator see
    // whether the code itself was the right one.
    Label1->setText(codigo.isEmpty() ? QString()
                                     : BuscaValor(QStringLiteral("tavro_ven.produto"), QStringLiteral("descricao"),
                                                  QStringLiteral("codigo_produto"), {}, codigo)
                                           .toString());
    LimpaDetalhes();
    SpeedButton2()->setEnabled(false);
    m_caixa = QSqlRecord();
    if (!codigo.isEmpty())
        VerificaEtiqueta(Busca::Produto, codigo);
}

// Serves both reason fields and only shows the description; nothing is refused here. An unknown
// code just leaves the description blank, and the check that stops the operator is made in
// SpeedButton2Click.
void TF_ImpressaoEtiquetasDetalhe::MotivoExit(QLineEdit* campo)
{
    const bool estorno = campo == edtMotivoEstorno;
    QLabel* descricao = estorno ? lblMotivoEstorno : Label21;
    const QString motivo = campo->text().trimmed();
    // Empty and 0 both count as no reason yet, and save a query.
    if (motivo.isEmpty() || motivo == QLatin1String("0")) {
        descricao->clear();
        return;
    }
    descricao->setText(
        (estorno ? BuscaValor(QStringLiteral("tavro_pcp.motivo_estorno_producao"), QStringLiteral("descricao"),
                              QStringLiteral("id_motivo_estorno"), {}, motivo.toLongLong())
                 : BuscaValor(QStringLiteral("tavro_pcp.motivo_segunda_via"), QStringLiteral("descricao"),
                              QStringLiteral("id_motivo_segunda_via"), {}, motivo.toLongLong()))
            .toString());
}

// ---- Searches ----

void TF_ImpressaoEtiquetasDetalhe::PesquisaProduto()
{
    // F3 arrives here without passing through the button, so its enabled state is tested to keep
    // the product search closed in reading mode and while another field is in use.
    if (!F_PesquisaGlobal5 || !SpeedButton5->isEnabled())
        return;
    const QVariant v = F_PesquisaGlobal5->Open(
        QStringLiteral("SELECT /*PRG# 4903*/ p.codigo_produto \"Código\", p.descricao \"Descrição\" "
                       "  FROM tavro_ven.produto p"),
        1, 2, 3, pgStyle::pgWordSearch);
    // A null result means no product was chosen, and what was typed before stays.
    if (v.isNull())
        return;
    Edit2->setText(v.toString().trimmed());
    Edit2->setFocus();
    // Called directly because setText does not mark the field as edited and the result should
    // appear at once.
    Edit2Exit();
}

void TF_ImpressaoEtiquetasDetalhe::PesquisaMotivo(QLineEdit* campo)
{
    if (!F_PesquisaGlobal5)
        return;
    const QVariant v = F_PesquisaGlobal5->Open(
        campo == edtMotivoEstorno
            ? QStringLiteral("SELECT /*PRG# 4903*/ ID_MOTIVO_ESTORNO \"Código\", DESCRICAO \"Descrição\" "
                             "  FROM TAVRO_PCP.MOTIVO_ESTORNO_PRODUCAO")
            : QStringLiteral("SELECT /*PRG# 4903*/ ID_MOTIVO_SEGUNDA_VIA \"Código\", DESCRICAO \"Descrição\" "
                             "  FROM TAVRO_PCP.MOTIVO_SEGUNDA_VIA"),
        1, 2, 3, pgStyle::pgWordSearch);
    if (v.isNull())
        return;
    // Writing the code through toLongLong gives plain digits, the form the field's validator
    // accepts. A setText is not filtered by that validator.
    campo->setText(QString::number(v.toLongLong()));
    campo->setFocus();
    MotivoExit(campo);
}

// Gives F3 the meaning of "search" in the product and reason fields. Returning true consumes the
// key; everything else goes on to the base class, which may have filters of its own.
bool TF_ImpressaoEtiquetasDetalhe::eventFilter(QObject* alvo, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F3) {
        if (alvo == Edit2)
            tavro::guarda([this] { PesquisaProduto(); });
        else if (alvo == edtMotivoEstorno || alvo == Edit3)
            tavro::guarda([this, alvo] { PesquisaMotivo(static_cast<QLineEdit*>(alvo)); });
        else
            return TFilter5::eventFilter(alvo, e);
        return true;
    }
    return TFilter5::eventFilter(alvo, e);
}

void TF_ImpressaoEtiquetasDetalhe::B_ConfigScannerClick()
{
    if (!parametroPeriferico.leitorSerial())
        return;
    tavro::leitura::ConfiguraLeitorJanela(this, ComPortLeitor, true);
    // The set-up may have opened or closed the port, so the light is refreshed from its real
    // state.
    AtualizaLed();
}

// ---- OK and Cancel ----

void TF_ImpressaoEtiquetasDetalhe::SpeedButton2Click()
{
    // From here to done(), a refusal either returns or throws Abort, and in both cases the dialog
    // stays open with nothing handed to the caller.
    if (!SpeedButton2()->isEnabled())
        return;
    // The field being edited is left first: its lookup may refuse the label.
    if (!SairDoCampoAtual() || !SpeedButton2()->isEnabled() || m_caixa.isEmpty())
        return;
    // The label is checked again, by the box shown, against the server's clock now: time
    // went by and other workstations may have shipped it or closed its order meanwhile.
    if (!VerificaEtiqueta(Busca::Caixa, m_caixa.value(QStringLiteral("id_lote_entrada")).toString(), false))
        throw tavro::Abort();
    // A cancelled box may be reversed only if its weighing was generated by the automatic process:
    // cancelado 1 with pesagem_gerada_processo_autom 0 is refused, while 1 with 1 goes on.
    if (m_contexto.origemChamada == QLatin1String("ESTORNO_PRODUCAO")) {
        if (m_caixa.value(QStringLiteral("cancelado")).toInt() == 1 &&
            m_caixa.value(QStringLiteral("pesagem_gerada_processo_autom")).toInt() == 0) {
            // The check just made has enabled OK again, so it has to be disabled by hand for this
            // refusal.
            SpeedButton2()->setEnabled(false);
            Recusa(MensagemCancelada);
            throw tavro::Abort();
        }
        const QString motivo = edtMotivoEstorno->text().trimmed();
        // A missing reason does not disable OK: the box is still good, so the operator can fill in
        // the field that now has the focus and confirm again.
        if (motivo.isEmpty()) {
            Recusa(MensagemSemMotivoEstorno);
            edtMotivoEstorno->setFocus();
            throw tavro::Abort();
        }
        // The code is looked up by itself, just to learn whether it exists, because MotivoExit
        // never refuses an unknown one.
        if (BuscaValor(QStringLiteral("tavro_pcp.motivo_estorno_producao"), QStringLiteral("id_motivo_estorno"),
                       QStringLiteral("id_motivo_estorno"), {}, motivo.toLongLong())
                .isNull()) {
            Recusa(MensagemMotivoInexistente(motivo));
            edtMotivoEstorno->setFocus();
            throw tavro::Abort();
        }
        // Stored only after the reason was found in its table, so a refused attempt does not
        // change the value kept for the caller.
        m_motivoEstorno = motivo.toLongLong();
    } else if (m_contexto.origemChamada == QLatin1String("NORMAL")) {
        const QString motivo = Edit3->text().trimmed();
        if (motivo.isEmpty()) {
            Recusa(MensagemSemMotivo);
            Edit3->setFocus();
            throw tavro::Abort();
        }
        // The second copy has its own table of reasons, so a code valid for a reversal may be
        // unknown here.
        if (BuscaValor(QStringLiteral("tavro_pcp.motivo_segunda_via"), QStringLiteral("id_motivo_segunda_via"),
                       QStringLiteral("id_motivo_segunda_via"), {}, motivo.toLongLong())
                .isNull()) {
            Recusa(MensagemMotivoInexistente(motivo));
            Edit3->setFocus();
            throw tavro::Abort();
        }
        m_motivoSegundaVia = motivo.toLongLong();
    }
    // What the caller takes: the box that passed this last check, and its language.
    m_numeroEtiqueta = m_caixa.value(QStringLiteral("numero_caixa")).toString().trimmed();
    // Taken from the record that the last check loaded, not from the one first displayed.
    m_idLoteEntrada = m_caixa.value(QStringLiteral("id_lote_entrada"));
    m_idioma = m_caixa.value(QStringLiteral("id_idioma"));
    done(QDialog::Accepted);
}

// Takes a label without the operator pressing OK: same checks and same cancelled-box rule as for a
// reversal, but no reason is asked for and the dialog is not closed. On true the number, id and
// language are stored; on false they keep their earlier values, so the caller must test the result
// before reading them.
bool TF_ImpressaoEtiquetasDetalhe::AceitaEtiqueta(const QString& numero)
{
    Edit1->setText(numero);
    Edit1->setModified(false);
    if (!VerificaEtiqueta(Busca::Etiqueta, numero.trimmed(), false))
        return false;
    if (m_contexto.origemChamada == QLatin1String("ESTORNO_PRODUCAO") &&
        m_caixa.value(QStringLiteral("cancelado")).toInt() == 1 &&
        m_caixa.value(QStringLiteral("pesagem_gerada_processo_autom")).toInt() == 0) {
        // VerificaEtiqueta accepted the box and enabled OK, which this later refusal has to take
        // back.
        SpeedButton2()->setEnabled(false);
        Recusa(MensagemCancelada);
        return false;
    }
    m_numeroEtiqueta = m_caixa.value(QStringLiteral("numero_caixa")).toString().trimmed();
    m_idLoteEntrada = m_caixa.value(QStringLiteral("id_lote_entrada"));
    m_idioma = m_caixa.value(QStringLiteral("id_idioma"));
    return true;
}

void TF_ImpressaoEtiquetasDetalhe::SpeedButton1Click()
{
    cancelou = true; // leaving the field looks nothing up
    done(QDialog::Rejected);
}

// Escape and the window's close button reach a QDialog through here, so they also set cancelou.
// There is no recursion, as SpeedButton1Click ends in done() and not in reject().
void TF_ImpressaoEtiquetasDetalhe::reject()
{
    tavro::guarda([this] { SpeedButton1Click(); });
}

// Both OK and Cancel end here, which makes it the place to release the reader's port for whoever
// opens it next.
void TF_ImpressaoEtiquetasDetalhe::done(int r)
{
    // The port settings are written only if the port was open, so a session without a working
    // reader does not overwrite PORT.INI. The port is closed before the file is written.
    if (ComPortLeitor->aberto()) {
        ComPortLeitor->fechar();
        GravaConfiguracaoPorta(ComPortLeitor->porta(), PastaLocalModulo(), QStringLiteral("PORT.INI"));
    }
    AtualizaLed();
    // The base class comes last, because it ends the dialog and returns control to the caller,
    // which may want the port at once.
    TFilter5::done(r);
}
