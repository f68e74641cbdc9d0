// The station's weighing cycle: starting production, the tare, the standard weight, the
// confirmation of a weighed box with its checks, and the label record handed to the
// label thread. The box, its label and the order item's closing are recorded by the
// label thread in one transaction; the station shows a pending row until the run ends.
#include "Banco.h"
#include "DiaProducao.h"
#include "Erros.h"
#include "Modal.h"
#include "U_ControleParadaProducao.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaQuantidade.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <vector>

using tavro::Data_Base;
using tavro::executa;
using tavro::primeiroValor;
using tavro::balanca::Marca;

namespace {

// The product and order-item record of the entry. A product without an order still
// has its record (the order columns null).
const QString SqlDetalhesProduto = QStringLiteral(
    "/*PRG# 4902*/ SELECT p.sequencial_produto, p.codigo_produto, p.descricao, p.id_embalagem,"
    " coalesce(p.permite_peso_padrao, 0) AS permite_peso_padrao, p.tipo_peso_padrao,"
    " coalesce(p.quantidade_embalagem, 0) AS quantidade_embalagem,"
    " coalesce(p.embalagem_individual, 0) AS embalagem_individual,"
    " coalesce(p.embalagem_coletiva, 0) AS embalagem_coletiva,"
    " coalesce(p.peso_liquido, 0) AS peso_liquido, coalesce(p.peso_bruto, 0) AS peso_bruto,"
    " p.classificacao AS tipo_classificacao, coalesce(p.utiliza_gancheira, 0) AS utiliza_gancheira,"
    " coalesce(p.tara_gancheira, 0) AS tara_gancheira, coalesce(p.tara_carretilha, 0) AS tara_carretilha,"
    " coalesce(p.variacao_peso_padrao_minimo, 0) AS variacao_peso_padrao_minimo,"
    " coalesce(p.variacao_peso_padrao_maximo, 0) AS variacao_peso_padrao_maximo,"
    " m.id_layout_exp, lm.ativo, t.id_tabela_pcp, i.id_item_tabela_pcp, i.id_ordem_venda, i.sequencial_pedido,"
    " t.data_producao, t.operacao, CASE WHEN t.id_tabela_pcp IS NOT NULL AND t.data_producao IS NULL"
    "   THEN 1 ELSE 0 END AS generica,"
    " coalesce(p.qtd_minima_pecas, 0) AS qtd_minima_pecas, coalesce(p.qtd_maxima_pecas, 0) AS qtd_maxima_pecas,"
    " i.quantidade_produzir + i.quantidade_produzir * coalesce(i.tolerancia, 0) / 100 AS quantidade_produzir,"
    " CASE WHEN i.dias_validade > 0 THEN i.dias_validade ELSE p.dias_validade END AS dias_validade,"
    " coalesce(p.codigo_unidade_medida, 'U') AS tipo_unidade_medida,"
    " coalesce(p.limite_minimo_peso, 0) AS limite_minimo_peso,"
    " coalesce(p.limite_maximo_peso, 0) AS limite_maximo_peso,"
    " pl.numero_lote, pl.operacao AS operacao_lote, i.id_parametro_lote,"
    " coalesce(i.tara_ordem_producao, 0) AS tara_ordem_producao, coalesce(i.id_idioma, lm.id_idioma) AS id_idioma,"
    " i.data_validade, p.dias_congelamento, i.data_abate, i.sexo, i.data_etiqueta,"
    " (SELECT ln.origem FROM tavro_ven.linha ln WHERE ln.sequencial_linha = p.sequencial_linha)"
    "   AS origem_linha_produto,"
    " CASE WHEN coalesce(p.peso_bruto, 0) = 0 THEN 0"
    "      WHEN :origem = 'T' THEN p.peso_bruto * 0.1"
    "      WHEN i.peso_minimo_caixa > 0 THEN i.peso_minimo_caixa"
    "      WHEN i.percentual_variacao_embalagem > 0"
    "        THEN p.peso_bruto - p.peso_bruto * i.percentual_variacao_embalagem / 100"
    "      ELSE p.peso_bruto * 0.3 END AS limite_peso,"
    " coalesce(t.lote_abate_etiqueta, 0) AS lote_abate_etiqueta,"
    " CASE WHEN t.operacao = 'P' AND coalesce(p.exige_etiqueta_interna, 0) = 1 THEN 1 ELSE 0 END"
    "   AS exige_etiqueta_interna,"
    " coalesce((SELECT max(r.retorno_mp_etiqueta_por_peca) FROM tavro_pcp.parametros_produto_retorno r"
    "            WHERE r.sequencial_produto = p.sequencial_produto AND r.id_parametros = :codigo_empresa), 0)"
    "   AS retorno_mp_etiqueta_por_peca,"
    " coalesce(p.utiliza_pre_pesagem, 0) AS utiliza_pre_pesagem,"
    " coalesce(p.imprimir_etiqueta_producao, 0) AS imprimir_etiqueta_producao"
    "  FROM tavro_ven.produto p"
    "  LEFT JOIN tavro_mat.material m ON m.id_material = p.id_material"
    "  LEFT JOIN tavro_ven.layout_exp lm ON lm.id_layout_exp = m.id_layout_exp"
    "  LEFT JOIN tavro_pcp.item_tabela_pcp i"
    "    ON i.sequencial_produto = p.sequencial_produto AND i.id_item_tabela_pcp = :id_item_tabela_pcp"
    "  LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp AND t.id_tabela_pcp = :ordem_producao"
    "  LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = i.id_parametro_lote"
    " WHERE p.codigo_produto = :codigo_produto");

// Tares of the product for the order item and the pieces.
const QString SqlTara = QStringLiteral(
    "/*PRG# 4902*/ SELECT coalesce(e.utiliza_embalagem_plastica, 0) AS utiliza_embalagem_plastica,"
    " coalesce(e.peso_embalagem_plastica, 0) AS peso_embalagem_plastica,"
    " coalesce(CASE WHEN coalesce(i.tara_ordem_producao, 0) <> 0 THEN i.tara_ordem_producao ELSE e.peso END, 0)"
    "   AS peso_embalagem,"
    " coalesce(p.quantidade_embalagem, 0) AS quantidade_embalagem,"
    " coalesce(p.embalagem_individual, 0) AS embalagem_individual,"
    " coalesce(p.embalagem_coletiva, 0) AS embalagem_coletiva,"
    " coalesce(i.tara_embalagem, 0) + coalesce(i.tara_ordem_producao, 0) AS tara_embalagem_prg,"
    " coalesce(i.tara_embalagem, tavro_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc, 1,"
    "   coalesce(i.tara_ordem_producao, 0)) - coalesce(CASE WHEN coalesce(i.tara_ordem_producao, 0) <> 0"
    "   THEN i.tara_ordem_producao ELSE e.peso END, 0)) AS tara_embalagem,"
    " tavro_ven.peso_bruto_produto(p.sequencial_produto, 0, :p_qtd_pc, 1, 0) AS tara_total"
    "  FROM tavro_ven.produto p"
    "  LEFT JOIN tavro_ven.embalagem e ON e.id_embalagem = p.id_embalagem"
    "  LEFT JOIN tavro_pcp.item_tabela_pcp i"
    "    ON i.id_item_tabela_pcp = :id_item_tabela_pcp AND i.sequencial_produto = p.sequencial_produto"
    " WHERE p.codigo_produto = :codigo_produto");

// Layout set on the order item for this product. The inner join to layout_exp means an item
// without a layout returns no row, which is what sends BuscaLayoutEtiqueta on to the material's
// layout. If the product appears more than once in the order, the item with the lowest id decides.
// The :layout_reprocesso parameter works as a switch: any value other than 'N' empties the result.
const QString SqlLayoutOrdem =
    QStringLiteral("/*PRG# 4902*/ SELECT i.id_layout_exp, l.ativo, i.id_idioma FROM tavro_pcp.item_tabela_pcp i"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
                   "  JOIN tavro_ven.layout_exp l ON l.id_layout_exp = i.id_layout_exp"
                   " WHERE i.id_tabela_pcp = :id_tabela_pcp AND p.codigo_produto = :codigo_produto"
                   "   AND :layout_reprocesso = 'N' ORDER BY i.id_item_tabela_pcp LIMIT 1");

// Fallback layout, taken from the product's material. The layout is left-joined, so a row comes
// back even when the material has no layout or points to a missing one. The columns are read by
// position in BuscaLayoutEtiqueta (0 the layout, 2 the active flag), so their order must not
// change.
const QString SqlLayoutMaterial =
    QStringLiteral("/*PRG# 4902*/ SELECT m.id_layout_exp, l.id_idioma, l.ativo FROM tavro_ven.produto p"
                   "  JOIN tavro_mat.material m ON m.id_material = p.id_material"
                   "  LEFT JOIN tavro_ven.layout_exp l ON l.id_layout_exp = m.id_layout_exp"
                   " WHERE p.codigo_produto = :codigo_produto");

// Second layout of the same order item, with the same tie-break as SqlLayoutOrdem. The active flag
// is returned rather than filtered here; buscaLayoutImpressaoSecundario tests it and treats an
// inactive layout as none.
const QString SqlLayoutSecundario =
    QStringLiteral("/*PRG# 4902*/ SELECT i.id_layout_exp_secundario, l.ativo FROM tavro_pcp.item_tabela_pcp i"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
                   "  JOIN tavro_ven.layout_exp l ON l.id_layout_exp = i.id_layout_exp_secundario"
                   " WHERE i.id_tabela_pcp = :id_tabela_pcp AND p.codigo_produto = :codigo_produto"
                   " ORDER BY i.id_item_tabela_pcp LIMIT 1");

// Flags of the production lot. The coalesce makes an unset flag read as 0, so a null switches the
// check off. The columns are read by name through the record ParametroLote returns.
const QString SqlParametroLote = QStringLiteral(
    "/*PRG# 4902*/ SELECT id_parametro_lote, numero_lote, operacao, coalesce(valida_peso, 0) AS valida_peso,"
    " coalesce(valida_qtde_peca, 0) AS valida_qtde_peca,"
    " coalesce(retorno_materia_prima, 0) AS retorno_materia_prima"
    "  FROM tavro_pcp.parametro_lote WHERE id_parametro_lote = :id_parametro_lote");

// Kilograms to whole grams, rounded to the nearest: 12.3456 kg gives 12346 g. Weights are held and
// compared as integers so that limits and the test for zero do not depend on binary fractions.
qint64 gramas(double kg)
{
    return qRound64(kg * 1000.0);
}

// Back to kilograms for the record and the screen: 12346 g gives 12.346 kg.
double kg(qint64 g)
{
    return double(g) / 1000.0;
}

double tres(double v)
{
    return std::round(v * 1000.0) / 1000.0;
}

// Three decimals with a dot and no thousands separator: 1234.5 becomes "1234.500". The separator
// has to go because PesoPadraoSaida reads such a text back and turns commas into dots; "1,234.500"
// would become "1.234.500" and fail to convert.
QString formata(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 3).remove(QLatin1Char(','));
}

