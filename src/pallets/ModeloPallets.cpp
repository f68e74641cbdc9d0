/*
 * Copies a query's rows into memory and serves them to the pallet grid through a fixed table of
 * columns. The column number picks the field, its format and its alignment. The text colour
 * depends on the row's remaining count and on the pallet number set as being in assembly.
 */
#include "ModeloPallets.h"

#include <QBrush>
#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>

namespace {
struct Coluna {
    const char* campo;
    const char* titulo;
};
// The order matters: data() refers to columns by position, 3 to 5 being the counts, 8 the weight
// and 10 the opening date.
const Coluna colunas[] = {{"id_pallet", "Pallet"},
                          {"produto", "Produto"},
                          {"cliente", "Cliente"},
                          {"quantidade_caixas", "Qtde Caixas"},
                          {"quantidade_minima", "Qtde Mínima"},
                          {"restante", "Restante"},
                          {"situacao", "Situação"},
                          {"contratoov", "Contrato (O.V.)"},
                          {"peso", "Peso"},
                          {"camara", "Câmara"},
                          {"data_abertura", "Abertura"},
                          {"usuario_abertura", "Usuário"}};
} // namespace

void ModeloPallets::carregar(QSqlQuery& q)
{
    // The reset makes attached views drop their current row, so a caller has to position the grid
    // again after loading.
    beginResetModel();
    m_linhas.clear();
    while (q.next())
        m_linhas.append(q.record());
    endResetModel();
}

int ModeloPallets::linhaDoPallet(const QVariant& id_pallet) const
{
    // Ids are compared as integers, so "0012" finds pallet 12; the first match wins and -1 means
    // not listed.
    for (int i = 0; i < m_linhas.size(); ++i)
        if (m_linhas[i].value(QStringLiteral("id_pallet")).toLongLong() == id_pallet.toLongLong())
            return i;
    return -1;
}

int ModeloPallets::columnCount(const QModelIndex&) const
{
    return int(std::size(colunas));
}

QVariant ModeloPallets::data(const QModelIndex& i, int role) const
{
    if (!i.isValid() || i.row() >= m_linhas.size())
        return {};
    const QSqlRecord& r = m_linhas[i.row()];
    const QVariant v = r.value(QLatin1String(colunas[i.column()].campo));
    if (role == Qt::DisplayRole) {
        if (i.column() == 8)
            return QLocale().toString(v.toDouble(), 'f', 3);
        if (i.column() == 10)
            return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        return v;
    }
    if (role == Qt::TextAlignmentRole && (i.column() == 0 || (i.column() >= 3 && i.column() <= 5) || i.column() == 8))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole) {
        // An empty number or "0" means no pallet is in assembly, and the view keeps its default
        // colours.
        if (m_montando.isEmpty() || m_montando == QLatin1String("0"))
            return {};
        const double restante = r.value(QStringLiteral("restante")).toDouble();
        // Tested before the assembly pallet: with a minimum of 40 and 42 boxes restante is -2, and
        // the row is green even if that pallet is the one in assembly.
        if (restante < 0)
            return QBrush(Qt::darkGreen);
        // Compared as text, so m_montando must carry no leading zeros.
        if (r.value(QStringLiteral("id_pallet")).toString() == m_montando)
            return QBrush(Qt::red);
        return QBrush(Qt::black);
    }
    return {};
}

QVariant ModeloPallets::headerData(int secao, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && secao >= 0 && secao < columnCount())
        return QString::fromUtf8(colunas[secao].titulo);
    return QAbstractTableModel::headerData(secao, o, role);
}
