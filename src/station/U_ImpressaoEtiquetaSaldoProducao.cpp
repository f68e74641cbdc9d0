/*
 * Keeps a small grid of planned, produced and outstanding quantities in step with the product the
 * station has loaded. Showing the window starts a two-second timer and posts one immediate read;
 * each read takes order and product from the station's current details, runs one aggregate query
 * and replaces the grid's rows. Hiding the window stops the timer, so no query runs for a window
 * nobody sees. A read that fails also stops it, until the next show.
 */
#include "U_ImpressaoEtiquetaSaldoProducao.h"

#include "Banco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"

#include <QHeaderView>
#include <QLocale>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Per item: its unit (weight when the item, else its product, is measured in kilograms
// or has no unit) and what its production boxes make (their count, or their weight);
// summed per order, contract, client and unit.
const QString SqlSaldoProducao = QStringLiteral(
    "/*PRG# 4902*/ WITH itens AS ("
    " SELECT i.id_tabela_pcp, i.id_item_tabela_pcp, i.sequencial_produto, i.quantidade_produzir,"
    "  upper(coalesce(nullif(trim(i.codigo_unidade_medida), ''), nullif(trim(p.codigo_unidade_medida), ''), 'KG'))"
    "   IN ('P', 'KG') AS por_peso,"
    "  upper(coalesce(nullif(trim(i.codigo_unidade_medida), ''), nullif(trim(p.codigo_unidade_medida), ''), 'KG'))"
    "   AS unidade"
    "  FROM tavro_pcp.item_tabela_pcp i"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    " WHERE i.id_tabela_pcp = :id_tabela_pcp AND i.sequencial_produto = :sequencial_produto)"
    " SELECT t.id_tabela_pcp,"
    "  CASE WHEN c.id_contrato IS NULL THEN NULL ELSE c.id_contrato || ' - ' || c.descricao END AS contrato,"
    "  CASE WHEN cl.codigo_cliente IS NULL THEN NULL ELSE cl.codigo_cliente || ' - ' || cl.razao_social END"
    "   AS cliente,"
    "  CASE WHEN itens.por_peso THEN 'KG' ELSE itens.unidade END AS unidade,"
    "  sum(itens.quantidade_produzir) AS quantidade_produzir,"
    "  sum(b.produzido) AS quantidade_produzida,"
    "  sum(itens.quantidade_produzir) - sum(b.produzido) AS falta_produzir"
    "  FROM itens"
    "  JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = itens.id_tabela_pcp"
    "  LEFT JOIN tavro_pcp.contrato c ON c.id_contrato = t.id_contrato"
    "  LEFT JOIN tavro_fin.cliente cl ON cl.codigo_cliente = c.codigo_cliente"
    "  CROSS JOIN LATERAL (SELECT CASE WHEN itens.por_peso THEN coalesce(sum(l.peso), 0) ELSE count(*) END"
    "   AS produzido FROM tavro_pcp.lote_entrada l"
    "   WHERE l.id_item_tabela_pcp = itens.id_item_tabela_pcp AND l.sequencial_produto = itens.sequencial_produto"
    "     AND l.id_tabela_pcp = itens.id_tabela_pcp AND l.producao = 1) b"
    " GROUP BY t.id_tabela_pcp, c.id_contrato, c.descricao, cl.codigo_cliente, cl.razao_social, 4"
    " ORDER BY 4");

} // namespace