// Numbers as the band message writes them: thousands with a dot, decimals with a comma.
QString formataMilhar(double v)
{
    // 1234.5 becomes "1.234,500". This text is for reading by the operator; it must not be put in
    // a field that is converted back to a number.
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(v, 'f', 3);
}

// Paints the confirmation lamp green or grey and keeps the state in the dynamic property "aceso",
// so the state can be asked of the label without parsing its style sheet. The lamp enables nothing
// by itself: the button BitBtn3 is switched separately by the callers.
void luzConfirma(QLabel* led, bool acesa)
{
    led->setProperty("aceso", acesa);
    led->setStyleSheet(QStringLiteral("border-radius: 8px; border: 1px solid #404040; background-color: %1;")
                           .arg(acesa ? QStringLiteral("#00c000") : QStringLiteral("#505050")));
}

} // namespace

void TF_ImpressaoEtiquetas::MensagemPadrao(const QString& texto, int tamanho)
{
    ExibeMensagemPadrao(texto, tamanho, true);
}

// Reads the lot's flags from the database at each call, with no cache, so a caller that needs
// several flags should keep the record, as ImprimeEtiqueta does. Without a lot, or with an unknown
// one, the record is empty; its values then convert to 0 or an empty text, and the lot's checks
// count as switched off.
QSqlRecord TF_ImpressaoEtiquetas::ParametroLote() const
{
    if (parametro_lote <= 0)
        return {};
    QSqlQuery q = executa(Data_Base(), SqlParametroLote, {{QStringLiteral("id_parametro_lote"), parametro_lote}});
    return q.next() ? q.record() : QSqlRecord();
}

// Gathers the state of the screen and of the product into one structure and lets DecideConfirmacao
// judge it. It changes nothing, so it can be asked at any moment. PesoPadraoSaida and
// BitBtn31Click both go through here, so a typed standard weight and a confirmed reading meet the
// same conditions.
tavro::estacao::DecisaoConfirmacao TF_ImpressaoEtiquetas::DecisaoConfirmacaoAtual(bool estavel, bool caixaNova,
                                                                                  qint64 liquidoGramas) const
{
    tavro::estacao::SituacaoConfirmacao s;
    // The disabled start button is the mark of a started production: B_ProducaoClick disables it
    // as part of the start, and Rearma and CheckBox5Click read the same mark. Enabling the button
    // for some other reason would make confirmations be judged as if production had not begun.
    s.producaoIniciada = !B_Producao->isEnabled();
    // A text in the product field is not enough. The entry must have completed and its record must
    // be loaded, since the limits and the tare come from that record.
    s.produtoPronto = m_produtoPronto && !m_detalhes.isEmpty() && !Edit2->text().trimmed().isEmpty();
    s.taraValida = !m_taraNegativa;
    s.pesoEstavel = estavel;
    s.caixaNova = caixaNova;
    s.liquidoGramas = liquidoGramas;
    s.validaPesoMinimoMaximo = validaPesoMinimoMaximo;
    // Labels whose weight is not the one weighed (a share per piece, a nominal standard
    // weight) are left to the label's own check; carcass-rail lines have none.
    s.verificaFaixa = Contexto().v_origem != QLatin1String("T") && !cbPesoPadraoVariavel->isChecked() &&
                      m_detalhes.value(QStringLiteral("retorno_mp_etiqueta_por_peca")).toInt() != 1;
    // The limits are kept in kilograms by AbreDetalhesProduto and converted here, so that they are
    // compared with the net weight in the same unit.
    s.minimoGramas = gramas(peso_minimo);
    s.maximoGramas = gramas(peso_maximo);
    return tavro::estacao::DecideConfirmacao(s);
}

bool TF_ImpressaoEtiquetas::LoteRetornoPorPeca() const
{
    // One condition for the count of labels and the share of the weight.
    return !m_detalhes.isEmpty() && m_detalhes.value(QStringLiteral("retorno_mp_etiqueta_por_peca")).toInt() == 1 &&
           ParametroLote().value(QStringLiteral("retorno_materia_prima")).toInt() == 1 && AdrockSpinEdit1->value() > 1;
}

// ---------------------------------------------------------------------------------
// Start of production

void TF_ImpressaoEtiquetas::B_ProducaoClick()
{
    // A second call after the start does nothing. Otherwise it would clear the product and order
    // codes in the middle of the work.
    if (!B_Producao->isEnabled())
        return;
    // Manual weighing: the reading switch is ticked before Liga is called. In automatic mode
    // (CheckBox2), or where the switch is hidden, this step is skipped.
    if (!CheckBox2->isChecked() && b_Liga->isVisible()) {
        b_Liga->setEnabled(true);
        b_Liga->setChecked(true);
        Liga();
    }
    Operacao = QStringLiteral("PR");
    producao = true;
    segunda_via = false;
    // Production starts without a product: the codes are emptied here and the order item is filled
    // again by AbreDetalhesProduto from the selector's current row.
    codigo_produto_new.clear();
    id_item_tabela_pcp_new.clear();
    if (parametroPeriferico.TerminalSemPortaSerial == 0 && objBalanca &&
        objBalanca->estado() == tavro::balanca::EstadoLigacao::Desligada)
        objBalanca->ligar();
    // A box already standing on the scale is not a new box: the scale must be seen
    // emptied (or below the product's limit) before the first weighing.
    Nova_Pesagem = false;
    // Must be set before AtualizaControlesPrePesagem below, which enables the pre-label button
    // according to it.
    pesagemAtiva = true;
    Habilita_Desabilita_Botoes(true);
    Edit2->setFocus();
    B_Producao->setEnabled(false);
    edtEtiqueta->setEnabled(true);
    edtEtiqueta->setStyleSheet(QStringLiteral("background-color: white;"));
    // On a print-protocol scale there is no reading to wait for: the key itself asks for one. So,
    // when a product is already shown and the standard weight is not in use, the lamp and the
    // button are switched on before any weight exists.
    if (parametroPeriferico.protocoloBalancaPrix == 1 && !CheckBox5->isChecked() && !Label5->text().isEmpty()) {
        luzConfirma(LedConfirma, true);
        lblPesoBruto->setText(QStringLiteral("Aguardando pesagem..."));
        lblPesoLiq->setText(QStringLiteral("0.000"));
        BitBtn3->setEnabled(true);
    }
    AtualizaControlesPrePesagem();
    BuscaLote();
}

// Brings the pre-label button and the pieces field in line with pesagemAtiva and
// vUtilizaPrePesagem. It can only lock the pieces field, never unlock it, so releasing it is up to
// another step.
void TF_ImpressaoEtiquetas::AtualizaControlesPrePesagem()
{
    if (btnLerPreEtiqueta->isVisible())
        btnLerPreEtiqueta->setEnabled(pesagemAtiva);
    // A pre-weighed product takes its pieces from the pre-label (other defaults of the
    // pieces field are the product entry's).
    if (vUtilizaPrePesagem && Contexto().valorLinha(QStringLiteral("confirmar_pecas_secundaria")).toInt() != 1)
        AdrockSpinEdit1->setReadOnly(true);
}

// ---------------------------------------------------------------------------------
// The product's record (the product entry itself: U_ImpressaoEtiquetasProduto.cpp)

bool TF_ImpressaoEtiquetas::AbreDetalhesProduto()
{
    // The order and its item come from one row: the selector's current one.
    const QSqlRecord ordem = OrdemAtual();
    // Without an order the id is 0. The query still returns the product, with the order columns
    // null, so the product can be shown; BitBtn31Click later refuses the box because it requires
    // an id above zero.
    vIdTabelaPcP = ordem.isEmpty() ? 0 : ordem.value(QStringLiteral("id_tabela_pcp")).toDouble();
    id_item_tabela_pcp_new = ordem.isEmpty() ? QString() : ordem.value(QStringLiteral("id_item_tabela_pcp")).toString();
    QSqlQuery q = executa(Data_Base(), SqlDetalhesProduto,
                          {{QStringLiteral("ordem_producao"), vIdTabelaPcP},
                           {QStringLiteral("id_item_tabela_pcp"), id_item_tabela_pcp_new.toDouble()},
                           {QStringLiteral("codigo_produto"), codigo_produto_new},
                           {QStringLiteral("origem"), Contexto().v_origem},
                           {QStringLiteral("codigo_empresa"), Contexto().codigo_empresa}});
    // The record is a copy of the row, so it stays usable after the query is finished. It replaces
    // the previous product's record even when nothing was found; the empty record is what the
    // other methods take as "no product".
    m_detalhes = q.next() ? q.record() : QSqlRecord();
    q.finish();
    // On failure only the description is cleared: the weight limits, the language and the
    // pre-weighing flag keep their earlier values. They must not be used without first checking
    // that m_detalhes is filled, as DecisaoConfirmacaoAtual does.
    if (m_detalhes.isEmpty()) {
        Label5->clear();
        return false;
    }
    const auto v = [this](const char* c) { return m_detalhes.value(QString::fromLatin1(c)); };
    Label5->setText(v("descricao").toString());
    generica = v("generica").toDouble();
    // The limits depend on whether the line's origin is "T", on the product's gross weight and on
    // its own minimum and maximum. They stay in kilograms here and are turned into grams when a
    // weighing is judged.
    const tavro::estacao::LimitesPeso limites =
        tavro::estacao::LimitesPesoProduto(Contexto().v_origem == QLatin1String("T"), v("peso_bruto").toDouble(),
                                           v("limite_minimo_peso").toDouble(), v("limite_maximo_peso").toDouble());
    peso_minimo = limites.minimo;
    peso_maximo = limites.maximo;
    idioma_padrao = v("id_idioma").toDouble();
    vUtilizaPrePesagem = v("utiliza_pre_pesagem").toInt() == 1;
    // The production day of the record (of the box confirmed with it): the order's date,
    // else the plant's day, whose night belongs to the day before.
    data_producao = QDateTime(DiaProducaoRegistro(), QTime(0, 0));
    return true;
}

