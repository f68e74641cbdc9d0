// The station's pallets: the open pallet of a palletised order item, filled box by box
// (each box's transaction puts it on the item's open pallet and concludes the pallet it
// fills), its panel, closing and reopening by hand, the pallet label and the printer
// graphics the order's layouts need.
#include "Banco.h"
#include "C_Global_Form5.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaInternaGRF.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>

using tavro::Data_Base;
using tavro::executa;
using tavro::primeiroValor;

namespace {

// The session lists of the graphics: the current order, and the layouts to offer.
constexpr int ChaveOrdemGRF = 88;

// Read for the current order's item by DecidePallet and, in PalletConcluido, for a pallet of
// another item. The switches are coalesced to 0, so a null setting counts as off, but
// id_layout_etiqueta_pallet stays null on purpose: DecidePallet tests that null to fall back on
// the company's layout. The material is a LEFT JOIN, so a product without one still returns its
// row, with a null warehouse. Any unit other than 'C', null included, is shown as 'Kg'.
const QString SqlItemPallet = QStringLiteral(
    "/*PRG# 4902*/ SELECT i.id_item_tabela_pcp, coalesce(i.imprime_etiqueta_pallet, 0) AS imprime_etiqueta_pallet,"
    " i.id_layout_etiqueta_pallet, coalesce(i.quantidade_produzida_pallet, 0) AS quantidade_produzida_pallet,"
    " i.unidade_produzida_pallet, CASE WHEN i.unidade_produzida_pallet = 'C' THEN 'Cx' ELSE 'Kg' END AS unidade,"
    " coalesce(i.pallet_distinto, 0) AS pallet_distinto,"
    " coalesce(i.enderecar_automaticamente, 0) AS enderecar_automaticamente, i.id_endereco_almoxarifado,"
    " m.codigo_almoxarifado, i.sequencial_produto"
    "  FROM tavro_pcp.item_tabela_pcp i"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    "  LEFT JOIN tavro_mat.material m ON m.id_material = p.id_material"
    " WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp");

// The LEFT JOIN keeps the parameter row when no layout is configured or the configured one no
// longer exists; ativo_homogeneo is then null, which DecidePallet treats like an inactive layout.
const QString SqlLayoutPallet =
    QStringLiteral("/*PRG# 4902*/ SELECT p.layout_pallet_homogeneo, e.ativo AS ativo_homogeneo"
                   "  FROM tavro_pcp.parametros p"
                   "  LEFT JOIN tavro_ven.layout_exp e ON e.id_layout_exp = p.layout_pallet_homogeneo"
                   " WHERE p.codigo_empresa = :codigo_empresa");

// The item's open pallet (this terminal's when the item keeps pallets apart) with what it
// holds, and the newest earlier pallet of the item that may be reopened.
const QString SqlBuscaPallet = QStringLiteral(
    "/*PRG# 4902*/ WITH a AS (SELECT tavro_pcp.pkg_pallet__pallet_aberto_item(:id_item_tabela_pcp, :nome_terminal)"
    "  AS id_pallet)"
    " SELECT p.id_pallet, p.situacao, i.quantidade_produzida_pallet AS quantidade_programada,"
    "  coalesce(tavro_pcp.pkg_pallet__produzido_estacao(p.id_pallet), 0) AS quantidade_produzida"
    "  FROM a JOIN tavro_pcp.pallet p ON p.id_pallet = a.id_pallet"
    "  JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp");
// Takes the nearest lower id that passes the filters, not simply the id minus one. With pallets
// 10, 12 and 15 of one item and 15 current, it returns 12, or 10 if 12 has situacao 'E'. When the
// item keeps pallets apart, only those of the same terminal qualify.
const QString SqlBuscaPalletAnterior = QStringLiteral(
    "/*PRG# 4902*/ SELECT p.id_pallet, coalesce(tavro_pcp.pkg_pallet__produzido_estacao(p.id_pallet), 0)"
    "  AS quantidade_produzida"
    "  FROM tavro_pcp.pallet p JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp"
    " WHERE p.id_item_tabela_pcp = :id_item_tabela_pcp AND p.id_pallet < :id_pallet AND p.situacao <> 'E'"
    "   AND p.origem = 'P' AND (i.pallet_distinto <> 1 OR p.nome_terminal = :nome_terminal)"
    " ORDER BY p.id_pallet DESC LIMIT 1");

// Q_GRF: the layouts of the items of the orders under key 88.
const QString SqlGRF = QStringLiteral(
    "/*PRG# 4902*/ SELECT i.id_item_tabela_pcp, i.id_tabela_pcp, coalesce(i.id_layout_exp, m.id_layout_exp)"
    " AS id_layout_exp, i.id_layout_exp_secundario, i.id_layout_exp_reprocesso, i.id_layout_etiqueta_pallet,"
    " pa.layout_pallet_homogeneo, i.sequencial_produto, t.codigo_empresa"
    "  FROM tavro_pcp.item_tabela_pcp i"
    "  JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp"
    "  JOIN tavro_pcp.linha_producao l ON l.id_linha_producao = t.id_linha_producao"
    "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    "  LEFT JOIN tavro_mat.material m ON m.id_material = p.id_material"
    "  LEFT JOIN tavro_pcp.parametros pa ON pa.codigo_empresa = l.codigo_empresa"
    " WHERE i.id_tabela_pcp IN (SELECT CAST(c.numero AS bigint) FROM tavro.clausula_in c WHERE c.chave = :chave)");
// Q_CarregaGRF: whether a layout of the order's items needs graphics packages.
const QString SqlCarregaGRF = QStringLiteral(
    "/*PRG# 4902*/ SELECT g.id_layout_exp, g.id_pacote_grf FROM tavro_ven.layout_exp_grf g"
    "  JOIN tavro_pcp.pacote_grf pg ON pg.id_pacote_grf = g.id_pacote_grf"
    " WHERE g.id_layout_exp IN (SELECT x FROM tavro_pcp.item_tabela_pcp i"
    "   JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    "   LEFT JOIN tavro_mat.material m ON m.id_material = p.id_material"
    "   CROSS JOIN LATERAL (VALUES (coalesce(i.id_layout_exp, m.id_layout_exp)), (i.id_layout_exp_secundario),"
    "     (i.id_layout_exp_reprocesso), (i.id_layout_etiqueta_pallet)) v(x)"
    "  WHERE i.id_tabela_pcp = :id_tabela_pcp)");

// Boxes as whole numbers, weights with three decimals (as the station's weights).
QString quantidade(const QVariant& v, bool caixas)
{
    return caixas ? QString::number(qRound64(v.toDouble())) : QString::number(v.toDouble(), 'f', 3);
}

} // namespace

