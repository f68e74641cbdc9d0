/*
 * Runs the production exit station: it builds the window, sets up line, process, scales and
 * reader, and turns scale readings into boxes to confirm. Readings come from a device or, while
 * the switch is on, from a weight file polled by a timer; both end in AvaliaLeitura, which asks
 * the pure rule AvaliaPesagem whether the box counts. `Nova_Pesagem` ties them together: an
 * emptied scale sets it and a box needs it, so one box isn't taken twice. Set-up must read the
 * company's parameters before the scales, and the device list must exist before a scale is
 * connected.
 */
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetaConferencia.h"

#include "Banco.h"
#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "U_ControleParadaProducao.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaQuantidade.h"
#include "U_ImpressaoEtiquetaSaldoProducao.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_MonitorBalanca.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using tavro::Data_Base;
using tavro::executa;
using tavro::balanca::DispositivoBalanca;
using tavro::balanca::EstadoLigacao;
using tavro::balanca::Marca;

QPointer<TF_ImpressaoEtiquetas> F_ImpressaoEtiquetas;

namespace tavro::estacao {

// Decides on one reading from its input alone, touching no widget or member, so it can also be
// asked hypothetical questions, as AvaliaLeitura and ArmaPelaLeitura do. `arma` says the scale
// counts as emptied; `aceita` says this box may be taken. No reading gives both, so a box needs an
// earlier arming reading. The caller keeps the armed state and passes it in as `armado`.
ResultadoPesagem AvaliaPesagem(const EntradaPesagem& e, bool armado)
{
    ResultadoPesagem r;
    if (!e.temPeso)
        return r; // nothing to show: the caller says there is no weight
    // `g` is the weight used for arming and accepting and may be forced to 0 below. The gross and
    // net weights are computed from `e.gramas`, so the screen still shows what the scale says.
    qint64 g = e.gramas;
    // With a limit of 5000 g, 20000 g on the scale right after the switch is judged as 0: it arms
    // but isn't accepted, and the flag stays on for the next reading. A following 300 g is within
    // the limit, so `limpaLigou` tells the caller to drop the flag and later boxes are judged by
    // their real weight.
    if (e.marca == Marca::Lider && e.ligouAgora) {
        // Right after the switch: a heavy weight waits for the scale to be emptied first.
        if (g > e.limitePesoGramas)
            g = 0;
        else
            r.limpaLigou = true;
    }
    r.mostra = true;
    // With plastic packaging the gross weight leaves out the whole tare and takes back the
    // aggregated part. A reading of 20500 g with a tare of 500 g and an aggregated tare of 300 g
    // shows 20300 g gross and 20000 g net; without plastic packaging the gross is the 20500 g
    // read.
    r.brutoGramas = e.embalagemPlastica ? e.gramas - e.taraGramas + e.taraAgregadaGramas : e.gramas;
    r.liquidoGramas = e.gramas - e.taraGramas;
    if (!e.pesagemAtiva)
        return r; // the weighing routines run only while production is on

    // The limit counts here only while minimum and maximum validation is on. Otherwise
    // `abaixoDoLimite` is false, and for the brands below a zero weight is the one thing that
    // arms.
    const bool abaixoDoLimite = e.validaPesoMinimoMaximo && g < e.limitePesoGramas;
    switch (e.marca) {
    case Marca::Generica:
        // An unsteady reading of an emptied scale (or any while no product is loaded), or
        // a scale that settled at zero.
        r.arma = g <= 0 || (!e.estavel && (g <= e.limitePesoGramas || !e.detalhesProduto));
        // No product is asked for at this point; for this brand the caller's confirmation decision
        // comes on top. With validation on, the net weight must be above zero, so a box that
        // weighs no more than its tare is refused.
        r.aceita = e.estavel && g > 0 && !(e.validaPesoMinimoMaximo && r.liquidoGramas <= 0);
        break;
    // With validation on and a limit of 2000 g, a reading of 1500 g counts as an emptied scale and
    // arms, while 2000 g or more, steady and with a product loaded, is accepted. The same test
    // stands on both lines, which keeps the two outcomes apart.
    case Marca::Lider:
        r.arma = g == 0 || abaixoDoLimite;
        r.aceita = e.estavel && e.detalhesProduto && g > 0 && !abaixoDoLimite;
        break;
    default: // Toledo, LibraTek, Digitron: nothing is accepted without a product
        r.arma = g == 0 || abaixoDoLimite;
        // With validation on, the net weight must exceed 1000 g: 1000 g net is refused and 1001 g
        // is accepted. With it off, a steady weight above zero is enough once a product is
        // entered.
        r.aceita = e.estavel && e.produtoInformado && g > 0 && !abaixoDoLimite &&
                   !(e.validaPesoMinimoMaximo && r.liquidoGramas <= 1000);
        break;
    }
    // A box is confirmed once: the scale must have been emptied since the last one.
    r.aceita = r.aceita && armado;
    // Both flags go back to the caller, which stores `arma` after this evaluation. A reading that
    // arms therefore works from the next reading on, not for itself.
    return r;
}

// Returns the text shown for the line type and the origin code the station works with. For "D" the
// two letters differ, since its origin is "P"; the other known types keep their own letter. Spaces
// and case are ignored, so " d " gives Desossa and P. An unknown type comes back as its own
// description and origin.
TipoLinha DescricaoTipoLinha(const QString& tipoProcesso)
{
    const QString t = tipoProcesso.trimmed().toUpper();
    if (t == QLatin1String("D"))
        return {QStringLiteral("Desossa"), QStringLiteral("P")};
    if (t == QLatin1String("E"))
        return {QStringLiteral("Embutidos"), QStringLiteral("E")};
    if (t == QLatin1String("M"))
        return {QStringLiteral("Miúdos"), QStringLiteral("M")};
    if (t == QLatin1String("I"))
        return {QStringLiteral("Industrializados"), QStringLiteral("I")};
    if (t == QLatin1String("T"))
        return {QStringLiteral("Tendal"), QStringLiteral("T")};
    return {t, t};
}

} // namespace tavro::estacao

namespace {

using namespace tavro::estacao;

// The key of the session list that holds the candidate orders of a product.
constexpr int ChaveOrdens = 9;

// The time of the transaction comes from the database clock, not the workstation's. A reversal
// time limit left null reads as 5.
const QString SqlParametros = QStringLiteral(
    "/*PRG# 4902*/ SELECT t.producao, t.reprocessamento, t.reclassificacao, t.hora_inicio_dia,"
    " to_char(localtimestamp, 'HH24:MI') AS hora_transacao, t.informar_layout_reprocesso,"
    " t.impressao_automatica_producao, t.impressao_automatica_miudos, t.impressao_automatica_tendal,"
    " t.utiliza_estocagem_producao, t.utiliza_estocagem_miudos, t.tara_carretilha, t.tara_gancheira,"
    " t.desmontar_pallet_ler_etq_exp, t.utiliza_controle_paradas, t.id_motivo_estorno,"
    " coalesce(t.limite_tempo_estorno_etiqueta, 5) AS limite_tempo_estorno_etiqueta, t.quantidade_segunda_via,"
    " t.utiliza_coleta_amostra_lote, t.confirmar_produto_saida_prod"
    "  FROM tavro_pcp.parametros t WHERE t.codigo_empresa = :codigo_empresa");

const QString SqlEspecie = QStringLiteral("/*PRG# 4902*/ SELECT m.codigo_especie FROM tavro_mat.tipo_movimentacao m"
                                          " WHERE m.codigo_tipo_movimentacao = :codigo_tipo_movimentacao");

// The workstation's scale items; a network scale's port is its address and port.
const QString SqlItensBalanca = QStringLiteral(
    "WITH itens AS ("
    " SELECT pi.id_parametro_balanca_item, pi.id_balanca, pi.id_parametro_balanca, pi.padrao, pb.codigo_empresa,"
    "        b.nome_modelo_balanca,"
    "        CASE WHEN upper(pi.comunicacao) = 'I' THEN pi.ip || coalesce(':' || pi.ip_porta, '')"
    "             ELSE pi.porta END AS porta"
    "   FROM tavro_pcp.parametro_balanca pb"
    "   JOIN tavro_pcp.parametro_balanca_item pi ON pi.id_parametro_balanca = pb.id_parametro_balanca"
    "   LEFT JOIN tavro_pcp.balanca b ON b.id_balanca = pi.id_balanca"
    "  WHERE pb.codigo_empresa = :codigo_empresa AND pb.estacao = :nome_estacao) ");

// `indice` numbers the distinct ports from 0 in port order, the same order in which
// SqlListaBalanca lists them. Items on COM1, COM1 and COM3 get 0, 0 and 1, and the list has two
// rows, so `indice` is the position in FListaDeBalanca. Changing the order of one query alone
// would connect the wrong scale. The default item comes first, and ConfiguraBalancas selects the
// first row.
const QString SqlBalancas =
    QStringLiteral("/*PRG# 4902*/ ") + SqlItensBalanca +
    QStringLiteral(
        "SELECT coalesce(nome_modelo_balanca, 'Balança') || ' - ' || coalesce(porta, '') AS descricao_balanca,"
        " id_balanca, id_parametro_balanca_item, porta, id_parametro_balanca,"
        " dense_rank() OVER (ORDER BY porta) - 1 AS indice, padrao, codigo_empresa, nome_modelo_balanca"
        "  FROM itens ORDER BY padrao DESC NULLS LAST, id_parametro_balanca_item");

// One row per port, represented by its lowest item, because two items on the same port must share
// one device. The order by port has to stay equal to the ranking in SqlBalancas.
const QString SqlListaBalanca =
    QStringLiteral("/*PRG# 4902*/ ") + SqlItensBalanca +
    QStringLiteral("SELECT porta, min(id_parametro_balanca_item) AS id_parametro_balanca_item"
                   "  FROM itens GROUP BY porta ORDER BY porta");

const QString SqlParametroNumeroEtiqueta =
    QStringLiteral("/*PRG# 4902*/ SELECT p.*, e.sif FROM tavro_pcp.parametro_numero_etiqueta p"
                   "  JOIN tavro_fis.empresa e ON e.codigo_empresa = p.codigo_empresa"
                   " WHERE p.codigo_empresa = :codigo_empresa");

// ConfiguraPesoPadraoUsuario reads these two columns by position, so their order matters. The user
// name is compared without regard to case.
const QString SqlFuncionario =
    QStringLiteral("/*PRG# 4902*/ SELECT f.utiliza_peso_padrao, f.administra_balanca FROM tavro_rh.funcionario f"
                   " WHERE upper(f.username) = upper(:usuario)");

// Asks just whether this workstation has products of its own on an exit terminal. The value
// selected means nothing; a row or no row is the answer.
const QString SqlMinhaEstacao =
    QStringLiteral("/*PRG# 4902*/ SELECT 1 FROM tavro_pcp.linha_proc_terminal_produto tp"
                   "  JOIN tavro_pcp.linha_producao_proc_terminal t"
                   "    ON t.id_linha_producao_proc_terminal = tp.id_linha_producao_proc_terminal AND t.tipo = 'S'"
                   "  JOIN tavro_pcp.parametro_balanca pb ON pb.id_parametro_balanca = t.id_parametro_balanca"
                   " WHERE pb.codigo_empresa = :codigo_empresa AND pb.estacao = :nome_estacao LIMIT 1");

QString tresCasas(qint64 gramas)
{
    return tavro::balanca::FormataPeso(gramas);
}

// Rounds instead of cutting off, because a product of doubles can fall just short of the whole
// gram: 1.005 kg times 1000 is 1004.999..., which would be cut to 1004 and is rounded to 1005.
qint64 gramasDe(double kg)
{
    return qRound64(kg * 1000.0);
}

QLabel* rotulo(const QString& nome, const QString& texto, QWidget* pai)
{
    auto* l = new QLabel(texto, pai);
    l->setObjectName(nome);
    return l;
}

// Creates a control with its parent and object name in one step. It fits widget classes whose
// constructor takes the parent alone.
template <typename W> W* controle(const QString& nome, QWidget* pai)
{
    auto* w = new W(pai);
    w->setObjectName(nome);
    return w;
}

QPushButton* botao(const QString& nome, const QString& texto, QWidget* pai, const QString& dica = {})
{
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    b->setFocusPolicy(Qt::NoFocus); // a scan's Enter never presses a button
    b->setAutoDefault(false);
    if (!dica.isEmpty())
        b->setToolTip(dica);
    return b;
}

QFrame* painel(const QString& nome, QWidget* pai)
{
    auto* f = new QFrame(pai);
    f->setObjectName(nome);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// Changes the background and nothing else. A field is locked by setEnabled or setReadOnly, so
// callers do both and must keep the two in step. The call replaces the widget's whole style sheet.
void cinza(QWidget* w, bool cinza)
{
    w->setStyleSheet(cinza ? QStringLiteral("background-color: #d4d0c8;") : QStringLiteral("background-color: white;"));
}

// The state is also kept in the property "aceso", since it can't be read back sensibly from the
// style sheet. Timer1Timer uses it to see whether the confirm light is still on. The colour given
// applies to a lit lamp; an unlit one is dark grey.
void luz(QLabel* led, bool acesa, const QString& cor = QStringLiteral("#00c000"))
{
    led->setProperty("aceso", acesa);
    led->setStyleSheet(QStringLiteral("border-radius: 8px; border: 1px solid #404040; background-color: %1;")
                           .arg(acesa ? cor : QStringLiteral("#505050")));
}

} // namespace

QString TF_ImpressaoEtiquetas::MensagemIndisponivel(const QString& funcao)
{
    return funcao + QStringLiteral(": função ainda não disponível nesta versão.");
}

TF_ImpressaoEtiquetas::TF_ImpressaoEtiquetas(TF_ImpressaoEtiquetasLogin* login, QWidget* parent)
    : TF_Single_Form5(parent), m_login(login)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetas"));
    setWindowTitle(QStringLiteral("Saída da Produção"));
    // The order matters: LigaEventos connects the buttons, selectors and timers that MontaTela
    // creates, so the window has to be built first. The three child windows have the station as
    // parent and are deleted with it.
    MontaTela();
    MontaProduto();
    LigaEventos();
    MontaLotes();
    m_quantidade = new TF_ImpressaoEtiquetaQuantidade(this);
    F_ImpressaoEtiquetaQuantidade = m_quantidade;
    m_saldo = new TF_ImpressaoEtiquetaSaldoProducao(this);
    m_controleParada = new TF_ControleParadaProducao(this);
    // Creation only builds the window: no database, no ports (a hidden copy that only
    // lends its rules must not touch the workstation's devices).
    vPreEtiquetasID = 0;
    gerandoCaixaEmLoteEspecificadoPeloUsuario = false;
}

