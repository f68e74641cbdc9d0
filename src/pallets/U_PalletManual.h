#pragma once
// "Alocar Pallet Manualmente": one open pallet with its boxes; single boxes are put on
// it, or taken off their pallet, one label at a time (detail dialog).
#include "C_Filter5.h"
#include "C_Form5.h"
#include "ModeloRegistros.h"
#include "Relatorio.h"
#include "U_RotinaBalanca.h"

#include <QSqlRecord>

class LeitorSerial;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TNumEdit;

class TF_PalletManual : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_PalletManual(QWidget* parent = nullptr);

    void AtualizaGrid();
    void NumEdit1Exit();
    void SpeedButton1Click();  // pallet search
    void SpeedButton10Click(); // add a box
    void SpeedButton12Click(); // remove a box
    void SpeedButton2Click();  // print preview
    tavro::Relatorio Relatorio() const;

    TNumEdit* NumEdit1;
    QToolButton *SpeedButton1, *SpeedButton10, *SpeedButton12, *SpeedButton2;
    ModeloRegistros* Q_LoteEntrada;
    QTableView* DBGrid1;
    QSqlRecord Q_Pallet;

private:
    bool AbrePallet();
    void AbreCaixas();
    void Detalhe(int tipoProcesso);
    QList<QPair<QString, QLabel*>> m_textos;
};

class TF_PalletManualDetalhe : public TFilter5 {
    Q_OBJECT
public:
    TF_PalletManualDetalhe(TF_PalletManual* manual, int tipoProcesso);
    ~TF_PalletManualDetalhe() override;

    void ComDataPacket2Packet(const QString& Str);
    void SpeedButton3Click();          // read
    void SpeedButton2Click() override; // OK
    void SpeedButton4Click();          // reader set-up

    int tipoProcesso = 0; // 0 add, 1 remove
    TParametrizacaoPeriferico parametroPeriferico;
    QString DadosEntrada;
    QString numero_caixa;
    QLineEdit* Edit1;
    QToolButton *SpeedButton3, *SpeedButton4;
    LeitorSerial* ComPort2;
    QSqlRecord Q_LoteEntrada;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void LocalizaEtiquetaLida();
    void AbreCaixa(const QString& numero);
    void LiberaLeituraPorta();
    void Retirar();
    void Adicionar();
    TF_PalletManual* m_manual;
    QList<QPair<QString, QLabel*>> m_textos;
    bool m_mostrado = false;
};