// Works out the day from the loaded record, so m_detalhes must already belong to the product at
// hand; AbreDetalhesProduto calls it after loading. With no record, or with an order without a
// date, an invalid date is passed on, which leaves the choice to the plant's day.
QDate TF_ImpressaoEtiquetas::DiaProducaoRegistro()
{
    const QDate ordem = m_detalhes.isEmpty() ? QDate() : m_detalhes.value(QStringLiteral("data_producao")).toDate();
    return tavro::estacao::DiaProducaoCaixa(DiaDeProducao(), ordem, Contexto().v_origem == QLatin1String("T"));
}

// ---------------------------------------------------------------------------------
// Tare and standard weight

void TF_ImpressaoEtiquetas::Atualiza_Tara()
{
    // Every part starts from zero, so nothing of the previous product's tare survives when the
    // query finds no row or the product has no plastic packaging. vTaraTotalRecipiente is not
    // reset here: it is an input set elsewhere and is added at the end.
    p_pesoCarretilha = p_pesoGancheira = peso_embalagem_externa = tara_embalagem = taraAgregada =
        peso_embalagem_agregado = p_tara = 0;
    double desconto = 0;
    if (!m_detalhes.isEmpty()) {
        // The tare depends on the number of pieces, so it must be worked out again when that
        // number changes. A disabled pieces field counts as 0 pieces, whatever number it shows.
        QSqlQuery q =
            executa(Data_Base(), SqlTara,
                    {{QStringLiteral("p_qtd_pc"), AdrockSpinEdit1->isEnabled() ? AdrockSpinEdit1->value() : 0},
                     {QStringLiteral("id_item_tabela_pcp"), id_item_tabela_pcp_new.toDouble()},
                     {QStringLiteral("codigo_produto"), codigo_produto_new}});
        if (q.next()) {
            vUtilizaEmbalagemPlastica = q.value(QStringLiteral("utiliza_embalagem_plastica")).toDouble();
            peso_embalagem_externa = q.value(QStringLiteral("peso_embalagem")).toDouble();
            tara_embalagem = q.value(QStringLiteral("tara_embalagem")).toDouble();
            // With plastic packaging the scale tare carries the plastic instead of the outer
            // packaging. Take a tare of 1.200, an outer packaging of 0.900 and a plastic of 0.050:
            // the discount is 0.850 and p_tara becomes 0.350. The 0.900 is kept in taraAgregada,
            // so ImprimeEtiqueta can rebuild the full tare of 1.200 for the record.
            if (vUtilizaEmbalagemPlastica == 1) {
                peso_embalagem_agregado = q.value(QStringLiteral("peso_embalagem_plastica")).toDouble();
                taraAgregada = peso_embalagem_externa;
                desconto = peso_embalagem_externa - peso_embalagem_agregado;
            }
            // The tare given on the order item (packaging plus order tare) wins when it is above
            // zero; otherwise the total computed by the database function for the product and
            // pieces is used. The plastic discount applies to either one, which is how the result
            // can fall below zero.
            const double prg = q.value(QStringLiteral("tara_embalagem_prg")).toDouble();
            p_tara = (prg > 0 ? prg : q.value(QStringLiteral("tara_total")).toDouble()) - desconto;
        }
        // Only the classification "CCO" adds these two weights. For each, the product's own value
        // is used when it is above zero, and the general parameter otherwise; the second also
        // requires the product's flag utiliza_gancheira.
        if (m_detalhes.value(QStringLiteral("tipo_classificacao")).toString().trimmed() == QLatin1String("CCO")) {
            const double carretilha = m_detalhes.value(QStringLiteral("tara_carretilha")).toDouble();
            p_pesoCarretilha =
                carretilha > 0 ? carretilha : m_parametros.value(QStringLiteral("tara_carretilha")).toDouble();
            if (m_detalhes.value(QStringLiteral("utiliza_gancheira")).toInt() == 1) {
                const double gancheira = m_detalhes.value(QStringLiteral("tara_gancheira")).toDouble();
                p_pesoGancheira =
                    gancheira > 0 ? gancheira : m_parametros.value(QStringLiteral("tara_gancheira")).toDouble();
            }
        }
    }
    // Total to be subtracted from the scale's weight, rounded once after all parts are added.
    // p_pesoCarretilha and p_pesoGancheira stay available separately because ImprimeEtiqueta takes
    // them out again for the tare of the label.
    p_tara = tres(p_tara + p_pesoCarretilha + p_pesoGancheira + vTaraTotalRecipiente);
    lblTara->setText(formata(p_tara));
    // A negative tare is kept as it came out (never replaced by zero): nothing is weighed
    // with it until the product's packaging is corrected.
    m_taraNegativa = p_tara < 0;
    // A weighing accepted earlier was netted with another tare, so it is dropped together with the
    // lit confirmation. The flag stays set until a later call computes a tare of zero or more, and
    // DecisaoConfirmacaoAtual passes it on meanwhile.
    if (m_taraNegativa) {
        DescartaPesagem();
        ConfirmaDesligada();
        tavro::modal::aviso(tavro::estacao::MensagemTaraNegativa, this);
    }
}

// Sets the weighing checkboxes for the product in one of three ways: type "A" ticks the standard
// weight, type "V" turns on the variable standard weight, and everything else is weighed normally.
// The record must be loaded first. The parameter matters only for type "V", where it lets the
// automatic mode be chosen again on line "I".
void TF_ImpressaoEtiquetas::ConfiguraPesoPadrao(bool daEntradaProduto)
{
    // The visibility of the checkbox is read as whether the standard weight may be used on this
    // station. When it is hidden, the product is treated as an ordinary one whatever its type.
    const bool usuario = CheckBox5->isVisible();
    const QString tipo = m_detalhes.value(QStringLiteral("tipo_peso_padrao")).toString().trimmed().toUpper();
    const bool permite = m_detalhes.value(QStringLiteral("permite_peso_padrao")).toInt() == 1;
    const bool impressao = parametroPeriferico.protocoloBalancaPrix == 1;
    // An automatic standard weight on a surplus lot is weighed like any product.
    const bool sobra = loteSobra == 1;
    if (usuario && !m_detalhes.isEmpty() && permite && tipo == QLatin1String("A") && !sobra) {
        // The product's standard weight is what the box carries: ticked for the operator.
        if (!CheckBox5->isChecked()) {
            // Setting the tick from code does not make Qt emit clicked, so the handler is called
            // directly. It runs only on a change from unticked, which spares a box already in this
            // mode from having its weighing discarded again.
            CheckBox5->setChecked(true);
            CheckBox5Click();
        }
        CheckBox5->setVisible(true);
        // With leituraEtiquetaPorcionado the operator cannot leave the standard weight but may
        // choose the automatic mode, except on a print-protocol scale. In the other case it is the
        // reverse: the standard weight may be unticked and the automatic mode is locked off.
        if (leituraEtiquetaPorcionado) {
            CheckBox5->setEnabled(false);
            CheckBox2->setEnabled(!impressao);
            if (impressao)
                CheckBox2->setChecked(false);
        } else {
            CheckBox5->setEnabled(true);
            CheckBox2->setEnabled(false);
            CheckBox2->setChecked(false);
        }
        CheckBox1->setEnabled(true);
        cbPesoPadraoVariavel->setChecked(false);
        cbPesoPadraoVariavel->setVisible(false);
        return;
    }
    if (usuario && !m_detalhes.isEmpty() && permite && tipo == QLatin1String("V")) {
        CheckBox5->setEnabled(false);
        CheckBox5->setChecked(false);
        CheckBox2->setEnabled(!impressao);
        if (impressao)
            CheckBox2->setChecked(false);
        else if (daEntradaProduto || Contexto().v_origem != QLatin1String("I"))
            AutomaticaPorTipo();
        CheckBox1->setEnabled(false);
        // This tick is read later by three methods: DecisaoConfirmacaoAtual leaves out the minimum
        // and maximum, BitBtn31Click checks the weight against the nominal one with its variation,
        // and EvidenciaAtual names the origin. It is disabled because the product decides it, not
        // the operator.
        cbPesoPadraoVariavel->setChecked(true);
        cbPesoPadraoVariavel->setVisible(true);
        cbPesoPadraoVariavel->setEnabled(false);
        return;
    }
    CheckBox5->setEnabled(false);
    // The handler runs only when the tick really goes away, because it empties the shown weights
    // and discards the accepted weighing, which must not happen to a product that was being
    // weighed normally.
    if (CheckBox5->isChecked()) {
        CheckBox5->setChecked(false);
        CheckBox5Click();
    }
    CheckBox2->setEnabled(!impressao);
    if (impressao)
        CheckBox2->setChecked(false);
    CheckBox1->setEnabled(false);
    CheckBox1->setChecked(false);
    cbPesoPadraoVariavel->setChecked(false);
    cbPesoPadraoVariavel->setVisible(false);
}