// Closes the reader and then removes the devices by LiberaListaBalancas, which cuts their signals
// first. Left to Qt's deletion of children, a device could still signal a station whose own
// members are gone already.
TF_ImpressaoEtiquetas::~TF_ImpressaoEtiquetas()
{
    pesagemAtiva = false;
    if (ComPortLeitor)
        ComPortLeitor->fechar();
    LiberaListaBalancas();
}

// The context belongs to the login object, so that object must outlive the station. Picking a line
// or process changes the selection there, and the station asks for the context again whenever it
// needs it.
const ContextoEstacao& TF_ImpressaoEtiquetas::Contexto() const
{
    return m_login->Contexto();
}

// Builds the widgets, the timers, the reader and the list of labels read, and leaves them
// inactive: the timers are stopped and no port is opened. Fields that depend on the line, the user
// or the parameters start hidden or disabled and are released by the set-up or by a later choice.
void TF_ImpressaoEtiquetas::MontaTela()
{
    resize(1023, 757);
    B_Sair()->setText(QStringLiteral("&Sair"));
    B_SaldoProducao = AdicionaBotao(QStringLiteral("B_SaldoProducao"), QStringLiteral("Saldo &Produção"));
    btnEtqPallet = AdicionaBotao(QStringLiteral("btnEtqPallet"), QStringLiteral("Etq. Pallet"),
                                 QStringLiteral("Segunda via etiqueta pallet"));
    btnCarregarGRF = AdicionaBotao(QStringLiteral("btnCarregarGRF"), QStringLiteral("&Carregar GRF"));
    btnLerPreEtiqueta = AdicionaBotao(QStringLiteral("btnLerPreEtiqueta"), QStringLiteral("<F9> &Ler Pré-Etiqueta"));
    btnLerPreEtiqueta->setToolTip(QStringLiteral("Ler Pré-Etiqueta"));
    btnMonitorBalanca = AdicionaBotao(QStringLiteral("btnMonitorBalanca"), QStringLiteral("Monitor da balança"),
                                      QStringLiteral("Quadros recebidos da balança e o que se leu de cada um"));
    B_SaldoProducao->setEnabled(false);
    btnLerPreEtiqueta->setEnabled(false);
    tavro::MostraBotao(ToolBar1(), btnEtqPallet, false);
    tavro::MostraBotao(ToolBar1(), btnCarregarGRF, false);
    tavro::MostraBotao(ToolBar1(), btnMonitorBalanca, false);

    QWidget* c = Conteudo();
    auto* geral = new QVBoxLayout(c);
    auto* colunas = new QHBoxLayout;
    geral->addLayout(colunas, 1);

    // Left: the products the order still has to produce.
    pnlProdutosProcessos = painel(QStringLiteral("pnlProdutosProcessos"), c);
    {
        auto* l = new QVBoxLayout(pnlProdutosProcessos);
        l->addWidget(new QLabel(QStringLiteral("Itens a Produzir"), pnlProdutosProcessos));
        cmbItens = controle<QComboBox>(QStringLiteral("cmbItens"), pnlProdutosProcessos);
        // The positions are used as numbers: MinhaEstacao selects 1 when the workstation has
        // products of its own and 0 otherwise, and passes the same number to the product list.
        cmbItens->addItems({QStringLiteral("Todos"), QStringLiteral("Minha Estação")});
        l->addWidget(cmbItens);
        l->addWidget(new QLabel(QStringLiteral("Classificar por"), pnlProdutosProcessos));
        cmbClassificar = controle<QComboBox>(QStringLiteral("cmbClassificar"), pnlProdutosProcessos);
        // The position chosen is cast to TOrdemProdutosProcesso when the product list is filled,
        // so these entries must keep the order of that enumeration.
        cmbClassificar->addItems(
            {QStringLiteral("Descrição"), QStringLiteral("Código Produto"), QStringLiteral("Mais Produzido")});
        l->addWidget(cmbClassificar);
        ctrlProdutos = controle<QTableView>(QStringLiteral("ctrlProdutos"), pnlProdutosProcessos);
        auto* m = new QStandardItemModel(0, 4, ctrlProdutos);
        m->setHorizontalHeaderLabels(
            {QStringLiteral("Descrição"), QStringLiteral("Cód."), QStringLiteral("CX"), QStringLiteral("%")});
        ctrlProdutos->setModel(m);
        ctrlProdutos->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->addWidget(ctrlProdutos, 1);
    }
    pnlProdutosProcessos->setVisible(false);
    colunas->addWidget(pnlProdutosProcessos);

    // Centre: the entry area.
    auto* centro = new QVBoxLayout;
    colunas->addLayout(centro, 3);
    auto* cabecalho = new QGridLayout;
    centro->addLayout(cabecalho);
    cabecalho->addWidget(new QLabel(QStringLiteral("Linha"), c), 0, 0);
    DBLookupComboBox2 = controle<QComboBox>(QStringLiteral("DBLookupComboBox2"), c);
    cabecalho->addWidget(DBLookupComboBox2, 0, 1);
    pnlProcesso = painel(QStringLiteral("pnlProcesso"), c);
    {
        auto* l = new QHBoxLayout(pnlProcesso);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(QStringLiteral("Processo"), pnlProcesso));
        cmbProcessoDetalhe = controle<QComboBox>(QStringLiteral("cmbProcessoDetalhe"), pnlProcesso);
        l->addWidget(cmbProcessoDetalhe, 1);
    }
    cabecalho->addWidget(pnlProcesso, 0, 2, 1, 2);
    cabecalho->addWidget(new QLabel(QStringLiteral("Ordem Produção"), c), 1, 0);
    cmbPrioridadeOP = controle<QComboBox>(QStringLiteral("cmbPrioridadeOP"), c);
    cmbPrioridadeOP->setEnabled(false);
    cabecalho->addWidget(cmbPrioridadeOP, 1, 1);
    lblBalanca = rotulo(QStringLiteral("lblBalanca"), QStringLiteral("Balança"), c);
    cabecalho->addWidget(lblBalanca, 1, 2);
    {
        auto* l = new QHBoxLayout;
        cmbBalanca = controle<QComboBox>(QStringLiteral("cmbBalanca"), c);
        l->addWidget(cmbBalanca, 1);
        StatusBalanca = rotulo(QStringLiteral("StatusBalanca"), QString(), c);
        StatusBalanca->setFixedSize(16, 16);
        StatusBalanca->setToolTip(QStringLiteral("Conexão com a balança"));
        luz(StatusBalanca, false);
        l->addWidget(StatusBalanca);
        cabecalho->addLayout(l, 1, 3);
    }
    lblSituacaoBalanca = rotulo(QStringLiteral("lblSituacaoBalanca"), QString(), c);
    lblSituacaoBalanca->setWordWrap(true);
    cabecalho->addWidget(lblSituacaoBalanca, 2, 2, 1, 2);
    pnlEtiqueta = painel(QStringLiteral("pnlEtiqueta"), c);
    {
        auto* l = new QHBoxLayout(pnlEtiqueta);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(QStringLiteral("Etiqueta O.P(F7)"), pnlEtiqueta));
        edtEtiqueta = controle<QLineEdit>(QStringLiteral("edtEtiqueta"), pnlEtiqueta);
        edtEtiqueta->setProperty("teclaEnterPropria", true);
        l->addWidget(edtEtiqueta, 1);
    }
    cabecalho->addWidget(pnlEtiqueta, 2, 0, 1, 2);
    cabecalho->addWidget(new QLabel(QStringLiteral("Lote"), c), 3, 0);
    Label22 = rotulo(QStringLiteral("Label22"), QString(), c);
    cabecalho->addWidget(Label22, 3, 1);
    Label16 = rotulo(QStringLiteral("Label16"), QString(), c);
    cabecalho->addWidget(Label16, 3, 2, 1, 2);
    cabecalho->addWidget(new QLabel(QStringLiteral("Usuário"), c), 4, 0);
    Label14 = rotulo(QStringLiteral("Label14"), QString(), c);
    cabecalho->addWidget(Label14, 4, 1);
    cabecalho->addWidget(new QLabel(QStringLiteral("Origem"), c), 4, 2);
    Label15 = rotulo(QStringLiteral("Label15"), QString(), c);
    cabecalho->addWidget(Label15, 4, 3);

    gbRastreabilidadePc = controle<QGroupBox>(QStringLiteral("gbRastreabilidadePc"), c);
    gbRastreabilidadePc->setTitle(QStringLiteral("Rastreabilidade Peças"));
    gbRastreabilidadePc->setVisible(false);
    centro->addWidget(gbRastreabilidadePc);

    // The product entry.
    auto* entrada = new QGridLayout;
    centro->addLayout(entrada);
    entrada->addWidget(new QLabel(QStringLiteral("Produto (F2)"), c), 0, 0);
    Edit2 = controle<QLineEdit>(QStringLiteral("Edit2"), c);
    Edit2->setProperty("teclaEnterPropria", true);
    entrada->addWidget(Edit2, 0, 1);
    SpeedButton1 = controle<QToolButton>(QStringLiteral("SpeedButton1"), c);
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    entrada->addWidget(SpeedButton1, 0, 2);
    Label5 = rotulo(QStringLiteral("Label5"), QString(), c);
    entrada->addWidget(Label5, 0, 3, 1, 3);
    entrada->addWidget(new QLabel(QStringLiteral("Peças (F3)"), c), 1, 0);
    AdrockSpinEdit1 = controle<QSpinBox>(QStringLiteral("AdrockSpinEdit1"), c);
    // Zero has to stay in the range, because stopping production sets the field to 0. A line that
    // doesn't ask for the number of pieces gets 1 instead when it is chosen.
    AdrockSpinEdit1->setRange(0, 99999);
    entrada->addWidget(AdrockSpinEdit1, 1, 1);
    lblDataImpressao = rotulo(QStringLiteral("lblDataImpressao"), QStringLiteral("&Data Impressão"), c);
    entrada->addWidget(lblDataImpressao, 1, 2);
    AdrockDateTimeEdit1 = controle<QDateEdit>(QStringLiteral("AdrockDateTimeEdit1"), c);
    AdrockDateTimeEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    entrada->addWidget(AdrockDateTimeEdit1, 1, 3);
    Checkbox_Data = controle<QCheckBox>(QStringLiteral("Checkbox_Data"), c);
    entrada->addWidget(Checkbox_Data, 1, 4);
    lblFixar = rotulo(QStringLiteral("lblFixar"), QStringLiteral("&Fixar"), c);
    cbDataFixa = controle<QCheckBox>(QStringLiteral("cbDataFixa"), c);
    {
        auto* l = new QHBoxLayout;
        l->addWidget(lblFixar);
        l->addWidget(cbDataFixa);
        entrada->addLayout(l, 1, 5);
    }
    pnlDataAbate = painel(QStringLiteral("pnlDataAbate"), c);
    {
        auto* l = new QHBoxLayout(pnlDataAbate);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(QStringLiteral("Data Abate(Rep.)"), pnlDataAbate));
        cxDataAbateRep = controle<QDateEdit>(QStringLiteral("cxDataAbateRep"), pnlDataAbate);
        l->addWidget(cxDataAbateRep);
    }
    pnlDataAbate->setVisible(false);
    entrada->addWidget(pnlDataAbate, 2, 0, 1, 3);

    GroupBox2 = controle<QGroupBox>(QStringLiteral("GroupBox2"), c);
    GroupBox2->setTitle(QStringLiteral("Taras"));
    {
        auto* f = new QHBoxLayout(GroupBox2);
        for (const char* t :
             {"Embalagem", "Plástica", "Individual", "Coletiva", "Carretilha", "Gancheira", "Recipiente", "Varas"}) {
            f->addWidget(new QLabel(QString::fromUtf8(t) + QStringLiteral(": 0.000"), GroupBox2));
        }
    }
    centro->addWidget(GroupBox2);

    // Weights.
    PnlPesos = painel(QStringLiteral("PnlPesos"), c);
    {
        auto* g = new QGridLayout(PnlPesos);
        QFont grande = font();
        grande.setPointSize(26);
        grande.setBold(true);
        // Each row names the member to fill, so the loop can build the three title and value pairs
        // alike and still leave the labels in their own fields. A fourth weight would need a row
        // here and a free grid column: column 3 is taken by the confirmation panel.
        const struct {
            QLabel** alvo;
            const char* nome;
            const char* titulo;
        } pesos[] = {{&lblPesoBruto, "lblPesoBruto", "Peso Bruto"},
                     {&lblTara, "lblTara", "Tara"},
                     {&lblPesoLiq, "lblPesoLiq", "Peso Líquido"}};
        int coluna = 0;
        for (const auto& p : pesos) {
            g->addWidget(new QLabel(QString::fromUtf8(p.titulo), PnlPesos), 0, coluna);
            *p.alvo = rotulo(QString::fromLatin1(p.nome), QStringLiteral("0.000"), PnlPesos);
            (*p.alvo)->setFont(grande);
            (*p.alvo)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            g->addWidget(*p.alvo, 1, coluna);
            ++coluna;
        }
        CheckBox5 = controle<QCheckBox>(QStringLiteral("CheckBox5"), PnlPesos);
        CheckBox5->setText(QStringLiteral("Peso Padrão"));
        CheckBox2 = controle<QCheckBox>(QStringLiteral("CheckBox2"), PnlPesos);
        CheckBox2->setText(QStringLiteral("&Pesagem Automática"));
        CheckBox1 = controle<QCheckBox>(QStringLiteral("CheckBox1"), PnlPesos);
        CheckBox1->setText(QStringLiteral("&Múltiplas Etiquetas"));
        cbPesoPadraoVariavel = controle<QCheckBox>(QStringLiteral("cbPesoPadraoVariavel"), PnlPesos);
        cbPesoPadraoVariavel->setText(QStringLiteral("&Peso Padrão Variável"));
        ndtPesoPadrao = controle<QLineEdit>(QStringLiteral("ndtPesoPadrao"), PnlPesos);
        // These boxes take no keyboard focus, so a space or another key from a scan can't tick
        // them. They still react to the mouse.
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBox5, CheckBox2, CheckBox1, cbPesoPadraoVariavel})
            w->setFocusPolicy(Qt::NoFocus);
        g->addWidget(CheckBox5, 2, 0);
        g->addWidget(ndtPesoPadrao, 2, 1);
        g->addWidget(CheckBox2, 3, 0);
        g->addWidget(CheckBox1, 3, 1);
        g->addWidget(cbPesoPadraoVariavel, 3, 2);
        BitBtn3 = botao(QStringLiteral("BitBtn3"), QStringLiteral("Confirma (F5)"), PnlPesos,
                        QStringLiteral("Confirma Impressão da Etiqueta"));
        b_Liga = botao(QStringLiteral("b_Liga"), QStringLiteral("Liga / Desliga"), PnlPesos);
        // The checked state is the switch of the weight file: the click handler starts or stops
        // Timer2 by it, and EntradaDaLeitura treats weighing from the file as active only while it
        // is checked.
        b_Liga->setCheckable(true);
        LedConfirma = rotulo(QStringLiteral("LedConfirma"), QString(), PnlPesos);
        LedConfirma->setFixedSize(24, 24);
        luz(LedConfirma, false);
        auto* l = new QHBoxLayout;
        l->addWidget(BitBtn3);
        l->addWidget(LedConfirma);
        l->addWidget(b_Liga);
        g->addLayout(l, 4, 0, 1, 3);
        pnlEtiquetaExpedida = painel(QStringLiteral("pnlEtiquetaExpedida"), PnlPesos);
        auto* le = new QVBoxLayout(pnlEtiquetaExpedida);
        lblConfirmaPesagem = rotulo(QStringLiteral("lblConfirmaPesagem"), QString(), pnlEtiquetaExpedida);
        lblConfirmaPesagem->setAlignment(Qt::AlignCenter);
        lblConfirmaPesagem->setWordWrap(true);
        lblConfirmaPesagem->setFont(grande);
        le->addWidget(lblConfirmaPesagem);
        pnlEtiquetaExpedida->setVisible(false);
        g->addWidget(pnlEtiquetaExpedida, 0, 3, 5, 1);
    }
    ndtPesoPadrao->setVisible(false);
    centro->addWidget(PnlPesos);

    pnlLoteAbate = painel(QStringLiteral("pnlLoteAbate"), c);
    {
        auto* l = new QVBoxLayout(pnlLoteAbate);
        l->addWidget(new QLabel(QStringLiteral("Lote Abate (F3)"), pnlLoteAbate));
        gridLoteAbate = controle<QTableView>(QStringLiteral("gridLoteAbate"), pnlLoteAbate);
        l->addWidget(gridLoteAbate);
        b_confirmaLote = botao(QStringLiteral("b_confirmaLote"), QStringLiteral("Confirma (F5)"), pnlLoteAbate);
        l->addWidget(b_confirmaLote);
    }
    pnlLoteAbate->setVisible(false);
    centro->addWidget(pnlLoteAbate);

    // Bottom tool bar.
    auto* barra = new QHBoxLayout;
    B_Producao =
        botao(QStringLiteral("B_Producao"), QStringLiteral("<F1> Pr&odução"), c, QStringLiteral("Iniciar a Produção"));
    btnProduto = botao(QStringLiteral("btnProduto"), QStringLiteral("<F2> Produto"), c);
    B_UltimaEtiqueta = botao(QStringLiteral("B_UltimaEtiqueta"), QStringLiteral("<F8> Última Etq"), c);
    B_SegundaVia = botao(QStringLiteral("B_SegundaVia"), QStringLiteral("<F10>2ª &Via"), c);
    B_Estorno = botao(QStringLiteral("B_Estorno"), QStringLiteral("<F11>&Estorno"), c);
    b_EstornaUltimaEtiqueta =
        botao(QStringLiteral("b_EstornaUltimaEtiqueta"), QStringLiteral("<Alt+F11>&Est. Última"), c);
    B_Tara =
        botao(QStringLiteral("B_Tara"), QStringLiteral("<Alt+F6>Tara"), c, QStringLiteral("Alterar Tara Recipiente"));
    B_Lote = botao(QStringLiteral("B_Lote"), QStringLiteral("<Alt+F9>&Lote"), c);
    B_Reprocessamento = botao(QStringLiteral("B_Reprocessamento"), QStringLiteral("<F7>Repro&cessar"), c);
    B_Reprocessamento->setVisible(false);
    B_Reprocessamento->setEnabled(false);
    B_Producao->setEnabled(false); // until the set-up found the workstation's scales
    for (QPushButton* b : {B_Producao, btnProduto, B_UltimaEtiqueta, B_SegundaVia, B_Estorno, b_EstornaUltimaEtiqueta,
                           B_Tara, B_Lote, B_Reprocessamento})
        barra->addWidget(b);
    // The button sits in a panel of its own, and the panel's visibility tells whether stoppage
    // control is in use. F12, the stop button and a change of line all test it before they act.
    pnlParar = painel(QStringLiteral("pnlParar"), c);
    {
        auto* l = new QHBoxLayout(pnlParar);
        l->setContentsMargins(0, 0, 0, 0);
        b_parar =
            botao(QStringLiteral("b_parar"), QStringLiteral("<F12> Parar"), pnlParar, QStringLiteral("Parar Produção"));
        l->addWidget(b_parar);
    }
    pnlParar->setVisible(false);
    barra->addWidget(pnlParar);
    barra->addStretch(1);
    geral->addLayout(barra);

    // Right: what this workstation labelled.
    auto* direita = new QVBoxLayout;
    colunas->addLayout(direita, 2);
    PnlResumo = painel(QStringLiteral("PnlResumo"), c);
    {
        auto* l = new QVBoxLayout(PnlResumo);
        lblUltimaEmissao = rotulo(QStringLiteral("lblUltimaEmissao"), QString(), PnlResumo);
        lblUltimaEmissao->setWordWrap(true);
        l->addWidget(lblUltimaEmissao);
        DBCtrlGrid1 = controle<QTableView>(QStringLiteral("DBCtrlGrid1"), PnlResumo);
        auto* m = new QStandardItemModel(0, 4, DBCtrlGrid1);
        m->setHorizontalHeaderLabels(
            {QStringLiteral("Etiqueta"), QStringLiteral("Peso"), QStringLiteral("Produto"), QStringLiteral("Hora")});
        DBCtrlGrid1->setModel(m);
        DBCtrlGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
        DBCtrlGrid1->setFocusPolicy(Qt::NoFocus);
        l->addWidget(DBCtrlGrid1);
    }
    direita->addWidget(PnlResumo, 3);
    pnlResumoLote = painel(QStringLiteral("pnlResumoLote"), c);
    {
        auto* l = new QVBoxLayout(pnlResumoLote);
        DBCtrlGrid2 = controle<QTableView>(QStringLiteral("DBCtrlGrid2"), pnlResumoLote);
        DBCtrlGrid2->setFocusPolicy(Qt::NoFocus);
        l->addWidget(DBCtrlGrid2);
    }
    pnlResumoLote->setVisible(false);
    direita->addWidget(pnlResumoLote, 1);
    PnlPallet = painel(QStringLiteral("PnlPallet"), c);
    b_pallet = botao(QStringLiteral("b_pallet"), QStringLiteral("<F4>Encerrar"), PnlPallet);
    b_reabrirpallet = botao(QStringLiteral("b_reabrirpallet"), QStringLiteral("<F6> Reabrir "), PnlPallet);
    MontaPainelPallet();
    PnlPallet->setVisible(false);
    direita->addWidget(PnlPallet);

    // Timer1 drives the connection light and the check for a weight that went away; it starts in
    // FormShow. Timer2 polls the weight file and runs between Liga and Desliga. That Timer2 is
    // active also means that the file, not the scale, supplies the weight.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);
    // Single shot: four seconds after it starts, the panel that reports the weighing is hidden
    // again.
    TimerEtiquetaLida = new QTimer(this);
    TimerEtiquetaLida->setObjectName(QStringLiteral("TimerEtiquetaLida"));
    TimerEtiquetaLida->setInterval(4000);
    TimerEtiquetaLida->setSingleShot(true);
    TimerLeitorUSB = new QTimer(this);
    TimerLeitorUSB->setObjectName(QStringLiteral("TimerLeitorUSB"));
    TimerLeitorUSB->setInterval(200);
    TimerLeitorUSB->setSingleShot(true);

    ComPortLeitor = new LeitorSerial(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    // The station owns this list, and the label dialog works on it through a pointer. It therefore
    // lasts beyond a single opening of the dialog.
    qEtq = TF_ImpressaoEtiquetaConferencia::CriaListaEtiquetas(this);
}

