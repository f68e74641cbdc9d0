// The station's production order: the order search for a product (the default order of
// the production day, or the line's priority list), the candidate list behind the order
// selector, the next order of a product, the order label, the grid of products the order
// still has to produce and the summary of the boxes labelled here for the order.
#include "Banco.h"
#include "DiaProducao.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaQuantidade.h"
#include "U_ImpressaoEtiquetaSaldoProducao.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <functional>

using tavro::Data_Base;
using tavro::executa;
using tavro::primeiroValor;
using namespace tavro::estacao;

namespace {

// The key of the session list that holds the candidate orders of a product.
constexpr int ChaveOrdens = 9;

// A condition shared by the searches: the order may take boxes under the company's
// production control (always when the company does not use it).
const QString CondicaoControle =
    QStringLiteral(" AND tavro_pcp.pkg_historico_horas_tabela_pcp__liberada_producao(t.id_tabela_pcp,"
                   " l.codigo_empresa) = 1");

// The orders of the line that can serve a product: the production day's first, then any
// scheduled up to today.
const QString SqlOrdemProducaoDefault =
    QStringLiteral(
        "/*PRG# 4902*/ WITH a AS (SELECT CAST(:id_linha_producao AS integer) AS linha,"
        "  CAST(:codigo_produto AS varchar) AS produto, CAST(:id_processo AS integer) AS processo,"
        "  CAST(:data AS date) AS dia),"
        " o AS (SELECT t.id_tabela_pcp, i.id_item_tabela_pcp,"
        "  CASE WHEN t.data_producao IS NULL THEN 1 ELSE 0 END AS generica, t.id_linha_producao, i.data_etiqueta,"
        "  t.prioridade, i.prioridade_producao, t.data_producao, a.dia"
        "  FROM a JOIN tavro_pcp.tabela_pcp t ON t.id_linha_producao = a.linha"
        "  JOIN tavro_pcp.linha_producao l ON l.id_linha_producao = t.id_linha_producao"
        "  JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp"
        "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
        " WHERE (a.produto = '0' OR p.codigo_produto = a.produto)"
        "   AND i.situacao = 'A' AND t.situacao = 'A'"
        "   AND (a.processo = 0 OR coalesce(i.id_processo, 0) = a.processo)"
        "   AND t.data_producao <= current_date") +
    CondicaoControle +
    QStringLiteral(")"
                   " SELECT lpad(CAST(id_tabela_pcp AS text), 9, '0') AS id_tabela_pcp, id_item_tabela_pcp, generica,"
                   "  id_linha_producao, data_etiqueta, prioridade, prioridade_producao, ordem"
                   " FROM (SELECT o.*, 1 AS ordem FROM o WHERE o.data_producao = o.dia"
                   "       UNION ALL SELECT o.*, 2 AS ordem FROM o) u"
                   " ORDER BY ordem, prioridade, prioridade_producao, id_tabela_pcp, id_item_tabela_pcp");

// The line's priority list of orders for a product.
const QString SqlPrioridadeOP =
    QStringLiteral(
        "/*PRG# 4902*/ WITH a AS (SELECT CAST(:id_linha_producao AS integer) AS linha,"
        "  CAST(:codigo_produto AS varchar) AS produto, CAST(:id_processo AS integer) AS processo)"
        " SELECT lpad(CAST(t.id_tabela_pcp AS text), 9, '0') AS id_tabela_pcp, t.prioridade,"
        "  coalesce(i.data_etiqueta, current_date) AS dia_etiqueta, i.id_item_tabela_pcp,"
        "  CASE WHEN t.data_producao IS NULL THEN 1 ELSE 0 END AS generica, i.data_etiqueta, t.descricao"
        "  FROM a JOIN tavro_pcp.tabela_pcp t ON t.id_linha_producao = a.linha"
        "  JOIN tavro_pcp.linha_producao l ON l.id_linha_producao = t.id_linha_producao"
        "  JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp"
        "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto AND p.codigo_produto = a.produto"
        " WHERE i.situacao = 'A' AND t.situacao = 'A'"
        "   AND (a.processo = 0 OR coalesce(i.id_processo, 0) = a.processo)"
        "   AND coalesce(tavro_pcp.pkg_linha_producao__visualizaopturno(t.id_tabela_pcp, a.linha, 'I'), 1) = 1") +
    CondicaoControle +
    QStringLiteral(" ORDER BY t.prioridade, i.prioridade_producao, dia_etiqueta, t.id_tabela_pcp,"
                   " i.id_item_tabela_pcp");

// The order selector's list: the candidates scheduled up to today and visible in the
// shift, with their item for the product.
const QString SqlOrdemProducao = QStringLiteral(
    "/*PRG# 4902*/ SELECT t.id_tabela_pcp, t.id_tabela_pcp || ' - ' || coalesce(t.descricao, '') AS descricao,"
    " t.operacao, i.id_item_tabela_pcp, i.situacao, p.codigo_produto, i.prioridade_producao"
    "  FROM tavro_pcp.tabela_pcp t"
    "  JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    " WHERE t.id_tabela_pcp IN (SELECT CAST(c.numero AS bigint) FROM tavro.clausula_in c WHERE c.chave = :chave)"
    "   AND (t.data_producao IS NULL OR t.data_producao <= current_date) AND p.codigo_produto = :codigo_produto"
    "   AND coalesce(i.situacao, 'A') <> 'C'"
    "   AND coalesce(tavro_pcp.pkg_linha_producao__visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'),"
    "                1) = 1"
    " ORDER BY t.prioridade, i.prioridade_producao, t.id_tabela_pcp, i.id_item_tabela_pcp");

// The chosen order as the check after the search reads it.
const QString SqlVerificaOrdem =
    QStringLiteral("/*PRG# 4902*/ SELECT t.situacao, t.operacao, coalesce(t.data_abate, current_date) AS data_abate,"
                   " (SELECT coalesce(i.imprimir_data_abate_reprocesso, 0) FROM tavro_pcp.item_tabela_pcp i"
                   "    JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
                   "   WHERE i.id_tabela_pcp = t.id_tabela_pcp AND p.codigo_produto = :codigo_produto"
                   "   ORDER BY i.prioridade_producao, i.id_item_tabela_pcp LIMIT 1) AS imprimir_data_abate_reprocesso"
                   "  FROM tavro_pcp.tabela_pcp t WHERE t.id_tabela_pcp = :id_tabela_pcp");

// The chosen order may still take boxes.
const QString SqlOrdemAceita =
    QStringLiteral(
        "/*PRG# 4902*/ SELECT 1 FROM tavro_pcp.tabela_pcp t"
        "  JOIN tavro_pcp.linha_producao l ON l.id_linha_producao = t.id_linha_producao"
        " WHERE t.id_tabela_pcp = :id_tabela_pcp AND t.situacao = 'A' AND t.data_encerramento IS NULL"
        "   AND coalesce(tavro_pcp.pkg_linha_producao__visualizaopturno(t.id_tabela_pcp, t.id_linha_producao, 'I'),"
        "                1) = 1") +
    CondicaoControle;

// Turns a scanned barcode into a product code. ProximaOrdem treats no row as "this was not a
// barcode" and goes on with the typed text itself as the product.
const QString SqlCodigoBarra =
    QStringLiteral("/*PRG# 4902*/ SELECT p.codigo_produto FROM tavro_ven.produto_ean e"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = e.sequencial_produto"
                   " WHERE e.codigo_ean = :codigo_barra");

// The order and product of an order label: for a plain label the products of the order's
// items; for an "OP" label the item of the label's product.
const QString SqlBuscaOP = QStringLiteral(
    "/*PRG# 4902*/ WITH a AS (SELECT CAST(:id_tabela_pcp AS bigint) AS ordem, CAST(:id_processo AS integer) AS"
    "  processo, CAST(:tipo_etiqueta AS varchar) AS tipo, CAST(:codigo_produto AS varchar) AS produto)"
    " SELECT p.codigo_produto, coalesce(i.id_processo, 0) AS id_processo, 0 AS possui_processo_agrupado,"
    "  t.id_tabela_pcp"
    "  FROM a JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = a.ordem"
    "  JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    " WHERE coalesce(i.situacao, 'A') <> 'C'"
    "   AND (a.processo = 0 OR coalesce(i.id_processo, 0) = a.processo)"
    "   AND (a.tipo <> 'OP' OR p.codigo_produto = a.produto)"
    " ORDER BY i.prioridade_producao, i.id_item_tabela_pcp LIMIT 1");

// Reads the start hour of the company's day and the server's clock, cut to whole seconds, in one
// row, so DiaDeProducao compares two values of the same moment and the workstation's clock plays
// no part.
const QString SqlParametrosDia = QStringLiteral(
    "/*PRG# 4902*/ SELECT t.hora_inicio_dia, CAST(date_trunc('second', clock_timestamp()) AS timestamp) AS agora"
    "  FROM tavro_pcp.parametros t WHERE t.codigo_empresa = :codigo_empresa");

// The products the order still has to produce for the process.
const QString SqlSaldoProducao = QStringLiteral(
    "/*PRG# 4902*/ WITH a AS (SELECT CAST(:id_tabela_pcp AS bigint) AS ordem, CAST(:id_processo AS integer) AS"
    "  processo, CAST(:filtro_minha_estacao AS integer) AS filtro, CAST(:nome_computador AS varchar) AS estacao),"
    " s AS (SELECT p.codigo_produto, p.descricao, i.codigo_unidade_medida,"
    "  sum(i.quantidade_produzir) AS quantidade_produzir, coalesce(sum(b.peso), 0) AS peso_produzido,"
    "  coalesce(sum(b.caixas), 0) AS caixas,"
    "  sum(CASE WHEN i.codigo_unidade_medida = 'P' THEN coalesce(i.quantidade_produzir, 0)"
    "           ELSE round(coalesce(i.quantidade_produzir, 0) * coalesce(p.peso_bruto, 0)) END) AS peso_produzir,"
    "  sum(CASE WHEN coalesce(p.peso_bruto, 0) = 0 THEN 0"
    "           WHEN i.codigo_unidade_medida = 'U' THEN coalesce(i.quantidade_produzir, 0)"
    "           ELSE round(coalesce(i.quantidade_produzir, 0) / p.peso_bruto) END) AS pecas_produzir,"
    "  t.id_tabela_pcp, min(i.situacao) AS situacao_item"
    "  FROM a JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = a.ordem AND t.situacao = 'A'"
    "  JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp"
    "   AND coalesce(i.id_processo, 0) = a.processo"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    "  LEFT JOIN LATERAL (SELECT sum(le.peso) AS peso, count(*) AS caixas FROM tavro_pcp.lote_entrada le"
    "                      WHERE le.id_item_tabela_pcp = i.id_item_tabela_pcp) b ON true"
    " WHERE tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'"
    "   AND tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(t.id_tabela_pcp) IN ('A', 'S')"
    "   AND (a.filtro = 0 OR EXISTS (SELECT 1 FROM tavro_pcp.linha_proc_terminal_produto tp"
    "        JOIN tavro_pcp.linha_producao_proc_terminal pt"
    "          ON pt.id_linha_producao_proc_terminal = tp.id_linha_producao_proc_terminal AND pt.tipo = 'S'"
    "        JOIN tavro_pcp.parametro_balanca pb ON pb.id_parametro_balanca = pt.id_parametro_balanca"
    "       WHERE tp.sequencial_produto = p.sequencial_produto AND pb.estacao = a.estacao))"
    " GROUP BY p.codigo_produto, p.descricao, i.codigo_unidade_medida, t.id_tabela_pcp)"
    " SELECT s.*, CASE WHEN s.situacao_item = 'C' THEN 100"
    "   ELSE round(s.peso_produzido / CASE WHEN s.peso_produzir = 0 THEN 1 ELSE s.peso_produzir END * 100, 2)"
    "   END AS percentual_produzido,"
    "  to_char(s.peso_produzido, 'FM999G990D0') || ' / ' || to_char(s.peso_produzir, 'FM999G990D0') || ' KG'"
    "   AS descricao_percentual"
    "  FROM s ORDER BY /*DESCRICAO(R) s.descricao, DESCRICAO(R)*/"
    "  /*CODIGO_PRODUTO(R) s.codigo_produto, CODIGO_PRODUTO(R)*/"
    "  /*MAIS_PRODUZIDO(R) s.peso_produzido DESC, MAIS_PRODUZIDO(R)*/ s.codigo_produto");

// The boxes labelled at this workstation for the order, newest first (the grid shows
// the newest few hundred: an order of thousands of boxes is not read after each label).
const QString SqlResumo = QStringLiteral(
    "/*PRG# 4902*/ WITH a AS (SELECT CAST(:id_tabela_pcp AS bigint) AS ordem, CAST(:nome_terminal AS varchar) AS"
    "  terminal, CAST(:filtra_processo AS integer) AS filtra, CAST(:id_processo AS numeric) AS processo)"
    " SELECT l.id_lote_entrada, p.codigo_produto, to_char(l.data_etiqueta, 'HH24:MI') AS hora, l.numero_caixa,"
    "  l.peso"
    "  FROM a JOIN tavro_pcp.lote_entrada l ON l.id_tabela_pcp = a.ordem AND l.nome_terminal = a.terminal"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto"
    " WHERE a.filtra = 0 OR l.id_processo = a.processo"
    " ORDER BY l.data_etiqueta DESC, l.id_lote_entrada DESC LIMIT 300");

// Names of the optional sort blocks in SqlSaldoProducao. The position is the value of
// TOrdemProdutosProcesso, which the callers cast from the index of cmbClassificar, so this list,
// the enum and the items of that selector must keep the same order, and a new sort needs an entry
// in each plus a block in the SQL.
const QStringList BlocosOrdenacao{QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO_PRODUTO"),
                                  QStringLiteral("MAIS_PRODUZIDO")};

// Reads every row (the session list may be written after it).
std::vector<QSqlRecord> linhas(const QString& sql, const QVariantMap& binds)
{
    // The query lives only inside this function and the records are copies, so a caller can hold
    // the rows and run other statements without an open cursor behind them. No rows gives an empty
    // vector, which the callers test before using front().
    std::vector<QSqlRecord> r;
    QSqlQuery q = executa(Data_Base(), sql, binds);
    while (q.next())
        r.push_back(q.record());
    return r;
}

// An event watcher for a control of the form (entering the selector, resizing the grid).
class Observador : public QObject {
public:
    // The watcher belongs to pai and is destroyed with it. The callback may therefore capture the
    // form as long as the form is that parent, as LigaEventosOrdem does.
    Observador(QObject* pai, std::function<void(QEvent*)> f) : QObject(pai), m_f(std::move(f)) {}
    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        // The callback runs before the control handles the event and can't stop it: the base
        // filter returns false, so focus and resize events still reach the control.
        m_f(e);
        return QObject::eventFilter(alvo, e);
    }

private:
    std::function<void(QEvent*)> m_f;
};

