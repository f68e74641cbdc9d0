// The generated form code comes first: its setupUi argument is named like the
// module-wide instance declared in the form's header.
#include "ui_U_Pallet.h"

#include "U_ImpressaoEtiquetaInternaGRF.h"
#include "U_Pallet.h"

#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "ModeloPallets.h"
#include "MovimentoCaixa.h"
#include "Som.h"
#include "U_ConfiguraPorta.h"
#include "U_ConsultaEtiqueta.h"
#include "U_Datamodule_Library.h"
#include "U_Diagnostico.h"
#include "U_EnderecamentoCaixaTransferencia.h"
#include "U_EnderecamentoPallet.h"
#include "U_Erro.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_PalletConsultas.h"
#include "U_PalletDesmontar.h"
#include "U_PalletManual.h"
#include "U_PalletMontar.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QDir>
#include <QInputDialog>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QSqlQuery>
#include <set>

// Reads as null by itself once the window it names has been destroyed.
QPointer<TF_Pallet> F_Pallet;
namespace {
// Every pallet window in the order of creation: when the newest closes, F_Pallet
// names the newest one still open (sub-windows of an older window reach it through F_Pallet).
QList<TF_Pallet*>& JanelasPallet()
{
    // Built on first use, so it does not depend on the order in which static objects of different
    // files are initialised.
    static QList<TF_Pallet*> janelas;
    return janelas;
}
} // namespace
// These four values are filled by IniciaMontagem from the assembly dialog and read when labels are
// issued. They are shared by all pallet windows, so the assembly started last decides for each of
// them.
bool ImprimeLayoutCaixa = false;
int LayoutCaixa = 0;
bool ImprimeLayoutPallet = false;
int LayoutPallet = 0;

using tavro::Consulta;

namespace {
const QString Vermelho = QStringLiteral("background: #c62828; color: white; font-weight: bold;");
const QString Azul = QStringLiteral("background: #1565c0; color: white; font-weight: bold;");
// Has to match the text that the CASE in Q_Pallet gives for situation 'C', because
// HabilitaEncerrar compares the grid's value with it.
const QString Completo = QStringLiteral("COMPLETO");

QVariantMap bind(std::initializer_list<std::pair<QString, QVariant>> l)
{
    QVariantMap m;
    for (const auto& [k, v] : l)
        m.insert(k, v);
    return m;
}
} // namespace