void TF_ImpressaoEtiquetas::LigaEventos()
{
    // Wraps a click handler in tavro::guarda. Handlers here may throw, for instance to abandon a
    // step, and Qt's event loop doesn't expect an exception to pass through it.
    const auto clique = [this](QAbstractButton* b, std::function<void()> f) {
        connect(b, &QAbstractButton::clicked, this, [f = std::move(f)] { tavro::guarda(f); });
    };
    clique(B_Producao, [this] { B_ProducaoClick(); });
    clique(BitBtn3, [this] { BitBtn31Click(); });
    clique(CheckBox5, [this] { CheckBox5Click(); });
    clique(cbPesoPadraoVariavel, [this] { CheckBox5Click(); });
    connect(ndtPesoPadrao, &QLineEdit::editingFinished, this, [this] { tavro::guarda([this] { PesoPadraoSaida(); }); });
    // Enter takes the standard weight and stays for F5 (the next control would be the
    // line selector, which empties the product).
    ndtPesoPadrao->setProperty("teclaEnterPropria", true);
    // A checkable button has changed its state by the time it signals the click, so `isChecked` is
    // the state the operator has just chosen.
    clique(b_Liga, [this] {
        if (b_Liga->isChecked())
            Liga();
        else
            Desliga();
    });
    const struct {
        QAbstractButton* b;
        const char* funcao;
    } sementes[] = {
        {btnEtqPallet, "Segunda via da etiqueta do pallet"},
    };
    // The text is copied into the lambda, so each button keeps its own name for the message after
    // the table has gone out of scope.
    for (const auto& s : sementes) {
        const QString funcao = QString::fromUtf8(s.funcao);
        clique(s.b, [this, funcao] { Indisponivel(funcao); });
    }
    clique(btnLerPreEtiqueta, [this] { btnLerPreEtiquetaClick(); });
    clique(btnMonitorBalanca, [this] { AbreMonitorBalanca(); });
    clique(b_parar, [this] { b_pararClick(); });
    // Reversal, reprint and second copy (U_ImpressaoEtiquetasEstorno.cpp).
    clique(B_Estorno, [this] { B_EstornoClick(); });
    clique(b_EstornaUltimaEtiqueta, [this] { b_EstornaUltimaEtiquetaClick(); });
    clique(B_SegundaVia, [this] { B_SegundaViaClick(); });
    clique(B_UltimaEtiqueta, [this] { B_UltimaEtiquetaClick(); });

    LigaEventosProduto();
    LigaEventosOrdem();

    // Line and process: entering a selector empties the product; they act when the
    // operator picks an entry.
    DBLookupComboBox2->installEventFilter(this);
    cmbProcessoDetalhe->installEventFilter(this);
    connect(DBLookupComboBox2, &QComboBox::activated, this,
            [this](int) { tavro::guarda([this] { DBLookupComboBox2CloseUp(); }); });
    connect(cmbProcessoDetalhe, &QComboBox::activated, this,
            [this](int) { tavro::guarda([this] { cmbProcessoDetalheCloseUp(); }); });
    // `activated` comes from a choice by the operator. Filling the list or selecting an entry in
    // code doesn't emit it, so ConfiguraBalancas can select the default scale without connecting
    // it twice.
    connect(cmbBalanca, &QComboBox::activated, this, [this](int) { tavro::guarda([this] { cmbBalancaClick(); }); });

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(TimerEtiquetaLida, &QTimer::timeout, this, [this] { pnlEtiquetaExpedida->setVisible(false); });
    connect(Timer2, &QTimer::timeout, this, [this] { tavro::guarda([this] { Timer2Timer(); }); });

    // The station's keys: window-wide, so a key reaches the station wherever the focus
    // is, and never while one of its questions is open (that window has the keys then).
    const QKeyCombination teclas[] = {
        Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4,           Qt::Key_F5,  Qt::Key_F6,  Qt::ALT | Qt::Key_F6,
        Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::ALT | Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::ALT | Qt::Key_F11,
        Qt::Key_F12};
    // Each combination is a shortcut of its own, split here into key and modifiers. Alt+F6 thus
    // reaches Tecla as F6 with the Alt modifier, and plain F6 as F6 with none. A combination
    // missing from the table doesn't arrive there, even if Tecla has a case for its key.
    for (const QKeyCombination k : teclas) {
        auto* atalho = new QShortcut(QKeySequence(k), this);
        atalho->setContext(Qt::WindowShortcut);
        const int tecla = int(k.key());
        const Qt::KeyboardModifiers mods = k.keyboardModifiers();
        connect(atalho, &QShortcut::activated, this,
                [this, tecla, mods] { tavro::guarda([this, tecla, mods] { Tecla(tecla, mods); }); });
    }
}

