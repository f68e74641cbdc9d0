#include "ContextoEstacao.h"

// Column names as the database reports them (lower case); null for an unknown column.
static QVariant valor(const QSqlRecord& r, const QString& coluna)
{
    const int i = r.indexOf(coluna.toLower());
    return i < 0 ? QVariant() : r.value(i);
}

QVariant ContextoEstacao::valorLinha(const QString& coluna) const
{
    return valor(linha, coluna);
}
QVariant ContextoEstacao::valorProcesso(const QString& coluna) const
{
    return valor(processo, coluna);
}
