#pragma once
// A read-only grid model over the rows of a statement: the columns are chosen fields
// of the rows, each with its caption and display format.
#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QVector>
#include <functional>

class QSqlQuery;

class ModeloRegistros : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Coluna {
        Coluna(QString c, QString t, std::function<QString(const QVariant&)> f = {},
               Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter)
            : campo(std::move(c)), titulo(std::move(t)), formato(std::move(f)), alinhamento(a)
        {
        }
        QString campo;
        QString titulo;
        std::function<QString(const QVariant&)> formato; // empty: the value as text
        Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
    };
    explicit ModeloRegistros(QList<Coluna> colunas, QObject* parent = nullptr);

    // Reads every row of an executed query (and leaves the query finished).
    void carregar(QSqlQuery& q);
    void limpar();
    const QSqlRecord& registro(int linha) const { return m_linhas.at(linha); }
    const QList<Coluna>& colunas() const { return m_colunas; }
    QString texto(int linha, int coluna) const;

    int rowCount(const QModelIndex& = {}) const override { return int(m_linhas.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(m_colunas.size()); }
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int secao, Qt::Orientation o, int role) const override;

private:
    QList<Coluna> m_colunas;
    QVector<QSqlRecord> m_linhas;
};

namespace tavro::formato {
// Numbers as the plant reads them (thousands point, decimal comma), with `casas` decimals.
QString numero(const QVariant& v, int casas, bool milhar = true);
// A date as DD/MM/YYYY (empty for null).
QString data(const QVariant& v);
std::function<QString(const QVariant&)> numeros(int casas, bool milhar = true);
} // namespace tavro::formato