// The station is both the Qt parent, which deletes this window, and the source of the order and
// product read at each tick. The constructor runs no query and leaves the timer stopped; showEvent
// starts both.
TF_ImpressaoEtiquetaSaldoProducao::TF_ImpressaoEtiquetaSaldoProducao(TF_ImpressaoEtiquetas* estacao)
    : TF_Pesquisa5(estacao), m_estacao(estacao)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaSaldoProducao"));
    setWindowTitle(QStringLiteral("Saldo Produção"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    grdSaldo = new QTableView(this);
    grdSaldo->setObjectName(QStringLiteral("grdSaldo"));
    // The seven columns follow the order of the query's SELECT list, because AbreSaldo fills them
    // by position. A column added or moved in one has to be added or moved in the other.
    Q_SaldoProducao = new QStandardItemModel(0, 7, this);
    Q_SaldoProducao->setObjectName(QStringLiteral("Q_SaldoProducao"));
    Q_SaldoProducao->setHorizontalHeaderLabels({QStringLiteral("Ordem de Produção"), QStringLiteral("Contrato"),
                                                QStringLiteral("Cliente"), QStringLiteral("Unidade"),
                                                QStringLiteral("Quantidade Estimada"), QStringLiteral("Produzida"),
                                                QStringLiteral("Falta Produzir")});
    grdSaldo->setModel(Q_SaldoProducao);
    grdSaldo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSaldo->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSaldo->verticalHeader()->hide();
    grdSaldo->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdSaldo);
    resize(900, 160);
    TimerSaldo = new QTimer(this);
    TimerSaldo->setObjectName(QStringLiteral("TimerSaldo"));
    TimerSaldo->setInterval(2000);
    connect(TimerSaldo, &QTimer::timeout, this, [this] {
        // A failing read is told once: the timer stops until the window is shown again.
        if (!tavro::guarda([this] { TimerSaldoTimer(); }))
            TimerSaldo->stop();
    });
}

// A null stays an empty cell instead of turning into 0.000. The English locale is fixed, so the
// text doesn't follow the workstation's settings: 1234.5 becomes "1,234.500".
QString TF_ImpressaoEtiquetaSaldoProducao::FormataQuantidade(const QVariant& v)
{
    if (v.isNull())
        return {};
    return QLocale(QLocale::English).toString(v.toDouble(), 'f', 3);
}

// A missing order or product is bound as a null of type qlonglong. In SQL a comparison with null
// is not true, so the `itens` part finds nothing and the grid ends up empty instead of showing
// another order's figures.
void TF_ImpressaoEtiquetaSaldoProducao::AbreSaldo(const QVariant& id_tabela_pcp, const QVariant& sequencial_produto)
{
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(), SqlSaldoProducao,
        {{QStringLiteral("id_tabela_pcp"),
          id_tabela_pcp.isNull() ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(id_tabela_pcp.toLongLong())},
         {QStringLiteral("sequencial_produto"), sequencial_produto.isNull()
                                                    ? QVariant(QMetaType::fromType<qlonglong>())
                                                    : QVariant(sequencial_produto.toLongLong())}});
    // The old rows go once the query has run. When `executa` throws, this line isn't reached and
    // the figures of the last good read stay on screen.
    Q_SaldoProducao->removeRows(0, Q_SaldoProducao->rowCount());
    while (q.next()) {
        QList<QStandardItem*> linha{new QStandardItem(q.value(0).toString()), new QStandardItem(q.value(1).toString()),
                                    new QStandardItem(q.value(2).toString()), new QStandardItem(q.value(3).toString())};
        // Columns 4 to 6 are the planned, produced and outstanding sums. The four before them are
        // plain text and keep the default left alignment.
        for (int c = 4; c < 7; ++c) {
            auto* item = new QStandardItem(FormataQuantidade(q.value(c)));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            linha << item;
        }
        Q_SaldoProducao->appendRow(linha);
    }
}

// Reads the station's details afresh at each tick, so a change of product shows within two
// seconds. With no product loaded the record is empty, both values come back invalid, and
// AbreSaldo treats them as null and empties the grid.
void TF_ImpressaoEtiquetaSaldoProducao::TimerSaldoTimer()
{
    const QSqlRecord& d = m_estacao->DetalhesProduto();
    AbreSaldo(d.value(QStringLiteral("id_tabela_pcp")), d.value(QStringLiteral("sequencial_produto")));
}

void TF_ImpressaoEtiquetaSaldoProducao::showEvent(QShowEvent* e)
{
    TF_Pesquisa5::showEvent(e);
    TimerSaldo->start();
    // The figures as the window opens, not two seconds later.
    QTimer::singleShot(0, this, [this] {
        // The window may have been hidden between the posting of this call and its run, hence the
        // visibility test. A failure here stops the timer just as a failing tick does, so the same
        // error isn't repeated two seconds later.
        if (isVisible() && !tavro::guarda([this] { TimerSaldoTimer(); }))
            TimerSaldo->stop();
    });
}

// Stopped before the base class handles the hide, so no tick queries for a hidden window.
// showEvent starts the timer again, also after a failure had stopped it.
void TF_ImpressaoEtiquetaSaldoProducao::hideEvent(QHideEvent* e)
{
    TimerSaldo->stop();
    TF_Pesquisa5::hideEvent(e);
}
