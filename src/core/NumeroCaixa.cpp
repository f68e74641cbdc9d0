/*
 * Cuts the box number out of a barcode reading, using a layout looked up in the database by the
 * reading's length. Decodifica runs the query and hands its columns to NumeroCaixaNaLeitura, which
 * checks the bounds and needs no database.
 */
#include "NumeroCaixa.h"

namespace tavro::codbar {

// The one-row subquery with LEFT JOINs ON true yields a row even when no layout matches. posicao
// is then null, toInt turns it into 0, and NumeroCaixaNaLeitura rejects it. LIMIT 1 takes the item
// with the lowest sequencia, ties going to the lowest id.
DecodificadorNumeroCaixa::DecodificadorNumeroCaixa()
    : m_sql(QStringLiteral(R"(/*PRG# 6312*/
SELECT n.posicao, n.qtd_digitos, coalesce(f.qtd_digitos, 0) AS digitos_fabrica,
       (SELECT e.imprime_empresa FROM tavro_pcp.parametro_numero_etiqueta e
         WHERE e.codigo_empresa = :codigo_empresa) AS imprime_empresa
  FROM (SELECT 1) x
  LEFT JOIN LATERAL (SELECT i.posicao, i.qtd_digitos
                       FROM tavro_pcp.item_parametro_codigo_barras i
                       JOIN tavro_pcp.parametro_codigo_barras p
                         ON p.id_parametro_codigo_barras = i.id_parametro_codigo_barras
                      WHERE p.campo_chave = :campo_chave AND i.coluna_relacionada = 'NUMERO_CAIXA'
                      ORDER BY i.sequencia, i.id_item_param_codigo_barras
                      LIMIT 1) n ON true
  LEFT JOIN LATERAL (SELECT i.qtd_digitos
                       FROM tavro_pcp.item_parametro_codigo_barras i
                       JOIN tavro_pcp.parametro_codigo_barras p
                         ON p.id_parametro_codigo_barras = i.id_parametro_codigo_barras
                      WHERE p.campo_chave = :campo_chave AND i.coluna_relacionada = 'CODIGO_FABRICA'
                      ORDER BY i.sequencia, i.id_item_param_codigo_barras
                      LIMIT 1) f ON true)"))
{
}

QString DecodificadorNumeroCaixa::Decodifica(const QSqlDatabase& db, const QString& leitura,
                                             const QVariant& codigo_empresa)
{
    const QString s = leitura.trimmed();
    if (s.isEmpty())
        return {};
    QSqlQuery& q = m_sql.abrir(
        db, {{QStringLiteral("campo_chave"), int(s.size())}, {QStringLiteral("codigo_empresa"), codigo_empresa}});
    if (!q.next())
        return {};
    return NumeroCaixaNaLeitura(
        s, q.value(QStringLiteral("posicao")).toInt(), q.value(QStringLiteral("qtd_digitos")).toInt(),
        q.value(QStringLiteral("digitos_fabrica")).toInt(), q.value(QStringLiteral("imprime_empresa")).toInt() == 1);
}

QString NumeroCaixaNaLeitura(const QString& leitura, int posicao, int digitos, int digitosFabrica, bool imprimeEmpresa)
{
    // The sum is made in 64 bits so that large settings cannot overflow. With posicao 3, digitos
    // 6, digitosFabrica 2 and imprimeEmpresa true, n is 8, the reading needs at least 2 + 8 = 10
    // characters, and characters 3 to 10 are returned.
    const qint64 n = qint64(digitos) + (imprimeEmpresa ? qint64(digitosFabrica) : 0);
    if (posicao < 1 || n < 1 || posicao - 1 + n > leitura.size())
        return {};
    return leitura.mid(posicao - 1, n);
}

} // namespace tavro::codbar