// Switches between the standard weight and the scale. It is called by hand after the tick is
// changed from code, so it works from the state of the checkbox and not from the event. Either way
// the accepted weighing is dropped, since it was made under the other mode.
void TF_ImpressaoEtiquetas::CheckBox5Click()
{
    DescartaPesagem();
    m_recusa.clear(); // what the scale's last reading was refused for is not this weighing's
    if (CheckBox5->isChecked()) {
        // The tare must be ready before AtualizaPesoPadrao, which adds it to the product's net
        // weight. In this mode the scale reading is switched off and its button locked, so a
        // reading cannot take the place of the typed weight.
        Atualiza_Tara();
        ndtPesoPadrao->setVisible(true);
        ConfirmaDesligada();
        b_Liga->setChecked(false);
        Desliga();
        b_Liga->setEnabled(false);
        CheckBox2->setChecked(false);
        CheckBox2->setEnabled(false);
        AtualizaPesoPadrao();
        // Weighing is suspended only where there is no weight file; a station working with a file
        // keeps its state. The way back below applies the same condition, so both branches must be
        // changed together.
        if (Contexto().arquivo_balanca.isEmpty())
            pesagemAtiva = false;
        ndtPesoPadrao->setFocus();
        return;
    }
    // The focus leaves the standard-weight field for the product, not for the next
    // control (the line selector, which empties the product when entered).
    if (ndtPesoPadrao->hasFocus()) {
        if (Edit2->isEnabled())
            Edit2->setFocus();
        else
            setFocus();
    }
    ndtPesoPadrao->setVisible(false);
    ndtPesoPadrao->clear();
    lblPesoBruto->setText(QStringLiteral("0.000"));
    lblPesoLiq->setText(QStringLiteral("0.000"));
    // Scale reading may be switched on again, but it is not started here. The automatic mode is
    // chosen anew by AutomaticaPorTipo, except on a print-protocol scale, where it stays off.
    b_Liga->setEnabled(true);
    const bool impressao = parametroPeriferico.protocoloBalancaPrix == 1;
    CheckBox2->setEnabled(!impressao);
    if (impressao)
        CheckBox2->setChecked(false);
    else
        AutomaticaPorTipo();
    ConfirmaDesligada();
    // The weighing is active again, but the box on the scale is not a new one: only a
    // scale emptied since the last box arms the next.
    if (Contexto().arquivo_balanca.isEmpty())
        pesagemAtiva = !B_Producao->isEnabled();
}

void TF_ImpressaoEtiquetas::AtualizaPesoPadrao()
{
    if (!CheckBox5->isChecked() || m_detalhes.isEmpty())
        return;
    const double liquido = m_detalhes.value(QStringLiteral("peso_liquido")).toDouble();
    const double bruto = tres(liquido + p_tara);
    ndtPesoPadrao->setVisible(true);
    ndtPesoPadrao->setText(formata(bruto));
    lblPesoBruto->setText(formata(bruto));
    lblPesoLiq->setText(formata(liquido));
}

// Turns the typed gross weight into an accepted weighing. It applies the same decision as the
// confirmation key, and any refusal leaves no weighing behind, so an earlier accepted value cannot
// be confirmed in place of the one now typed.
void TF_ImpressaoEtiquetas::PesoPadraoSaida()
{
    if (!CheckBox5->isChecked())
        return;
    bool ok = false;
    // Comma and dot are both taken as the decimal mark. An empty text, a text that is not a
    // number, zero and negative values all end in the same way: nothing accepted and the
    // confirmation off.
    const double valor = QString(ndtPesoPadrao->text()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || valor <= 0) {
        DescartaPesagem();
        ConfirmaDesligada();
        return;
    }
    const double liquido = tres(valor - p_tara);
    // The typed weight includes the plastic but not the outer packaging, so the shown gross swaps
    // one for the other. With 20.350 typed, a tare of 0.350, a plastic of 0.050 and an outer
    // packaging of 0.900, the net is 20.000 and the gross is 21.200.
    const double bruto = vUtilizaEmbalagemPlastica == 1 ? tres(valor - peso_embalagem_agregado + taraAgregada) : valor;
    lblPesoBruto->setText(formata(bruto));
    lblPesoLiq->setText(formata(liquido));
    // A typed weight has no scale behind it, so it is passed as stable and as a new box. The
    // remaining conditions (production started, product ready, tare, weight range) still apply.
    // The reason for a refusal is kept in m_recusa, and BitBtn31Click shows it when the key is
    // pressed.
    const tavro::estacao::DecisaoConfirmacao d = DecisaoConfirmacaoAtual(true, true, gramas(liquido));
    if (!d.registra) {
        m_recusa = d.motivo;
        DescartaPesagem();
        ConfirmaDesligada();
        return;
    }
    m_recusa.clear();
    // A reading is built by hand so that both sources follow the same path. It holds what was
    // typed, while the gross and net are passed apart; the origin "PESO_PADRAO" keeps
    // EvidenciaAtual from attaching scale data to it.
    tavro::balanca::LeituraBalanca l;
    l.quando = QDateTime::currentDateTime();
    l.temPeso = true;
    l.gramas = gramas(valor);
    l.estavel = true;
    AceitaPesagem(l, gramas(bruto), gramas(liquido), QStringLiteral("PESO_PADRAO"));
    luzConfirma(LedConfirma, true);
    BitBtn3->setEnabled(true);
}

// ---------------------------------------------------------------------------------
// The accepted weighing

void TF_ImpressaoEtiquetas::AceitaPesagem(const tavro::balanca::LeituraBalanca& l, qint64 bruto, qint64 liquido,
                                          const QString& origem)
{
    m_aceita.valida = true;
    m_aceita.leitura = l;
    m_aceita.brutoGramas = bruto;
    m_aceita.liquidoGramas = liquido;
    // The tare is frozen together with the weight. p_tara can be computed again before the key is
    // pressed, and BitBtn31Click puts this value back so that the net and the tare on the record
    // belong to the same weighing.
    m_aceita.taraGramas = gramas(p_tara);
    m_aceita.origem = origem;
    m_pesoGravarGramas = liquido;
}

// Returns the weighing to its empty state, with valida false, so it cannot be confirmed.
// m_pesoGravarGramas is left as it was; it gains meaning again only when a weighing is accepted or
// confirmed.
void TF_ImpressaoEtiquetas::DescartaPesagem()
{
    m_aceita = {};
}

// Describes how the weight of the box was obtained, from the weighing in m_aceita and the current
// screen. It must be called while that weighing is still held: BitBtn31Click puts it back before
// issuing and discards it only after ImprimeEtiqueta has copied the evidence.
TEvidenciaPesagem TF_ImpressaoEtiquetas::EvidenciaAtual() const
{
    TEvidenciaPesagem e;
    e.origem = m_aceita.origem;
    // vPesoPadraoReal is above zero only after BitBtn31Click has found the weight within the
    // variation. The weights below remain those actually weighed, even though the box is recorded
    // with the nominal weight.
    if (cbPesoPadraoVariavel->isChecked() && vPesoPadraoReal > 0)
        e.origem = QStringLiteral("PESO_PADRAO_VARIAVEL");
    e.pesoBruto = kg(m_aceita.brutoGramas);
    e.tara = kg(m_aceita.taraGramas);
    e.pesoLiquido = kg(m_aceita.liquidoGramas);
    e.quando = m_aceita.leitura.quando;
    // Frame, brand, port and stability exist only for weights read from the scale or its file. A
    // standard weight leaves these fields at their defaults.
    if (m_aceita.origem == QLatin1String("BALANCA") || m_aceita.origem == QLatin1String("ARQUIVO")) {
        e.quadro = m_aceita.leitura.quadro;
        // m_balancas is indexed in step with the rows of the combo box. An empty combo box gives
        // -1, hence the check; the brand then falls to "GENERICA" below.
        const int linha = cmbBalanca->currentIndex();
        if (linha >= 0 && linha < int(m_balancas.size()))
            e.marca = m_balancas[linha].value(QStringLiteral("nome_modelo_balanca")).toString().trimmed();
        if (objBalanca) {
            e.porta =
                m_aceita.origem == QLatin1String("ARQUIVO") ? Contexto().arquivo_balanca : objBalanca->descricaoPorta();
        }
        if (e.marca.isEmpty())
            e.marca = QStringLiteral("GENERICA");
        // The scale's stability mark, equal readings in a row, or both.
        const tavro::balanca::LeituraBalanca& l = m_aceita.leitura;
        // Example: with the scale's mark and 3 equal readings required, both are named; with the
        // mark and 1 required, only the mark, since a single reading proves no repetition. Without
        // the mark, stability came from the equal readings alone.
        if (!l.porMarca)
            e.estabilidade = QStringLiteral("LEITURAS_IGUAIS");
        else if (l.iguaisNecessarias > 1)
            e.estabilidade = QStringLiteral("CARACTERE_E_LEITURAS_IGUAIS");
        else
            e.estabilidade = QStringLiteral("CARACTERE");
        e.leiturasIguais = l.iguais;
    }
    return e;
}

// ---------------------------------------------------------------------------------
// Print-protocol scales: one read command, one answer

