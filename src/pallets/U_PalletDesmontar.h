#pragma once
// Taking a pallet apart ("Desmontar Pallet") and looking a box up, or taking it off its
// pallet ("Consulta Caixa"). Both read labels with the station's reader (serial or
// keyboard) and show their messages in the pallet window's banner.
#include "C_Filter5.h"
#include "C_Form5.h"
#include "ModeloRegistros.h"
#include "U_RotinaBalanca.h"

#include <QSqlRecord>
#include <functional>

class LeitorSerial;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace tavro::pallets {
// The station's reader for a window: loads the station's peripheral settings and, for
// a serial reader, opens the port (tavro::leitura::AbreLeitorJanela; with `avisar`, a
// port that does not open is reported in the banner). Returns true for a serial reader.
bool IniciaLeitorJanela(LeitorSerial* leitor, TParametrizacaoPeriferico& p, bool avisar);
// One box-label reading of a window: the barcode layout must exist for its length (else
// the information box); the serial reader is suspended while `localiza` works on
// DadosEntrada and released after it, whatever happens.
void LeituraDeCaixa(QWidget* janela, LeitorSerial* leitor, bool serial, QString& DadosEntrada, const QString& texto,
                    const std::function<void()>& localiza);
} // namespace tavro::pallets

class TF_PalletDesmontar : public TFilter5 {
    Q_OBJECT
public:
    explicit TF_PalletDesmontar(QWidget* parent = nullptr);
    ~TF_PalletDesmontar() override;

    // One reading (serial packet, keyboard edit, manual input).
    void ComDataPacketLeitorPacket(const QString& Str);
    void SpeedButton2Click() override;
    void B_CodBarManualClick();

    QString DadosEntrada;
    QString numero_pallet;
    TParametrizacaoPeriferico parametroPeriferico;
    QToolButton* B_CodBarManual;
    QWidget* pnlCodBar;
    QLineEdit* EdtCodBar;
    ModeloRegistros* Q_Pallet_Item;
    QTableView* DBGrid1;
    LeitorSerial* ComPort3;
    QSqlRecord Q_Pallet;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void CarregaPalletLido();
    void LiberaLeituraPorta();
    void MostraPallet();
    QList<QPair<QString, QLabel*>> m_textos;
    bool m_mostrado = false;
};

class TF_PalletConsulta : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_PalletConsulta(QWidget* parent = nullptr);
    ~TF_PalletConsulta() override;

    void ComDataPacket2Packet(const QString& Str);
    void SpeedButton1Click(); // read
    void SpeedButton4Click(); // OK
    void SpeedButton3Click(); // reader set-up

    bool retirar = false;
    QString DadosEntrada;
    QString numero_caixa;
    TParametrizacaoPeriferico parametroPeriferico;
    QLineEdit* Edit1;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;
    LeitorSerial* ComPort2;
    QSqlRecord Q_LoteEntrada;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void LocalizaEtiquetaLida();
    void AbreCaixa(const QString& numero);
    void MostraCaixa();
    QList<QPair<QString, QLabel*>> m_textos;
    bool m_mostrado = false;
};
