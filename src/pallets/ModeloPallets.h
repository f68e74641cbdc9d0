/*
 * Keeps copies of the records, so the grid can be drawn after the query is closed or reused, while
 * the assembly pallet's number survives a reload.
 */
#pragma once
// The rows of the pallet window's grid, with the colours of the pallet in assembly.
#include <QAbstractTableModel>
#include <QSqlRecord>
#include <QVector>

class QSqlQuery;

class ModeloPallets : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void carregar(QSqlQuery& q);
    // The row must exist; the reference holds only until the next carregar.
    const QSqlRecord& registro(int linha) const { return m_linhas.at(linha); }
    int linhaDoPallet(const QVariant& id_pallet) const;
    void setPalletMontando(const QString& numero)
    {
        m_montando = numero;
        // An empty model has no valid corner indexes to announce; with rows, only the colours are
        // reported as changed.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::ForegroundRole});
    }

    int rowCount(const QModelIndex& = {}) const override { return int(m_linhas.size()); }
    int columnCount(const QModelIndex& = {}) const override;
    QVariant data(const QModelIndex& i, int role) const override;
    QVariant headerData(int secao, Qt::Orientation o, int role) const override;

private:
    QVector<QSqlRecord> m_linhas;
    QString m_montando;
};