void TF_ImpressaoEtiquetas::EnviaComandoLeitura()
{
    // Set before the guard: asking for a reading is itself the sign of a new box on a
    // print-protocol scale, so it does not wait for the scale to be seen empty.
    Nova_Pesagem = true;
    // One command is outstanding at a time. A second press before the answer or the timeout sends
    // nothing, so an answer cannot be matched to the wrong request.
    if (!objBalanca || m_comandoLeitura)
        return;
    // Created on first use and then reused; the form is its parent and destroys it. It gives the
    // scale 3 seconds to answer, after which the station is made ready again instead of staying at
    // "Pesando...".
    if (!m_prazoLeitura) {
        m_prazoLeitura = new QTimer(this);
        m_prazoLeitura->setSingleShot(true);
        m_prazoLeitura->setInterval(3000);
        connect(m_prazoLeitura, &QTimer::timeout, this, [this] {
            if (!m_comandoLeitura)
                return;
            FimComandoLeitura();
            lblSituacaoBalanca->setText(QStringLiteral("A balança não respondeu ao pedido de pesagem."));
            Rearma();
        });
    }
    // The configured command is a number and is sent as a single byte, with nothing added around
    // it at this point.
    const char comando = char(parametroPeriferico.ComandoLeituraPrix);
    if (!objBalanca->enviar(QByteArray(1, comando))) {
        lblSituacaoBalanca->setText(QStringLiteral("Balança não conectada: pedido de pesagem não enviado."));
        return;
    }
    // Marked as pending only after the send succeeded. If it were set earlier, a failed send would
    // block later requests, because the timer that clears it would not have been started.
    m_comandoLeitura = true;
    ConfirmaDesligada();
    lblPesoBruto->setText(QStringLiteral("Pesando..."));
    m_prazoLeitura->start();
}

// Ends the wait for an answer, clearing the flag and stopping the timer together, so that a late
// timeout does not report a scale that has already answered. It can be called when no command was
// ever sent, since the timer may not exist yet.
void TF_ImpressaoEtiquetas::FimComandoLeitura()
{
    m_comandoLeitura = false;
    if (m_prazoLeitura)
        m_prazoLeitura->stop();
}

// ---------------------------------------------------------------------------------
// Confirmation

void TF_ImpressaoEtiquetas::ConfirmaPesagemLida()
{
    // In automatic mode an accepted reading is confirmed at once. In manual mode it is confirmed
    // here only when contador_botao is 1; otherwise the weighing waits for the key.
    const bool automatica = CheckBox2->isChecked();
    if (automatica) {
        BitBtn31Click();
        return;
    }
    if (contador_botao == 1)
        BitBtn31Click();
}

// Prepares the station for the next weighing after a confirmation, a refusal or a scale that did
// not answer. It is safe to repeat: the weighing is emptied and the timer simply starts over.
void TF_ImpressaoEtiquetas::Rearma()
{
    DescartaPesagem();
    // Turns weighing on once production has started; before that it keeps the current state and
    // does not switch anything off.
    pesagemAtiva = !B_Producao->isEnabled() || pesagemAtiva;
    vContinuar = true;
    const bool impressao =
        parametroPeriferico.protocoloBalancaPrix == 1 && !CheckBox5->isChecked() && !Label5->text().isEmpty();
    if (!impressao)
        return;
    // A print-protocol scale is asked again once the label notice has been seen.
    if (!m_esperaRearme) {
        m_esperaRearme = new QTimer(this);
        m_esperaRearme->setSingleShot(true);
        connect(m_esperaRearme, &QTimer::timeout, this, [this] {
            // The delay leaves time for the state to change, so it is checked again when the timer
            // fires: a command may be pending, the weighing may have been suspended or the product
            // cleared. In any of these cases the confirmation stays dark.
            if (m_comandoLeitura || !pesagemAtiva || Label5->text().isEmpty())
                return;
            BitBtn3->setEnabled(true);
            luzConfirma(LedConfirma, true);
            lblPesoBruto->setText(QStringLiteral("Aguardando pesagem..."));
            lblPesoLiq->setText(QStringLiteral("0.000"));
        });
    }
    // Starting a running timer begins its count again, so several calls in a row light the
    // confirmation once, after the last one.
    m_esperaRearme->start(TimerEtiquetaLida->interval());
}

void TF_ImpressaoEtiquetas::BitBtn31Click(bool daBalanca)
{
    // One confirmation at a time: a key pressed while its questions are open does nothing.
    if (m_confirmando)
        return;
    // Released by the scope guard on every way out, including an exception; without it, one early
    // return would leave the key dead.
    m_confirmando = true;
    auto fim = qScopeGuard([this] { m_confirmando = false; });

    const bool impressao = parametroPeriferico.protocoloBalancaPrix == 1 && !CheckBox5->isChecked();
    // On a print-protocol scale the key has two stages. The first press only sends the read
    // command and returns; the confirmation itself happens when this method is called with
    // daBalanca true.
    if (impressao && !daBalanca) {
        if (BitBtn3->isEnabled() && !Edit2->text().trimmed().isEmpty())
            EnviaComandoLeitura();
        return;
    }
    // Cleared at the start of each confirmation that reaches this point, so that the real weight
    // of an earlier variable-weight box does not go into this one.
    vPesoPadraoReal = 0;
    // What is confirmed is the weighing accepted before the key: taken now, used once.
    const PesagemAceita pesagem = m_aceita;
    // Only a product whose entry completed is weighed (a refused one leaves none), with
    // the checks that lit the confirmation; a refusal says why.
    const tavro::estacao::DecisaoConfirmacao decisao =
        DecisaoConfirmacaoAtual(pesagem.valida, pesagem.valida, pesagem.liquidoGramas);
    // A call from the scale does not need the button enabled, because EnviaComandoLeitura switched
    // the confirmation off when it sent the request. The weighing and the decision are required in
    // both cases.
    const bool pronto = (daBalanca || BitBtn3->isEnabled()) && pesagem.valida && decisao.registra;
    // The reason kept from the last refused reading comes first: with no weighing accepted, the
    // general decision could say only that something is missing, not why the weight was refused.
    const QString recusa = !m_recusa.isEmpty() ? m_recusa : decisao.motivo;
    m_recusa.clear();
    // Dropped before any question or message opens, so the same weighing cannot be confirmed
    // twice. The local copy carries it from here on.
    DescartaPesagem();
    ConfirmaDesligada();
    if (!pronto) {
        Rearma();
        if (!recusa.isEmpty())
            MensagemPadrao(recusa, 18);
        return;
    }
    // Whatever happens below (a question, a lost database), the station is ready after.
    auto rearma = qScopeGuard([this] { Rearma(); });

    // The record is read again because the order item may have changed since the product was
    // entered. This also renews the production day, the limits and the order ids used by the
    // checks and by the label.
    AbreDetalhesProduto();
    const auto falha = [this](const QString& texto, int tamanho) {
        validou = false;
        MensagemPadrao(texto, tamanho);
    };
    // Internal labels and slaughter lots (the lot panel is shown only when the order asks).
    if (m_detalhes.value(QStringLiteral("exige_etiqueta_interna")).toInt() == 1 && qEtq->rowCount() == 0) {
        falha(QStringLiteral("É necessário informar as etiquetas Internas <F3> "), 18);
        Edit2->setFocus();
        return;
    }
    if (m_detalhes.value(QStringLiteral("lote_abate_etiqueta")).toInt() == 1 && pnlLoteAbate->isVisible() &&
        !LotesAbateProntos()) {
        falha(QStringLiteral("É necessário confirmar os Lotes <F3> "), 18);
        Edit2->setFocus();
        return;
    }
    // The item may have been concluded at another workstation.
    const QString item = m_detalhes.value(QStringLiteral("id_item_tabela_pcp")).isNull()
                             ? id_item_tabela_pcp_old
                             : m_detalhes.value(QStringLiteral("id_item_tabela_pcp")).toString();
    // The item comes from the fresh record, or from the previous item id when the record has none.
    // With neither, the query is skipped and the order check further down decides.
    if (!item.isEmpty()) {
        const QString situacao =
            primeiroValor(Data_Base(),
                          QStringLiteral("/*PRG# 4902*/ SELECT situacao FROM tavro_pcp.item_tabela_pcp"
                                         " WHERE id_item_tabela_pcp = :id_item_tabela_pcp"),
                          {{QStringLiteral("id_item_tabela_pcp"), item.toLongLong()}})
                .toString();
        if (situacao == QLatin1String("C")) {
            falha(QStringLiteral("Item já concluído!"), 18);
            return;
        }
    }
    // The order chosen at the entry may have been closed or paused since.
    if (vIdTabelaPcP <= 0 || !OrdemAceitaCaixa()) {
        falha(QStringLiteral("Ordem de Produção inválida!") + QLatin1Char('\r') +
                  QStringLiteral("Verifique se a OP existe e foi iniciada pelo controle de Produção"),
              18);
        return;
    }
    // From here on validou is true, and each refusal below sets it back to false before returning.
    validou = true;
    VerificaPrateleira();

    // The print date must lie within the configured window around the server's date.
    const int dias = primeiroValor(Data_Base(),
                                   QStringLiteral("/*PRG# 4902*/ SELECT coalesce(dias_limite_producao, 0)"
                                                  " FROM tavro_pcp.parametros WHERE codigo_empresa = :codigo_empresa"),
                                   {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa}})
                         .toInt();
    // A null setting, a zero and a missing row of parameters all arrive here as 0. They are
    // refused rather than read as "no limit", since without the number of days the date window
    // cannot be formed.
    if (dias <= 0) {
        tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral("Advertência"),
                               QStringLiteral("É necessário parametrizar \"Dias Limite de Produção\" no cadastro de "
                                              "parâmetro de produção, aba Pesagem Desossa"),
                               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, this);
        AdrockDateTimeEdit1->setFocus();
        validou = false;
        return;
    }
    const QDate hoje = DataHoraServidor().date();
    const QDate impressa = AdrockDateTimeEdit1->date();
    // Both ends are included: with 3 days, the third day before and the third day after the
    // server's date are accepted and the fourth is not. The server's date is used so that a wrong
    // clock at the station does not move the window.
    if (impressa < hoje.addDays(-dias) || impressa > hoje.addDays(dias)) {
        const QString formato = QStringLiteral("dd/MM/yyyy");
        tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral("Advertência"),
                               QStringLiteral("Data de Impressão não permitida! ") + QLatin1Char('\n') +
                                   QStringLiteral("São válidas apenas datas entre ") +
                                   hoje.addDays(-dias).toString(formato) + QStringLiteral(" e ") +
                                   hoje.addDays(dias).toString(formato) + QStringLiteral(" conforme limite de ") +
                                   QString::number(dias) +
                                   QStringLiteral(" dias configurado nos parametros de produção, aba Pesagem Desossa!"),
                               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, this);
        AdrockDateTimeEdit1->setFocus();
        validou = false;
        return;
    }
    p_data = QDateTime(impressa, QTime(0, 0));
    p_quantidade = AdrockSpinEdit1->value();
    // Zero pieces is accepted at this point; only a negative number is refused.
    if (p_quantidade < 0) {
        falha(QStringLiteral("Quantidade de peças inválida! Informe um valor igual ou maior que zero."), 18);
        AdrockSpinEdit1->setFocus();
        return;
    }
    // The weight recorded is the number accepted from the scale (or the standard weight).
    m_pesoGravarGramas = pesagem.liquidoGramas;
    // Net weight must be at least 1 g. A box lighter than its tare gives a negative net weight and
    // stops here too. The member was just loaded again from the local copy because AceitaPesagem
    // also writes to it.
    if (m_pesoGravarGramas <= 0) {
        falha(QStringLiteral("Peso Líquido inválido!") + QLatin1Char('\r') +
                  QStringLiteral("Verifique o peso para não ser negativo"),
              18);
        return;
    }
    if (vUtilizaPrePesagem && vPreEtiquetasID == 0) {
        falha(QStringLiteral("É Necessário ler a Pré-Etiqueta!"), 18);
        return;
    }
    // Puts back the tare this weight was netted with; ImprimeEtiqueta derives the label's tare
    // from p_tara.
    p_tara = kg(pesagem.taraGramas);
    // Example: with a nominal weight of 10.000 and variations of 0.200 below and 0.300 above,
    // 9.800 to 10.300 is accepted, ends included. A box weighing 10.120 is then recorded with
    // 10.000, while 10.120 goes along in vPesoPadraoReal.
    if (cbPesoPadraoVariavel->isChecked()) {
        const double nominal = m_detalhes.value(QStringLiteral("peso_liquido")).toDouble();
        const double minimo =
            tres(nominal - m_detalhes.value(QStringLiteral("variacao_peso_padrao_minimo")).toDouble());
        const double maximo =
            tres(nominal + m_detalhes.value(QStringLiteral("variacao_peso_padrao_maximo")).toDouble());
        const double liquido = kg(m_pesoGravarGramas);
        if (liquido < minimo || liquido > maximo) {
            falha(QStringLiteral("Peso Líquido Inválido") + QLatin1Char('\r') + QStringLiteral("Deve estar entre ") +
                      formataMilhar(minimo) + QStringLiteral(" Kg e ") + formataMilhar(maximo) +
                      QStringLiteral(" Kg !"),
                  20);
            return;
        }
        vPesoPadraoReal = liquido;
        m_pesoGravarGramas = gramas(nominal);
    }

    // The box is issued.
    if (parametrizado)
        Nova_Pesagem = false; // the next box must come onto an emptied scale
    m_aceita = pesagem;       // the evidence of this box (of every label of a multiple-label run)
    // Several labels from one weighing: the dialog takes over, and the steps after a single label
    // are not run. The weighing is dropped by the Rearma of the scope guard when this method ends.
    if (replicar == 1 || CheckBox1->isChecked()) {
        EmiteMultiplas();
        return;
    }
    // One label per piece when the weight is shared out, for example 4 labels for 4 pieces;
    // otherwise one label for the box. ImprimeEtiqueta shares the weight only if this count equals
    // the number of pieces.
    const int quantidade = LoteRetornoPorPeca() ? AdrockSpinEdit1->value() : 1;
    ImprimeEtiqueta(quantidade, QString(), false);
    BuscaLote();
    DescartaPesagem();
    // Timer2 is running only while the weight file is being read. The restart applies to manual
    // scale weighing, not to the automatic mode or the standard weight.
    if (!CheckBox2->isChecked() && !CheckBox5->isChecked() && Timer2->isActive()) {
        Desliga(); // the weight file starts again for the next box
        Liga();
    }
    if (CheckBox5->isChecked() && parametrizado) {
        // A standard weight issues a box per confirmation.
        PesoPadraoSaida();
    } else if (Edit2->isEnabled()) {
        Edit2->setFocus();
    }
    if (m_parametros.value(QStringLiteral("confirmar_produto_saida_prod")).toInt() == 1)
        Edit2->clear();
    // Lines that read a pre-label per box ask for the next one (after this step ends).
    if (vAumomatizarLeituraPreEtiquetaSaidaProducao)
        QTimer::singleShot(0, this, [this] {
            // Runs from the event loop, after the scope guards of this method have released the
            // confirmation and re-armed the station. The setting is tested again and an open
            // question prevents the call, because both can change in between.
            tavro::guarda([this] {
                if (vAumomatizarLeituraPreEtiquetaSaidaProducao && !QuestaoAberta())
                    btnLerPreEtiquetaClick();
            });
        });
}