// Sends a function key to the button or field it stands for. Most cases go through `aperta`, so
// the key does what a click would do and respects the same disabled and hidden states.
void TF_ImpressaoEtiquetas::Tecla(int tecla, Qt::KeyboardModifiers mods)
{
    teclaPressionada = tecla;
    const bool alt = mods == Qt::AltModifier;
    // A hidden button can still be enabled, so both states are checked before the click.
    // Visibility is asked relative to the window, which tells whether the button or a panel around
    // it was hidden.
    const auto aperta = [](QAbstractButton* b) {
        if (b->isEnabled() && b->isVisibleTo(b->window()))
            b->click();
    };
    switch (tecla) {
    case Qt::Key_F1:
        aperta(B_Producao);
        break;
    case Qt::Key_F2:
        btnProduto->click();
        break;
    case Qt::Key_F3:
        // F3 has three uses, tried in order: the slaughter lot while its panel is open, then the
        // check of internal labels, and the pieces field when that check reports that it didn't
        // take the key.
        if (pnlLoteAbate->isVisible())
            TeclaF3LoteAbate();
        else if (!ConfereEtiquetasInternas() && AdrockSpinEdit1->isEnabled())
            AdrockSpinEdit1->setFocus();
        break;
    case Qt::Key_F4:
        if (PnlPallet->isVisible())
            aperta(b_pallet);
        break;
    case Qt::Key_F5:
        // The lot panel's confirm button comes first, because it shares F5 with the weighing. When
        // neither button can be pressed, the operator gets the reason instead of a dead key.
        if (b_confirmaLote->isEnabled() && b_confirmaLote->isVisible())
            b_confirmaLote->click();
        else if (BitBtn3->isEnabled())
            aperta(BitBtn3);
        else
            RecusaConfirmacao();
        break;
    case Qt::Key_F6:
        if (alt)
            aperta(B_Tara);
        else if (PnlPallet->isVisible())
            aperta(b_reabrirpallet);
        break;
    case Qt::Key_F7:
        if (pnlEtiqueta->isVisible() && edtEtiqueta->isEnabled())
            edtEtiqueta->setFocus();
        break;
    case Qt::Key_F8:
        aperta(B_UltimaEtiqueta);
        break;
    case Qt::Key_F9:
        // The pre-label reading answers F9 even with its button disabled (it says why).
        if (alt)
            aperta(B_Lote);
        else
            btnLerPreEtiquetaClick();
        break;
    case Qt::Key_F10:
        aperta(B_SegundaVia);
        break;
    case Qt::Key_F11:
        aperta(alt ? b_EstornaUltimaEtiqueta : B_Estorno);
        break;
    case Qt::Key_F12:
        // F12 does nothing while the focus is inside the slaughter lot panel, even when the stop
        // panel is visible.
        if (pnlParar->isVisible() && !pnlLoteAbate->isAncestorOf(QApplication::focusWidget()))
            aperta(b_parar);
        break;
    default:
        break;
    }
}

void TF_ImpressaoEtiquetas::RecusaConfirmacao()
{
    // The confirm key refused: the operator is told why, always (production not started,
    // no product, no stable box, a box recorded already, a weight out of range...).
    const tavro::estacao::DecisaoConfirmacao d =
        DecisaoConfirmacaoAtual(m_aceita.valida, m_aceita.valida, m_aceita.liquidoGramas);
    // An enabled production button means that production isn't running, so a refusal kept from an
    // earlier reading no longer applies and the present decision gives the reason. During
    // production the refusal of the last reading wins, as it speaks of the box now on the scale.
    // An empty reason shows no message.
    const QString motivo = B_Producao->isEnabled() || m_recusa.isEmpty() ? d.motivo : m_recusa;
    if (!motivo.isEmpty())
        MensagemPadrao(motivo, 18);
}

void TF_ImpressaoEtiquetas::b_pararClick()
{
    if (!pnlParar->isVisible())
        return;
    // The order is read when the button is pressed, so the stoppage goes to the order selected
    // then. With no order the missing value converts to 0.
    m_controleParada->setIdTabelaPCP(OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toDouble());
    m_controleParada->ativaParadaProducao();
}

void TF_ImpressaoEtiquetas::Indisponivel(const QString& funcao)
{
    tavro::modal::informacao(MensagemIndisponivel(funcao), this);
}

// Just watches the two selectors: the product is emptied when one of them takes the focus, before
// a choice is made. The event then goes on to the base class, so the combo box still works as
// usual.
bool TF_ImpressaoEtiquetas::eventFilter(QObject* alvo, QEvent* evento)
{
    if (evento->type() == QEvent::FocusIn && (alvo == DBLookupComboBox2 || alvo == cmbProcessoDetalhe))
        Edit2->clear();
    return TF_Single_Form5::eventFilter(alvo, evento);
}

// True while a modal window other than the station is active. The station itself, or the window
// that holds it, may be modal too and must not count as a question, or readings would be shown and
// not used.
bool TF_ImpressaoEtiquetas::QuestaoAberta() const
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != this && modal != window();
}

void TF_ImpressaoEtiquetas::showEvent(QShowEvent* e)
{
    TF_Single_Form5::showEvent(e);
    // Set-up belongs to the first showing. Restoring or showing the window again must not reset an
    // entry in progress or reconnect the scales.
    if (m_mostrado)
        return;
    m_mostrado = true;
    // Set-up runs once the window is on screen, so its messages have a parent to sit on.
    QTimer::singleShot(0, this, [this] { tavro::guarda([this] { FormShow(); }); });
}

// Stops weighing before the ports close, so a late reading finds it inactive. The scales are
// switched off but not deleted here; LiberaListaBalancas does that from the destructor. The
// stoppage control is ended before the base class handles the close.
void TF_ImpressaoEtiquetas::closeEvent(QCloseEvent* e)
{
    pesagemAtiva = false;
    if (ComPortLeitor && parametroPeriferico.leitorSerial())
        ComPortLeitor->fechar();
    for (DispositivoBalanca* d : FListaDeBalanca)
        if (d)
            d->desligar();
    Timer1->stop();
    Timer2->stop();
    m_controleParada->encerraControle();
    TF_Single_Form5::closeEvent(e);
}

