#pragma once
// "Saldo Produção": how much of the station's current product its order plans, has
// produced and still has to produce, read again every two seconds while the window is
// open. One row per unit of measure of the order's items: items counted in units add
// up their production boxes, items counted by weight their boxes' weight, and the two
// are never added together.
#include "C_Pesquisa5.h"

#include <QVariant>

class QStandardItemModel;
class QTableView;
class QTimer;
class TF_ImpressaoEtiquetas;

class TF_ImpressaoEtiquetaSaldoProducao : public TF_Pesquisa5 {
    Q_OBJECT
public:
    // Created once by the station, which owns it.
    explicit TF_ImpressaoEtiquetaSaldoProducao(TF_ImpressaoEtiquetas* estacao);

    // Q_SaldoProducao for the order and product (the grid shows its rows).
    void AbreSaldo(const QVariant& id_tabela_pcp, const QVariant& sequencial_produto);
    // A tick of TimerSaldo: the station's current order and product.
    void TimerSaldoTimer();
    // The quantities as the grid shows them.
    static QString FormataQuantidade(const QVariant& v);

    QTableView* grdSaldo = nullptr;
    QStandardItemModel* Q_SaldoProducao = nullptr;
    QTimer* TimerSaldo = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    TF_ImpressaoEtiquetas* m_estacao;
};