void TF_ImpressaoEtiquetas::EmiteMultiplas()
{
    // The weighing kept here is what every label of the dialog's runs carries: the scale
    // only shows its readings meanwhile (a question is open).
    const bool ligaHabilitada = b_Liga->isEnabled();
    // Remembered now because the timer is stopped below; asking it after the dialog would give
    // false and the file reading would not be resumed.
    const bool arquivoLigado = Timer2->isActive();
    b_Liga->setEnabled(false);
    luzConfirma(LedConfirma, false);
    Timer2->stop();
    const bool pesagemAntes = pesagemAtiva;
    pesagemAtiva = false;
    {
        // The inner block makes the restoring run as soon as the dialog closes, before the restart
        // code below, and also if the dialog ends with an exception. replicar and CheckBox1 are
        // cleared so that the next box is a single one again.
        auto depois = qScopeGuard([&] {
            BitBtn3->setEnabled(false);
            luzConfirma(LedConfirma, false);
            replicar = 0;
            CheckBox1->setChecked(false);
            pesagemAtiva = pesagemAntes;
            b_Liga->setEnabled(ligaHabilitada);
        });
        tavro::modal::exec(m_quantidade);
    }
    if (!CheckBox2->isChecked() && !CheckBox5->isChecked() && arquivoLigado) {
        b_Liga->setEnabled(true);
        Desliga(); // the weight file starts again for the next box
        Liga();
    }
    if (CheckBox5->isChecked() && parametrizado)
        PesoPadraoSaida();
}

// Decides whether the box goes to a shelf and how, for ImprimeEtiqueta to copy into the record.
// Origins "D" and "E" follow one parameter and "M" another; for the others there is no shelf
// control. controla_prateleira starts false so that the answer for the previous box is not reused.
void TF_ImpressaoEtiquetas::VerificaPrateleira()
{
    controla_prateleira = false;
    const QString t = Contexto().v_origem;
    const bool producaoEstoca = (t == QLatin1String("D") || t == QLatin1String("E")) &&
                                m_parametros.value(QStringLiteral("utiliza_estocagem_producao")).toInt() == 1;
    const bool miudosEstoca =
        t == QLatin1String("M") && m_parametros.value(QStringLiteral("utiliza_estocagem_miudos")).toInt() == 1;
    if (!producaoEstoca && !miudosEstoca)
        return;
    const QVariantMap produto{{QStringLiteral("codigo_produto"), codigo_produto_new}};
    const QVariant prateleira =
        primeiroValor(Data_Base(),
                      QStringLiteral("/*PRG# 4902*/ SELECT pr.numero_prateleira FROM tavro_pcp.prateleira pr"
                                     "  JOIN tavro_ven.produto p ON p.sequencial_produto = pr.sequencial_produto"
                                     " WHERE p.codigo_produto = :codigo_produto LIMIT 1"),
                      produto);
    // A product assigned to no shelf is issued without shelf control, even where the line uses it.
    if (prateleira.isNull())
        return;
    controla_prateleira = true;
    const QVariant livre =
        primeiroValor(Data_Base(),
                      QStringLiteral("/*PRG# 4902*/ SELECT i.id_item_prateleira FROM tavro_pcp.item_prateleira i"
                                     "  JOIN tavro_pcp.prateleira pr ON pr.numero_prateleira = i.numero_prateleira"
                                     "  JOIN tavro_ven.produto p ON p.sequencial_produto = pr.sequencial_produto"
                                     " WHERE p.codigo_produto = :codigo_produto AND i.id_lote_entrada IS NULL LIMIT 1"),
                      produto);
    // "P" when some shelf of the product has a position without an entry lot, "A" when all are
    // taken or none is registered.
    tipo_prateleira = livre.isNull() ? QStringLiteral("A") : QStringLiteral("P");
}

// ---------------------------------------------------------------------------------
// Label issue

bool TF_ImpressaoEtiquetas::ImprimirEtiqueta(const QString& codigo_produto)
{
    // Tells whether the product's label is to be printed. An unknown product or a null flag gives
    // 0 and so no printing.
    const QVariant imprime =
        primeiroValor(Data_Base(),
                      QStringLiteral("/*PRG# 4902*/ SELECT imprimir_etiqueta_producao FROM tavro_ven.produto"
                                     " WHERE codigo_produto = :codigo_produto"),
                      {{QStringLiteral("codigo_produto"), codigo_produto}});
    if (imprime.toInt() != 1)
        return false;
    // While the process panel is visible, the process on this line can also veto the printing. A
    // missing row is not a veto: only a row whose flag differs from 1 is.
    if (pnlProcesso->isVisible()) {
        QSqlQuery q =
            executa(Data_Base(),
                    QStringLiteral("/*PRG# 4902*/ SELECT imprimir_etiqueta FROM tavro_pcp.linha_producao_processo"
                                   " WHERE id_processo = :id_processo AND id_linha_producao = :id_linha_producao"),
                    {{QStringLiteral("id_processo"), Contexto().idProcesso()},
                     {QStringLiteral("id_linha_producao"), Contexto().idLinha()}});
        if (q.next() && q.value(0).toInt() != 1)
            return false;
    }
    return true;
}