// Weights in the summary have three decimals and English separators whatever the system's
// language: 1234.5 becomes "1,234.500".
QString pesoResumo(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 3);
}

const QString MensagemEtiquetaOPNaoLocalizada =
    QStringLiteral("Ordem de Produção não Localizada para a Etiqueta Lida!");

} // namespace

// Connects the order controls to their handlers. It must run once per form: a second call would
// add a second set of connections and watchers, and each pick or label would be handled twice.
// Handlers that reach the database run inside tavro::guarda, because edtEtiquetaExit leaves by
// throwing tavro::Abort and an exception must not escape into Qt's event loop.
void TF_ImpressaoEtiquetas::LigaEventosOrdem()
{
    connect(B_SaldoProducao, &QAbstractButton::clicked, this,
            [this] { tavro::guarda([this] { B_SaldoProducaoClick(); }); });
    cmbPrioridadeOP->installEventFilter(new Observador(this, [this](QEvent* e) {
        if (e->type() == QEvent::FocusIn)
            cmbPrioridadeOPEnter();
    }));
    // The activated signal comes from a choice by the operator, not from setCurrentIndex, so code
    // that picks a row itself has to call both methods, as edtEtiquetaExit does. The click goes
    // first: it sets vIdTabelaPcP, which the close-up uses to reload the product grid.
    connect(cmbPrioridadeOP, &QComboBox::activated, this, [this](int) {
        tavro::guarda([this] {
            cmbPrioridadeOPClick();
            cmbPrioridadeOPCloseUp();
        });
    });
    // Enter reads the label and moves on to the product; leaving the field with a text
    // reads it too.
    connect(edtEtiqueta, &QLineEdit::returnPressed, this, [this] {
        // A refused label throws out of edtEtiquetaExit, so the focus stays here for another
        // reading. After a good one the field is already empty when the focus moves, and the
        // watcher below ignores that FocusOut.
        tavro::guarda([this] {
            edtEtiquetaExit();
            if (Edit2->isEnabled())
                Edit2->setFocus();
        });
    });
    // Leaving the field counts as a reading only with text in it and no reading under way; without
    // the second test, a message shown during the lookup could start the same label again.
    edtEtiqueta->installEventFilter(new Observador(this, [this](QEvent* e) {
        if (e->type() != QEvent::FocusOut || edtEtiqueta->text().trimmed().isEmpty() || m_lendoEtiquetaOP)
            return;
        // A window that comes up (a question) takes the focus for a while: the label is
        // read when the operator leaves the field, never inside a question or a confirmation.
        const Qt::FocusReason motivo = static_cast<QFocusEvent*>(e)->reason();
        if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason)
            return;
        // The reading is queued so that the focus change finishes first. The question and
        // confirmation flags are tested when the call runs, not when it is posted, since either
        // may have started in between. If Enter has already read the label, the call finds an
        // empty field and does nothing.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!QuestaoAberta() && !m_confirmando)
                    tavro::guarda([this] { edtEtiquetaExit(); });
            },
            Qt::QueuedConnection);
    }));
    // Serves both selectors: the index passed in is ignored and both current values are read
    // again, so a change of filter keeps the sort and the reverse. A hidden grid is not queried.
    const auto atualiza = [this](int) {
        tavro::guarda([this] {
            if (pnlProdutosProcessos->isVisibleTo(this))
                atualizarGridProdutosProcessos(vIdTabelaPcP, Contexto().idProcesso(), cmbItens->currentIndex(),
                                               nomeTerminal, TOrdemProdutosProcesso(cmbClassificar->currentIndex()));
        });
    };
    connect(cmbItens, &QComboBox::activated, this, atualiza);
    connect(cmbClassificar, &QComboBox::activated, this, atualiza);
    connect(ctrlProdutos, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { tavro::guarda([this, i] { ctrlProdutosClick(i); }); });
    ctrlProdutos->installEventFilter(new Observador(this, [this](QEvent* e) {
        if (e->type() != QEvent::Resize)
            return;
        // As many rows as fit 50 pixels each, less one; each row shares the height.
        const int linhasVisiveis = qMax(1, ctrlProdutos->height() / 50 - 1);
        // For example, a height of 400 gives 400 / 50 - 1 = 7 rows, and a viewport of 385 then
        // gives rows of 55 pixels. Heights below 100 would give zero rows or fewer, hence the
        // minimum of one, which also prevents a division by zero.
        ctrlProdutos->verticalHeader()->setDefaultSectionSize(
            qMax(20, ctrlProdutos->viewport()->height() / linhasVisiveis));
    }));
}