// Returns the entry area to the state before production starts, both at set-up and when the line
// or process changes. Product, product search and pieces stay locked until
// Habilita_Desabilita_Botoes(true) opens them. The print date is taken from the server, so a wrong
// clock on the workstation doesn't reach the labels.
void TF_ImpressaoEtiquetas::LimpaEntrada()
{
    idioma = 0;
    replicar = 0;
    contador_botao = 0;
    // Another line or process: no lot of the one before, not even an operator's.
    gerandoCaixaEmLoteEspecificadoPeloUsuario = false;
    B_Lote->setText(QStringLiteral("<Alt+F9>&Lote"));
    LimpaLote();
    Edit2->clear();
    Label5->clear();
    AdrockDateTimeEdit1->setDate(DataHoraServidor().date());
    Label14->setText(UsuarioAtual());
    Operacao = QStringLiteral("PR");
    ler_peso = false;
    numero_caixa.clear();
    reimpressao = reprocessa = reclassifica = producao = Estorno = false;
    layout_padrao = true;
    for (QWidget* w : std::initializer_list<QWidget*>{Edit2, SpeedButton1, AdrockSpinEdit1}) {
        w->setEnabled(false);
        cinza(w, true);
    }
}

// Button and light are switched off together, since the light promises that the confirm key will
// record the box.
void TF_ImpressaoEtiquetas::ConfirmaDesligada()
{
    BitBtn3->setEnabled(false);
    luz(LedConfirma, false);
}

// The set-up proper, run once after the first showing. It returns early when the parameters or the
// factory code are missing. The order is fixed: the lines and processes give the context, the
// parameters depend on its company, and the scales come after the parameters.
void TF_ImpressaoEtiquetas::FormShow()
{
    // Stays true when the function returns early or an exception leaves it, and goes false at the
    // last step. Together with `m_setupFeito` it tells a set-up that ended from one that ended
    // well.
    m_setupInterrompido = true; // until the last step
    // The destructor sets `m_setupFeito` on each way out, including the early returns and an
    // exception. A plain assignment at the end would be skipped by those.
    struct Fim {
        bool& feito;
        ~Fim() { feito = true; }
    } fim{m_setupFeito};
    vUtilizaPrePesagem = false;
    qtdePecaLoteOld = 0;
    p_pesoCarretilha = p_pesoGancheira = 0;
    codigoEAN13Lido.clear();
    codigoEAN13LidoOld.clear();
    p_tara = 0;
    generica = 1;
    multiplas_etiquetas = utilizaControlePC = DataProducaoDataAbate = verifica_tara = pesagemAtiva =
        leituraEtiquetaPorcionado = false;
    gbRastreabilidadePc->setVisible(false);
    LimpaEntrada();
    Checkbox_Data->setEnabled(false);
    cbDataFixa->setEnabled(false);
    AdrockDateTimeEdit1->setEnabled(false);

    const QVariant rendimento = BuscaConfiguracao(QStringLiteral("utiliza_rendimento"));
    // A setting that doesn't exist is stored as 0 instead of null, so later users of the value get
    // a number.
    utiliza_rendimento = rendimento.isNull() ? QVariant(0) : rendimento;
    v_permite_data_abate_impres_etq = BuscaConfiguracao(QStringLiteral("permite_data_abate_impres_etq")).toInt() == 1;

    PreencheLinhas();
    PreencheProcessos();
    m_textoLinhaAnterior = DBLookupComboBox2->currentText();

    Timer1->start();
    // The production button was disabled when the window was built and is enabled by
    // ConfiguraBalancas. Returning here therefore leaves a station that can't start production,
    // while Timer1 is already running.
    if (!AbreParametros())
        return;
    ConfiguraBalancas();

    // LimpaEntrada has set `replicar` to 0 by now, so on lines other than D and E this switches
    // the confirmation off.
    ConfirmacaoForaDeDesossa();
    TiposDeLinha(false);
    tipo_movimento = m_parametros.value(QStringLiteral("producao")).toDouble();
    ConfiguraPesoPadraoUsuario();
    if (!VerificaCodigoFabrica())
        return;
    BotoesEstornoPorDireito();
    EsvaziaOrdens();
    nomeTerminal = NomeEstacao();
    ConfiguraPainelLoteAbate();
    PreparaLotesAbate(0);
    edtEtiqueta->setEnabled(false);
    cinza(edtEtiqueta, true);
    pnlParar->setVisible(m_parametros.value(QStringLiteral("utiliza_controle_paradas")).toInt() == 1);
    if (pnlProdutosProcessos->isVisible())
        MinhaEstacao();
    lblConfirmaPesagem->setText(QStringLiteral("Pesagem\nRealizada"));
    vAumomatizarLeituraPreEtiquetaSaidaProducao = false;
    BuscaResumoProducao(Contexto().operador, vIdTabelaPcP);
    m_setupInterrompido = false;
    if (pnlParar->isVisible()) {
        // Stoppage control for the line; a stoppage left open on this workstation comes
        // up at once, after the set-up, in its own modal loop.
        QTimer::singleShot(0, this, [this] {
            // Runs from the event loop, after FormShow has returned and its flags are settled,
            // because a modal stoppage window could otherwise hold the set-up open. It has its own
            // guard, since the one around FormShow has ended by then.
            tavro::guarda(
                [this] { m_controleParada->gerenciarParada(TPrograma::SaidaProducao, Contexto().idLinha()); });
        });
    }
}

void TF_ImpressaoEtiquetas::PreencheLinhas()
{
    // Signals are held back while the list is rebuilt, so clearing and filling it isn't taken for
    // a change of line. If the context's line isn't in the list, `findData` gives -1 and nothing
    // is selected.
    const QSignalBlocker bloqueio(DBLookupComboBox2);
    DBLookupComboBox2->clear();
    for (const QSqlRecord& r : m_login->Linhas())
        DBLookupComboBox2->addItem(r.value(QStringLiteral("descricao")).toString(),
                                   r.value(QStringLiteral("id_linha_producao")));
    DBLookupComboBox2->setCurrentIndex(DBLookupComboBox2->findData(Contexto().idLinha()));
}

// Fits the screen to whether the line works in steps. With steps the process selector and the
// product panel appear and the balance button goes; without them it is the other way round. It
// runs at set-up and again after a change of line.
void TF_ImpressaoEtiquetas::PreencheProcessos()
{
    const bool etapas = Contexto().linhaPossuiEtapas();
    pnlProcesso->setVisible(etapas);
    pnlProdutosProcessos->setVisible(etapas);
    tavro::MostraBotao(ToolBar1(), B_SaldoProducao, !etapas);
    pnlEtiqueta->setVisible(Contexto().valorLinha(QStringLiteral("localiza_op_said_prod_codbarra")).toInt() == 1);
    // Without the product panel the window shrinks by about the panel's preferred width: a hint of
    // 235 gives 1035 - 235 = 800. A maximised or full-screen window keeps its size.
    const int largura = etapas ? 1023 : 1035 - pnlProdutosProcessos->sizeHint().width();
    if (!isMaximized() && !isFullScreen())
        resize(largura, height());
    const QSignalBlocker bloqueio(cmbProcessoDetalhe);
    cmbProcessoDetalhe->clear();
    for (const QSqlRecord& r : m_login->Processos())
        cmbProcessoDetalhe->addItem(r.value(QStringLiteral("descricao_processo")).toString(),
                                    r.value(QStringLiteral("id_processo")));
    cmbProcessoDetalhe->setCurrentIndex(cmbProcessoDetalhe->findData(Contexto().idProcesso()));
}

// Reads the company's parameters and the movement species that depend on them. False means that
// there is no row or no movement type for production; the operator has been told, and the caller
// must not let weighing start. `m_parametros` is replaced in either case, so after a failure the
// former company's values are gone.
bool TF_ImpressaoEtiquetas::AbreParametros()
{
    QSqlQuery q = executa(Data_Base(), SqlParametros, {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa}});
    m_parametros = q.next() ? q.record() : QSqlRecord();
    const QVariant producaoTipo = m_parametros.value(QStringLiteral("producao"));
    if (m_parametros.isEmpty() || producaoTipo.isNull() || producaoTipo.toString().trimmed().isEmpty()) {
        tavro::modal::erro(MensagemSemEspecieProducao, this);
        return false;
    }
    // A blank movement type gives an empty species without a query. Reprocessing and
    // reclassification may thus be left unset; production has been checked above.
    const auto especie = [](const QVariant& tipo) {
        if (tipo.isNull() || tipo.toString().trimmed().isEmpty())
            return QString();
        return tavro::primeiroValor(Data_Base(), SqlEspecie, {{QStringLiteral("codigo_tipo_movimentacao"), tipo}})
            .toString();
    };
    v_especieMovimento = especie(producaoTipo);
    v_especieReprocessamento = especie(m_parametros.value(QStringLiteral("reprocessamento")));
    v_especieReclassificacao = especie(m_parametros.value(QStringLiteral("reclassificacao")));
    return true;
}

// Loads the workstation's scales, fills the selector, reads the settings of the default one, then
// opens the reader, creates the devices and connects. It runs at set-up and again when the new
// line belongs to another company. In that case the caller has released the old devices and closed
// the reader first.
void TF_ImpressaoEtiquetas::ConfiguraBalancas()
{
    const QVariant empresa = Contexto().codigo_empresa;
    m_balancas.clear();
    {
        QSqlQuery q =
            executa(Data_Base(), SqlBalancas,
                    {{QStringLiteral("codigo_empresa"), empresa}, {QStringLiteral("nome_estacao"), NomeEstacao()}});
        while (q.next())
            m_balancas.push_back(q.record());
    }
    {
        const QSignalBlocker bloqueio(cmbBalanca);
        cmbBalanca->clear();
        for (const QSqlRecord& r : m_balancas)
            cmbBalanca->addItem(r.value(QStringLiteral("descricao_balanca")).toString(),
                                r.value(QStringLiteral("id_parametro_balanca_item")));
        // The query puts the default item first, so position 0 is the default scale. The combo box
        // and `m_balancas` share their order, and later code uses the combo's index to find the
        // record.
        cmbBalanca->setCurrentIndex(m_balancas.empty() ? -1 : 0);
    }
    // Without a scale, production can't be started. The warning doesn't end the set-up: the
    // reader, the lines and the labels are still prepared.
    B_Producao->setEnabled(!m_balancas.empty());
    if (m_balancas.empty())
        tavro::modal::aviso(MensagemSemBalanca, this);
    ConfiguraComboBalanca();

    const int item =
        m_balancas.empty() ? 0 : m_balancas.front().value(QStringLiteral("id_parametro_balanca_item")).toInt();
    parametroPeriferico = CarregaParametrosPeriferico(empresa.toInt(), NomeEstacao(), item);
    // Kept apart from the context, which already holds the new company when the line changes.
    // DBLookupComboBox2CloseUp compares the two to see whether the scales must be loaded again.
    m_empresaBalancas = empresa;
    // A terminal marked as having no serial port gets neither reader nor scale devices, and the
    // file switch is hidden.
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        tavro::MostraBotao(ToolBar1(), b_Liga, false);
        b_Liga->setVisible(false);
        parametrizado = false;
        return;
    }
    AbrePortaLeitor();
    // The switch for reading weights from a file makes sense only when the context names such a
    // file.
    b_Liga->setVisible(!Contexto().arquivo_balanca.isEmpty());
    parametrizado = true;
    // The devices must exist before ConectaBalanca, which picks one by its position in the list.
    CriaListaBalancas();
    if (!m_balancas.empty())
        ConectaBalanca();
}

void TF_ImpressaoEtiquetas::ConfiguraComboBalanca()
{
    // The choice is shown when there is a choice to make.
    const bool varias = m_balancas.size() > 1;
    cmbBalanca->setEnabled(varias);
    lblBalanca->setVisible(!m_balancas.empty());
    cmbBalanca->setVisible(!m_balancas.empty());
}

void TF_ImpressaoEtiquetas::AbrePortaLeitor()
{
    if (!parametroPeriferico.leitorSerial())
        return;
    // A reader that doesn't open is reported on the status line without a question, so set-up
    // continues and the keyboard can still be used.
    if (!tavro::leitura::AbreLeitorJanela(ComPortLeitor, parametroPeriferico))
        lblSituacaoBalanca->setText(QStringLiteral("Não foi possível iniciar o leitor na porta: ") +
                                    parametroPeriferico.PortaComunicacaoLeitor);
}

