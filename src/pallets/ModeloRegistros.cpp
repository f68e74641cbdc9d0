/*
 * Shows a statement's rows through columns described by the caller. Rows are copied into memory on
 * loading, each cell's text comes from the column's own formatter or from the plain value, and the
 * helpers at the end build the usual number and date formatters.
 */
#include "ModeloRegistros.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>

ModeloRegistros::ModeloRegistros(QList<Coluna> colunas, QObject* parent)
    : QAbstractTableModel(parent), m_colunas(std::move(colunas))
{
}

void ModeloRegistros::carregar(QSqlQuery& q)
{
    beginResetModel();
    m_linhas.clear();
    while (q.next())
        m_linhas.append(q.record());
    // All the rows are copied by now, so the statement's result can be released.
    q.finish();
    endResetModel();
}

void ModeloRegistros::limpar()
{
    beginResetModel();
    m_linhas.clear();
    endResetModel();
}

QString ModeloRegistros::texto(int linha, int coluna) const
{
    const Coluna& c = m_colunas.at(coluna);
    const QVariant v = m_linhas.at(linha).value(c.campo);
    // The formatter receives null values too and decides what they look like; only columns without
    // one get the empty text below.
    if (c.formato)
        return c.formato(v);
    return v.isNull() ? QString() : v.toString();
}

QVariant ModeloRegistros::data(const QModelIndex& i, int role) const
{
    if (!i.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return texto(i.row(), i.column());
    if (role == Qt::TextAlignmentRole)
        return int(m_colunas.at(i.column()).alinhamento);
    return {};
}

QVariant ModeloRegistros::headerData(int secao, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && secao < m_colunas.size())
        return m_colunas.at(secao).titulo;
    return QAbstractTableModel::headerData(secao, o, role);
}

namespace tavro::formato {

QString numero(const QVariant& v, int casas, bool milhar)
{
    if (v.isNull())
        return {};
    // The locale is fixed, whatever the workstation uses: 1234.5 with two decimals gives
    // "1.234,50", or "1234,50" without grouping.
    QLocale l(QLocale::Portuguese, QLocale::Brazil);
    if (!milhar)
        l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v.toDouble(), 'f', casas);
}

QString data(const QVariant& v)
{
    if (v.isNull())
        return {};
    // A timestamp loses its time of day here; a value that yields no valid date is shown as it
    // came.
    const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : v.toString();
}

std::function<QString(const QVariant&)> numeros(int casas, bool milhar)
{
    return [casas, milhar](const QVariant& v) { return numero(v, casas, milhar); };
}

} // namespace tavro::formato