// Must run once, before anything refreshes the panel: habilitarPallet and AtualizaPainelPallet
// write straight into the labels created here. A second run would connect the buttons again, and
// one click would then run its handler twice.
void TF_ImpressaoEtiquetas::MontaPainelPallet()
{
    auto* g = new QGridLayout(PnlPallet);
    // The labels belong to PnlPallet, which deletes them with itself. The object name makes each
    // one reachable by findChild or a style sheet.
    const auto rotulo = [this](const char* nome, const QString& texto) {
        auto* l = new QLabel(texto, PnlPallet);
        l->setObjectName(QString::fromLatin1(nome));
        return l;
    };
    lb_Pallet = rotulo("lb_Pallet", QStringLiteral("0"));
    lb_Programado = rotulo("lb_Programado", QStringLiteral("0"));
    lb_UndProgramado = rotulo("lb_UndProgramado", QString());
    lb_Produzido = rotulo("lb_Produzido", QStringLiteral("0"));
    lb_UndProduzido = rotulo("lb_UndProduzido", QString());
    lb_Saldo = rotulo("lb_Saldo", QStringLiteral("0"));
    lb_UndSaldo = rotulo("lb_UndSaldo", QString());
    g->addWidget(new QLabel(QStringLiteral("Pallet"), PnlPallet), 0, 0);
    g->addWidget(lb_Pallet, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Programado"), PnlPallet), 1, 0);
    g->addWidget(lb_Programado, 1, 1);
    g->addWidget(lb_UndProgramado, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Produzido"), PnlPallet), 2, 0);
    g->addWidget(lb_Produzido, 2, 1);
    g->addWidget(lb_UndProduzido, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Saldo"), PnlPallet), 3, 0);
    g->addWidget(lb_Saldo, 3, 1);
    g->addWidget(lb_UndSaldo, 3, 2);
    g->addWidget(b_pallet, 4, 0, 1, 3);
    g->addWidget(b_reabrirpallet, 5, 0, 1, 3);
    // Hidden until AtualizaPainelPallet finds an earlier pallet that may be reopened.
    b_reabrirpallet->setVisible(false);
    connect(b_pallet, &QPushButton::clicked, this, [this] { tavro::guarda([this] { b_palletClick(); }); });
    connect(b_reabrirpallet, &QPushButton::clicked, this,
            [this] { tavro::guarda([this] { b_reabrirpalletClick(); }); });
    connect(btnCarregarGRF, &QToolButton::clicked, this, [this] { tavro::guarda([this] { btnCarregarGRFClick(); }); });
}

// Decides from the current order's item whether the station works with pallets. There are three
// ways out: the item is not palletised and the panel is hidden; it is palletised but has no usable
// label layout, and Abort is thrown; or the panel is opened by habilitarPallet(1), which also
// finds or creates the pallet.
void TF_ImpressaoEtiquetas::DecidePallet()
{
    const QVariant item = OrdemAtual().value(QStringLiteral("id_item_tabela_pcp"));
    // Emptied before the query, so an order without an item, or an item that is not found, cannot
    // go on with the settings of the previous one.
    m_itemPallet = QSqlRecord();
    if (!item.isNull()) {
        QSqlQuery q = executa(Data_Base(), SqlItemPallet, {{QStringLiteral("id_item_tabela_pcp"), item.toLongLong()}});
        if (q.next())
            m_itemPallet = q.record();
    }
    // On an empty record value() gives an invalid QVariant, which toInt turns into 0, so a missing
    // item takes the same path as one that is not palletised.
    const bool palletiza = m_itemPallet.value(QStringLiteral("imprime_etiqueta_pallet")).toInt() == 1;
    tavro::MostraBotao(ToolBar1(), btnEtqPallet, palletiza);
    if (!palletiza) {
        habilitarPallet(0);
        nId_Pallet = 0;
        return;
    }
    // The company's layout matters only when the item has none of its own; an item with a layout
    // goes on without this check.
    if (m_itemPallet.value(QStringLiteral("id_layout_etiqueta_pallet")).isNull()) {
        QSqlQuery q =
            executa(Data_Base(), SqlLayoutPallet, {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa}});
        // The order of the tests matters: the columns can be read only after next() has found a
        // row. No parameter row, a null layout and an ativo other than 1 all give false.
        const bool ativo = q.next() && !q.value(0).isNull() && q.value(1).toInt() == 1;
        q.finish();
        if (!ativo) {
            habilitarPallet(0);
            ExibeMensagemPadrao(QStringLiteral("Não existe Layout Pallet Homogêneo configurado nos parametros de "
                                               "produção ou o mesmo encontra-se Inativo!"),
                                15, false);
            Habilita_Desabilita_Botoes(false);
            // Leaves before habilitarPallet(1), so no pallet is created here for an item whose
            // label has no layout to print with.
            throw tavro::Abort();
        }
    }
    habilitarPallet(1);
}

// Only the value 1 shows the panel; any other value, or an empty m_itemPallet, hides it. When
// shown, it fills the fixed fields, lets AtualizaPainelPallet look for the open pallet and creates
// one if there is none. It can be entered again from within itself: the refresh may conclude a
// full pallet, and PalletConcluido then calls this method for the next one.
void TF_ImpressaoEtiquetas::habilitarPallet(int ativa)
{
    if (ativa != 1 || m_itemPallet.isEmpty()) {
        PnlPallet->setVisible(false);
        return;
    }
    // Shown before the refresh further down, because AtualizaPainelPallet returns without reading
    // anything while the panel is not visible.
    PnlPallet->setVisible(true);
    const QString unidade = m_itemPallet.value(QStringLiteral("unidade")).toString();
    const bool caixas = m_itemPallet.value(QStringLiteral("unidade_produzida_pallet")).toString() == QLatin1String("C");
    for (QLabel* l : {lb_UndProgramado, lb_UndProduzido, lb_UndSaldo})
        l->setText(unidade);
    // Has to be set before the refresh, which copies this text into the balance when the item has
    // no open pallet.
    lb_Programado->setText(quantidade(m_itemPallet.value(QStringLiteral("quantidade_produzida_pallet")), caixas));
    // The warehouse of a new pallet: the process's, else the line's, else the item's.
    double almoxarifado = m_itemPallet.value(QStringLiteral("codigo_almoxarifado")).toDouble();
    // The process's warehouse counts only while its panel is in use and the code is above 0. With
    // 10 on the item, 20 on the line and 30 on the process, the result is 30; with the process
    // panel hidden it is 20, and with a null on the line as well it is 10. The line is tested for
    // null, not for 0, so a 0 there still replaces the item's warehouse.
    const double processo =
        pnlProcesso->isVisibleTo(this) ? Contexto().valorProcesso(QStringLiteral("codigo_almoxarifado")).toDouble() : 0;
    const QVariant linha = Contexto().valorLinha(QStringLiteral("codigo_almoxarifado_producao"));
    if (processo > 0)
        almoxarifado = processo;
    else if (!linha.isNull())
        almoxarifado = linha.toDouble();
    // Cleared here because the refresh can return before it reaches its own reset.
    nId_PalletAnterior = 0;
    // On true the refresh has already dealt with a full pallet, and the nested calls have written
    // nId_Pallet and the labels. Going on would repeat that work.
    if (AtualizaPainelPallet())
        return; // a full pallet was concluded and the next one prepared
    // A pallet is created only when none is open and a product code is known. The refresh after it
    // then reads the new pallet's quantities from the database.
    if (nId_Pallet == 0 && !codigo_produto_new.isEmpty()) {
        nId_Pallet = CriaPallet(codigo_produto_new, almoxarifado,
                                m_itemPallet.value(QStringLiteral("id_item_tabela_pcp")).toDouble());
        (void)AtualizaPainelPallet();
    }
    lb_Pallet->setText(QString::number(qlonglong(nId_Pallet)));
}

// Returns the id of the item's pallet, or 0 when the routine answers null. The product code is
// first turned into its sequencial_produto, and a code that is not found is sent as 0. A warehouse
// of 0 or less is sent as null, so the database does not receive 0 as a warehouse code.
double TF_ImpressaoEtiquetas::CriaPallet(const QString& codigoProduto, double almoxarifado, double idItem)
{
    const QVariant produto =
        primeiroValor(Data_Base(),
                      QStringLiteral("/*PRG# 4902*/ SELECT sequencial_produto FROM tavro_ven.produto"
                                     " WHERE codigo_produto = :codigo_produto"),
                      {{QStringLiteral("codigo_produto"), codigoProduto}});
    // One routine finds or opens the item's pallet under the item's lock: two terminals
    // sharing the item never open two.
    return primeiroValor(
               Data_Base(),
               QStringLiteral("/*PRG# 4902*/ SELECT tavro_pcp.pkg_pallet__cria_pallet_estacao(:id_item_tabela_pcp,"
                              " :nome_terminal, :sequencial_produto, :codigo_almoxarifado, :desmontar)"),
               {{QStringLiteral("id_item_tabela_pcp"), qlonglong(idItem)},
                {QStringLiteral("nome_terminal"), nomeTerminal},
                {QStringLiteral("sequencial_produto"), produto.isNull() ? QVariant(0) : produto},
                {QStringLiteral("codigo_almoxarifado"), almoxarifado > 0 ? QVariant(almoxarifado) : QVariant()},
                {QStringLiteral("desmontar"), m_parametros.value(QStringLiteral("desmontar_pallet_ler_etq_exp"))}})
        .toDouble();
}

// Rereads the open pallet and rewrites nId_Pallet, nId_PalletAnterior and the labels. It is more
// than a display refresh: a pallet found full is concluded here, which can print its label and
// open the next one. It returns true only in that case, and habilitarPallet relies on this to
// stop.
bool TF_ImpressaoEtiquetas::AtualizaPainelPallet()
{
    // isVisible is also false while a parent widget is hidden. The fields and labels then keep
    // their earlier values, and false does not mean that there is no open pallet.
    if (m_itemPallet.isEmpty() || !PnlPallet->isVisible())
        return false;
    const QVariant item = m_itemPallet.value(QStringLiteral("id_item_tabela_pcp"));
    const bool caixas = m_itemPallet.value(QStringLiteral("unidade_produzida_pallet")).toString() == QLatin1String("C");
    QSqlQuery q = executa(
        Data_Base(), SqlBuscaPallet,
        {{QStringLiteral("id_item_tabela_pcp"), item.toLongLong()}, {QStringLiteral("nome_terminal"), nomeTerminal}});
    // With no open pallet the whole programmed quantity is still to be produced, so the balance
    // repeats that label. Hiding the button is enough to block reopening, since
    // b_reabrirpalletClick tests its visibility.
    if (!q.next()) {
        nId_Pallet = 0;
        lb_Pallet->setText(QStringLiteral("0"));
        lb_Produzido->setText(quantidade(0, caixas));
        lb_Saldo->setText(lb_Programado->text());
        b_reabrirpallet->setVisible(false);
        return false;
    }
    nId_Pallet = q.value(QStringLiteral("id_pallet")).toDouble();
    const double programado = q.value(QStringLiteral("quantidade_programada")).toDouble();
    const double produzido = q.value(QStringLiteral("quantidade_produzida")).toDouble();
    // The values are copied out first, because the row can no longer be read after finish().
    q.finish();
    const double saldo = programado - produzido;
    lb_Pallet->setText(QString::number(qlonglong(nId_Pallet)));
    lb_Produzido->setText(quantidade(produzido, caixas));
    lb_Saldo->setText(quantidade(saldo, caixas));
    // The previous pallet may be reopened while this one is still empty.
    nId_PalletAnterior = 0;
    // The first box ends the chance to reopen: from then on nId_PalletAnterior stays 0 and the
    // button is hidden.
    if (produzido <= 0) {
        QSqlQuery a = executa(Data_Base(), SqlBuscaPalletAnterior,
                              {{QStringLiteral("id_item_tabela_pcp"), item.toLongLong()},
                               {QStringLiteral("id_pallet"), qlonglong(nId_Pallet)},
                               {QStringLiteral("nome_terminal"), nomeTerminal}});
        if (a.next())
            nId_PalletAnterior = a.value(0).toDouble();
    }
    // The text is set even when the id is 0; the next line hides the button then, so "Reabrir 0"
    // is not seen.
    b_reabrirpallet->setText(QStringLiteral("<F6> Reabrir ") + QString::number(qlonglong(nId_PalletAnterior)));
    b_reabrirpallet->setVisible(nId_PalletAnterior != 0);
    // A pallet full by the item's capacity (changed since, or filled elsewhere) is concluded
    // here; a capacity of 0 or none never concludes a pallet by itself.
    if (programado > 0 && saldo <= 0 && produzido > 0) {
        // With 40 programmed, 38 produced leaves a balance of 2 and the pallet stays open, while
        // 40 or 41 leaves 0 or -1 and gets here. The id is held apart from nId_Pallet, which
        // PalletConcluido replaces with the next pallet's through habilitarPallet(1).
        const double cheio = nId_Pallet;
        // The label is printed only by the call that concluded the pallet. On false the panel is
        // just read again, so two stations that see the same full pallet do not both print.
        if (ConcluirPallet(cheio, true))
            PalletConcluido(qint64(cheio));
        else
            (void)AtualizaPainelPallet();
        return true;
    }
    return false;
}

// True only when the routine answers 1; a null or any other answer counts as not concluded. The
// automatic path passes soCheio as true, while closing by hand passes false because the pallet may
// be only partly filled.
bool TF_ImpressaoEtiquetas::ConcluirPallet(double idPallet, bool soCheio)
{
    return primeiroValor(
               Data_Base(),
               QStringLiteral("/*PRG# 4902*/ SELECT tavro_pcp.pkg_pallet__conclui_pallet_estacao(:id_pallet, :cheio)"),
               {{QStringLiteral("id_pallet"), qlonglong(idPallet)}, {QStringLiteral("cheio"), soCheio ? 1 : 0}})
               .toInt() == 1;
}

// To be called only after ConcluirPallet has returned true for this pallet. It addresses the
// pallet if the item asks for it, prints the label and then prepares the next pallet, in that
// order.
void TF_ImpressaoEtiquetas::PalletConcluido(qint64 idPallet)
{
    // The settings of the pallet's own item (the station may be on another one by now).
    QSqlRecord item = m_itemPallet;
    const QVariant idItem = primeiroValor(Data_Base(),
                                          QStringLiteral("/*PRG# 4902*/ SELECT id_item_tabela_pcp FROM tavro_pcp.pallet"
                                                         " WHERE id_pallet = :id_pallet"),
                                          {{QStringLiteral("id_pallet"), idPallet}});
    // With the station on item 7 and a pallet of item 5, the record of item 5 is loaded, so the
    // addressing and the label layout come from item 5. m_itemPallet itself is left alone, because
    // the panel still belongs to item 7.
    if (!idItem.isNull() &&
        idItem.toLongLong() != m_itemPallet.value(QStringLiteral("id_item_tabela_pcp")).toLongLong()) {
        QSqlQuery q = executa(Data_Base(), SqlItemPallet, {{QStringLiteral("id_item_tabela_pcp"), idItem}});
        if (q.next())
            item = q.record();
    }
    // Addressed at once when the item asks; a failure is told, the label printed anyway.
    if (item.value(QStringLiteral("enderecar_automaticamente")).toInt() == 1) {
        const QVariant endereco = item.value(QStringLiteral("id_endereco_almoxarifado"));
        QString falha;
        // Both the ID_CAMARA lookup and the allocation are inside the try, so a failure in either
        // becomes the text in falha and the label still follows. An exception of another type
        // would leave the method before the label is printed.
        try {
            const QVariant camara =
                BuscaValor(QStringLiteral("TAVRO_MAT.ENDERECO_ALMOXARIFADO"), QStringLiteral("ID_CAMARA"),
                           QStringLiteral("ID_ENDERECO_ALMOXARIFADO"), QString(), endereco);
            executa(Data_Base(),
                    QStringLiteral("/*PRG# 4902*/ SELECT tavro_pcp.pkg_pallet__alocar_pallet(:id_pallet, :id_endereco,"
                                   " :id_camara)"),
                    {{QStringLiteral("id_pallet"), idPallet},
                     {QStringLiteral("id_endereco"), endereco},
                     {QStringLiteral("id_camara"), camara}});
        } catch (const tavro::ErroBanco& e) {
            falha = e.textoOperador();
        } catch (const tavro::Erro& e) {
            falha = e.mensagem();
        }
        if (!falha.isEmpty())
            ExibeMensagemPadrao(QStringLiteral("O Pallet ") + QString::number(idPallet) +
                                    QStringLiteral(" foi encerrado, mas não foi endereçado: ") + falha,
                                15, true);
    }
    // The layout is that of the pallet's own item and may be null, when the item relies on the
    // company's layout. The printer port and the line are those of this station.
    tavro::etiqueta::ImprimeEtiquetaPallet(idPallet, item.value(QStringLiteral("id_layout_etiqueta_pallet")),
                                           Contexto().portaImpressora, Contexto().idLinha());
    // Works on m_itemPallet, not on the local record, so the next pallet is prepared for the item
    // the station is on now.
    habilitarPallet(1);
}

// Closes the open pallet by hand, whether full or not, provided something has been produced on it.
void TF_ImpressaoEtiquetas::b_palletClick()
{
    if (!PnlPallet->isVisible() || nId_Pallet == 0)
        return;
    const double pallet = nId_Pallet;
    // Asked of the database again, because the label on the panel shows only the quantity of the
    // last refresh and other terminals may fill the same pallet.
    const double produzido = primeiroValor(Data_Base(),
                                           QStringLiteral("/*PRG# 4902*/ SELECT coalesce("
                                                          "tavro_pcp.pkg_pallet__produzido_estacao(:id_pallet), 0)"),
                                           {{QStringLiteral("id_pallet"), qlonglong(pallet)}})
                                 .toDouble();
    if (produzido <= 0) {
        ExibeMensagemPadrao(
            QStringLiteral("Atenção! Não é possível encerrar um pallet que ainda não começou a ser produzido!"), 15,
            false);
        return;
    }
    // No is the default button, and any answer other than Yes leaves the pallet open.
    if (tavro::modal::mensagem(QMessageBox::Question, QStringLiteral("Confirmação"),
                               QStringLiteral("Deseja encerrar o Pallet: ") + QString::number(qlonglong(pallet)) +
                                   QStringLiteral(" e emitir a etiqueta do mesmo?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this) != QMessageBox::Yes)
        return;
    // Concluded only if still open: another terminal sharing it may have concluded it.
    if (ConcluirPallet(pallet, false)) {
        // This ends in habilitarPallet(1) by itself, so only the other branch has to call it.
        PalletConcluido(qint64(pallet));
    } else {
        ExibeMensagemPadrao(QStringLiteral("O Pallet ") + QString::number(qlonglong(pallet)) +
                                QStringLiteral(" não está mais aberto: foi encerrado em outra estação!"),
                            15, true);
        // Drops the concluded pallet from the panel and takes up the item's open one, or creates
        // it.
        habilitarPallet(1);
    }
}

void TF_ImpressaoEtiquetas::b_reabrirpalletClick()
{
    // The button is tested as well as the id, because AtualizaPainelPallet can hide it without
    // clearing nId_PalletAnterior when no pallet is open.
    if (!PnlPallet->isVisible() || nId_PalletAnterior == 0 || !b_reabrirpallet->isVisible())
        return;
    // The pallets the question is about, taken before it is asked.
    const double anterior = nId_PalletAnterior, atual = nId_Pallet;
    if (tavro::modal::mensagem(QMessageBox::Question, QStringLiteral("Confirmação"),
                               QStringLiteral("Deseja reabrir o Pallet: ") + QString::number(qlonglong(anterior)) +
                                   QStringLiteral(" ?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this) != QMessageBox::Yes)
        return;
    // Both ids go to the routine in one call: the pallet that is current and the earlier one that
    // is to take its place.
    try {
        executa(Data_Base(),
                QStringLiteral("/*PRG# 4902*/ SELECT tavro_pcp.pkg_pallet__reabre_pallet_anterior(:id_pallet,"
                               " :id_pallet_anterior)"),
                {{QStringLiteral("id_pallet"), qlonglong(atual)},
                 {QStringLiteral("id_pallet_anterior"), qlonglong(anterior)}});
    } catch (const tavro::ErroBanco& e) {
        // Only TV001 is handled here as a message for the operator, after which the panel is read
        // again so that it matches the database. Any other database error goes on to the caller.
        if (e.codigo() != QLatin1String("TV001"))
            throw;
        ExibeMensagemPadrao(e.textoOperador(), 15, true);
        (void)AtualizaPainelPallet();
        return;
    }
    // Set at once so that the panel names the reopened pallet; the refresh then replaces it with
    // the pallet the database gives as open.
    nId_Pallet = anterior;
    lb_Pallet->setText(QString::number(qlonglong(anterior)));
    (void)AtualizaPainelPallet();
}

// Reloads m_grf for the current order and shows the graphics button only if a layout of its items
// needs a package. It has to run when the order changes, since btnCarregarGRFClick works from
// m_grf alone.
void TF_ImpressaoEtiquetas::AtualizaGRF()
{
    m_grf.clear();
    const QVariant ordem = OrdemAtual().value(QStringLiteral("id_tabela_pcp"));
    // Cleared even without an order, so the previous order's id does not stay in the session list.
    LimpaClausulaIn(ChaveOrdemGRF);
    bool precisa = false;
    if (!ordem.isNull()) {
        InsereClausulaIn(ChaveOrdemGRF, QList<qint64>{ordem.toLongLong()});
        QSqlQuery q = executa(Data_Base(), SqlGRF, {{QStringLiteral("chave"), ChaveOrdemGRF}});
        while (q.next())
            m_grf.push_back(q.record());
        q.finish();
        // The list under the key holds a single order, so the first row gives the same
        // id_tabela_pcp as the others. With no rows the query is skipped and the button stays
        // hidden.
        if (!m_grf.empty())
            precisa = !primeiroValor(Data_Base(), SqlCarregaGRF,
                                     {{QStringLiteral("id_tabela_pcp"),
                                       m_grf.front().value(QStringLiteral("id_tabela_pcp")).toLongLong()}})
                           .isNull();
    }
    tavro::MostraBotao(ToolBar1(), btnCarregarGRF, precisa);
}

// Gathers the distinct layouts of the rows in m_grf and hands them to the dialog through the
// session list. Rows with layouts 5, null, null, 8, 9 and 5, 6, null, 8, 9 give the list 5, 0, 8,
// 9, 6.
void TF_ImpressaoEtiquetas::btnCarregarGRFClick()
{
    QList<qint64> layouts;
    for (const QSqlRecord& r : m_grf)
        for (const char* c : {"id_layout_exp", "id_layout_exp_secundario", "id_layout_exp_reprocesso",
                              "id_layout_etiqueta_pallet", "layout_pallet_homogeneo"}) {
            const qint64 l = r.value(QString::fromLatin1(c)).toLongLong(); // a null as 0
            if (!layouts.contains(l))
                layouts << l;
        }
    // The old list is cleared first, so layouts of an earlier order are not offered, and the new
    // one is complete before the dialog is constructed.
    LimpaClausulaIn(TF_ImpressaoEtiquetaInternaGRF::ChaveLayouts);
    InsereClausulaIn(TF_ImpressaoEtiquetaInternaGRF::ChaveLayouts, layouts);
    TF_ImpressaoEtiquetaInternaGRF pacotes(this);
    // Keeps the dialog a top-level window although this form is its parent.
    pacotes.setWindowFlag(Qt::Window);
    tavro::modal::mostrarModal(&pacotes);
}