// Creates one device per port and leaves them all off; ConectaBalanca starts the chosen one. The
// old list is released first, so calling this again leaves no device holding a port.
void TF_ImpressaoEtiquetas::CriaListaBalancas()
{
    LiberaListaBalancas();
    // The query is read to its end before the loop, which loads the settings of each item and so
    // runs database work of its own.
    std::vector<int> itens; // the first item of each port, in port order
    {
        QSqlQuery q = executa(
            Data_Base(), SqlListaBalanca,
            {{QStringLiteral("codigo_empresa"), m_empresaBalancas}, {QStringLiteral("nome_estacao"), NomeEstacao()}});
        while (q.next())
            itens.push_back(q.value(QStringLiteral("id_parametro_balanca_item")).toInt());
    }
    for (const int item : itens) {
        const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(m_empresaBalancas.toInt(), NomeEstacao(), item);
        const QString tipo = p.balancaComunicacao.trimmed().toUpper();
        DispositivoBalanca* d = nullptr;
        // One device per port; a port of an unknown kind keeps its place (indexes stay).
        if (tipo == QLatin1String("S") || tipo == QLatin1String("I") || tipo.isEmpty()) {
            d = new DispositivoBalanca(this);
            d->setObjectName(QStringLiteral("Balanca%1").arg(FListaDeBalanca.size()));
            // All devices stay connected to the station, but the comparison with `objBalanca` lets
            // just the chosen one through. A late reading from the scale used before is dropped
            // here.
            connect(d, &DispositivoBalanca::leitura, this, [this, d](const tavro::balanca::LeituraBalanca& l) {
                if (d == objBalanca)
                    LeituraBalanca(l);
            });
            connect(d, &DispositivoBalanca::ligacao, this, [this, d](EstadoLigacao e, const QString& t) {
                if (d == objBalanca)
                    LigacaoBalanca(e, t);
            });
            // The scale found on another serial port (or nowhere) by the port search.
            connect(d, &DispositivoBalanca::portaDetectada, this,
                    [this, d](const QString& porta, const QString& aviso) {
                        if (d != objBalanca)
                            return;
                        // The port found replaces the configured one in memory, so the next
                        // connection with these settings starts from it. Choosing a scale from the
                        // list loads the settings again and discards it.
                        if (!porta.isEmpty())
                            parametroPeriferico.PortaComunicacao = porta;
                        if (!aviso.isEmpty()) {
                            lblSituacaoBalanca->setText(aviso);
                            // A warning, unless a question is on screen (it then stays on the status line).
                            if (!QuestaoAberta())
                                QTimer::singleShot(0, this, [this, aviso] {
                                    // Asked a second time because a question may have opened
                                    // between the posting of this call and its run. The text is on
                                    // the status line already, so nothing is lost when the message
                                    // is skipped.
                                    if (!QuestaoAberta())
                                        tavro::modal::aviso(aviso, this);
                                });
                        }
                    });
        }
        FListaDeBalanca.push_back(d);
    }
}

// Takes the scales out of use in an order that leaves no pointer to a deleted device: first the
// monitor, which was given the current one, then `objBalanca`, then each device.
void TF_ImpressaoEtiquetas::LiberaListaBalancas()
{
    FechaMonitor();
    objBalanca = nullptr;
    for (DispositivoBalanca* d : FListaDeBalanca) {
        if (!d)
            continue;
        // Cut off before it is switched off, so that what the device signals while closing doesn't
        // reach the station and write a lost connection on the screen.
        d->disconnect(this);
        d->desligar();
        delete d;
    }
    FListaDeBalanca.clear();
}

// Connects the scale selected in the list. The other devices are switched off first, so one scale
// at a time feeds the station. Without a valid selection nothing changes; with a port that has no
// device, `objBalanca` becomes null and the station has no scale.
void TF_ImpressaoEtiquetas::ConectaBalanca()
{
    const int linha = cmbBalanca->currentIndex();
    if (linha < 0 || linha >= int(m_balancas.size()))
        return;
    // Several items can share a port, so the position in the selector isn't the position in the
    // device list. With ports COM1, COM1 and COM3 the third entry has `indice` 1 and uses the
    // second device.
    const int indice = m_balancas[linha].value(QStringLiteral("indice")).toInt();
    DispositivoBalanca* escolhida =
        indice >= 0 && indice < int(FListaDeBalanca.size()) ? FListaDeBalanca[indice] : nullptr;
    for (DispositivoBalanca* d : FListaDeBalanca)
        if (d && d != escolhida)
            d->desligar();
    objBalanca = escolhida;
    if (!objBalanca)
        return;
    objBalanca->desligar();
    // The device learns that the label printer's port is taken before it is configured, so the
    // port is known as occupied by the time the scale starts.
    objBalanca->setPortasOcupadas({Contexto().portaImpressora});
    const ResultadoDispositivo r = objBalanca->configurar(parametroPeriferico);
    // A refused configuration leaves the device chosen but not started. The weights show dashes
    // and the confirmation is off, so nothing can be recorded with the weight of the scale before.
    if (!r) {
        MostraSemPeso(r.aviso);
        tavro::modal::aviso(r.aviso, this);
        return;
    }
    // What lies on the newly connected scale isn't taken as a new box. The scale has to give an
    // arming reading first, normally by being emptied. It is cleared before `ligar`, since
    // readings may follow at once.
    Nova_Pesagem = false;
    objBalanca->ligar();
    Timer1Timer();
}

// Changes the scale during work: loads the settings of the chosen item, closes the monitor of the
// old scale and connects the new one. A print-protocol scale weighs on request, so with a product
// entered the confirm key must be available before there is a weight. For the others the
// confirmation stays off until a reading is accepted.
void TF_ImpressaoEtiquetas::cmbBalancaClick()
{
    const int linha = cmbBalanca->currentIndex();
    if (linha < 0 || linha >= int(m_balancas.size()))
        return;
    parametroPeriferico =
        CarregaParametrosPeriferico(m_empresaBalancas.toInt(), NomeEstacao(),
                                    m_balancas[linha].value(QStringLiteral("id_parametro_balanca_item")).toInt());
    FechaMonitor();
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        // This item has no port to read from, so all devices go off and the station is left
        // without a current scale. Handlers that compare with `objBalanca` then ignore late
        // signals.
        for (DispositivoBalanca* d : FListaDeBalanca)
            if (d)
                d->desligar();
        objBalanca = nullptr;
        return;
    }
    ConectaBalanca();
    const bool impressao = parametroPeriferico.protocoloBalancaPrix == 1;
    if (impressao && !CheckBox5->isChecked() && !Label5->text().isEmpty()) {
        BitBtn3->setEnabled(true);
        luz(LedConfirma, true);
        lblPesoBruto->setText(QStringLiteral("Aguardando pesagem..."));
        lblPesoLiq->setText(QStringLiteral("0.000"));
    } else {
        lblPesoBruto->setText(QStringLiteral("0.00"));
        ConfirmaDesligada();
    }
}

void TF_ImpressaoEtiquetas::Timer1Timer()
{
    // The light follows the real state of the chosen device twice a second and is dark when there
    // is none. LigacaoBalanca calls this directly, so a change of state doesn't wait for the next
    // tick.
    luz(StatusBalanca, objBalanca && objBalanca->estado() == EstadoLigacao::Conectada);
    // The weight went away while a question was open: once it is answered the station
    // says so and the confirmation goes off.
    if (objBalanca && !objBalanca->temPeso() && !Timer2->isActive() && !CheckBox5->isChecked() &&
        parametroPeriferico.protocoloBalancaPrix != 1 && !QuestaoAberta() &&
        (BitBtn3->isEnabled() || LedConfirma->property("aceso").toBool()))
        MostraSemPeso(objBalanca->ultimaLeitura().motivo);
}

void TF_ImpressaoEtiquetas::LigacaoBalanca(EstadoLigacao estado, const QString& texto)
{
    Timer1Timer();
    // A scale that isn't connected has no valid weight, so the last one is taken off the screen
    // along with the right to confirm it.
    if (estado != EstadoLigacao::Conectada)
        MostraSemPeso(texto);
}

// Besides showing dashes and the reason, this clears the weight to be recorded and switches the
// confirmation off. Leaving either out would let the last box's weight be used after the scale
// went silent.
void TF_ImpressaoEtiquetas::MostraSemPeso(const QString& motivo)
{
    MostraPesos(QStringLiteral("-----"), QStringLiteral("-----"), motivo);
    m_pesoGravarGramas = 0;
    ConfirmaDesligada();
}

void TF_ImpressaoEtiquetas::LeituraBalanca(const tavro::balanca::LeituraBalanca& l)
{
    // The scale file replaces the scale's readings.
    if (Timer2->isActive())
        return;
    // A standard weight replaces the weight the box is recorded with, not what the scale
    // shows of the plate: a scale emptied meanwhile arms the next weighing, so the box
    // put on it after is a new one when the standard weight is unticked.
    if (CheckBox5->isChecked()) {
        ArmaPelaLeitura(l);
        return;
    }
    AvaliaLeitura(l);
}

void TF_ImpressaoEtiquetas::ArmaPelaLeitura(const tavro::balanca::LeituraBalanca& l)
{
    // An enabled production button means production is stopped, and a box being confirmed must not
    // see its weighing armed again halfway. In these cases, or without a weight, the reading is
    // ignored.
    if (!l.temPeso || B_Producao->isEnabled() || QuestaoAberta() || m_confirmando)
        return;
    EntradaPesagem e = EntradaDaLeitura(l);
    // AvaliaPesagem returns before its arming rules when weighing is inactive, so it is set here.
    // The false passed below rules out accepting a box: this path can only set `Nova_Pesagem`.
    e.pesagemAtiva = true;
    if (AvaliaPesagem(e, false).arma)
        Nova_Pesagem = true;
}

EntradaPesagem TF_ImpressaoEtiquetas::EntradaDaLeitura(const tavro::balanca::LeituraBalanca& l) const
{
    EntradaPesagem e;
    e.marca = MarcaAtual();
    // Set without looking at `l`, because both callers have returned already when the reading
    // carries no weight.
    e.temPeso = true;
    e.gramas = l.gramas;
    e.estavel = l.estavel;
    // A weight file is read while its switch is on, once production started.
    e.pesagemAtiva = Timer2->isActive() ? b_Liga->isChecked() && !B_Producao->isEnabled() : pesagemAtiva;
    // A lone "-" in the description counts as no product.
    e.produtoInformado = !Label5->text().isEmpty() && Label5->text() != QLatin1String("-");
    e.detalhesProduto = !m_detalhes.isEmpty();
    // The limit is kept in kilograms and compared in grams: 2.5 becomes 2500. Without product
    // details it is 0.
    e.limitePesoGramas = e.detalhesProduto ? gramasDe(m_detalhes.value(QStringLiteral("limite_peso")).toDouble()) : 0;
    e.validaPesoMinimoMaximo = validaPesoMinimoMaximo;
    e.taraGramas = gramasDe(p_tara);
    e.taraAgregadaGramas = gramasDe(taraAgregada);
    e.embalagemPlastica = vUtilizaEmbalagemPlastica == 1;
    e.ligouAgora = ligou == 1;
    return e;
}