void TF_ImpressaoEtiquetas::MensagemEstacao(const QString& texto, int tamanho)
{
    MensagemOperador(this)->Mostrar({}, texto, false, {}, tamanho);
}

// The row of the selector is the index into m_ordens, so the two must be filled together and in
// the same order, as AbreOrdemProducao does. With no row chosen the result is an empty record,
// whose values read as 0 or empty text; callers rely on that to recognise "no order".
QSqlRecord TF_ImpressaoEtiquetas::OrdemAtual() const
{
    const int linha = cmbPrioridadeOP->currentIndex();
    if (linha < 0 || linha >= int(m_ordens.size()))
        return {};
    return m_ordens[linha];
}

QDate TF_ImpressaoEtiquetas::DiaDeProducao()
{
    QSqlQuery q =
        executa(Data_Base(), SqlParametrosDia, {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa}});
    // A company without a parameters row has no start hour, so the plain date is used as the
    // production day.
    if (!q.next())
        return DataHoraServidor().date();
    return DiaProducao(q.value(QStringLiteral("agora")).toDateTime(),
                       q.value(QStringLiteral("hora_inicio_dia")).toString());
}

// Loads the orders of codigo_produto_new into m_ordens and the selector. It reads the candidates
// from the session list under ChaveOrdens, so that list must be written first, as
// LocalizaOrdemProducao does. It leaves the choice of the row to SelecionaOrdem.
void TF_ImpressaoEtiquetas::AbreOrdemProducao()
{
    m_ordens = linhas(SqlOrdemProducao,
                      {{QStringLiteral("chave"), ChaveOrdens}, {QStringLiteral("codigo_produto"), codigo_produto_new}});
    // A line that does not let the operator choose keeps one order: the one the search
    // found when it is listed, else the first by priority.
    if (Contexto().valorLinha(QStringLiteral("permite_selecionar_op")).toInt() != 1 && m_ordens.size() > 1) {
        // When the search found nothing, vIdTabelaPcP is -1 and matches no row, so the first order
        // by priority is the one that stays.
        auto achada = std::find_if(m_ordens.begin(), m_ordens.end(), [this](const QSqlRecord& r) {
            return r.value(QStringLiteral("id_tabela_pcp")).toDouble() == vIdTabelaPcP;
        });
        // This has to be a copy: the next line replaces the vector, and a reference to one of its
        // rows would be left dangling.
        const QSqlRecord fica = achada != m_ordens.end() ? *achada : m_ordens.front();
        m_ordens = {fica};
    }
    // Clearing and filling move the current row (the first item added becomes current), so signals
    // are held until the selector and m_ordens agree again.
    const QSignalBlocker bloqueio(cmbPrioridadeOP);
    cmbPrioridadeOP->clear();
    for (const QSqlRecord& r : m_ordens)
        cmbPrioridadeOP->addItem(r.value(QStringLiteral("descricao")).toString(),
                                 r.value(QStringLiteral("id_tabela_pcp")));
    // The first row's item is provisional. LocalizaOrdemProducao calls SelecionaOrdem right after,
    // which replaces it with the item of the row chosen.
    id_item_tabela_pcp_new =
        m_ordens.empty() ? QString() : m_ordens.front().value(QStringLiteral("id_item_tabela_pcp")).toString();
}

