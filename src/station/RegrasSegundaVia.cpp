/*
 * Decides whether a box label may be printed again and builds the record for printing it.
 * BuscaCaixa reads the box into one record, which Verifica, LayoutsDaCaixa and Registro then read
 * by column name, so the query's aliases are a contract with them. Verifica weighs the box's state
 * and its count of copies, while the user's rights are separate questions that it does not ask.
 * The layouts picked by LayoutsDaCaixa are handed to Registro.
 */
#include "RegrasSegundaVia.h"

#include "Banco.h"
#include "U_Datamodule_Library.h"
#include "U_Rotinas.h"

#include <QSqlQuery>

namespace tavro::segundavia {

namespace {

// The origin written on labels for a line type (deboning 'D' writes 'P').
const QString OrigemLinha = QStringLiteral(
    "CASE upper(trim(lp.tipo_processo)) WHEN 'D' THEN 'P' ELSE upper(trim(lp.tipo_processo)) END AS origem");

// UNION ALL matches columns by position and takes their names from the first half, so a column
// added to one half needs its partner at the same place in the other. The reversed half fills what
// it does not read with 0 or NULL. The final sort prefers a live row to a reversed one, then an
// uncancelled row to a cancelled one, then the highest id: given a cancelled row 12 and an
// uncancelled row 10, row 10 is returned. The layout's ativo is joined on the same coalesce that
// picks id_layout_exp, and the two must change together.
const QString SqlCaixa =
    QStringLiteral("/*PRG# 4902*/ SELECT * FROM ("
                   " SELECT l.id_lote_entrada, l.numero_caixa, 0 AS estorno, l.expedido,"
                   "  coalesce(l.cancelado, 0) AS cancelado, l.segunda_via,"
                   "  tavro_pcp.pkg_lote_entrada__bloqueada(l.id_lote_entrada) AS bloqueado,"
                   "  trim(p.codigo_produto) AS codigo_produto, p.descricao,"
                   "  coalesce(p.utiliza_pre_pesagem, 0) AS utiliza_pre_pesagem,"
                   "  coalesce(p.imprimir_etiqueta_producao, 0) AS imprimir_etiqueta_producao,"
                   "  coalesce(i.id_layout_exp, m.id_layout_exp) AS id_layout_exp,"
                   "  i.id_layout_exp_secundario, le.ativo, l.id_tabela_pcp, l.id_linha_producao, ") +
    OrigemLinha +
    QStringLiteral(", coalesce(i.imprime_etiqueta_pallet, t.imprime_etiqueta_pallet, 0)"
                   "  AS imprime_etiqueta_pallet, l.id_pallet,"
                   "  l.id_idioma, CASE WHEN EXISTS (SELECT 1 FROM tavro_pcp.producao_automatica a"
                   "   WHERE a.id_lote_entrada = l.id_lote_entrada AND a.id_pre_etiqueta IS NOT NULL)"
                   "   THEN 1 ELSE 0 END AS possui_pre_etiqueta"
                   "  FROM tavro_pcp.lote_entrada l"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto"
                   "  LEFT JOIN tavro_mat.material m ON m.id_material = p.id_material"
                   "  LEFT JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = l.id_item_tabela_pcp"
                   "  LEFT JOIN tavro_ven.layout_exp le"
                   "    ON le.id_layout_exp = coalesce(i.id_layout_exp, m.id_layout_exp)"
                   "  LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = l.id_linha_producao"
                   "  LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = l.id_tabela_pcp"
                   " WHERE l.numero_caixa = :numero_caixa"
                   " UNION ALL"
                   " SELECT r.id_lote_entrada, r.numero_caixa, 1, 0, 0, 0, 0, trim(p.codigo_produto),"
                   "  p.descricao, coalesce(p.utiliza_pre_pesagem, 0), 0, NULL, NULL, NULL,"
                   "  r.id_tabela_pcp, r.id_linha_producao, ") +
    OrigemLinha +
    QStringLiteral(", 0, NULL, r.id_idioma, 0"
                   "  FROM tavro_pcp.lote_entrada_estorno r"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = r.sequencial_produto"
                   "  LEFT JOIN tavro_pcp.linha_producao lp"
                   "    ON lp.id_linha_producao = r.id_linha_producao"
                   " WHERE r.numero_caixa = :numero_caixa2) c"
                   " ORDER BY estorno, cancelado, id_lote_entrada DESC LIMIT 1");

// A column name cannot be a bound value, so it is put into the text with arg, while the user name
// is bound. Upper case on both sides makes the match ignore case, and only a value of 1 grants the
// right.
bool Direito(const QString& coluna, const QString& usuario)
{
    // The column name is one of two constants, never input.
    return primeiroValor(Data_Base(),
                         QStringLiteral("SELECT /*PRG #6312*/ %1 FROM TAVRO_RH.FUNCIONARIO WHERE upper(USERNAME) = "
                                        "upper(:USUARIO) LIMIT 1")
                             .arg(coluna),
                         {{QStringLiteral("USUARIO"), usuario.trimmed()}})
               .toInt() == 1;
}

} // namespace

QSqlRecord BuscaCaixa(const QSqlDatabase& db, const QString& numero)
{
    // Each half of the union has its own placeholder, and both must receive the same number.
    QSqlQuery q = executa(
        db, SqlCaixa,
        {{QStringLiteral("numero_caixa"), numero.trimmed()}, {QStringLiteral("numero_caixa2"), numero.trimmed()}});
    return q.next() ? q.record() : QSqlRecord();
}

bool PermiteSegundaVia(const QString& usuario)
{
    return Direito(QStringLiteral("PERMITE_IMPRESSAO_2_VIA"), usuario);
}

bool PermiteReimpressao(const QString& usuario)
{
    return Direito(QStringLiteral("PERMITE_REIMPRESSAO_ETIQUETAS"), usuario);
}

int QuantidadeSegundasVias(const QVariant& idLoteEntrada)
{
    // The count comes from the rows of segunda_via, not from the box's own segunda_via mark, which
    // Verifica tests separately. A null id is looked up as 0.
    return primeiroValor(Data_Base(),
                         QStringLiteral(" select count(id_lote_entrada) qtd_segunda_via"
                                        "   from tavro_pcp.segunda_via "
                                        "  WHERE id_lote_entrada =  :id_lote_entrada"),
                         {{QStringLiteral("id_lote_entrada"), idLoteEntrada.toLongLong()}})
        .toInt();
}

QString MensagemEstornada(const QString& numero)
{
    return QStringLiteral("A Etiqueta ") + numero + QStringLiteral(" já passou pelo Estorno!");
}

QString MensagemLimite(const QString& numero, int limite)
{
    return QStringLiteral("A quantidade permitida de 2° Via para etiqueta \"") + numero.trimmed() +
           QStringLiteral("\" foi atingida. Limite: ") + QString::number(limite);
}

QString MensagemNaoImprime(const QString& codigoProduto)
{
    return QStringLiteral("O produto ") + codigoProduto +
           QStringLiteral(" não imprime etiqueta de produção: nenhuma etiqueta foi impressa.");
}

// The caller must rule out an empty record first, because its missing columns read as 0 and the
// result would be Imprime. The bloqueado and expedido columns play no part in this verdict.
Resultado Verifica(const QSqlRecord& caixa, int limite)
{
    // Reversal is tested first because a reversed row carries a fixed 0 in cancelado and
    // segunda_via and would pass the later tests.
    if (caixa.value(QStringLiteral("estorno")).toInt() != 0)
        return Resultado::Estornada;
    if (caixa.value(QStringLiteral("cancelado")).toInt() != 0)
        return Resultado::Cancelada;
    // A box never marked as a copy still gets its first copy past the limit.
    if (caixa.value(QStringLiteral("segunda_via")).toInt() != 0 && LimiteAlcancado(caixa, limite))
        return Resultado::LimiteAtingido;
    return Resultado::Imprime;
}

bool LimiteAlcancado(const QSqlRecord& caixa, int limite)
{
    // The limit counts as reached on equality: with a limit of 2, one copy gives false and two
    // give true. A limit of 0 is reached from the start, so Verifica then refuses a box already
    // marked as a copy.
    return limite <= QuantidadeSegundasVias(caixa.value(QStringLiteral("id_lote_entrada")));
}

Layouts LayoutsDaCaixa(const QSqlRecord& caixa, double padrao, double padraoSecundario)
{
    const QVariant layout = caixa.value(QStringLiteral("id_layout_exp"));
    // Null and 0 both mean that the box has no layout of its own. The two layouts are taken as a
    // pair: when the box supplies the primary, the caller's secondary default is not used, and a
    // null secondary becomes 0.
    if (!layout.isNull() && layout.toDouble() != 0)
        return {layout.toDouble(), caixa.value(QStringLiteral("id_layout_exp_secundario")).toDouble()};
    return {padrao, padraoSecundario};
}

TEtiqueta Registro(const QSqlRecord& caixa, const Layouts& layouts, const QString& porta, const QVariant& idioma,
                   const QVariant& motivo, bool reimpressao)
{
    // A copy and a reprint get the same settings and differ only in reimpressao. The language is
    // the one the caller passes, not the box's id_idioma, so a caller that wants the box's
    // language must read it from the record itself.
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.geraLoteEntrada = false;
    e.validaTesteira = false;
    e.atualizaPrateleira = false;
    e.seta2ViaImpressa = true;
    e.usaSpoolImpressora = false;
    e.qtdEtiquetas = 1;
    e.portaImpressora = porta.trimmed();
    e.idLayoutImpressao = layouts.primario;
    e.idLayoutImpressaoSecundaria = layouts.secundario;
    e.numeroCaixa = caixa.value(QStringLiteral("numero_caixa")).toString().trimmed();
    e.idLoteEntrada = caixa.value(QStringLiteral("id_lote_entrada"));
    e.idMotivoSegundaVia = motivo;
    e.nomeTerminal = NomeEstacao();
    e.idIdioma = idioma;
    e.reimpressao = reimpressao ? 1 : 0;
    return e;
}

} // namespace tavro::segundavia