// The meeting point of scale and file readings. It shows the weight, evaluates it, keeps the armed
// state and, if the box is good, makes it ready to confirm or confirms it by itself. A
// print-protocol scale takes a branch of its own, because its frame answers a command. The steps
// from the question test on are skipped while a question is open.
void TF_ImpressaoEtiquetas::AvaliaLeitura(const tavro::balanca::LeituraBalanca& l)
{
    // While a question is open a reading only updates the display: the question is about
    // the box that was on the scale when it was asked (the weight to record included).
    const bool questao = QuestaoAberta() || m_confirmando;
    const bool impressao = parametroPeriferico.protocoloBalancaPrix == 1 && !CheckBox5->isChecked();
    // A print-protocol scale's frame is the answer to the read command sent, once.
    const bool resposta = impressao && m_comandoLeitura && !questao;
    // The command is ended as soon as its answer arrives, with or without a weight, so a second
    // frame isn't taken for another answer.
    if (resposta)
        FimComandoLeitura();
    if (!l.temPeso) {
        if (!questao)
            m_recusa.clear();
        // Without a weight an open question keeps its box: the screen shows dashes, but the weight
        // to record and the confirmation stay. Otherwise both are cleared and the accepted
        // weighing is dropped.
        if (questao)
            MostraPesos(QStringLiteral("-----"), QStringLiteral("-----"), l.motivo);
        else
            MostraSemPeso(l.motivo);
        if (!questao)
            DescartaPesagem();
        if (resposta)
            Rearma();
        return;
    }
    const EntradaPesagem e = EntradaDaLeitura(l);
    // A print-protocol scale weighs on request: its answer is the box on it now.
    const ResultadoPesagem r = AvaliaPesagem(e, Nova_Pesagem || resposta);
    // A box on the scale that would be accepted with a product and an emptied scale: when
    // it is refused, F5 says why (no product, recorded already, ...).
    EntradaPesagem comProduto = e;
    // A second evaluation, with product and emptied scale assumed, tells whether it is the weight
    // that is wrong or something around it. A steady box with no product fails the real evaluation
    // and passes this one, so the decision below can name the missing product.
    comProduto.produtoInformado = comProduto.detalhesProduto = true;
    const bool caixaNaBalanca = r.aceita || AvaliaPesagem(comProduto, true).aceita;
    lblTara->setText(tresCasas(e.taraGramas));
    MostraPesos(tresCasas(r.brutoGramas), tresCasas(r.liquidoGramas),
                l.estavel ? QStringLiteral("Peso estável") : QStringLiteral("Peso instável"));
    // All that follows changes the weight to record, the armed state or the confirmation. None of
    // it may move while the operator answers about the box weighed before.
    if (questao)
        return;
    m_pesoGravarGramas = r.liquidoGramas;
    if (r.limpaLigou)
        ligou = 0;
    // Stored after the evaluation above, so the order is emptied scale first, box afterwards.
    // Readings of 0 g, then a steady 20000 g: the first sets the flag and the second is accepted
    // with it. The flag isn't cleared by a reading that doesn't arm, so a box may settle over
    // several frames.
    if (r.arma)
        Nova_Pesagem = true;
    if (impressao) {
        // Frames nobody asked for are shown and nothing more.
        if (resposta) {
            if (r.aceita) {
                AceitaPesagem(l, r.brutoGramas, r.liquidoGramas, QStringLiteral("BALANCA"));
                // Posted instead of called, so the device's handler returns before a confirmation
                // that may ask questions or print. An answer that isn't accepted goes to Rearma
                // instead.
                QTimer::singleShot(0, this, [this] { tavro::guarda([this] { BitBtn31Click(true); }); });
            } else {
                Rearma();
            }
        }
        return;
    }
    // The light means that the confirm key records this box: the checks the key makes
    // before issuing are those that light it.
    const tavro::estacao::DecisaoConfirmacao d = DecisaoConfirmacaoAtual(caixaNaBalanca, r.aceita, r.liquidoGramas);
    // Two hurdles: the weighing rule accepts the reading and the confirmation decision would
    // record it. If either fails, the reason is kept for F5, the accepted weighing is dropped, and
    // button and light go off, so the operator never sees a light for a box the key would refuse.
    if (!r.aceita || !d.registra) {
        m_recusa = d.motivo;
        DescartaPesagem();
        ConfirmaDesligada();
        return;
    }
    m_recusa.clear();
    AceitaPesagem(l, r.brutoGramas, r.liquidoGramas,
                  Timer2->isActive() ? QStringLiteral("ARQUIVO") : QStringLiteral("BALANCA"));
    luz(LedConfirma, true);
    BitBtn3->setEnabled(true);
    // The pending flag stops a second confirmation from being posted before the first one has run.
    // Clearing `Nova_Pesagem` makes the following steady frames of the same box fail the armed
    // test until the scale is emptied.
    if (CheckBox2->isChecked() && !m_confirmacaoPendente) {
        // Automatic weighing confirms once per box, after this reading's handler has
        // returned (the port's handler never waits for a question).
        Nova_Pesagem = false;
        m_confirmacaoPendente = true;
        QTimer::singleShot(0, this, [this] {
            m_confirmacaoPendente = false;
            // Looked at again when the call runs, because a reading or a lost connection in
            // between may have switched the confirmation off.
            if (BitBtn3->isEnabled())
                tavro::guarda([this] { ConfirmaPesagemLida(); });
        });
    }
}

// The brand picks the rules in AvaliaPesagem. Without a device, as with weights from a file alone,
// the generic rules apply.
Marca TF_ImpressaoEtiquetas::MarcaAtual() const
{
    return objBalanca ? objBalanca->configuracaoLeitura().marca : Marca::Generica;
}

void TF_ImpressaoEtiquetas::MostraPesos(const QString& bruto, const QString& liquido, const QString& situacao)
{
    lblPesoBruto->setText(bruto);
    lblPesoLiq->setText(liquido);
    lblSituacaoBalanca->setText(situacao);
}

// Polls the weight file and passes what it finds to AvaliaLeitura as if a scale had sent it. One
// tick ends in one of three ways: nothing new and the last weight stands, nothing new for too long
// and the weight is withdrawn, or a new file that is read, removed and evaluated.
void TF_ImpressaoEtiquetas::Timer2Timer()
{
    // The weight file of a file-based scale, read every tick while a product is entered:
    // each reading is taken once (the file is removed after it is read), and a writer
    // silent for longer than the scale's silence limit leaves no weight on screen.
    if (Edit2->text().trimmed().isEmpty())
        return;
    tavro::balanca::LeituraBalanca l;
    l.quando = QDateTime::currentDateTime();
    // In milliseconds; the device's own limit, or two seconds when there is no device.
    const int silencio = objBalanca ? objBalanca->tempoSemLeitura() : 2000;
    const QString caminho = Contexto().arquivo_balanca;
    const QFileInfo info(caminho);
    // A file is new unless it is the one read last that could not be removed (a link, a
    // share that refuses): its time stamp is the writer's clock, never compared with ours.
    const bool lidoAntes = info.exists() && m_arquivoRestante.valido &&
                           info.lastModified() == m_arquivoRestante.modificado &&
                           info.size() == m_arquivoRestante.tamanho;
    if (!info.exists() || lidoAntes) {
        // Nothing new since the last reading: it stands until the silence limit.
        if (m_ultimoArquivoPeso.isValid() && !m_ultimoArquivoPeso.hasExpired(silencio))
            return;
        // The count of equal readings starts again, so weights from before and after the silence
        // can't add up to a steady one.
        m_estabilizadorArquivo.reiniciar();
        l.motivo =
            lidoAntes ? QStringLiteral("Arquivo de peso desatualizado.") : QStringLiteral("Sem arquivo de peso.");
        AvaliaLeitura(l);
        return;
    }
    QFile f(caminho);
    const bool aberto = f.open(QIODevice::ReadOnly);
    // At most 4096 bytes are read, so a wrong or growing file can't hold up the window.
    const QByteArray conteudo = aberto ? f.read(4096) : QByteArray();
    f.close();
    // The file is removed before it is interpreted, so one that can't be understood isn't met
    // again at the next tick. If it can't be removed, its time stamp and size are remembered and a
    // file with the same two is treated as read. A new weight with another time or size is still
    // taken.
    m_arquivoRestante.valido = !ApagaArquivoPeso();
    m_arquivoRestante.modificado = info.lastModified();
    m_arquivoRestante.tamanho = info.size();
    const std::optional<Marca> marca = MarcaDoArquivoPeso();
    if (!aberto || !marca)
        return; // unreadable, or a model that writes no weight file: the weight stays
    // The silence limit counts from here, so a file that couldn't be opened, or one for a model
    // without a weight file, doesn't extend the life of the last weight.
    m_ultimoArquivoPeso.start();
    const tavro::balanca::Leitura lida =
        tavro::balanca::LeArquivoPeso(*marca, conteudo, Contexto().v_origem == QLatin1String("T"));
    // A file carries a single reading, so steadiness is judged over successive files by the
    // stabiliser. Its state, not the raw reading, decides whether there is a weight and how many
    // grams it has.
    const tavro::balanca::Estabilizador::Estado e = m_estabilizadorArquivo.registrar(lida);
    l.quadro = lida.quadro;
    l.temPeso = e.temPeso;
    l.gramas = e.gramas;
    l.estavel = e.estavel;
    l.iguais = e.iguais;
    l.iguaisNecessarias = m_estabilizadorArquivo.necessarias();
    l.motivo = lida.temPeso ? QString() : lida.motivo();
    AvaliaLeitura(l);
}

// Goes by the model name of the selected scale, ignoring case and outer spaces. No value means
// that the model isn't one of the three whose file can be read, or that no scale is selected.
std::optional<Marca> TF_ImpressaoEtiquetas::MarcaDoArquivoPeso() const
{
    const int linha = cmbBalanca->currentIndex();
    const QString modelo =
        linha >= 0 && linha < int(m_balancas.size())
            ? m_balancas[linha].value(QStringLiteral("nome_modelo_balanca")).toString().trimmed().toUpper()
            : QString();
    if (modelo == QLatin1String("TOLEDO"))
        return Marca::Toledo;
    if (modelo == QLatin1String("LIDER"))
        return Marca::Lider;
    if (modelo == QLatin1String("DIGITRON"))
        return Marca::Digitron;
    return std::nullopt;
}

// True means that no file is left to be read again, which includes an empty path and a file that
// wasn't there. False tells Timer2Timer to remember the leftover file.
bool TF_ImpressaoEtiquetas::ApagaArquivoPeso() const
{
    const QString arquivo = Contexto().arquivo_balanca;
    const QFileInfo info(arquivo);
    if (arquivo.isEmpty() || !info.exists())
        return true;
    // Only a regular file is removed: a link or a device named there stays.
    if (!info.isFile() || info.isSymLink())
        return false;
    // Up to three attempts in a row, without a pause, as another program may hold the file for a
    // moment. A file that someone else removed meanwhile counts as success.
    for (int vez = 0; vez < 3; ++vez)
        if (QFile::remove(arquivo) || !QFileInfo::exists(arquivo))
            return true;
    return false;
}

// Hands the weight over from the scale to the file. While Timer2 is active, LeituraBalanca ignores
// the device. All memory of earlier files is reset, and a file already lying there is deleted,
// because it may hold a weight from before the switch. `ligou` makes a Lider scale wait for a
// light reading before a heavy one counts.
void TF_ImpressaoEtiquetas::Liga()
{
    Timer2->start();
    ligou = 1;
    contador = 0;
    Gravou = false;
    habilita_botao = 0;
    m_estabilizadorArquivo.reiniciar();
    m_ultimoArquivoPeso.invalidate();
    m_arquivoRestante = {};
    ConfirmaDesligada();
    ApagaArquivoPeso();
}

// With the timer stopped, the device's readings are used again from its next frame on.
void TF_ImpressaoEtiquetas::Desliga()
{
    Timer2->stop();
}

// Shows the line type and sets the origin code. The parameter is true after a change of line and
// false at set-up, so the special text on F1 appears for sausage lines chosen at the station, not
// for the one it opened with.
void TF_ImpressaoEtiquetas::TiposDeLinha(bool embutidosF1)
{
    const TipoLinha t = DescricaoTipoLinha(Contexto().v_origem);
    Label15->setText(t.descricao);
    Origem = t.origem;
    B_Producao->setText(embutidosF1 && Contexto().v_origem == QLatin1String("E") ? QStringLiteral("F1-Embutidos")
                                                                                 : QStringLiteral("<F1> Pr&odução"));
    B_SegundaVia->setEnabled(true);
    B_UltimaEtiqueta->setEnabled(true);
    BotoesEstornoPorDireito();
}

// The two rights are separate: a user may be allowed to reverse the last label without being
// allowed to reverse any label. It is called again wherever buttons are enabled, so that enabling
// them doesn't hand out a right.
void TF_ImpressaoEtiquetas::BotoesEstornoPorDireito()
{
    B_Estorno->setEnabled(Contexto().podeEstornarQualquerEtiqueta());
    b_EstornaUltimaEtiqueta->setEnabled(Contexto().podeEstornarUltimaEtiqueta());
}

void TF_ImpressaoEtiquetas::ConfiguraPesoPadraoUsuario()
{
    CheckBox5->setEnabled(false);
    ndtPesoPadrao->setVisible(false);
    QSqlQuery q = executa(Data_Base(), SqlFuncionario, {{QStringLiteral("usuario"), Contexto().operador}});
    // If the user has no employee record, the standard weight box and the monitor button keep the
    // visibility they had.
    if (q.next()) {
        CheckBox5->setVisible(q.value(0).toInt() == 1);
        const bool administra = q.value(1).toInt() == 1;
        tavro::MostraBotao(ToolBar1(), btnMonitorBalanca, administra);
    }
}