// The single place where the chosen row is turned into the order and item fields, so that the
// three always describe the same row. A row of -1 is valid and means no order: vIdTabelaPcP
// becomes 0 and both texts become empty.
void TF_ImpressaoEtiquetas::SelecionaOrdem(int linha)
{
    const QSignalBlocker bloqueio(cmbPrioridadeOP);
    cmbPrioridadeOP->setCurrentIndex(linha);
    // OrdemAtual reads the selector, so the row has to be set before this call; in the other order
    // the fields would describe the row chosen before.
    const QSqlRecord r = OrdemAtual();
    vIdTabelaPcP = r.isEmpty() ? 0 : r.value(QStringLiteral("id_tabela_pcp")).toDouble();
    id_item_tabela_pcp_new = r.isEmpty() ? QString() : r.value(QStringLiteral("id_item_tabela_pcp")).toString();
    id_tabela_pcp_new = r.isEmpty() ? QString() : r.value(QStringLiteral("id_tabela_pcp")).toString();
}

// Finds the order for a product and brings the form in line with it: search the day's default
// orders, fall back to the priority list and then to the next order, rebuild the selector if
// needed, choose a row, check it, then refresh the summary, lots and grid. The outcome is in the
// fields: m_buscaRecusou is true when the search was refused or handed over to another entry.
void TF_ImpressaoEtiquetas::LocalizaOrdemProducao(const QString& codigo_produto)
{
    m_buscaRecusou = false;
    // Taken before anything else, because rebuilding the list below loses the order the operator
    // had chosen.
    const double lembrada = OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toDouble();
    // Kept in a variable because codigo_produto_old is overwritten further down, while
    // VerificaOrdemEscolhida still needs to know whether the product changed.
    const bool produtoMudou = codigo_produto_new != codigo_produto_old;
    // -1 stands for "nothing found yet" and can't match an order in the list. After SelecionaOrdem
    // the field holds a real order or 0.
    vIdTabelaPcP = -1;
    const QDate dia = DiaDeProducao();
    const QString codigo = codigo_produto.trimmed();
    // The default query reads "0" as any product, so with an empty product field it looks for
    // whatever the line has to produce. The priority query has no such value and receives the code
    // itself.
    const QString produto = !Edit2->text().trimmed().isEmpty() && !codigo.isEmpty() ? codigo : QStringLiteral("0");
    // A process of 0 switches the process filter off in both searches, which is what a line
    // without the process panel showing needs.
    const int processo = pnlProcesso->isVisibleTo(this) ? Contexto().idProcesso() : 0;
    const int linha = Contexto().idLinha();

    // An order of the production day comes back twice, first with ordem 1 and again among all
    // orders with ordem 2. With 501 for the day and 480 older but of better priority, the rows are
    // 501, 480, 501: the day's order leads, and the repeat is dropped when the candidates are
    // collected below.
    const std::vector<QSqlRecord> padrao =
        linhas(SqlOrdemProducaoDefault, {{QStringLiteral("id_linha_producao"), linha},
                                         {QStringLiteral("codigo_produto"), produto},
                                         {QStringLiteral("id_processo"), processo},
                                         {QStringLiteral("data"), dia}});
    std::vector<QSqlRecord> prioridade;
    // Points at whichever of the two local vectors supplied the order, and stays null when neither
    // did. It is valid only while both vectors are in scope and unchanged.
    const std::vector<QSqlRecord>* caminho = nullptr;
    const bool temPadrao = !padrao.empty() && !padrao.front().value(QStringLiteral("id_tabela_pcp")).isNull();
    // An origin of "I" skips the default orders even when there are some, and takes the line's
    // priority list instead.
    if (temPadrao && Contexto().v_origem != QLatin1String("I")) {
        caminho = &padrao;
    } else {
        prioridade = linhas(SqlPrioridadeOP, {{QStringLiteral("id_linha_producao"), linha},
                                              {QStringLiteral("codigo_produto"), codigo},
                                              {QStringLiteral("id_processo"), processo}});
        if (!prioridade.empty()) {
            caminho = &prioridade;
        } else if (ProximaOrdem()) {
            // The entry ran again for the product of the next order: its search stands.
            m_buscaRecusou = true;
            // Going on would put this product's empty result over the order, list and selector
            // that the inner entry has just set.
            return;
        }
    }
    QString itemAchado;
    // Without a path the fields keep what they had: vIdTabelaPcP is still -1, unless ProximaOrdem
    // found an order for a barcode's product while replicar was 1 and set it there.
    if (caminho) {
        const QSqlRecord& r = caminho->front();
        generica = r.value(QStringLiteral("generica")).toDouble();
        // Both searches return the order as text padded to nine digits, while the selector's list
        // returns the plain number. Converting to a number makes them comparable: "000000501" and
        // 501 are the same order.
        vIdTabelaPcP = r.value(QStringLiteral("id_tabela_pcp")).toDouble();
        data_etiqueta_informada_op = !r.value(QStringLiteral("data_etiqueta")).isNull();
        itemAchado = r.value(QStringLiteral("id_item_tabela_pcp")).toString();
    }

    // The candidate list changes only when the product or the order item found changed
    // (nothing found keeps the list: the chosen order is checked below).
    if ((produtoMudou || (!itemAchado.isEmpty() && itemAchado != id_item_tabela_pcp_old)) &&
        !codigo_produto_new.isEmpty()) {
        // Remembering the product and item makes the next search for the same pair take the other
        // branch, which keeps the list and the operator's row. For example, a second search that
        // finds item 77 again doesn't undo a choice made by hand.
        codigo_produto_old = codigo_produto_new;
        id_item_tabela_pcp_old = itemAchado;
        // Every order of the path's query, written in one statement.
        QList<qint64> ordens;
        if (caminho)
            for (const QSqlRecord& r : *caminho) {
                const qint64 o = r.value(QStringLiteral("id_tabela_pcp")).toLongLong();
                if (!ordens.contains(o))
                    ordens << o;
            }
        // The old entries go first, otherwise orders of the previous product would remain among
        // the candidates. Both steps must come before AbreOrdemProducao, which reads this session
        // list.
        LimpaClausulaIn(ChaveOrdens);
        InsereClausulaIn(ChaveOrdens, ordens);
        AbreOrdemProducao();
        // The order chosen before stays when the operator may choose and it is still
        // listed; else the order found; else the first.
        const auto posicao = [this](double ordem) {
            // Gives the row of an order in the list, or -1 when it is not there, which happens
            // when the selector's query filters it out, for example as hidden in the shift.
            for (int i = 0; i < int(m_ordens.size()); ++i)
                if (m_ordens[i].value(QStringLiteral("id_tabela_pcp")).toDouble() == ordem)
                    return i;
            return -1;
        };
        const bool escolhe = Contexto().valorLinha(QStringLiteral("permite_selecionar_op")).toInt() == 1;
        // With 501 found, 480 chosen before and both listed, a line that lets the operator choose
        // stays on 480 and any other line takes 501. An earlier order of 0 means none was chosen
        // and is not looked up.
        int atual = escolhe && lembrada > 0 ? posicao(lembrada) : -1;
        if (atual < 0)
            atual = posicao(vIdTabelaPcP);
        if (atual < 0 && !m_ordens.empty())
            atual = 0;
        // With an empty list the row is still -1 here, and SelecionaOrdem clears the order fields.
        SelecionaOrdem(atual);
    } else {
        // Order and item of the row the selector shows.
        SelecionaOrdem(cmbPrioridadeOP->currentIndex());
    }

    // The chosen order as it stands now.
    const double atual = OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toDouble();
    // 0 means that no row is chosen, so there is nothing to check or summarise.
    if (atual != 0) {
        // A refused order marks the search but doesn't end it: the summary, the lots and the grid
        // below still follow the row shown in the selector.
        if (!VerificaOrdemEscolhida(produtoMudou))
            m_buscaRecusou = true;
        BuscaResumoProducao(Contexto().operador, atual);
    }
    cmbPrioridadeOP->setEnabled(Contexto().valorLinha(QStringLiteral("permite_selecionar_op")).toInt() == 1);
    ConfiguraPainelLoteAbate();
    PreparaLotesAbate(atual);

    // All three have to be empty. The kept list alone can still hold a usable order when both
    // searches come back empty for an unchanged product, and that is not reported as a missing
    // order.
    if (padrao.empty() && m_ordens.empty() && prioridade.empty()) {
        MensagemEstacao(
            QStringLiteral("Não existe Ordem de Produção ativa para o Produto ") + codigo + QStringLiteral("!"), 13);
        Habilita_Desabilita_Botoes(false);
        codigoProtudoEtiquetaInterna.clear();
        m_buscaRecusou = true;
    } else if (!m_ordens.empty() && cmbPrioridadeOP->currentIndex() < 0) {
        SelecionaOrdem(0);
    }
    // The balance button is enabled here only after a search that was not refused and that left an
    // order chosen.
    if (!m_buscaRecusou && !OrdemAtual().isEmpty())
        B_SaldoProducao->setEnabled(true);
    // Comes last because the branch above may still choose a row, and the grid has to be loaded
    // for the final vIdTabelaPcP.
    if (pnlProdutosProcessos->isVisibleTo(this))
        atualizarGridProdutosProcessos(vIdTabelaPcP, Contexto().idProcesso(), cmbItens->currentIndex(), nomeTerminal,
                                       TOrdemProdutosProcesso(cmbClassificar->currentIndex()));
}

