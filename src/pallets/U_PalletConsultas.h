#pragma once
// Read-only windows over pallets: the pallet detail with its printed report, the box
// list of a pallet, the pallet search and the address inquiry. None changes data.
#include "C_Form5.h"
#include "ModeloRegistros.h"
#include "Relatorio.h"

#include <QSqlRecord>
#include <QVariant>
#include <exception>

class QAbstractButton;
class QFormLayout;
class QLabel;
class QTableView;
class QToolButton;
class TNumEdit;

namespace tavro::pallets {
// A read-only grid with the given model, named `nome`.
QTableView* NovaGrade(QWidget* pai, const char* nome, ModeloRegistros* modelo);
// A product's description for a product filter ("<Todos>" for 0 or less).
QString DescricaoProduto(double codigo);
// A message in the pallet window's banner (short message, its timer), or a plain box
// when the pallet window is not open.
void banner(const QString& texto, bool leitor = false);
// Refuses a blocked storage address (its latest block entry while the address is
// blocked): the error box with the reason, then a silent abort.
void ExigeEnderecoDesbloqueado(double id_endereco, QWidget* pai);
// Refusals of the host routines (pkg_pallet, the chamber move): the situation changed since
// the window checked it. The operator text of a refusal (SQLSTATE TV001), empty for any
// other failure; and whether the failure is a box refused by a pallet already full (TV002).
QString RecusaDaRotina(const std::exception_ptr& e);
bool PalletCompletoNaRotina(const std::exception_ptr& e);
// A key that clicks a button (only while it is enabled, unless `soHabilitado` is false).
void tecla(QWidget* janela, int k, QAbstractButton* botao, bool soHabilitado = true);
// Data texts "caption: value" in a form layout, as (field, label) pairs, and their filling
// from a row (dates as DD/MM/YYYY, the `pesos` fields with three decimals).
QList<QPair<QString, QLabel*>> textos(QFormLayout* f, QWidget* pai,
                                      const QList<QPair<const char*, const char*>>& campos);
void preencher(const QList<QPair<QString, QLabel*>>& t, const QSqlRecord& r, const QStringList& pesos = {});
} // namespace tavro::pallets

// "Detalhes do Pallet": the boxes of the pallet window's current pallet.
class TF_PalletDetalhe : public TF_Single_Form5 {
    Q_OBJECT
public:
    // `pallet`: the pallet row of the pallet window (id_pallet, quantidade_caixas,
    // produto, cliente, tipo_pallet).
    explicit TF_PalletDetalhe(const QSqlRecord& pallet, QWidget* parent = nullptr);
    // The report of the listed boxes (homogeneous or mixed layout).
    tavro::Relatorio Relatorio() const;
    void b_ImprimirClick();

    ModeloRegistros* Q_LoteEntrada;
    QTableView* DBGrid1;

private:
    QSqlRecord m_pallet;
};

// "Pallet - Etiquetas Alocadas": the boxes of a pallet, filtered by product, with totals.
class TF_PalletItem : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_PalletItem(const QVariant& id_pallet, QWidget* parent = nullptr);
    void Abrir();
    void NumEdit1Exit();
    void SpeedButton1Click();

    TNumEdit* NumEdit1;
    QToolButton* SpeedButton1;
    QLabel* Label2;
    QLabel *QUANTIDADE_TOTAL, *PESO_TOTAL, *PESO_MEDIO;
    ModeloRegistros* Q_Pallet_Item;
    QTableView* DBGrid1;

private:
    QVariant m_pallet;
};

// "Pesquisa de Pallets": picks an open pallet for the pallet window.
class TF_PalletPesquisa : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_PalletPesquisa(QWidget* parent = nullptr);
    void B_ConfirmaClick();

    double id_pallet = 0;
    bool Pesquisou = false;
    ModeloRegistros* Q_Pallet;
    QTableView* grdPallet;
    QToolButton* B_Confirma;

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Fechando();
};

// "Consulta Pallet": storage addresses holding open pallets, by pallet and product.
class TF_ConsultaPallet : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConsultaPallet(QWidget* parent = nullptr);
    void Abrir();
    void Pesquisa(TNumEdit* campo);

    TNumEdit *NumEdit1, *NumEdit2;
    QToolButton *b_pallet, *b_produto;
    QLabel* Label3;
    ModeloRegistros* Q_Pallet;
    QTableView* DBGrid1;
};