// A line without a factory code is an error only when the company prints that code in the label
// number. The label number parameters are kept in a member and are replaced even when the check
// fails.
bool TF_ImpressaoEtiquetas::VerificaCodigoFabrica()
{
    vEmpresaEtiqueta = Contexto().valorLinha(QStringLiteral("codigo_fabrica")).toString();
    QSqlQuery q = executa(Data_Base(), SqlParametroNumeroEtiqueta,
                          {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa}});
    m_parametroNumeroEtiqueta = q.next() ? q.record() : QSqlRecord();
    if (vEmpresaEtiqueta.trimmed().isEmpty() &&
        m_parametroNumeroEtiqueta.value(QStringLiteral("imprime_empresa")).toInt() == 1) {
        tavro::modal::erro(MensagemSemCodigoFabrica, this);
        return false;
    }
    return true;
}

// The list of candidate orders is emptied first and the orders are opened after it, so the
// selector is rebuilt from an empty list. In the reverse order the former product's orders would
// stay on screen.
void TF_ImpressaoEtiquetas::EsvaziaOrdens()
{
    cmbPrioridadeOP->setEnabled(false);
    LimpaClausulaIn(ChaveOrdens);
    AbreOrdemProducao();
}

void TF_ImpressaoEtiquetas::AutomaticaPorTipo()
{
    if (parametroPeriferico.protocoloBalancaPrix == 1)
        return;
    const QString t = Contexto().v_origem;
    QString coluna;
    if (t == QLatin1String("D") || t == QLatin1String("E"))
        coluna = QStringLiteral("impressao_automatica_producao");
    else if (t == QLatin1String("M") || t == QLatin1String("I"))
        coluna = QStringLiteral("impressao_automatica_miudos");
    else if (t == QLatin1String("T"))
        coluna = QStringLiteral("impressao_automatica_tendal");
    CheckBox2->setChecked(!coluna.isEmpty() && m_parametros.value(coluna).toInt() == 1);
}

// Moves the station to the line just picked. The context changes first, because all that follows
// reads it: processes, parameters, entry fields, scales and factory code. Each check that fails
// ends the change there, after making sure or leaving it so that production doesn't run with the
// old line's entry.
void TF_ImpressaoEtiquetas::DBLookupComboBox2CloseUp()
{
    const int id = DBLookupComboBox2->currentData().toInt();
    const QVariant empresaAnterior = m_empresaBalancas;
    m_login->SelecionaLinha(id);
    PreencheProcessos();
    if (!AbreParametros()) {
        // The new line cannot weigh until its company's parameters are set.
        pesagemAtiva = false;
        // This call ends by enabling the production button, so the line after it, which disables
        // the button again, must stay after it.
        Habilita_Desabilita_Botoes(false);
        B_Producao->setEnabled(false);
        ConfirmaDesligada();
        return;
    }
    // Picking the same line again keeps its orders. The comparison is by the text shown,
    // remembered from the last choice.
    if (DBLookupComboBox2->currentText() != m_textoLinhaAnterior) {
        codigo_produto_new.clear();
        EsvaziaOrdens();
    }
    m_textoLinhaAnterior = DBLookupComboBox2->currentText();
    if (pnlParar->isVisible())
        m_controleParada->atualizaLinhaProducao(Contexto().idLinha());
    ReiniciaEntrada();
    // Lines that don't ask for pieces count one per box. It is set after ReiniciaEntrada, which
    // has locked the field.
    if (Contexto().valorLinha(QStringLiteral("informar_qtde_pecas")).toInt() == 0)
        AdrockSpinEdit1->setValue(1);
    // `setChecked` doesn't emit `clicked`, so the click handler of the standard weight doesn't
    // run. The effects of leaving it, such as stopping the file reading and clearing the weights,
    // are therefore done here.
    if (CheckBox5->isChecked()) {
        b_Liga->setChecked(false);
        Desliga();
        ConfirmaDesligada();
        ndtPesoPadrao->clear();
        lblPesoBruto->setText(QStringLiteral("0.000"));
        lblTara->setText(QStringLiteral("0.000"));
        lblPesoLiq->setText(QStringLiteral("0.000"));
        CheckBox5->setChecked(false);
    }
    TiposDeLinha(true);
    tipo_movimento = m_parametros.value(QStringLiteral("producao")).toDouble();
    pesagemAtiva = false;
    // The devices are released and the reader closed before the set-up for the new company, since
    // both may need the same ports again. With the same company the scales stay connected and the
    // production button is just enabled if there are any.
    if (Contexto().codigo_empresa != empresaAnterior) {
        // Another company: its own scales.
        LiberaListaBalancas();
        if (ComPortLeitor)
            ComPortLeitor->fechar();
        ConfiguraBalancas();
    } else {
        B_Producao->setEnabled(!m_balancas.empty());
    }
    ConfiguraPesoPadraoUsuario();
    if (!VerificaCodigoFabrica())
        return;
    BotoesEstornoPorDireito();
    ConfiguraPainelLoteAbate();
    EtiquetaOrdemEProdutos();
    tavro::MostraBotao(ToolBar1(), btnCarregarGRF, false);
}

// A process of the same line needs less than a new line: company, parameters and scales stay.
// Product, orders and entry fields are reset, because they belonged to the process before.
void TF_ImpressaoEtiquetas::cmbProcessoDetalheCloseUp()
{
    m_login->SelecionaProcesso(cmbProcessoDetalhe->currentData().toInt());
    codigo_produto_new.clear();
    EsvaziaOrdens();
    m_textoLinhaAnterior = DBLookupComboBox2->currentText();
    ReiniciaEntrada();
    B_Producao->setEnabled(!m_balancas.empty());
    EtiquetaOrdemEProdutos();
}

void TF_ImpressaoEtiquetas::ReiniciaEntrada()
{
    // Sets the automatic weighing box from the parameters already loaded, so after a change of
    // line AbreParametros has to run first.
    AutomaticaPorTipo();
    LimpaEntrada();
    B_SaldoProducao->setEnabled(false);
    pesagemAtiva = verifica_tara = false;
    // Comes after LimpaEntrada, which sets `replicar` to 0; with an older value the confirmation
    // could be left on.
    ConfirmacaoForaDeDesossa();
}

void TF_ImpressaoEtiquetas::EtiquetaOrdemEProdutos()
{
    edtEtiqueta->setEnabled(false);
    cinza(edtEtiqueta, true);
    if (pnlProdutosProcessos->isVisible())
        MinhaEstacao();
}

void TF_ImpressaoEtiquetas::ConfirmacaoForaDeDesossa()
{
    // Deboning and sausage lines keep the confirmation as the scale leaves it.
    if (replicar == 0 && Contexto().v_origem != QLatin1String("D") && Contexto().v_origem != QLatin1String("E"))
        ConfirmaDesligada();
}

// True opens the entry for production, false closes it. The enabled state of the production button
// also serves as the sign that production is stopped: EntradaDaLeitura, ArmaPelaLeitura and
// RecusaConfirmacao all read it, so enabling it elsewhere has effects beyond the button.
void TF_ImpressaoEtiquetas::Habilita_Desabilita_Botoes(bool situacao)
{
    const bool pecas = Contexto().valorLinha(QStringLiteral("informar_qtde_pecas")).toInt() == 1;
    // Done in both directions: the date can be edited just when its box is ticked.
    AdrockDateTimeEdit1->setEnabled(Checkbox_Data->isChecked());
    if (situacao) {
        Edit2->setEnabled(true);
        SpeedButton1->setEnabled(true);
        AdrockSpinEdit1->setEnabled(pecas);
        cinza(AdrockSpinEdit1, !pecas);
        BitBtn3->setEnabled(true);
        B_Lote->setEnabled(true);
        BotoesEstornoPorDireito();
        // Under barcode identification a serial reader (or pre-weighing) fills the field.
        const bool leitor =
            IdentificaProdutoCodigoBarras() && (parametroPeriferico.leitorSerial() || vUtilizaPrePesagem);
        // Read-only instead of disabled, so the field still takes the focus and text set by the
        // reader. The grey background tells the operator not to type.
        Edit2->setReadOnly(leitor);
        cinza(Edit2, leitor);
        B_UltimaEtiqueta->setEnabled(true);
        AbortaProcesso = false;
        // Until a box is accepted on the scale there is nothing to confirm.
        ConfirmaDesligada();
        return;
    }
    Edit2->clear();
    AdrockSpinEdit1->setValue(0);
    Label5->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{Edit2, SpeedButton1, AdrockSpinEdit1})
        w->setEnabled(false);
    ConfirmacaoForaDeDesossa();
    B_Lote->setEnabled(false);
    B_Estorno->setEnabled(false);
    b_EstornaUltimaEtiqueta->setEnabled(false);
    cinza(Edit2, true);
    cinza(AdrockSpinEdit1, true);
    // From here on the station counts as stopped, and F5 gives the present reason instead of the
    // refusal kept from the last reading.
    B_Producao->setEnabled(true);
    B_UltimaEtiqueta->setEnabled(false);
    edtEtiqueta->setEnabled(true);
    cinza(edtEtiqueta, false);
    AbortaProcesso = true;
}

// Looks up whether the order's destination wants the slaughter lot. If the sales order is missing,
// has no destination or leaves the flag null, the domestic destination with the lowest id decides.
// If that gives nothing either, null converts to 0 and the answer is false.
bool TF_ImpressaoEtiquetas::DestinoExigeLoteAbate(const QVariant& id_ordem_venda)
{
    QVariant v = tavro::primeiroValor(
        Data_Base(),
        QStringLiteral("/*PRG# 4902*/ SELECT d.lote_abate_testeira"
                       "  FROM tavro_ven.ordem_venda o"
                       "  JOIN tavro_pec.destino_abate d ON d.id_destino_abate = o.id_destino_abate"
                       " WHERE o.id_ordem_venda = :id_ordem_venda"),
        {{QStringLiteral("id_ordem_venda"), id_ordem_venda}});
    if (v.isNull())
        v = tavro::primeiroValor(
            Data_Base(), QStringLiteral("/*PRG# 4902*/ SELECT d.lote_abate_testeira FROM tavro_pec.destino_abate d"
                                        " WHERE d.mercado_interno = 1 AND d.tipo_destino = 'D'"
                                        " ORDER BY d.id_destino_abate LIMIT 1"));
    return v.toInt() == 1;
}

// Chooses the filter of the product list by whether this workstation has products assigned, then
// refreshes the list with it. The operator's earlier choice in the filter is replaced each time
// this runs.
void TF_ImpressaoEtiquetas::MinhaEstacao()
{
    const bool minha = !tavro::primeiroValor(Data_Base(), SqlMinhaEstacao,
                                             {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa},
                                              {QStringLiteral("nome_estacao"), NomeEstacao()}})
                            .isNull();
    cmbItens->setCurrentIndex(minha ? 1 : 0);
    atualizarGridProdutosProcessos(vIdTabelaPcP, Contexto().idProcesso(), minha ? 1 : 0, nomeTerminal,
                                   TOrdemProdutosProcesso(cmbClassificar->currentIndex()));
}

void TF_ImpressaoEtiquetas::AbreMonitorBalanca()
{
    // One monitor, watching the scale chosen now; it closes when that scale goes away.
    FechaMonitor();
    auto* f = new TF_MonitorBalanca(parametroPeriferico, objBalanca, this);
    // The operator can close the monitor at any time and it then deletes itself. `m_monitor` is a
    // guarded pointer that turns null when that happens, so FechaMonitor doesn't delete it twice.
    f->setAttribute(Qt::WA_DeleteOnClose);
    // Makes it a window of its own although the station is its parent, so it can stay open beside
    // the station and still goes away with it.
    f->setWindowFlag(Qt::Window);
    m_monitor = f;
    f->show();
}

// Deletes at once instead of closing, because callers go on to release or change the device that
// the monitor was given. With no monitor open it does nothing.
void TF_ImpressaoEtiquetas::FechaMonitor()
{
    if (m_monitor)
        delete m_monitor.data();
}