// Reads the chosen order again from the database, since it may have been made inactive after the
// list was loaded, and sets the slaughter date panel for it. False means inactive, with the
// operator told and the label buttons disabled; an order that is no longer found returns true and
// changes nothing.
bool TF_ImpressaoEtiquetas::VerificaOrdemEscolhida(bool produtoMudou)
{
    const double atual = OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toDouble();
    QSqlQuery q = executa(
        Data_Base(), SqlVerificaOrdem,
        {{QStringLiteral("id_tabela_pcp"), qlonglong(atual)}, {QStringLiteral("codigo_produto"), codigo_produto_new}});
    if (!q.next())
        return true;
    const QString situacao = q.value(QStringLiteral("situacao")).toString();
    // The subquery gives null when the order has no item for the product. That reads as 0, so the
    // slaughter date panel is hidden.
    const int dataAbate = q.value(QStringLiteral("imprimir_data_abate_reprocesso")).toInt();
    const QDate abate = q.value(QStringLiteral("data_abate")).toDate();
    // The values are copied out first and the query is closed before any message is shown, so no
    // cursor stays open while the operator reads it.
    q.finish();
    if (situacao == QLatin1String("I")) {
        MensagemEstacao(QStringLiteral("A Ordem de Produção escolhida como padrão (") + cmbPrioridadeOP->currentText() +
                            QStringLiteral(") está Inativa! "),
                        13);
        Habilita_Desabilita_Botoes(false);
        B_SegundaVia->setEnabled(false);
        B_Estorno->setEnabled(false);
        b_EstornaUltimaEtiqueta->setEnabled(false);
        pnlDataAbate->setVisible(false);
        return false;
    }
    if (dataAbate == 1 && v_permite_data_abate_impres_etq) {
        pnlDataAbate->setVisible(true);
        v_imprime_data_abate_reprocesso = true;
        // The order's date is loaded only for a new product, so repeating the search keeps a date
        // the operator has set. cmbPrioridadeOPClick passes true, so picking an order by hand
        // loads that order's date.
        if (produtoMudou)
            cxDataAbateRep->setDate(abate);
    } else if (dataAbate == 0) {
        pnlDataAbate->setVisible(false);
        v_imprime_data_abate_reprocesso = false;
    }
    return true;
}