// Finds the main layout in a fixed order: the one chosen on the station when layout_padrao is off,
// then the order item's, then the material's. 0 means that no row was found for the product.
double TF_ImpressaoEtiquetas::BuscaLayoutEtiqueta()
{
    if (!layout_padrao)
        return layout_impressao;
    // Without a loaded product the order id is null and the code empty, so the order query matches
    // no row and the search goes on to the material.
    const QVariantMap ordem{{QStringLiteral("id_tabela_pcp"), m_detalhes.isEmpty() ? QVariant() : vIdTabelaPcP},
                            {QStringLiteral("codigo_produto"), m_detalhes.isEmpty() ? QString() : codigo_produto_new},
                            {QStringLiteral("layout_reprocesso"), QStringLiteral("N")}};
    {
        QSqlQuery q = executa(Data_Base(), SqlLayoutOrdem, ordem);
        if (q.next())
            return q.value(0).toDouble();
    }
    QSqlQuery m = executa(Data_Base(), SqlLayoutMaterial, {{QStringLiteral("codigo_produto"), codigo_produto_new}});
    if (!m.next())
        return 0;
    if (!m.value(2).isNull() && m.value(2).toInt() == 0)
        tavro::modal::erro(QStringLiteral("Layout (") + m.value(0).toString() +
                               QStringLiteral(") encontra-se Inativo! Alterar o layout no Produto Origem para "
                                              "prosseguir com a copia!"),
                           this);
    return m.value(0).toDouble();
}

// Optional second label of the order item. It returns 0 when there is none or when the layout is
// not active; unlike the main layout, this gives the operator no message.
double TF_ImpressaoEtiquetas::buscaLayoutImpressaoSecundario()
{
    QSqlQuery q = executa(
        Data_Base(), SqlLayoutSecundario,
        {{QStringLiteral("id_tabela_pcp"), vIdTabelaPcP}, {QStringLiteral("codigo_produto"), codigo_produto_new}});
    if (q.next() && q.value(1).toInt() == 1)
        return q.value(0).toDouble();
    return 0;
}