// The statements are given here as text and run later through abrir() with their bindings.
// Q_Pallet lists only pallets whose number stands in the session list under key 0, so a pallet
// must be inserted there before the grid can show it. For a pallet without a client, restante is
// the product's boxes per pallet less the boxes on it: 40 less 38 leaves 2. With a client it is 0.
TF_Pallet::TF_Pallet(QWidget* parent)
    : TF_Single_Form5(parent), ui(new Ui::TF_Pallet), Q_Pallet(QStringLiteral(R"(/*PRG# 6312*/
SELECT p.id_pallet,
       CASE WHEN p.tipo = 'M' THEN 'Misto'
            ELSE left(lpad(pr.codigo_produto, 8, '0') || ' - ' || pr.descricao, 100) END AS produto,
       left(lpad(c.codigo_cliente::text, 8, '0') || ' - ' || c.razao_social, 100) AS cliente,
       q.quantidade_caixas,
       coalesce(pr.quantidade_caixa_pallet, 0) AS quantidade_minima,
       p.sequencial_produto, pr.codigo_produto, p.codigo_cliente, p.id_ordem_venda, p.data_abertura,
       p.usuario_abertura,
       CASE p.situacao WHEN 'I' THEN 'IMCOMPLETO' WHEN 'C' THEN 'COMPLETO' WHEN 'E' THEN 'ENCERRADO' END AS situacao,
       lpad(ov.id_ordem_venda::text, 8, '0') || ' - ' || ov.descricao AS contratoov,
       p.peso, p.id_camara, cam.descricao AS camara, p.tipo AS tipo_pallet, p.id_destino_abate,
       CASE WHEN p.id_pallet = :id_pallet_montando THEN 1 ELSE 0 END AS id_pallet_montando,
       CASE WHEN p.codigo_cliente IS NULL THEN coalesce(pr.quantidade_caixa_pallet, 0) - q.quantidade_caixas
            ELSE 0 END AS restante
  FROM tavro_pcp.pallet p
  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto
  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente
  LEFT JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = p.id_ordem_venda
  LEFT JOIN tavro_mat.camara cam ON cam.id_camara = p.id_camara
  CROSS JOIN LATERAL (SELECT count(*)::integer AS quantidade_caixas FROM tavro_pcp.lote_entrada l
                       WHERE l.id_pallet = p.id_pallet AND l.expedido = 0 AND coalesce(l.cancelado, 0) = 0
                         AND l.id_item_pedido_lote IS NULL) q
 WHERE (p.origem = 'E' OR (p.origem IN ('P', 'R') AND p.situacao <> 'I'))
   AND p.situacao <> 'E'
   AND p.id_pallet IN (SELECT numero::bigint FROM tavro.clausula_in WHERE chave = 0)
 ORDER BY id_pallet_montando DESC, p.id_pallet DESC)")),
      Q_BuscaPallet(QStringLiteral(R"(/*PRG# 6312*/
SELECT p.id_pallet,
       CASE WHEN p.tipo = 'N' THEN q.quantidade ELSE 0 END AS quantidade_caixas,
       CASE WHEN p.tipo = 'N' THEN coalesce(pr.quantidade_caixa_pallet, 0) ELSE 0 END AS quantidade_minima,
       p.sequencial_produto, trim(pr.codigo_produto) AS codigo_produto, p.codigo_cliente, p.id_ordem_venda,
       p.situacao, p.id_camara, p.tipo AS tipo_pallet, p.id_destino_abate,
       CASE WHEN p.codigo_cliente IS NULL AND p.tipo = 'N' THEN coalesce(pr.quantidade_caixa_pallet, 0) - q.quantidade
            ELSE 0 END AS restante
  FROM tavro_pcp.pallet p
  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto
  CROSS JOIN LATERAL (SELECT count(*)::integer AS quantidade FROM tavro_pcp.lote_entrada l
                       WHERE l.id_pallet = p.id_pallet) q
 WHERE p.id_pallet = :id_pallet)")),
      Q_Totais(QStringLiteral(R"(SELECT lpad(count(l.id_lote_entrada)::text, 4, '0') AS qtde_caixas,
       coalesce(sum(l.peso), 0) AS peso,
       coalesce(pr.quantidade_caixa_pallet, p.quantidade_minima, 0) AS quantidade_minima,
       coalesce(pr.quantidade_caixa_pallet, p.quantidade_minima, 0) - count(l.id_lote_entrada) AS restante
  FROM tavro_pcp.pallet p
  LEFT JOIN tavro_pcp.lote_entrada l ON l.id_pallet = p.id_pallet
  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto
 WHERE p.id_pallet = :id_pallet
 GROUP BY p.id_pallet, pr.quantidade_caixa_pallet, p.quantidade_minima)")),
      Q_ParametrosSql(QStringLiteral(R"(/*PRG# 6312*/
SELECT mensagem_automatica, imp_etiqueta_montagem_pallet, utiliza_bloq_destino_pallet_ov,
       desmontar_pallet_comp_padrao, desmontar_pallet_ler_etq_exp, quantidade_segunda_via
  FROM tavro_pcp.parametros WHERE codigo_empresa = :codigo_empresa)")),
      Q_ParametroLeitor(QStringLiteral(R"(/*PRG #7842*/
SELECT * FROM tavro_pcp.parametro_balanca WHERE estacao = :estacao AND codigo_empresa = :codigo_empresa)")),
      Q_ParametoCodigoBarrasSql(QStringLiteral(R"(/*PRG# 6312*/
SELECT i.*, p.campo_chave, p.descricao
  FROM tavro_pcp.item_parametro_codigo_barras i
  JOIN tavro_pcp.parametro_codigo_barras p ON p.id_parametro_codigo_barras = i.id_parametro_codigo_barras
 WHERE p.campo_chave = :campo_chave
   AND (coalesce(:coluna_relacionada, '') = '' OR i.coluna_relacionada = :coluna_relacionada)
 ORDER BY i.sequencia, i.id_item_param_codigo_barras)")),
      Q_LoteEntrada(QStringLiteral(R"(/*PRG# 6312*/
SELECT l.numero_caixa, l.data_producao, lpad(p.codigo_produto, 8, '0') AS codigo_produto,
       trim(p.codigo_produto) AS cod_produto, p.descricao, l.sequencial_produto, l.id_lote_entrada, l.id_pallet,
       l.id_ordem_venda, coalesce(l.cancelado, 0) AS cancelado, l.liberado, l.id_item_pedido_lote, l.expedido,
       ov.id_destino_abate, li.origem
  FROM tavro_pcp.lote_entrada l
  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
  LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = l.id_tabela_pcp
  LEFT JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = l.id_ordem_venda
  LEFT JOIN tavro_ven.linha li ON li.sequencial_linha = p.sequencial_linha
 WHERE l.numero_caixa = :numero_caixa
/*NÃO REMOVER ESSA ORDENAÇÃO POIS DEVE TRAZER CAIXAS EXPEDIDAS POR ULTIMO*/
 ORDER BY l.id_item_pedido_lote DESC NULLS FIRST
 LIMIT 1)")),
      Q_ValidaOrigemLinha(QStringLiteral(R"(/*PRG# 6312*/
SELECT 1 FROM tavro_pcp.lote_entrada l
  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto
  JOIN tavro_ven.linha li ON li.sequencial_linha = p.sequencial_linha
 WHERE l.id_pallet = :id_pallet AND l.expedido = 0 AND coalesce(l.cancelado, 0) = 0 AND li.origem <> :origem
 LIMIT 1)")),
      Q_Similar(QStringLiteral(R"(/*PRG# 6312*/
SELECT trim(pp.codigo_produto) AS codigo_produto
  FROM tavro_ven.produto_similar_pallet s
  JOIN tavro_ven.produto pp ON pp.sequencial_produto = s.sequencial_produto_pai
 WHERE s.sequencial_produto_filho = :sequencial_produto AND trim(pp.codigo_produto) = :codigo_pallet)")),
      Q_PalletLido(QStringLiteral(" select /*PRG# 6312*/ * from tavro_pcp.pallet   where id_pallet = :id_pallet ")),
      Q_FecharPallet(QStringLiteral("SELECT /*PRG# 6312*/ tavro_pcp.pkg_pallet__fechar_pallet(:id_pallet)")),
      Q_Layout(
          QStringLiteral("SELECT /*PRG# 6312*/ p.layout_pallet_ean AS layout_pallet_misto, p.layout_pallet_homogeneo, "
                         "       p.layout_pallet_peso, p.peso_medio_pallet, p.percentual_variacao_peso, "
                         "       m.ativo AS ativo_misto, h.ativo AS ativo_homogeneo, w.ativo AS ativo_peso "
                         "  FROM tavro_pcp.parametros p "
                         "  LEFT JOIN tavro_ven.layout_exp m ON m.id_layout_exp = p.layout_pallet_ean "
                         "  LEFT JOIN tavro_ven.layout_exp h ON h.id_layout_exp = p.layout_pallet_homogeneo "
                         "  LEFT JOIN tavro_ven.layout_exp w ON w.id_layout_exp = p.layout_pallet_peso "
                         " WHERE p.codigo_empresa = :codigo_empresa")),
      Q_Arquivos(QStringLiteral("SELECT /*PRG# 6312*/ ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, ATIVO "
                                "  FROM tavro_ven.layout_exp WHERE ID_LAYOUT_EXP = :ID_LAYOUT"))
{
    // The widgets used from here on exist only after this call.
    MontarTela(ui);
    m_modelo = new ModeloPallets(this);
    ui->DBGrid1->setModel(m_modelo);
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    m_leitor = new LeitorSerial(this);
    // Serial readings enter through the same method as the keyboard field, the manual entry and
    // the pallet search, so all of them follow the same rules.
    tavro::leitura::LigaLeitor(m_leitor, this, [this](const QString& s) { ComDataPacketLeitorPacket(s); });
    // After three seconds Timer2Timer closes an automatic message. The timer repeats, and the
    // handler stops it on its first tick.
    m_timer2.setInterval(3000);
    m_timer2.setSingleShot(false);
    connect(&m_timer2, &QTimer::timeout, this, &TF_Pallet::Timer2Timer);

    // FormCreate: the module-wide banner, owned by this window when there is none.
    if (!F_ImpressaoEtiquetasMensagem) {
        MensagemOperador(this);
        // Marks this window as the banner's owner, so its destructor deletes the banner; a window
        // that finds one already there only borrows it.
        m_banner = true;
    }
    // The callback is global and captures nothing. It looks the window up through F_Pallet on each
    // call, so it does not outlive a captured pointer when this window closes.
    ReiniciaLeituraPallet = [] {
        if (F_Pallet)
            F_Pallet->ReiniciaLeituraPorta();
    };

    // Each handler wired this way runs inside guarda, because an exception must not travel through
    // Qt's event loop. A failure ends in the error dialog and the window goes on.
    const auto ligar = [this](QAbstractButton* b, void (TF_Pallet::*metodo)()) {
        connect(b, &QAbstractButton::clicked, this,
                [this, metodo] { tavro::guarda([this, metodo] { (this->*metodo)(); }); });
    };
    ligar(ui->B_Ler, &TF_Pallet::B_LerClick);
    ligar(ui->B_Montar, &TF_Pallet::B_MontarClick);
    ligar(ui->B_Encerrar, &TF_Pallet::B_EncerrarClick);
    ligar(ui->B_CodBarManual, &TF_Pallet::B_CodBarManualClick);
    ligar(ui->SpeedButton2, &TF_Pallet::B_ConfigurarClick);
    ligar(ui->B_Etiqueta, &TF_Pallet::B_EtiquetaClick);
    ligar(ui->B_Detalhes, &TF_Pallet::B_DetalhesClick);
    ligar(ui->B_Desmontar, &TF_Pallet::B_DesmontarClick);
    ligar(ui->B_Retirar, &TF_Pallet::B_RetirarClick);
    ligar(ui->B_Alocar, &TF_Pallet::B_AlocarClick);
    ligar(ui->B_Enderecar, &TF_Pallet::B_EnderecarClick);
    ligar(ui->B_Transferir, &TF_Pallet::B_TransferirClick);
    ligar(ui->B_Consultar, &TF_Pallet::B_ConsultarClick);
    ligar(ui->B_Caixas, &TF_Pallet::B_CaixasClick);
    ligar(ui->B_CarregarGRF, &TF_Pallet::B_CarregarGRFClick);
    // Connected without guarda because this handler catches its own failures and shows its own
    // warning.
    connect(ui->B_PesquisaPallet, &QAbstractButton::clicked, this, [this] { B_PesquisaPalletClick(); });
    ligar(ui->B_SegundaVia, &TF_Pallet::B_SegundaViaClick);
    tavro::MostraBotao(ToolBar1(), ui->B_Transferir, false);
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, ui->B_Detalhes, &QAbstractButton::click);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one. The totals panel thus follows the current row of the
    // grid.
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                if (atual.isValid())
                    tavro::guarda([this, atual] {
                        AtualizaTotais(m_modelo->registro(atual.row()).value(QStringLiteral("id_pallet")));
                    });
            });

    // The keyboard reader types the code and Enter (or Tab); Enter or leaving the field reads it.
    tavro::leitura::LigaCampoLeitor(ui->EdtCodBar, [this](const QString& s) { ComDataPacketLeitorPacket(s); });

    // F1..F12 run the buttons' handlers directly (F12 works although its button is hidden).
    QAbstractButton* teclas[] = {ui->B_Ler,      ui->B_Montar,    ui->B_Encerrar,  ui->B_Desmontar,
                                 ui->B_Etiqueta, ui->B_Enderecar, ui->B_Consultar, ui->B_SegundaVia,
                                 ui->B_Alocar,   ui->B_Retirar,   ui->B_Detalhes,  ui->B_Transferir};
    for (int i = 0; i < 12; ++i) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("TeclaF%1").arg(i + 1));
        a->setShortcut(QKeySequence(Qt::Key_F1 + i));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        QAbstractButton* b = teclas[i];
        // F1 to F10 respect a disabled button. F11 and F12, the last two entries of the table, run
        // their handler whatever the button's state.
        const bool soHabilitado = i < 10;
        connect(a, &QAction::triggered, this, [b, soHabilitado] {
            // The signal is emitted directly because click() does nothing on a disabled button.
            // Handlers that must not run then test isEnabled() themselves.
            if (!soHabilitado || b->isEnabled())
                emit b->clicked();
        });
    }

    auto* diagnostico = new QAction(QStringLiteral("Diálogos do módulo..."), this);
    diagnostico->setObjectName(QStringLiteral("Diagnostico1"));
    diagnostico->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    addAction(diagnostico);
    // The window's right-click menu is made of the actions added to it, those added below
    // included.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(diagnostico, &QAction::triggered, this, [this] { AbrirDiagnostico(this); });
    // The address inquiry belongs to the pallet addressing; until that window exists it
    // is reached from here.
    auto* enderecos = new QAction(QStringLiteral("Consulta Pallet (endereços)..."), this);
    enderecos->setObjectName(QStringLiteral("ConsultaPallet1"));
    addAction(enderecos);
    connect(enderecos, &QAction::triggered, this, [this] {
        tavro::guarda([this] {
            TF_ConsultaPallet c(this);
            c.setWindowFlag(Qt::Window);
            tavro::modal::mostrarModal(&c);
        });
    });
    // The weighing station of this workstation opens from here.
    auto* saida = new QAction(QStringLiteral("Saída da Produção"), this);
    saida->setObjectName(QStringLiteral("SaidaProducao1"));
    addAction(saida);
    connect(saida, &QAction::triggered, this, [this] { tavro::guarda([this] { SaidaProducao1Click(); }); });
    ui->pnlCodBar->hide();
    // Done last, so a constructor that throws earlier leaves no pointer to an unfinished window in
    // the list.
    JanelasPallet().append(this);
}

TF_Pallet::~TF_Pallet()
{
    // The window leaves the list first, so last() below cannot return the one being destroyed.
    JanelasPallet().removeAll(this);
    // Closing an older window leaves F_Pallet alone. With A, B and C opened in that order, closing
    // C makes it name B, and closing A afterwards keeps B.
    if (F_Pallet == this || !F_Pallet)
        F_Pallet = JanelasPallet().isEmpty() ? nullptr : JanelasPallet().last();
    // Only the owner deletes the banner. Windows still open get another one from Banner() when
    // they next need it.
    if (m_banner && F_ImpressaoEtiquetasMensagem) {
        delete F_ImpressaoEtiquetasMensagem.data();
        F_ImpressaoEtiquetasMensagem = nullptr;
    }
    delete ui;
}

void TF_Pallet::showEvent(QShowEvent* e)
{
    TF_Single_Form5::showEvent(e);
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored. Running FormShow then would empty the working list in the middle of the job.
    if (!e->spontaneous())
        tavro::guarda([this] { FormShow(); });
}

// Loads what the other methods rely on: the station's peripherals, the company's parameters, the
// saved printer port and the reader's settings. They are read again each time the program shows
// the window, so changed parameters take effect on the next opening.
void TF_Pallet::FormShow()
{
    const int empresa = EmpresaAtual().toInt();
    parametroPeriferico = CarregaParametrosPeriferico(empresa, NomeEstacao());
    // Emptied before the first refresh. As the grid shows only pallets in this list, the window
    // starts without rows until a pallet is read, searched or put in assembly.
    LimpaClausulaIn(0);
    AtualizaPallets();
    operacao = QStringLiteral("L");
    {
        QSqlQuery& q = Q_ParametrosSql.abrir(tavro::Data_Base(), bind({{QStringLiteral("codigo_empresa"), empresa}}));
        // Without a row the record is empty and its fields convert to 0, so the options read from
        // it count as switched off.
        m_parametros = q.next() ? q.record() : QSqlRecord();
    }
    ui->B_Etiqueta->setEnabled(m_parametros.value(QStringLiteral("imp_etiqueta_montagem_pallet")).toInt() == 1);
    ui->ComboBox1->setCurrentIndex(0);
    {
        QSettings ini(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")), QSettings::IniFormat);
        // The entry is stored per window object name, and the combo's first item serves as the
        // default when PORT.INI has none.
        ui->ComboBox1->setCurrentText(
            ini.value(objectName() + QStringLiteral("/Port"), ui->ComboBox1->currentText()).toString());
    }
    {
        QSqlQuery& q = Q_ParametroLeitor.abrir(
            tavro::Data_Base(),
            bind({{QStringLiteral("estacao"), NomeEstacao().toUpper()}, {QStringLiteral("codigo_empresa"), empresa}}));
        m_parametroLeitor = q.next() ? q.record() : QSqlRecord();
    }
    ui->B_Retirar->setEnabled(false);
}

// The banner disappears with the window that owned it. The next window that needs one creates it
// here and becomes the owner.
TF_ImpressaoEtiquetasMensagem* TF_Pallet::Banner()
{
    if (!F_ImpressaoEtiquetasMensagem) {
        MensagemOperador(this);
        m_banner = true;
    }
    return F_ImpressaoEtiquetasMensagem;
}

// Shows a text on the banner and waits for the operator. It returns true only for a question, and
// there any result other than Nao counts as yes; for the other kinds the return value is always
// false.
bool TF_Pallet::Mensagem(const QString& texto, Msg tipo)
{
    TF_ImpressaoEtiquetasMensagem* b = Banner();
    // Nothing read while the message is up counts (the reader messages come before the reader reads).
    const tavro::leitura::SuspensaoLeitor suspensao(tipo != Msg::Leitor ? m_leitor : nullptr);
    if (tipo != Msg::Leitor)
        b->montagem_pallet = true;
    const bool pergunta = tipo == Msg::Pergunta;
    // Only Curta and Longa messages can close by themselves, and only when the company has
    // switched that on. A question waits for an answer. The timer has to start before Mostrar,
    // which returns only when the message is over.
    if ((tipo == Msg::Curta || tipo == Msg::Longa) &&
        m_parametros.value(QStringLiteral("mensagem_automatica")).toInt() == 1)
        m_timer2.start();
    const int r = tipo == Msg::Curta ? b->Mostrar({}, texto, false) : b->Mostrar(texto, {}, pergunta);
    // If the operator was quicker than the timer, a late tick would click the button of whatever
    // message came next.
    m_timer2.stop();
    // The message took the focus; without it the next code typed by a keyboard reader would miss
    // the field.
    tavro::leitura::FocoNoLeitor(ui->EdtCodBar);
    return pergunta && r != TF_ImpressaoEtiquetasMensagem::Nao;
}

// A variant of Mensagem for other windows' texts: the reader is suspended here in all cases, the
// message does not close by itself, and the caller may pass a size. The result follows the same
// rule as in Mensagem.
bool TF_Pallet::MensagemPainel(const QString& texto, bool pergunta, int tamanho)
{
    TF_ImpressaoEtiquetasMensagem* b = Banner();
    const tavro::leitura::SuspensaoLeitor suspensao(m_leitor);
    b->montagem_pallet = true;
    m_timer2.stop();
    const int r = b->Mostrar({}, texto, pergunta, {}, tamanho);
    tavro::leitura::FocoNoLeitor(ui->EdtCodBar);
    return pergunta && r != TF_ImpressaoEtiquetasMensagem::Nao;
}

void TF_Pallet::Timer2Timer()
{
    m_timer2.stop();
    // The click goes through the banner's own button, so an automatic closing takes the same path
    // as one by hand. A banner already hidden is left alone.
    if (F_ImpressaoEtiquetasMensagem && F_ImpressaoEtiquetasMensagem->isVisible())
        F_ImpressaoEtiquetasMensagem->SpeedButton1()->click();
}

bool TF_Pallet::TemLeitorSerial() const
{
    return parametroPeriferico.leitorSerial();
}

void TF_Pallet::ReiniciaLeituraPorta()
{
    m_leitor->reiniciar();
}

void TF_Pallet::FechaPortaLeitor()
{
    if (m_leitor->aberto())
        m_leitor->fechar();
}

// True means there is nothing to ask the operator. That covers an open port, a station without a
// serial reader, and a missing port setting, which has been reported here already. False is kept
// for a configured port that is unavailable or fails to open, and IniciaLeitor then asks whether
// to continue.
bool TF_Pallet::AbrePortaLeitor()
{
    if (!TemLeitorSerial() || m_leitor->aberto())
        return true;
    const QString porta = m_parametroLeitor.value(QStringLiteral("porta_leitor")).toString().trimmed();
    if (porta.isEmpty()) {
        Mensagem(QStringLiteral("É necessário configurar a porta do Leitor\rnos \"Parâmetros de Produção\"!"),
                 Msg::Leitor);
        return true;
    }
    const auto v = [this](const char* c) { return m_parametroLeitor.value(QLatin1String(c)); };
    ConfiguracaoSerial c;
    c.porta = porta;
    c.velocidade = v("bits_segundos_leitor").toInt();
    c.bitsDados = v("bits_dados_leitor").toInt();
    // Read as a decimal number because serial ports also know 1.5 stop bits.
    c.bitsParada = v("bits_parada_leitor").toDouble();
    c.paridade = ParidadeDeTexto(v("paridade_leitor").toString());
    const QString fluxo = v("controle_fluxo_leitor").toString().trimmed().toUpper();
    // Only these three words count as a flow control setting. Empty or other text leaves the flag
    // false, so the setting is marked as undefined and is not mistaken for "none".
    c.fluxoDefinido =
        fluxo == QLatin1String("NENHUM") || fluxo == QLatin1String("HARDWARE") || fluxo == QLatin1String("SOFTWARE");
    c.fluxo = ControleFluxoDeTexto(fluxo);
    AplicaConfiguracao(m_leitor->porta(), c, {2400, 4800, 9600, 14400, 19200, 38400});
    // Packets have no start mark and end with CR LF, so a code that arrives in several pieces is
    // handed on only once its line end is there.
    m_leitor->divisor().inicio.clear();
    m_leitor->divisor().fim = QStringLiteral("\r\n");
    if (!PortaSerialDisponivel(porta))
        return false;
    return m_leitor->abrir();
}

void TF_Pallet::TocaSomOK()
{
    tavro::som::ok();
}

// Gives an empty record when the grid has no current row. Its fields then read as null, which
// callers test with isEmpty() or pass on as an empty id.
QSqlRecord TF_Pallet::PalletAtual() const
{
    const QModelIndex i = ui->DBGrid1->currentIndex();
    if (!i.isValid() || i.row() >= m_modelo->rowCount())
        return {};
    return m_modelo->registro(i.row());
}

void TF_Pallet::HabilitaEncerrar()
{
    const QSqlRecord r = PalletAtual();
    // A pallet can be closed when a row is current and is not yet COMPLETO. Called after each
    // refresh, because the current row or its situation may have changed.
    ui->B_Encerrar->setEnabled(!r.isEmpty() && r.value(QStringLiteral("situacao")).toString() != Completo);
}

void TF_Pallet::PosicionaGrade(const QVariant& id_pallet)
{
    // A pallet that is not listed gives -1, and the current row stays where it was.
    const int linha = m_modelo->linhaDoPallet(id_pallet);
    if (linha >= 0)
        ui->DBGrid1->setCurrentIndex(m_modelo->index(linha, 0));
}

void TF_Pallet::AtualizaPallets()
{
    bool ok = false;
    // Text that is no number binds 0, so no pallet is marked as being in assembly. A valid number
    // makes its row come first in the query's order.
    const qlonglong montando = numero_pallet.trimmed().toLongLong(&ok);
    QSqlQuery& q =
        Q_Pallet.abrir(tavro::Data_Base(), bind({{QStringLiteral("id_pallet_montando"), ok ? montando : 0}}));
    // Given to the model before the rows are loaded, so the new rows are painted with the right
    // colours from the start.
    m_modelo->setPalletMontando(numero_pallet);
    m_modelo->carregar(q);
    // Loading reset the model and lost the current row. The pallet in assembly is chosen first,
    // and the first row is the fallback when that pallet is not listed.
    if (!numero_pallet.isEmpty())
        PosicionaGrade(numero_pallet);
    if (!ui->DBGrid1->currentIndex().isValid() && m_modelo->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_modelo->index(0, 0));
    HabilitaEncerrar();
}

// Fills the panel for one pallet. Twelve boxes on a pallet for 40 show as "0012", minimum 40,
// remaining 28. This query counts the boxes that carry the pallet's id without the grid's
// conditions on shipped or cancelled ones, so the two counts can differ. A null or unknown id
// finds no row and clears the labels.
void TF_Pallet::AtualizaTotais(const QVariant& id_pallet)
{
    QSqlQuery& q = Q_Totais.abrir(tavro::Data_Base(), bind({{QStringLiteral("id_pallet"), id_pallet}}));
    const QLocale l;
    if (q.next()) {
        ui->txtQtdeCaixa->setText(q.value(0).toString());
        ui->txtPesoTotal->setText(l.toString(q.value(1).toDouble(), 'f', 3));
        ui->txtQtdeMinima->setText(l.toString(q.value(2).toLongLong()));
        ui->txtRestante->setText(l.toString(q.value(3).toLongLong()));
    } else {
        for (QLabel* t : {ui->txtQtdeCaixa, ui->txtPesoTotal, ui->txtQtdeMinima, ui->txtRestante})
            t->clear();
    }
}

void TF_Pallet::ModoBotoes(const QList<QAbstractButton*>& botoes, bool habilitar)
{
    for (QAbstractButton* b : botoes)
        b->setEnabled(habilitar);
}

// Prepares the input for a reading session. Without a serial reader the typing field is shown and
// focused; with one the port is opened and the manual entry button offered. It returns false only
// when the port failed and the operator chose not to continue.
bool TF_Pallet::IniciaLeitor()
{
    if (!TemLeitorSerial()) {
        ui->pnlCodBar->show();
        tavro::MostraBotao(ToolBar1(), ui->B_CodBarManual, false);
        ui->EdtCodBar->clear();
        ui->EdtCodBar->setFocus();
        return true;
    }
    // AbrePortaLeitor returns at once for an open port, so closing it first is what makes the
    // current settings apply.
    FechaPortaLeitor();
    if (!AbrePortaLeitor()) {
        const QString porta = m_parametroLeitor.value(QStringLiteral("porta_leitor")).toString();
        if (!Mensagem(QStringLiteral("Não foi possível iniciar o leitor na porta: ") + porta +
                          QStringLiteral("\rDeseja Continuar?"),
                      Msg::Pergunta))
            return false;
    }
    // Also reached when the operator continues without the port; codes can then still be entered
    // by hand through the button shown next.
    ui->pnlCodBar->hide();
    tavro::MostraBotao(ToolBar1(), ui->B_CodBarManual, true);
    return true;
}

// Starts or suspends a reading session. The button's caption is the state: "&Ler" means idle,
// anything else means a session is running. Changing the caption text therefore changes what the
// next click does, and B_PesquisaPalletClick depends on that.
void TF_Pallet::B_LerClick()
{
    if (!ui->B_Ler->isEnabled())
        return;
    operacao = QStringLiteral("L");
    const QList<QAbstractButton*> outros{ui->B_Desmontar,  ui->B_Enderecar, ui->B_Consultar,
                                         ui->B_SegundaVia, ui->B_Alocar,    ui->B_Retirar,
                                         ui->B_Montar,     ui->B_Etiqueta,  ui->B_Transferir};
    if (ui->B_Ler->text() == QLatin1String("&Ler")) {
        // Leaves before any button is touched, so a refused start keeps the window as it was apart
        // from operacao.
        if (!IniciaLeitor())
            return;
        ui->B_Ler->setStyleSheet(Vermelho);
        ui->B_Ler->setText(QStringLiteral("&Suspender"));
        B_Sair()->setText(QStringLiteral("Sair"));
        // Functions outside the reading session are locked while it runs. B_Encerrar is not in the
        // list because HabilitaEncerrar sets it from the current row.
        ModoBotoes(outros, false);
    } else {
        ui->B_Ler->setStyleSheet(Azul);
        ui->B_Ler->setText(QStringLiteral("&Ler"));
        B_Sair()->setText(QStringLiteral("&Sair"));
        if (!TemLeitorSerial()) {
            ui->pnlCodBar->hide();
            tavro::MostraBotao(ToolBar1(), ui->B_CodBarManual, false);
            ui->EdtCodBar->clear();
        } else {
            FechaPortaLeitor();
            ui->pnlCodBar->hide();
            tavro::MostraBotao(ToolBar1(), ui->B_CodBarManual, true);
        }
        ModoBotoes(outros, true);
    }
    HabilitaEncerrar();
}

// Starts or suspends the assembly of a pallet, with the caption as the state in the same way as
// B_LerClick. Suspending keeps numero_pallet, so that pallet goes on being the one that receives
// boxes read later.
void TF_Pallet::B_MontarClick()
{
    if (!ui->B_Montar->isEnabled())
        return;
    operacao = QStringLiteral("M");
    const QList<QAbstractButton*> outros{ui->B_Desmontar, ui->B_Enderecar, ui->B_Consultar, ui->B_SegundaVia,
                                         ui->B_Alocar,    ui->B_Retirar,   ui->B_Ler};
    if (ui->B_Montar->text() == QLatin1String("&Montar")) {
        if (!IniciaLeitor())
            return;
        ui->B_Montar->setStyleSheet(Vermelho);
        ui->B_Montar->setText(QStringLiteral("&Suspender"));
        ModoBotoes(outros, false);
        ui->B_Etiqueta->setEnabled(false);
        ui->B_Transferir->setEnabled(false);
        HabilitaEncerrar();
        // Comes after the button changes because a cancelled dialog calls SaiDaMontagem, which
        // undoes them. In the opposite order the buttons would stay locked with no assembly
        // running.
        IniciaMontagem();
    } else {
        FechaPortaLeitor();
        SaiDaMontagem();
    }
}

// Puts the buttons and the code field back to the idle state. It touches neither numero_pallet nor
// the reader's port; a caller that wants those changed does so itself.
void TF_Pallet::SaiDaMontagem()
{
    ui->B_Montar->setStyleSheet(Azul);
    ui->B_Montar->setText(QStringLiteral("&Montar"));
    ModoBotoes({ui->B_Desmontar, ui->B_Enderecar, ui->B_Consultar, ui->B_SegundaVia, ui->B_Alocar, ui->B_Retirar,
                ui->B_Ler, ui->B_Etiqueta, ui->B_Transferir},
               true);
    HabilitaEncerrar();
    ui->pnlCodBar->hide();
}

// Lets the operator choose the pallet and the label layouts, then makes that pallet the receiving
// one. A cancelled dialog forgets the number and returns to the idle state. The layout checks come
// after the pallet has been set, so a rejected layout ends the method early while the pallet stays
// in assembly.
void TF_Pallet::IniciaMontagem()
{
    TF_PalletMontar dialogo(this);
    if (tavro::modal::exec(&dialogo) != QDialog::Accepted) {
        SaiDaMontagem();
        tavro::MostraBotao(ToolBar1(), ui->B_CodBarManual, true);
        numero_pallet.clear();
        AtualizaPallets();
        return;
    }
    numero_pallet = QString::number(qlonglong(dialogo.id_pallet));
    // Must precede the refresh: the grid's query shows only numbers in session list 0, so
    // PosicionaGrade would otherwise not find the row.
    InsereClausulaIn(0, double(dialogo.id_pallet));
    AtualizaPallets();
    PosicionaGrade(numero_pallet);
    BuscaPallet(numero_pallet);

    ImprimeLayoutCaixa = dialogo.LayoutCaixaMarcado();
    // Reset first, so a number from an earlier assembly cannot survive when the new layout is
    // switched off or turned down.
    LayoutCaixa = 0;
    if (ImprimeLayoutCaixa) {
        const QString texto = dialogo.LayoutCaixaTexto();
        if (LayoutAtivo(texto.toDouble()) == 0) {
            Mensagem(QStringLiteral("O Layout (") + texto +
                         QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                     Msg::Longa);
            return;
        }
        LayoutCaixa = texto.toInt();
    }
    ImprimeLayoutPallet = dialogo.LayoutPalletMarcado();
    LayoutPallet = 0;
    if (ImprimeLayoutPallet) {
        const QString texto = dialogo.LayoutPalletTexto();
        if (texto.trimmed().isEmpty() || texto.trimmed() == QLatin1String("0")) {
            Mensagem(QStringLiteral("Atenção! Layout de Pallet Homogêneo não informado \rnos Parâmetros de Produção na "
                                    "aba \"Etiqueta\"."),
                     Msg::Longa);
            return;
        }
        if (LayoutAtivo(texto.toDouble()) == 0) {
            Mensagem(QStringLiteral("O Layout (") + texto +
                         QStringLiteral(") encontra-se inativo! Por favor, verifique!"),
                     Msg::Longa);
            return;
        }
        LayoutPallet = texto.toInt();
    }
    // Tests the record that BuscaPallet loaded above. A closed pallet is only announced here;
    // nothing is undone.
    if (m_buscaPallet.value(QStringLiteral("situacao")).toString() == QLatin1String("E"))
        Mensagem(QStringLiteral("Pallet encerrado! "), Msg::Curta);
}

// The SELECT calls a database function, so running it is what closes the pallet. No row is read
// from the result.
void TF_Pallet::FecharPallet(const QVariant& id_pallet)
{
    QSqlDatabase db = tavro::Data_Base();
    Q_FecharPallet.abrir(db, bind({{QStringLiteral("id_pallet"), id_pallet}}));
}

void TF_Pallet::B_EncerrarClick()
{
    // ProcessaEtiquetaCaixa and AdicionaCaixa call this method directly and enable the button
    // beforehand, since a disabled one would stop them here.
    if (!ui->B_Encerrar->isEnabled())
        return;
    // With no pallet in assembly the grid's current row is closed, and its number becomes
    // numero_pallet. The second test covers an empty grid.
    if (numero_pallet.isEmpty())
        numero_pallet = PalletAtual().value(QStringLiteral("id_pallet")).toString();
    if (numero_pallet.isEmpty())
        return;
    BuscaPallet(numero_pallet);
    FecharPallet(numero_pallet.toLongLong());
    AtualizaPallets();
    Mensagem(QStringLiteral("Pallet já concluído! "), Msg::Curta);
    if (m_parametros.value(QStringLiteral("imp_etiqueta_montagem_pallet")).toInt() == 1) {
        m_timer2.stop();
        if (Mensagem(QStringLiteral("Pallet Encerrado! Deseja Imprimir a Etiqueta?"), Msg::Pergunta)) {
            // The label button is disabled during an assembly, and B_EtiquetaClick refuses to run
            // while it is.
            ui->B_Etiqueta->setEnabled(true);
            // Sent as a signal, so the label handler runs under its own guarda. A printing failure
            // is shown there and the refresh below still takes place.
            emit ui->B_Etiqueta->clicked();
            AtualizaPallets();
            // In assembly mode the dialog for the next pallet opens straight away, without the
            // reader's port being closed in between.
            if (operacao == QLatin1String("M")) {
                ui->B_Montar->setText(QStringLiteral("&Montar"));
                IniciaMontagem();
                ui->B_Montar->setText(QStringLiteral("&Suspender"));
            }
        }
    }
}

void TF_Pallet::EdtCodBarExit()
{
    const QString texto = ui->EdtCodBar->text().trimmed();
    if (texto.isEmpty())
        return;
    ui->EdtCodBar->setReadOnly(true);
    struct Fim {
        QLineEdit* campo;
        ~Fim()
        {
            campo->setReadOnly(false);
            campo->clear();
            tavro::leitura::FocoNoLeitor(campo);
        }
    } fim{ui->EdtCodBar};
    ComDataPacketLeitorPacket(texto);
}

void TF_Pallet::B_CodBarManualClick()
{
    QInputDialog d(this);
    d.setObjectName(QStringLiteral("CodBarManual"));
    d.setWindowTitle(QStringLiteral("Código de Barras - Manual"));
    d.setLabelText(QStringLiteral("Código de Barras"));
    d.setTextValue(QString());
    if (tavro::modal::exec(&d) != QDialog::Accepted)
        return;
    const QString texto = d.textValue().trimmed();
    // A code typed here follows the same path as a reading, so a pallet label such as "P1234"
    // works as well as a box label.
    if (!texto.isEmpty())
        ComDataPacketLeitorPacket(texto);
}

void TF_Pallet::B_ConfigurarClick()
{
    // The dialog edits the settings of the reader's own port object, so the port is released first
    // and opened again afterwards with whatever was chosen.
    FechaPortaLeitor();
    TF_ConfiguraPorta d(m_leitor->porta(), this);
    tavro::modal::exec(&d);
    if (!m_leitor->abrir())
        tavro::modal::mensagem(QMessageBox::Warning, TituloAdvertencia,
                               QStringLiteral("Leitor Serial parametrizado \"%1\" não existe ou está indisponível.")
                                   .arg(m_leitor->porta()->portName()));
    ReiniciaLeituraPorta();
}

void TF_Pallet::FuncaoIndisponivel(const QString& nome)
{
    tavro::modal::informacao(QStringLiteral("\"%1\" ainda não está disponível nesta versão do módulo.").arg(nome),
                             this);
}

void TF_Pallet::MontarPallet(double id_lote_entrada, double id_pallet, double sequencial_produto, double codigo_cliente,
                             double id_camara)
{
    // A pallet belongs either to a client or to a product. Product 55 with client 0 is sent as 55
    // and 0, while product 55 with client 9 is sent as 0 and 9.
    const bool cliente = codigo_cliente != 0;
    tavro::executa(tavro::Data_Base(),
                   QStringLiteral("SELECT /*PRG# 6312*/ tavro_pcp.pkg_pallet__montar_pallet(:id_lote_entrada, "
                                  ":id_pallet, :sequencial_produto, :codigo_cliente, :id_camara)"),
                   {{QStringLiteral("id_lote_entrada"), id_lote_entrada},
                    {QStringLiteral("id_pallet"), id_pallet},
                    {QStringLiteral("sequencial_produto"), cliente ? 0.0 : sequencial_produto},
                    {QStringLiteral("codigo_cliente"), cliente ? codigo_cliente : 0.0},
                    {QStringLiteral("id_camara"), id_camara}});
}

// ---- Reading pipeline ----

void TF_Pallet::LocalizaParametros(double campo_chave, const QString& coluna_relacionada)
{
    // An empty coluna_relacionada matches the rules of all columns. Only the first row in sequence
    // order is kept, and a key without rules leaves an empty record.
    QSqlQuery& q = Q_ParametoCodigoBarrasSql.abrir(tavro::Data_Base(),
                                                   bind({{QStringLiteral("campo_chave"), campo_chave},
                                                         {QStringLiteral("coluna_relacionada"), coluna_relacionada}}));
    m_parametroCodigoBarras = q.next() ? q.record() : QSqlRecord();
}

QString TF_Pallet::DecodificaNumeroCaixa(const QString& s)
{
    return m_numeroCaixa.Decodifica(tavro::Data_Base(), s, EmpresaAtual());
}

// Reloads m_buscaPallet, the record on which PalletCheio, PalletSemLugar, ProdutoAceito and
// InsereCaixa base their answers, so it has to be called before them. An unknown id empties the
// record, so data of the previous pallet is not used by mistake.
bool TF_Pallet::BuscaPallet(const QVariant& id_pallet)
{
    QSqlQuery& q =
        Q_BuscaPallet.abrir(tavro::Data_Base(), bind({{QStringLiteral("id_pallet"), id_pallet.toLongLong()}}));
    m_buscaPallet = q.next() ? q.record() : QSqlRecord();
    return !m_buscaPallet.isEmpty();
}

// Full means exactly at the limit: 40 of 40 with nothing remaining. The query reports both counts
// as 0 for pallets whose type is not 'N', and the test for more than zero boxes keeps those from
// counting as full.
bool TF_Pallet::PalletCheio() const
{
    const int minimo = m_buscaPallet.value(QStringLiteral("quantidade_minima")).toInt();
    const int caixas = m_buscaPallet.value(QStringLiteral("quantidade_caixas")).toInt();
    return minimo == caixas && caixas > 0 && m_buscaPallet.value(QStringLiteral("restante")).toInt() == 0;
}

bool TF_Pallet::PalletSemLugar() const
{
    // From the count on a pallet takes no further box: one that went past it (boxes added
    // at another station) has no room either.
    const int minimo = m_buscaPallet.value(QStringLiteral("quantidade_minima")).toInt();
    const int caixas = m_buscaPallet.value(QStringLiteral("quantidade_caixas")).toInt();
    return PalletCheio() ||
           (minimo > 0 && caixas >= minimo && m_buscaPallet.value(QStringLiteral("restante")).toInt() <= 0);
}

// The single entry for codes from the serial reader, the keyboard field, the manual dialog and the
// pallet search. A leading P, in either case, opens a pallet; another code must have a rule for
// its length and is treated as a box label.
void TF_Pallet::ComDataPacketLeitorPacket(const QString& Str)
{
    QString texto = Str;
    texto.remove(QChar(0)); // NUL bytes are line noise of the reader
    DadosEntrada = texto.trimmed();
    // The reader stays suspended while this reading is processed, whatever happens.
    const tavro::leitura::SuspensaoLeitor suspensao(m_leitor);
    // Clears the member on each way out, exceptions included. It is declared after the suspension
    // and so destroyed before it: DadosEntrada is already empty when the reader resumes.
    struct Limpa {
        QString& dados;
        ~Limpa() { dados.clear(); }
    } limpa{DadosEntrada};
    // The rule is looked up by the length of the code, so a code of 20 characters uses key 20. An
    // entry starting with P does not need such a rule.
    LocalizaParametros(DadosEntrada.size(), QString());
    if (DadosEntrada.left(1).toUpper() == QLatin1String("P")) {
        AbrePalletLido();
    } else if (Q_ParametoCodigoBarrasVazio()) {
        Mensagem(QStringLiteral("Código de Barras não parametrizado!"), Msg::Curta);
        return;
    } else {
        ProcessaEtiquetaCaixa();
        HabilitaEncerrar();
    }
    // The totals follow the grid's current row, which need not be the pallet in assembly if the
    // operator has selected another one.
    AtualizaTotais(PalletAtual().value(QStringLiteral("id_pallet")));
}

// Makes the pallet named in DadosEntrada the receiving one. It expects the leading P still in
// place, because the first character is cut off unseen; ProcessaEtiquetaCaixa builds such a code
// when it switches pallets.
void TF_Pallet::AbrePalletLido()
{
    // Skips the P and takes at most 14 characters, so "P0001234" gives 0001234 and then 1234.
    // Fourteen digits always fit in a qlonglong.
    const QString numero = DadosEntrada.trimmed().mid(1, 14);
    bool ok = !numero.isEmpty();
    // toLongLong alone would accept a sign or surrounding spaces, as in "P-12"; here only the
    // digits 0 to 9 pass, and an empty number fails as well.
    for (const QChar c : numero)
        ok = ok && c >= u'0' && c <= u'9';
    const qlonglong id = ok ? numero.toLongLong(&ok) : 0;
    if (ok) {
        QSqlQuery& q = Q_PalletLido.abrir(tavro::Data_Base(), bind({{QStringLiteral("id_pallet"), id}}));
        ok = q.next();
    }
    if (!ok) {
        Mensagem(QStringLiteral("Pallet inválido !"), Msg::Curta);
        return;
    }
    // Written back from the number and not from the label, which drops leading zeros. The model
    // compares this text with the id to colour the row, so "0001234" would not match.
    numero_pallet = QString::number(id);
    InsereClausulaIn(0, double(id));
    AtualizaPallets();
    PosicionaGrade(id);
    BuscaPallet(id);
    if (m_buscaPallet.value(QStringLiteral("situacao")).toString() == QLatin1String("E")) {
        Mensagem(QStringLiteral("Pallet encerrado! "), Msg::Curta);
        return;
    }
    // A pallet that turns out to be full when its label is read is closed at once. The second
    // refresh is needed to show its new situation.
    if (PalletCheio()) {
        FecharPallet(id);
        AtualizaPallets();
        Mensagem(QStringLiteral("Pallet concluido! "), Msg::Curta);
        return;
    }
    // The sound marks the good case only: the pallet exists, is not closed and was not full.
    TocaSomOK();
}

// Takes a box label through decoding, lookup and a chain of checks. Each refusal shows its message
// and returns before AdicionaCaixa, so nothing has been written for the box by then. The order of
// the checks decides which message the operator sees when several would apply.
void TF_Pallet::ProcessaEtiquetaCaixa()
{
    if (DadosEntrada.isEmpty())
        return;
    const QString numeroCaixa = DecodificaNumeroCaixa(DadosEntrada.trimmed());
    if (numeroCaixa.isEmpty())
        return;
    QSqlRecord caixa;
    {
        // When a number occurs more than once, the query's order puts a box without an order item
        // ahead of one that has it, and only the first row is returned.
        QSqlQuery& q =
            Q_LoteEntrada.abrir(tavro::Data_Base(), bind({{QStringLiteral("numero_caixa"), numeroCaixa.trimmed()}}));
        if (q.next())
            caixa = q.record();
    }
    if (caixa.isEmpty()) {
        Mensagem(QStringLiteral("Etiqueta não localizada!"), Msg::Curta);
        return;
    }
    const QSqlRecord grade = PalletAtual();
    const QVariant palletGrade = grade.value(QStringLiteral("id_pallet"));
    // The line and destination rules are those of the pallet that receives the box (the one
    // in assembly), whatever row of the grid is current.
    QSqlRecord recebe;
    // Stays empty when no pallet is in assembly or its number is no longer found; the checks below
    // must cope with both.
    if (!numero_pallet.trimmed().isEmpty() && BuscaPallet(numero_pallet.trimmed()))
        recebe = m_buscaPallet;
    // A typed null matches no row in the next query, so the line check passes when there is no
    // receiving pallet.
    const QVariant palletRecebe = recebe.isEmpty() ? QVariant(QMetaType::fromType<qlonglong>())
                                                   : QVariant(recebe.value(QStringLiteral("id_pallet")).toLongLong());
    {
        // Searches for a single valid box on the pallet whose product line has another origin. A
        // pallet without boxes returns nothing and accepts the first origin that comes.
        QSqlQuery& q = Q_ValidaOrigemLinha.abrir(
            tavro::Data_Base(), bind({{QStringLiteral("id_pallet"), palletRecebe},
                                      {QStringLiteral("origem"), caixa.value(QStringLiteral("origem"))}}));
        if (q.next()) {
            Mensagem(QStringLiteral("Atenção! Tipo de Linha do Produto,  diferente das Outras Etiquetas deste Pallet."),
                     Msg::Longa);
            return;
        }
    }
    const QVariant palletCaixa = caixa.value(QStringLiteral("id_pallet"));
    if (!palletCaixa.isNull()) {
        const QString numero = palletCaixa.toString();
        // The comparison is with the grid's current row. A box on another pallet leads to an offer
        // to open that pallet; accepting changes the receiving pallet but does not move the box.
        if (palletGrade.isNull() || palletCaixa.toLongLong() != palletGrade.toLongLong()) {
            if (Mensagem(QStringLiteral("Esta Etiqueta pertence ao Pallet \"") + numero +
                             QStringLiteral(
                                 "\" que não está em montagem neste momento.\rDeseja abrir o pallet para montagem?"),
                         Msg::Pergunta)) {
                // Rewrites the input as a pallet label, so the switch goes through the same steps
                // as reading the pallet's own label.
                DadosEntrada = QStringLiteral("P") + numero;
                AbrePalletLido();
            }
            return;
        }
        Mensagem(QStringLiteral("Esta Etiqueta já pertence ao Pallet ") + numero + QStringLiteral("!"), Msg::Curta);
        return;
    }
    if (caixa.value(QStringLiteral("expedido")).toInt() == 1) {
        Mensagem(QStringLiteral("Esta etiqueta está expedida no sistema !"), Msg::Curta);
        return;
    }
    if (caixa.value(QStringLiteral("cancelado")).toInt() == 1) {
        Mensagem(QStringLiteral("Esta etiqueta está cancelada no sistema !"), Msg::Curta);
        return;
    }
    // A missing destination converts to 0, which on the pallet's side means no restriction. With
    // the parameter on, a pallet for destination 3 refuses a box for 5, while a pallet with 0
    // takes both.
    const double destinoPallet = recebe.value(QStringLiteral("id_destino_abate")).toDouble();
    if (caixa.value(QStringLiteral("id_destino_abate")).toDouble() != destinoPallet && destinoPallet != 0 &&
        m_parametros.value(QStringLiteral("utiliza_bloq_destino_pallet_ov")).toInt() == 1) {
        Mensagem(QStringLiteral("Esta etiqueta pertence a uma Ordem Venda com o Destino Abate Diferente do Pallet!"),
                 Msg::Longa);
        return;
    }
    // Tested only now, so that an unknown, shipped or cancelled box is reported as such even when
    // no pallet is in assembly.
    if (numero_pallet.trimmed().isEmpty()) {
        Mensagem(QStringLiteral("Nenhum pallet em montagem! Leia a etiqueta de um pallet ou monte um novo pallet."),
                 Msg::Longa);
        return;
    }
    if (recebe.isEmpty()) // already read above for the line and destination rules
        BuscaPallet(numero_pallet);
    if (!ProdutoAceito(caixa.value(QStringLiteral("sequencial_produto")),
                       caixa.value(QStringLiteral("cod_produto")).toString())) {
        Mensagem(QStringLiteral("Não é possível inserir este produto neste pallet!\rProduto inválido!"), Msg::Longa);
        return;
    }
    const QVariant ordemPallet = m_buscaPallet.value(QStringLiteral("id_ordem_venda"));
    // A pallet without a sales order takes boxes of any order. One tied to an order refuses boxes
    // of another, and a box without an order counts as order 0.
    if (!ordemPallet.isNull() &&
        ordemPallet.toLongLong() != caixa.value(QStringLiteral("id_ordem_venda")).toLongLong()) {
        Mensagem(QStringLiteral("Esta caixa não pertence ao contrato (Ordem Venda) nº ") + ordemPallet.toString(),
                 Msg::Curta);
        return;
    }
    // The pallet is closed in place of adding the box. The box just read is not carried over, so
    // it has to be read again for the next pallet.
    if (PalletSemLugar()) {
        ui->B_Encerrar->setEnabled(true);
        B_EncerrarClick();
        return;
    }
    AdicionaCaixa(caixa);
}

// Writes the box and sorts the outcomes: true when it was added, false when the routine found the
// pallet full, Abort after a refusal has been shown, and Erro for anything else. The caller thus
// has to treat only false as a case of its own.
bool TF_Pallet::InsereCaixa(const QSqlRecord& caixa, bool transferir)
{
    try {
        // Off the pallet the operator was asked about and onto this one, in one
        // transaction (both pallets locked in id order; a crossing move retried once).
        tavro::pallets::MovimentoCaixa m;
        m.id_lote_entrada = caixa.value(QStringLiteral("id_lote_entrada"));
        m.id_pallet = m_buscaPallet.value(QStringLiteral("id_pallet"));
        m.id_camara = m_buscaPallet.value(QStringLiteral("id_camara"));
        // The origin stays null otherwise, and the movement then does nothing but add the box.
        if (transferir)
            m.id_pallet_origem = caixa.value(QStringLiteral("id_pallet"));
        tavro::pallets::InsereCaixaNoPallet(tavro::Data_Base(), m);
    } catch (...) {
        // Kept as a pointer so that the helpers below can examine the exception one after the
        // other.
        const std::exception_ptr falha = std::current_exception();
        if (tavro::pallets::PalletCompletoNaRotina(falha))
            return false;
        if (const QString recusa = tavro::pallets::RecusaDaRotina(falha); !recusa.isEmpty()) {
            Mensagem(recusa, Msg::Longa);
            // The refusal is already on screen. Abort stops the rest of the reading without a
            // second message, since guarda lets it end silently.
            throw tavro::Abort();
        }
        throw tavro::Erro(tavro::traduzErro(TF_Erro::TextoDe(falha)) +
                          QStringLiteral("\rProblemas na inserção da Etiqueta.\rProcesso Cancelado!"));
    }
    TocaSomOK(); // only once the box is really on the pallet
    return true;
}

void TF_Pallet::AdicionaCaixa(const QSqlRecord& caixa)
{
    const auto depois = [&] {
        AtualizaPallets();
        if (ImprimeLayoutCaixa)
            EmiteEtiquetaLayoutCaixa(caixa.value(QStringLiteral("numero_caixa")).toString());
    };
    bool inserida = false;
    try {
        inserida = InsereCaixa(caixa);
    } catch (...) {
        // (a serial reading keeps its reader suspended until the error has been shown)
        try {
            depois();
        } catch (...) {
            // the connection may be gone: the addition's error is the one to show
        }
        // The original exception goes on to the caller, whatever happened during the refresh.
        throw;
    }
    // The limit may be reached between the check in PalletSemLugar and the insertion, because
    // other stations work on the same pallets; the routine has the last word.
    if (!inserida) {
        // Another station filled the pallet meanwhile: it is closed as a full pallet is.
        BuscaPallet(numero_pallet);
        ui->B_Encerrar->setEnabled(true);
        B_EncerrarClick();
        return;
    }
    depois();
}

bool TF_Pallet::ProdutoAceito(const QVariant& sequencial_produto, const QString& codigo_produto)
{
    const QString produtoPallet = m_buscaPallet.value(QStringLiteral("codigo_produto")).toString();
    // A pallet whose type is not 'N', one without a product, and one with the same product code
    // accept the box without a further query.
    if (m_buscaPallet.value(QStringLiteral("tipo_pallet")).toString() != QLatin1String("N") ||
        produtoPallet.isEmpty() || produtoPallet == codigo_produto)
        return true;
    // The pallet's product must be registered as parent of the box's product. The relation has one
    // direction: a box of A accepted on a pallet of B says nothing about a box of B on a pallet of
    // A.
    QSqlQuery& q = Q_Similar.abrir(tavro::Data_Base(), bind({{QStringLiteral("sequencial_produto"), sequencial_produto},
                                                             {QStringLiteral("codigo_pallet"), produtoPallet}}));
    const bool similar = q.next();
    // The answer is already in similar, so the result can be released before returning.
    q.finish();
    return similar;
}

QAbstractButton* TF_Pallet::BotaoEncerrar() const
{
    return ui->B_Encerrar;
}

// ---------------------------------------------------------------------------------
// Labels

void TF_Pallet::B_EtiquetaClick()
{
    if (!ui->B_Etiqueta->isEnabled())
        return;
    {
        QSettings ini(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")), QSettings::IniFormat);
        // Stored before printing starts, so the chosen port is remembered even when the label
        // fails. FormShow reads the same key.
        ini.setValue(objectName() + QStringLiteral("/Port"), ui->ComboBox1->currentText());
    }
    if (numero_pallet.isEmpty())
        numero_pallet = PalletAtual().value(QStringLiteral("id_pallet")).toString();
    if (numero_pallet.isEmpty())
        return;
    // The layout chosen in the assembly dialog is an extra label: the company's homogeneous pallet
    // label below follows it, so two are issued when the option is on.
    if (ImprimeLayoutPallet)
        EmiteEtiquetaLayoutPallet(numero_pallet);
    EmiteEtiquetaPallet(numero_pallet);
}

void TF_Pallet::ExigeLayoutAtivo(double id_layout)
{
    QSqlQuery& q = Q_Arquivos.abrir(tavro::Data_Base(), {{QStringLiteral("ID_LAYOUT"), id_layout}});
    // A layout that does not exist gives no row and is treated like an inactive one.
    const bool ativo = q.next() && q.value(QStringLiteral("ativo")).toInt() != 0;
    if (!ativo) {
        tavro::modal::erro(QStringLiteral("O Layout (") + QString::number(id_layout, 'g', 15) +
                               QStringLiteral(") encontra-se inativo! Por favor, verifique! "),
                           this);
        // The message has been shown, so the exception only has to stop the printing; guarda ends
        // it quietly.
        throw tavro::Abort();
    }
}

void TF_Pallet::ImprimeLayout(double id_layout, const QString& id_pallet, const QString& numero_caixa)
{
    // Checked before the label is described, so an inactive layout stops here and nothing reaches
    // the printer.
    ExigeLayoutAtivo(id_layout);
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.geraLoteEntrada = false;
    e.validaTesteira = false;
    e.qtdEtiquetas = 1;
    e.portaImpressora = ui->ComboBox1->currentText();
    e.idLayoutImpressao = id_layout;
    e.codigoEmpresa = EmpresaAtual();
    // Box labels pass an empty pallet number, and the field then keeps its initial value.
    if (!id_pallet.isEmpty())
        e.idPallet = id_pallet.toDouble();
    e.numeroCaixa = numero_caixa;
    TGeraEtiquetaTesteira::CriarEtq(e, false);
}

void TF_Pallet::EmiteEtiquetaPallet(const QString& id_pallet)
{
    QSqlQuery& l = Q_Layout.abrir(tavro::Data_Base(), {{QStringLiteral("codigo_empresa"), EmpresaAtual()}});
    const QVariant homogeneo = l.next() ? l.value(QStringLiteral("layout_pallet_homogeneo")) : QVariant();
    // The layout may be null, blank or absent with its whole parameter row; each case leads to the
    // same message and stops the label.
    if (homogeneo.isNull() || homogeneo.toString().trimmed().isEmpty()) {
        tavro::modal::erro(
            QStringLiteral("Atenção! Layout de Pallet Homogêneo não informado nos Parâmetros de Produção na aba "
                           "\"Etiqueta\". Por favor, verifique!"),
            this);
        throw tavro::Abort();
    }
    ImprimeLayout(homogeneo.toDouble(), id_pallet, QStringLiteral("ISENTO"));
}

void TF_Pallet::EmiteEtiquetaLayoutPallet(const QString& id_pallet)
{
    ImprimeLayout(LayoutPallet, id_pallet, QStringLiteral("ISENTO"));
}

void TF_Pallet::EmiteEtiquetaLayoutCaixa(const QString& numero_caixa)
{
    ImprimeLayout(LayoutCaixa, QString(), numero_caixa);
}

// ---------------------------------------------------------------------------------
// Lookups

void TF_Pallet::B_DetalhesClick()
{
    // Refreshed first, so the record handed to the detail window is the pallet's present state and
    // not the one last drawn.
    AtualizaPallets();
    TF_PalletDetalhe detalhe(PalletAtual(), this);
    detalhe.setWindowFlag(Qt::Window);
    tavro::modal::mostrarModal(&detalhe);
}

void TF_Pallet::B_CaixasClick()
{
    AtualizaPallets();
    TF_PalletItem itens(PalletAtual().value(QStringLiteral("id_pallet")), this);
    itens.setWindowFlag(Qt::Window);
    tavro::modal::mostrarModal(&itens);
}

void TF_Pallet::B_PesquisaPalletClick()
{
    try {
        TF_PalletPesquisa pesquisa;
        tavro::modal::mostrarModal(&pesquisa);
        if (!pesquisa.Pesquisou)
            return;
        // Puts the caption back to idle, so that the click below starts a reading session; with
        // "&Suspender" still there it would end one.
        ui->B_Ler->setText(QStringLiteral("&Ler"));
        B_Sair()->setText(QStringLiteral("&Sair"));
        ui->B_Ler->click();
        // The pallet found is treated as if its label had been read: id 1234 becomes "P1234".
        ComDataPacketLeitorPacket(QStringLiteral("P") + QString::number(qlonglong(pesquisa.id_pallet)));
    } catch (...) {
        tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral(".:: Advertência ::."),
                               QStringLiteral("Problemas ao pesquisar os pallets."), QMessageBox::Ok, QMessageBox::Ok,
                               this);
    }
}

// ---------------------------------------------------------------------------------
// Disassembly and box removal

void TF_Pallet::B_DesmontarClick()
{
    if (!ui->B_Desmontar->isEnabled())
        return;
    // The pallet window lets go of the port before the other window opens. Unlike the removal and
    // allocation handlers, this one does not open it again afterwards.
    FechaPortaLeitor();
    {
        TF_PalletDesmontar d(this);
        try {
            tavro::modal::exec(&d);
        } catch (...) {
            // Pallets may already have changed when the dialog fails, so the grid is refreshed on
            // this path too before the error goes on.
            AtualizaPallets();
            throw;
        }
    }
    AtualizaPallets();
}

void TF_Pallet::B_RetirarClick()
{
    if (!ui->B_Retirar->isEnabled())
        return;
    FechaPortaLeitor();
    {
        TF_PalletConsulta c(this);
        c.setWindowFlag(Qt::Window);
        // Set before the window is shown, together with the change of its buttons, so it opens
        // ready for removing boxes and not for plain consultation.
        c.retirar = true;
        tavro::MostraBotao(c.ToolBar1(), c.B_Sair(), false);
        tavro::MostraBotao(c.ToolBar1(), c.SpeedButton4, true);
        tavro::MostraBotao(c.ToolBar1(), c.SpeedButton2, true);
        tavro::modal::mostrarModal(&c);
    }
    // Harmless without a serial reader, since AbrePortaLeitor then returns at once. The dialog's
    // block has ended by here, so that window is already destroyed.
    AbrePortaLeitor();
    AtualizaPallets();
}

void TF_Pallet::B_AlocarClick()
{
    if (!ui->B_Alocar->isEnabled())
        return;
    FechaPortaLeitor();
    {
        TF_PalletManual m(this);
        m.setWindowFlag(Qt::Window);
        tavro::modal::mostrarModal(&m);
    }
    // Allocation may have changed counts and situations, so the grid is read again after the
    // window has gone.
    AtualizaPallets();
    AbrePortaLeitor();
}

void TF_Pallet::B_EnderecarClick()
{
    if (!ui->B_Enderecar->isEnabled())
        return;
    FechaPortaLeitor();
    {
        TF_EnderecamentoPallet e(this);
        e.setWindowFlag(Qt::Window);
        e.montando_pallet = true;
        tavro::modal::mostrarModal(&e);
    }
    AbrePortaLeitor();
}

// Runs a window with the reader's port closed and gives the port back afterwards. It reopens only
// a port that was open on entry, unlike the handlers that call AbrePortaLeitor unconditionally,
// and it does so after an exception as well before passing it on.
void TF_Pallet::ComLeitorFechado(const std::function<void()>& janela)
{
    // Has to be noted before the port is closed, as the state is lost afterwards.
    const bool lendo = m_leitor->aberto();
    FechaPortaLeitor();
    try {
        janela();
    } catch (...) {
        if (lendo)
            AbrePortaLeitor();
        throw;
    }
    if (lendo)
        AbrePortaLeitor();
}

void TF_Pallet::B_TransferirClick()
{
    // The transfer runs its boxes in one transaction while the window keeps drawing: a
    // reading here meanwhile would commit it halfway. The reader stays closed until it ends.
    ComLeitorFechado([this] {
        TF_EnderecamentoCaixaTransferencia t(this);
        t.setWindowFlag(Qt::Window);
        tavro::modal::mostrarModal(&t);
    });
}

void TF_Pallet::B_ConsultarClick()
{
    if (!ui->B_Consultar->isEnabled())
        return;
    FechaPortaLeitor();
    {
        TF_ConsultaEtiqueta c(this);
        c.setWindowFlag(Qt::Window);
        tavro::modal::mostrarModal(&c);
    }
    AbrePortaLeitor();
}

void TF_Pallet::SaidaProducao1Click()
{
    // The station opens this workstation's barcode reader for itself: the pallet window
    // lets go of the port while the login and the station are up, and takes it back after,
    // however they end. Its working list (session list key 0) is not the station's.
    ComLeitorFechado([this] { AbreLoginEstacao(this); });
    tavro::leitura::FocoNoLeitor(ui->EdtCodBar);
}

void TF_Pallet::B_CarregarGRFClick()
{
    // The company's pallet layouts, then the layouts of every box on the listed pallets
    // (session list 0): the item's box layout (else its material's), secondary,
    // reprocessing and pallet layouts and the company's homogeneous pallet layout.
    static const QString SqlLayouts = QStringLiteral(R"(/*PRG# 6312*/
SELECT p.layout_pallet_ean, p.layout_pallet_homogeneo, p.layout_pallet_peso, NULL, NULL
  FROM tavro_pcp.parametros p
 WHERE p.codigo_empresa = :codigo_empresa
UNION ALL
SELECT DISTINCT coalesce(i.id_layout_exp, m.id_layout_exp), i.id_layout_exp_secundario, i.id_layout_exp_reprocesso,
       i.id_layout_etiqueta_pallet, pa.layout_pallet_homogeneo
  FROM tavro_pcp.lote_entrada l
  JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = l.id_tabela_pcp AND i.sequencial_produto = l.sequencial_produto
  JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto
  LEFT JOIN tavro_mat.material m ON m.id_material = pr.id_material
  LEFT JOIN tavro_pcp.parametros pa ON pa.codigo_empresa = l.codigo_empresa
 WHERE l.id_pallet IN (SELECT CAST(c.numero AS bigint) FROM tavro.clausula_in c WHERE c.chave = 0))");
    // The set removes repeated layouts, which are expected because UNION ALL keeps duplicates and
    // many boxes share a layout.
    std::set<qint64> layouts; // read to the end before the list is written
    {
        QSqlQuery q =
            tavro::executa(tavro::Data_Base(), SqlLayouts, {{QStringLiteral("codigo_empresa"), EmpresaAtual()}});
        // The first SELECT pads its three layouts with two NULLs so that both halves have five
        // columns, and one loop can read them all.
        while (q.next())
            for (int c = 0; c < 5; ++c)
                layouts.insert(q.value(c).toLongLong()); // an empty layout counts as 0
    }
    // The old entries go first, so the list holds only this run's layouts. It is complete before
    // the window is created below.
    LimpaClausulaIn(TF_ImpressaoEtiquetaInternaGRF::ChaveLayouts);
    InsereClausulaIn(TF_ImpressaoEtiquetaInternaGRF::ChaveLayouts, QList<qint64>(layouts.begin(), layouts.end()));
    TF_ImpressaoEtiquetaInternaGRF pacotes(this);
    pacotes.setWindowFlag(Qt::Window);
    tavro::modal::mostrarModal(&pacotes);
}