void TF_ImpressaoEtiquetas::LocalizaProximaOrdem()
{
    (void)ProximaOrdem();
}

// Looks for another order of the typed product in the priority list. True means only that the
// product entry was run again, so the caller must drop its own search. False covers the rest: a
// nested call, nothing found, or a replicated label whose order was put straight into the fields.
bool TF_ImpressaoEtiquetas::ProximaOrdem()
{
    // The entry it may run again searches once more: never deeper than that.
    if (m_proximaOrdem > 0)
        return false;
    // EntraProduto can lead back to LocalizaOrdemProducao and from there to this method; the
    // counter makes that inner call return at once instead of looping. The scope guard lowers it
    // on every way out, including an exception, otherwise the next-order search would stay
    // switched off.
    ++m_proximaOrdem;
    auto fim = qScopeGuard([this] { --m_proximaOrdem; });
    const QString digitado = Edit2->text().trimmed();
    const QString produtoEan =
        primeiroValor(Data_Base(), SqlCodigoBarra, {{QStringLiteral("codigo_barra"), digitado}}).toString();
    // The product the search used: the barcode's product, else what was typed.
    const QString produto = produtoEan.isEmpty() ? digitado : produtoEan;
    // Can find orders that the caller's search missed, because here a scanned barcode has been
    // replaced by its product code.
    const std::vector<QSqlRecord> prioridade =
        linhas(SqlPrioridadeOP,
               {{QStringLiteral("id_linha_producao"), Contexto().idLinha()},
                {QStringLiteral("codigo_produto"), produto},
                {QStringLiteral("id_processo"), pnlProcesso->isVisibleTo(this) ? Contexto().idProcesso() : 0}});
    const QString encerrado = QStringLiteral("Produto encerrado e não existente em outra Ordem de Produção!");
    if (!prioridade.empty() && !prioridade.front().value(QStringLiteral("id_tabela_pcp")).isNull()) {
        const QSqlRecord& r = prioridade.front();
        generica = r.value(QStringLiteral("generica")).toDouble();
        vIdTabelaPcP = r.value(QStringLiteral("id_tabela_pcp")).toDouble();
        data_etiqueta_informada_op = !r.value(QStringLiteral("data_etiqueta")).isNull();
        // While labels are being replicated the entry isn't run again. The order fields and the
        // item are set directly, and the product details are then opened for them.
        if (replicar == 1) {
            id_item_tabela_pcp_new = r.value(QStringLiteral("id_item_tabela_pcp")).toString();
            if (AbreDetalhesProduto()) {
                QFont f = Label5->font();
                // Descriptions of up to 30 characters get the 24-point font; longer ones keep the
                // font they have.
                if (Label5->text().size() <= 30)
                    f.setPointSize(24);
                Label5->setFont(f);
            } else {
                ConfirmaDesligada();
                MensagemEstacao(encerrado, 13);
            }
            return false;
        }
        // The field receives the product code in place of a barcode before the entry runs, so the
        // new search starts from the code that has an order.
        Edit2->setText(produto);
        EntraProduto();
        return true;
    }
    // Reached when no order is left. Outside a multiple-label run the method just returns false
    // and LocalizaOrdemProducao goes on to its own checks and message.
    if (replicar == 1 && multiplas_etiquetas) {
        // The multiple-label run of the product is cancelled and its dialog closed.
        if (m_quantidade) {
            m_quantidade->SpeedButton1Click();
            m_quantidade->B_SairClick();
        }
        // From here the form goes back to an empty entry: confirmation off, product, description
        // and quantity cleared and the three weights at zero, so nothing of the finished product
        // is carried into the next one.
        ConfirmaDesligada();
        Edit2->clear();
        Label5->clear();
        AdrockSpinEdit1->setValue(0);
        lblPesoBruto->setText(QStringLiteral("0.000"));
        lblTara->setText(QStringLiteral("0.000"));
        lblPesoLiq->setText(QStringLiteral("0.000"));
        if (Edit2->isEnabled())
            Edit2->setFocus();
        MensagemEstacao(encerrado, 13);
    }
    return false;
}

// Asks the database each time instead of trusting m_ordens, because the order may have been
// closed, or hidden in the shift, since the list was loaded. The query selects the constant 1, so
// a null value can only mean that no row met the conditions. With no order chosen the answer is
// false.
bool TF_ImpressaoEtiquetas::OrdemAceitaCaixa() const
{
    const QSqlRecord r = OrdemAtual();
    if (r.isEmpty())
        return false;
    return !primeiroValor(Data_Base(), SqlOrdemAceita,
                          {{QStringLiteral("id_tabela_pcp"), r.value(QStringLiteral("id_tabela_pcp")).toLongLong()}})
                .isNull();
}