QString TF_ImpressaoEtiquetas::ImprimeEtiqueta(int qtdEtq, const QString& numeroCaixa, bool somenteImpressao)
{
    if (Edit2->text().trimmed().isEmpty())
        return {};
    // The setting is looked up once and then kept. A missing one is stored as 0, because a null
    // would be searched for again at every label.
    if (utiliza_rendimento.isNull() || utiliza_rendimento.toString().isEmpty()) {
        const QVariant r = BuscaConfiguracao(QStringLiteral("utiliza_rendimento"));
        utiliza_rendimento = r.isNull() ? QVariant(0) : r;
    }
    // Read once and used for the weight sharing, the checks and the movement, so all of them
    // follow the same state of the lot.
    const QSqlRecord lote = ParametroLote();
    const auto d = [this](const char* c) { return m_detalhes.value(QString::fromLatin1(c)); };

    TEtiqueta etq;
    etq.geraLoteEntrada = true;
    etq.geraProducaoAutomatica = vPreEtiquetasID > 0;
    etq.PreEtiquetaID = vPreEtiquetasID;
    etq.validaTesteira = !somenteImpressao;
    etq.imprimeTesteira = ImprimirEtiqueta(codigo_produto_new);
    etq.pesoPadraoReal = vPesoPadraoReal;
    // At least one label, even if the caller passes zero or less.
    etq.qtdEtiquetas = qMax(1, qtdEtq);

    // Weights of the record.
    const double pesoGravar = kg(m_pesoGravarGramas);
    // Tare of the packaging alone: the two weights specific to "CCO" come off, and with plastic
    // packaging the outer one returns in its place. Following the figures of Atualiza_Tara, 0.350
    // - 0.050 + 0.900 gives 1.200 again. Without plastic both of those terms are zero.
    const double tara = tres(p_tara - p_pesoCarretilha - p_pesoGancheira - peso_embalagem_agregado + taraAgregada);
    const int pecas = AdrockSpinEdit1->value();
    // The last condition matters: a call for a number of labels different from the pieces, such as
    // 1 label for 4 pieces, must take the other branch, or the printed shares would not add up to
    // the whole weight.
    if (d("retorno_mp_etiqueta_por_peca").toInt() == 1 &&
        lote.value(QStringLiteral("retorno_materia_prima")).toInt() == 1 && pecas > 1 && etq.qtdEtiquetas == pecas) {
        // One label per piece: each carries its share, the shares add up to what was weighed.
        etq.totalRetorno.pesoLiquido = pesoGravar;
        etq.totalRetorno.pesoBruto = tres(pesoGravar + taraAgregada);
        etq.totalRetorno.tara = tara;
        etq.totalRetorno.taraEmbalagem = tara_embalagem;
        etq.totalRetorno.taraCaixa = peso_embalagem_externa;
        // The record starts with the share of the first label, index 0, and totalRetorno keeps the
        // totals from which the others can be worked out. The division goes through ParteDoPeso
        // because 10.000 kg over 3 pieces has no equal share in whole grams.
        etq.pesoLiquido = tavro::etiqueta::ParteDoPeso(pesoGravar, pecas, 0);
        etq.pesoBruto = tavro::etiqueta::ParteDoPeso(etq.totalRetorno.pesoBruto, pecas, 0);
        etq.tara = tavro::etiqueta::ParteDoPeso(tara, pecas, 0);
        etq.taraEmbalagem = tavro::etiqueta::ParteDoPeso(tara_embalagem, pecas, 0);
        etq.taraCaixa = tavro::etiqueta::ParteDoPeso(peso_embalagem_externa, pecas, 0);
        etq.qtdPC = 1;
        etq.pesoRetornoMateriaPrima = pesoGravar;
        etq.etiquetaRetornoMateriaPrima = true;
        etq.qtdeEtiquetaRetorno = etq.qtdEtiquetas;
    } else {
        etq.pesoLiquido = pesoGravar;
        etq.pesoBruto = tres(pesoGravar + taraAgregada);
        etq.tara = tara;
        etq.taraEmbalagem = tara_embalagem;
        etq.taraCaixa = peso_embalagem_externa;
        etq.qtdPC = p_quantidade;
    }
    etq.numeroCaixa = numeroCaixa;                        // empty: the run draws a new number
    etq.mascaraNumeroCaixa = QStringLiteral("000000000"); // the station's numbers without a company format

    // Shelves.
    const QString t = Contexto().v_origem;
    if (!somenteImpressao) {
        if (((t == QLatin1String("D") || t == QLatin1String("E")) &&
             m_parametros.value(QStringLiteral("utiliza_estocagem_producao")).toInt() == 1) ||
            (t == QLatin1String("M") && m_parametros.value(QStringLiteral("utiliza_estocagem_miudos")).toInt() == 1))
            etq.atualizaPrateleira = controla_prateleira;
        etq.tipoPrateleira = tipo_prateleira;
    }
    etq.imprimeCodigoFabricaCodBar = m_parametroNumeroEtiqueta.value(QStringLiteral("imprime_empresa")).toInt() == 1;
    etq.codigoFabricaCodBar = vEmpresaEtiqueta;
    etq.dataProducao = data_producao;
    // The date checked by BitBtn31Click is preferred; the field on the screen serves only when no
    // such date was set.
    etq.dataImpressa = p_data.isValid() ? p_data : QDateTime(AdrockDateTimeEdit1->date(), QTime(0, 0));
    etq.OrdemProducaoGenerica = generica == 0;
    etq.utilizaRendimento = utiliza_rendimento.toInt() == 1;
    etq.origemProcessoLinha = Origem;
    etq.operacaoProcessoTela = Operacao;
    bool loteNumero = false;
    // A lot label that is blank or not a number gives lot 0.
    etq.numeroLote = Label22->text().trimmed().toDouble(&loteNumero);
    if (!loteNumero)
        etq.numeroLote = 0;
    etq.validaPeso = etq.validaTara = true;
    etq.qtdPcMinima = d("qtd_minima_pecas").toInt();
    etq.qtdPcMaxima = d("qtd_maxima_pecas").toInt();
    etq.unidadeMedidaProduto = d("tipo_unidade_medida").toString();
    // A language chosen on the station wins; 0 means none chosen, and the one from the order item
    // or the layout applies.
    etq.idIdioma = idioma != 0 ? idioma : idioma_padrao;
    etq.idLayoutImpressao = BuscaLayoutEtiqueta();
    etq.idLayoutImpressaoSecundaria = buscaLayoutImpressaoSecundario();
    etq.portaImpressora = Contexto().portaImpressora.trimmed();
    // The member is refreshed from the lot here and stays for later weighings, where
    // DecisaoConfirmacaoAtual reads it.
    validaPesoMinimoMaximo = lote.value(QStringLiteral("valida_peso")).toInt() == 1;
    etq.validaPesoMinimoMaximo = validaPesoMinimoMaximo;
    etq.validaQtdMinima = etq.validaQtdMaxima = lote.value(QStringLiteral("valida_qtde_peca")).toInt() == 1;
    etq.pesoMinimo = peso_minimo;
    etq.pesoMaximo = peso_maximo;
    etq.codigoSif = m_parametroNumeroEtiqueta.value(QStringLiteral("sif")).toString();
    etq.idParametroLote = parametro_lote;
    etq.tipoEmbalagem = 1;
    PreencheLotesAbate(etq);

    // Movement.
    const QString operacaoLote = lote.value(QStringLiteral("operacao")).toString().trimmed();
    // The lot's operation comes first: "RP" is tested before reclassifica. Each branch has its own
    // default code when none is configured, and a null parameter leaves tipoMovimento at the
    // structure's default. An ordinary box takes the movement of the station.
    if (operacaoLote == QLatin1String("RP")) {
        etq.especieMovimento = v_especieReprocessamento.isEmpty() ? QStringLiteral("REP") : v_especieReprocessamento;
        if (!m_parametros.value(QStringLiteral("reprocessamento")).isNull())
            etq.tipoMovimento = m_parametros.value(QStringLiteral("reprocessamento")).toDouble();
    } else if (reclassifica || operacaoLote == QLatin1String("RC")) {
        etq.especieMovimento = v_especieReclassificacao.isEmpty() ? QStringLiteral("RCL") : v_especieReclassificacao;
        if (!m_parametros.value(QStringLiteral("reclassificacao")).isNull())
            etq.tipoMovimento = m_parametros.value(QStringLiteral("reclassificacao")).toDouble();
    } else {
        etq.especieMovimento = v_especieMovimento;
        etq.tipoMovimento = tipo_movimento;
    }
    etq.idLinhaProducao = Contexto().idLinha();
    etq.producao = Operacao == QLatin1String("PR") ? 1 : (producao ? 1 : 0);
    etq.reimpressao = 0;
    etq.reprocessamento = 0;
    etq.reclassificacao = reclassifica ? 1 : 0;

    // Dates.
    const QDate base = etq.dataImpressa.date();
    const int diasValidade = d("dias_validade").toInt();
    // A validity date fixed on the order wins over the number of days; with neither, the field
    // stays unset. Days count from the print date, so 30 days means the print date plus 30. The
    // number itself is the item's when above zero, else the product's.
    if (Origem != QLatin1String("T")) {
        const QDate validade = d("data_validade").toDate();
        if (validade.isValid())
            etq.dataValidade = QDateTime(validade, QTime(0, 0));
        else if (diasValidade > 0)
            etq.dataValidade = QDateTime(base.addDays(diasValidade), QTime(0, 0));
        const int congelamento = d("dias_congelamento").toInt();
        if (congelamento > 0)
            etq.dataCongelamento = QDateTime(base.addDays(congelamento), QTime(0, 0));
        etq.sexo = d("sexo");
    } else {
        // For origin "T" the validity is always filled: with 0 days it equals the print date.
        etq.dataValidade = QDateTime(base.addDays(diasValidade), QTime(0, 0));
    }
    // These go on as variants so that a null from the database remains null instead of turning
    // into 0 or an empty text.
    etq.dataAbate = d("data_abate");
    etq.idOrdemVenda = d("id_ordem_venda");
    etq.sequencialPedido = d("sequencial_pedido");
    etq.idTabelaPcp = d("id_tabela_pcp");
    etq.idItemTabelaPcp = d("id_item_tabela_pcp");
    etq.sequencialProduto = d("sequencial_produto").toDouble();
    etq.codigoProduto = d("codigo_produto").toString();
    // 0 is accepted as a production place; only a negative id counts as none.
    if (Contexto().UsandoLocalProducao && Contexto().ID_Local_Producao >= 0)
        etq.idLocalProducao = Contexto().ID_Local_Producao;
    etq.validaPcPrdRastreabilidade = utilizaControlePC;
    etq.nomeTerminal = nomeTerminal;
    etq.pnlConfirmaPesagem = pnlEtiquetaExpedida;
    if (multiplas_etiquetas && m_quantidade) { // the dialog follows its run
        etq.BarraProgressao = m_quantidade->Gauge1;
        etq.BarraStatus = m_quantidade->BarEtiquetas;
    }
    etq.taraTotalVara = vTaraTotalVara;
    // Taken now because the weighing is discarded soon after this method returns, while the run
    // still needs it.
    etq.evidenciaPesagem = EvidenciaAtual();
    // (Only production boxes of an order item: those are recorded under the item's lock.)
    if (PnlPallet->isVisible() && !m_itemPallet.isEmpty() && !somenteImpressao && Origem != QLatin1String("T") &&
        Operacao != QLatin1String("RE") && Operacao != QLatin1String("RP")) {
        // Each box on the item's open pallet; the panel follows every box, and the box that
        // fills a pallet has its label printed and the next pallet prepared here.
        etq.palletEstacao = true;
        etq.idPallet = qlonglong(nId_Pallet);
        // The run can outlast the form, so the callbacks hold a guarded pointer, which becomes
        // null when the form is destroyed, and test it before each use.
        const QPointer<TF_ImpressaoEtiquetas> estacao(this);
        etq.Q_BuscaPallet = [estacao] {
            if (estacao)
                (void)estacao->AtualizaPainelPallet();
        };
        etq.PalletConcluido = [estacao](qint64 pallet) {
            if (estacao)
                tavro::guarda([&] { estacao->PalletConcluido(pallet); });
        };
    }
    // The internal labels read for this box (the list the check dialog confirmed).
    for (int i = 0; i < qEtq->rowCount(); ++i)
        etq.Q_EtiquetaInterna.push_back(qlonglong(qEtq->item(i, 1)->data(Qt::DisplayRole).toDouble()));
    etq.PreEtiquetasLeitura = vPreEtiquetasEtiqueta;
    etq.PreEtiquetaQtdePecas = vPreEtiquetasQtdePecas;
    etq.codigoEmpresa = Contexto().codigo_empresa;
    if (Contexto().valorLinha(QStringLiteral("obriga_ordem_recebimento_op")).toInt() == 1) {
        QSqlQuery q = executa(Data_Base(),
                              QStringLiteral("/*PRG# 4902*/ SELECT id_recepcao_produto, id_recepcao_item_rastreado"
                                             "  FROM tavro_pcp.tabela_pcp WHERE id_tabela_pcp = :id_tabela_pcp"
                                             "   AND id_recepcao_produto IS NOT NULL"),
                              {{QStringLiteral("id_tabela_pcp"), vIdTabelaPcP}});
        if (q.next()) {
            etq.idRecepcaoOrigem = q.value(0);
            // The tracked item is optional: the reception is recorded without it when the id is
            // null or zero.
            if (q.value(1).toDouble() > 0)
                etq.idRastreioOrigem = q.value(1);
        }
    }

    // The run records and prints on its own; a pending row stands for it until it ends.
    auto* modelo = qobject_cast<QStandardItemModel*>(DBCtrlGrid1->model());
    if (modelo) {
        QList<QStandardItem*> linha{new QStandardItem(QStringLiteral("Emitindo...")),
                                    new QStandardItem(formata(pesoGravar)), new QStandardItem(codigo_produto_new),
                                    new QStandardItem(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")))};
        // Marks the row as pending for code that reads the model, apart from the text shown.
        linha.front()->setData(true, Qt::UserRole);
        modelo->insertRow(0, linha);
    }
    // Counted before the run is created, and taken off once in FimEmissao whether or not the label
    // came out.
    ++m_pendentes;
    TGeraEtiquetaTesteira* run = TGeraEtiquetaTesteira::CriarEtq(etq, false);
    v_gera_etiqueta = run;
    const QString produto = codigo_produto_new;
    // The form is the context of the connection, so the call ends with it and runs in its thread.
    // The box number is read from the run at the end, because a number drawn during the run is not
    // known here; the guarded pointer covers a run already destroyed.
    connect(run, &TGeraEtiquetaTesteira::terminou, this,
            [this, run = QPointer<TGeraEtiquetaTesteira>(run), produto](bool impressa) {
                const QString numero = run ? run->Etiqueta().numeroCaixa : QString();
                FimEmissao(numero, impressa);
            });
    // The labels of this box went with it: the next box reads its own.
    vProdutoExigeLeituraEtiqueta = m_detalhes.value(QStringLiteral("exige_etiqueta_interna")).toInt() == 1;
    if (vProdutoExigeLeituraEtiqueta) {
        etiquetaInterna.clear();
        // Emptied only after the labels were copied into the record above. Since the list is now
        // empty, BitBtn31Click will ask for new ones before the next box of a product that
        // requires them.
        qEtq->removeRows(0, qEtq->rowCount());
        codigoProtudoEtiquetaInterna.clear();
        codigoProtudoEtiquetaInternaOLD.clear();
    }
    segunda_via = false;
    numero_caixa.clear();
    habilita_botao = 0;
    luzConfirma(LedConfirma, false);
    if (isVisible() && Edit2->isEnabled())
        Edit2->setFocus();
    if (vPreEtiquetasID > 0)
        Edit2->setReadOnly(false); // the next box's product is typed or read again
    // Reset after the test above, which needs to know whether this box used a pre-label. With 0
    // here, a product with pre-weighing cannot be confirmed again until another pre-label is read.
    vPreEtiquetasID = 0;
    vPreEtiquetasQtdePecas = 0;
    // Returns the number it was given, so a new box returns an empty text; the drawn number
    // arrives through FimEmissao.
    return numeroCaixa;
}

// Closes the emission started in ImprimeEtiqueta: it takes the run off the pending count, tells
// the operator the result and refreshes the summaries. By then the operator may have moved on, so
// the refresh uses the order selected now, not the one held in the label.
void TF_ImpressaoEtiquetas::FimEmissao(const QString& numeroCaixa, bool impressa)
{
    // Kept from going below zero, so a surplus call cannot hide later pending emissions.
    m_pendentes = qMax(0, m_pendentes - 1);
    if (impressa)
        lblUltimaEmissao->setText(QStringLiteral("Caixa ") + numeroCaixa + QStringLiteral(" emitida."));
    else
        lblUltimaEmissao->setText(QStringLiteral("Etiqueta não emitida: nenhuma caixa foi gerada para esta "
                                                 "pesagem."));
    // Lets other code or a style tell a failure from a success without comparing the text.
    lblUltimaEmissao->setProperty("falhou", !impressa);
    // Each box the station issues is work: automatic lines get no keyboard input.
    if (impressa)
        m_controleParada->registraAtividade();
    BuscaResumoProducao(Contexto().operador, vIdTabelaPcP);
    // Asks whether the panel would show if the form were visible, so the grid is also refreshed
    // while the form itself is hidden.
    if (pnlProdutosProcessos->isVisibleTo(this))
        atualizarGridProdutosProcessos(vIdTabelaPcP, Contexto().idProcesso(), cmbItens->currentIndex(), nomeTerminal,
                                       tavro::estacao::TOrdemProdutosProcesso(cmbClassificar->currentIndex()));
}
