#pragma once
// "Montar Pallet": starts an assembly by inserting a new pallet (kind, product,
// client, sales order, chamber, slaughter destination, tares, automatic disassembly)
// and lets the operator choose label layouts for the pallet and for every box.
#include "C_Filter5.h"

#include <QSqlDatabase>
#include <QVariant>

namespace Ui {
class TF_PalletMontar;
}

class TF_PalletMontar : public TFilter5 {
    Q_OBJECT
public:
    explicit TF_PalletMontar(QWidget* parent = nullptr);
    ~TF_PalletMontar() override;

    double id_pallet = 0;
    QVariant v_IdCamara;
    QVariant utilizaPermissaoMisto;
    bool validouPalletMisto = false;
    bool setouDesmontarAutomaticoDefault = false;
    QString nomeTerminal;

    bool LayoutCaixaMarcado() const;
    QString LayoutCaixaTexto() const;
    bool LayoutPalletMarcado() const;
    QString LayoutPalletTexto() const;

    double Inserir_Pallet(double id_pallet, double vIdContrato, const QString& vTipo, const QString& vCodProduto,
                          double vCodCliente, int vDesmontaAut, double vIdDestinoAbate);

public slots:
    void SpeedButton2Click() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void FormShow();
    bool ValidaClienteContrato();
    void HabilitaClienteContrato();
    void AplicaTipoPallet();
    void HabilitaDestino();
    bool PermiteMontarMisto(const QString& usuario);
    void Pesquisar(QWidget* campo);
    void SaidaProduto();
    void SaidaCliente();
    void SaidaContrato();
    void SaidaCamara();
    void SaidaDestino();
    void SaidaLayout(bool pallet);
    bool DesmontaAutPodeMudar();
    QSqlDatabase banco() const;

    Ui::TF_PalletMontar* ui;
    QString m_desmontarPadrao;
};