// Runs when the selector gains the focus, before the operator picks, so id_tabela_pcp_old holds
// the order that was current until then.
void TF_ImpressaoEtiquetas::cmbPrioridadeOPEnter()
{
    id_tabela_pcp_old = OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toString();
}

// An inactive order stays shown in the selector and in the order fields, but the method stops
// before the product details, tare, lots and summary are reloaded for it.
void TF_ImpressaoEtiquetas::cmbPrioridadeOPClick()
{
    // The order and its item from the row picked; the product's record for them.
    SelecionaOrdem(cmbPrioridadeOP->currentIndex());
    // An order picked by hand is checked as the one the search finds: an inactive one
    // takes no box.
    if (!OrdemAtual().isEmpty() && !VerificaOrdemEscolhida(true))
        return;
    if (!Edit2->text().trimmed().isEmpty()) {
        AbreDetalhesProduto();
        Atualiza_Tara();
    }
    // The lot and the slaughter lots follow the order picked.
    LotesDoProduto();
    BuscaResumoProducao(Contexto().operador, vIdTabelaPcP);
}

// Second half of picking an order. It depends on cmbPrioridadeOPClick having set vIdTabelaPcP, and
// it runs even when that click stopped at an inactive order, since the refusal is a plain return.
void TF_ImpressaoEtiquetas::cmbPrioridadeOPCloseUp()
{
    if (pnlProdutosProcessos->isVisibleTo(this))
        atualizarGridProdutosProcessos(vIdTabelaPcP, Contexto().idProcesso(), cmbItens->currentIndex(), nomeTerminal,
                                       TOrdemProdutosProcesso(cmbClassificar->currentIndex()));
    DecidePallet();
    AtualizaGRF();
}

// Reads an order label, brings in its product if it is another one, and picks the order in the
// selector. A refusal leaves by throwing tavro::Abort, so the method has to be called inside
// tavro::guarda. An empty field is not an error and does nothing.
void TF_ImpressaoEtiquetas::edtEtiquetaExit()
{
    if (m_lendoEtiquetaOP)
        return;
    const QString texto = edtEtiqueta->text().trimmed();
    if (texto.isEmpty())
        return;
    // Set for the whole reading and cleared by the scope guard even after a refusal, so a focus
    // change caused by a message or by the product entry can't start a second reading of the same
    // text.
    m_lendoEtiquetaOP = true;
    auto fim = qScopeGuard([this] { m_lendoEtiquetaOP = false; });
    // This never returns to its caller, so the code after each call can take the tested condition
    // as met. The field is cleared before the throw, leaving it ready for the next label.
    const auto recusa = [this] {
        ExibeMensagemPadrao(MensagemEtiquetaOPNaoLocalizada, 15, true);
        Habilita_Desabilita_Botoes(false);
        edtEtiqueta->clear();
        throw tavro::Abort{};
    };
    // Compares with '0' to '9' on purpose: QChar::isDigit would also accept digits of other
    // scripts. Empty text fails too.
    const auto digitos = [](const QString& t) {
        return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // "OP", the order in nine digits, the product; or the order number alone.
    QString ordem, produto, tipo;
    // For example, "OP000012345ABC10" gives the order "000012345" from positions 2 to 10 and the
    // product "ABC10" from position 11. A label cut short yields fewer than nine characters or no
    // product, and both are refused.
    if (texto.startsWith(QLatin1String("OP"))) {
        ordem = texto.mid(2, 9);
        produto = texto.mid(11).trimmed();
        tipo = QStringLiteral("OP");
        if (ordem.size() != 9 || produto.isEmpty())
            recusa();
    } else {
        // The whole text is the order number. The type is just its first two characters, and since
        // these aren't "OP" the query leaves the product out of its conditions and returns the
        // order's first item by priority.
        ordem = texto;
        tipo = texto.left(2);
    }
    // Only digits reach the order number.
    if (!digitos(ordem) || ordem.size() > 18)
        recusa();
    // The limit of 18 digits keeps the number inside a signed 64-bit integer, whose maximum has
    // 19, so the conversion can't overflow. Leading zeros vanish: "000012345" becomes 12345.
    const qlonglong idOrdem = ordem.toLongLong();
    QSqlQuery q =
        executa(Data_Base(), SqlBuscaOP,
                {{QStringLiteral("id_tabela_pcp"), idOrdem},
                 {QStringLiteral("id_processo"), pnlProcesso->isVisibleTo(this) ? Contexto().idProcesso() : 0},
                 {QStringLiteral("tipo_etiqueta"), tipo},
                 {QStringLiteral("codigo_produto"), produto}});
    if (!q.next()) {
        q.finish();
        recusa();
    }
    const QString produtoOrdem = q.value(QStringLiteral("codigo_produto")).toString();
    q.finish();
    // The entry runs only for a different product; for the same one the loaded list is used as it
    // is. When the product field is disabled the product can't change, and the order is accepted
    // only if the current list already has it.
    if (Edit2->isEnabled() && produtoOrdem != Edit2->text().trimmed()) {
        Edit2->setText(produtoOrdem);
        EntraProduto();
    }
    // Searched after the product entry, because the entry may have replaced m_ordens.
    int linha = -1;
    for (int i = 0; i < int(m_ordens.size()); ++i)
        if (m_ordens[i].value(QStringLiteral("id_tabela_pcp")).toLongLong() == idOrdem)
            linha = i;
    // An existing order can still be refused here. SqlBuscaOP doesn't check the date or the shift,
    // while the selector's list leaves out orders scheduled after today or hidden in the shift,
    // and holds one order only when the line doesn't let the operator choose.
    if (linha < 0)
        recusa();
    // Emptied before the steps below, so that if they move the focus, the watcher finds no text
    // and doesn't read the label again.
    edtEtiqueta->clear();
    // The same steps as picking the order in the selector.
    {
        const QSignalBlocker bloqueio(cmbPrioridadeOP);
        cmbPrioridadeOP->setCurrentIndex(linha);
    }
    cmbPrioridadeOPClick();
    cmbPrioridadeOPCloseUp();
}

// Starts the entry of the product clicked in the grid, as if its code had been typed. While the
// product field is disabled the click is ignored, so the grid can't change the product at a moment
// when typing couldn't.
void TF_ImpressaoEtiquetas::ctrlProdutosClick(const QModelIndex& indice)
{
    if (!indice.isValid() || !Edit2->isEnabled())
        return;
    // The code is in column 1 of the row, whichever column was clicked. This must match the order
    // in which atualizarGridProdutosProcessos adds the columns.
    const QString codigo = indice.model()->index(indice.row(), 1).data().toString();
    if (codigo.isEmpty())
        return;
    Edit2->setText(codigo);
    EntraProduto();
}

// Needs a product in the field and its details loaded. The window is neither created nor filled
// here: with m_saldo null, or already visible, the click does nothing.
void TF_ImpressaoEtiquetas::B_SaldoProducaoClick()
{
    if (Edit2->text().trimmed().isEmpty() || m_detalhes.isEmpty())
        return;
    // Shown beside the station, without blocking it.
    if (m_saldo && !m_saldo->isVisible())
        m_saldo->show();
}

void TF_ImpressaoEtiquetas::atualizarGridProdutosProcessos(double idTabelaPcp, double idProcessoProducao,
                                                           double filtraMinhaEstacao, const QString& vNomeTerminal,
                                                           TOrdemProdutosProcesso ordenacao)
{
    auto* modelo = qobject_cast<QStandardItemModel*>(ctrlProdutos->model());
    if (!modelo)
        return;
    const QModelIndex corrente = ctrlProdutos->currentIndex();
    // The product code is remembered, not the row number, because a new sort or filter can move
    // the product to another row.
    const QString lembrado = corrente.isValid() ? modelo->index(corrente.row(), 1).data().toString() : QString();
    // The grid takes no clicks while it is being emptied and filled. The scope guard enables it
    // again even if the query throws.
    ctrlProdutos->setEnabled(false);
    auto reabilita = qScopeGuard([this] { ctrlProdutos->setEnabled(true); });
    modelo->removeRows(0, modelo->rowCount());
    QString sql = SqlSaldoProducao;
    // All sort blocks are switched off, then only the chosen one is switched on. Each block ends
    // in its own comma and the fixed s.codigo_produto closes the list, so the ORDER BY stays valid
    // and ties have a stable order: for MAIS_PRODUZIDO it becomes s.peso_produzido DESC,
    // s.codigo_produto.
    AlternaBlocosSQL(sql, BlocosOrdenacao, false);
    AlternaBlocosSQL(sql, {BlocosOrdenacao.at(int(ordenacao))}, true);
    // An order of -1 or 0, meaning none found or none chosen, is sent as 0. The grid was emptied
    // above, so without rows it stays empty instead of showing the previous order's products.
    const std::vector<QSqlRecord> saldo =
        linhas(sql, {{QStringLiteral("id_tabela_pcp"), qlonglong(idTabelaPcp > 0 ? idTabelaPcp : 0)},
                     {QStringLiteral("id_processo"), int(idProcessoProducao)},
                     {QStringLiteral("filtro_minha_estacao"), int(filtraMinhaEstacao)},
                     {QStringLiteral("nome_computador"), vNomeTerminal}});
    int volta = -1;
    for (const QSqlRecord& r : saldo) {
        const QString codigo = r.value(QStringLiteral("codigo_produto")).toString();
        auto* descricao = new QStandardItem(r.value(QStringLiteral("descricao")).toString());
        // The query works out the percentage by weight: 375 kg produced of 1000 planned is shown
        // as "37.50% " followed by the two weights. A planned weight of 0 is divided as 1, and an
        // item with situation C counts as 100.
        auto* percentual =
            new QStandardItem(QString::number(r.value(QStringLiteral("percentual_produzido")).toDouble(), 'f', 2) +
                              QStringLiteral("% ") + r.value(QStringLiteral("descricao_percentual")).toString());
        // The number is stored next to the text, so code that needs the percentage doesn't have to
        // parse it out of the label.
        percentual->setData(r.value(QStringLiteral("percentual_produzido")).toDouble(), Qt::UserRole);
        modelo->appendRow({descricao, new QStandardItem(codigo),
                           new QStandardItem(r.value(QStringLiteral("caixas")).toString() + QStringLiteral(" CX")),
                           percentual});
        if (codigo == lembrado)
            volta = modelo->rowCount() - 1;
    }
    // A product that has left the list, for example after the workstation filter was switched on,
    // leaves the grid with no current row.
    if (volta >= 0)
        ctrlProdutos->setCurrentIndex(modelo->index(volta, 0));
}

// Rebuilds the summary for one order, replacing the finished boxes and keeping the rows of label
// runs in progress at the top. The user name is not used: the boxes are selected by order,
// workstation and, with the process panel showing, process.
void TF_ImpressaoEtiquetas::BuscaResumoProducao(const QString& /*NomeUser*/, double vIdOp)
{
    auto* modelo = qobject_cast<QStandardItemModel*>(DBCtrlGrid1->model());
    if (!modelo)
        return;
    // The boxes of the order labelled here, under the rows of label runs still going.
    int pendentes = 0;
    // Pending rows carry true under Qt::UserRole in column 0 and stand together at the top, so
    // counting stops at the first row without it. Code that adds such a row has to put it there,
    // or it is removed below as a finished box.
    while (pendentes < modelo->rowCount() && modelo->item(pendentes, 0)->data(Qt::UserRole).toBool())
        ++pendentes;
    // Marked rows beyond m_pendentes belong to runs that are over. They go from the bottom of the
    // block: with three marked and m_pendentes at 1, rows 2 and 1 are removed and row 0 stays.
    while (pendentes > m_pendentes)
        modelo->removeRow(--pendentes);
    // Removes everything under the pending block, so the rows read below are not added to those of
    // an earlier call.
    modelo->removeRows(pendentes, modelo->rowCount() - pendentes);
    const bool processo = pnlProcesso->isVisibleTo(this);
    QSqlQuery q = executa(Data_Base(), SqlResumo,
                          {{QStringLiteral("id_tabela_pcp"), qlonglong(vIdOp > 0 ? vIdOp : 0)},
                           {QStringLiteral("nome_terminal"), nomeTerminal},
                           {QStringLiteral("filtra_processo"), processo ? 1 : 0},
                           {QStringLiteral("id_processo"), processo ? Contexto().idProcesso() : 0}});
    // Rows arrive newest first and are appended in that order, so the latest box sits directly
    // under the pending rows.
    while (q.next()) {
        auto* caixa = new QStandardItem(q.value(QStringLiteral("numero_caixa")).toString());
        // The box's id goes under Qt::UserRole + 1. Qt::UserRole itself must stay unset on these
        // rows, since true there marks a pending row and the next call would keep it.
        caixa->setData(q.value(QStringLiteral("id_lote_entrada")), Qt::UserRole + 1);
        modelo->appendRow({caixa, new QStandardItem(pesoResumo(q.value(QStringLiteral("peso")).toDouble())),
                           new QStandardItem(q.value(QStringLiteral("codigo_produto")).toString()),
                           new QStandardItem(q.value(QStringLiteral("hora")).toString())});
    }
}
