#pragma once
// "Endereçamento Pallets": puts closed pallets at storage addresses of a cold-storage
// chamber ("Entrada") or takes them off ("Saída"), reading chamber ("C"), address ("E")
// and pallet ("P") labels. Every accepted pallet label applies the operation to that
// pallet in a transaction of its own; the batch is the list of pallets read.
#include "C_Form5.h"
#include "ModeloRegistros.h"
#include "U_RotinaBalanca.h"

#include <QSqlRecord>
#include <QVariant>

class LeitorSerial;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QToolButton;
class TNumEdit;

class TF_EnderecamentoPallet : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_EnderecamentoPallet(QWidget* parent = nullptr);
    ~TF_EnderecamentoPallet() override;

    // The single entry of every reading (serial packet, keyboard field, manual code).
    void ComDataPacketLeitorPacket(const QString& Str);
    void nEdtCamaraExit();
    void edtEnderecoExit();
    void b_confirmaClick();
    void b_CamaraClick();
    void b_enderecoClick();
    // 'E' Entrada, 'S' Saída.
    QChar Operacao() const;
    void setOperacao(QChar op);

    bool montando_pallet = false;
    QString clausula_in;
    QString ultimo_pallet_lido;
    QVariant V_ID_CAMARA;
    double V_ID_ENDERECO = 0;
    double V_ID_DESTINO_ABATE_ENDERECO = 0;
    TParametrizacaoPeriferico parametroPeriferico;

    QRadioButton *Entrada, *Saida;
    QWidget *pnlCamara, *pnlEndereco, *pnlCodBar;
    TNumEdit *nEdtCamara, *nEdtEndereco;
    QToolButton *b_Camara, *b_endereco, *SpeedButton3, *B_CodBarManual, *b_consulta;
    QLabel *lblCamara, *lblEndereco;
    QLineEdit* EdtCodBar;
    ModeloRegistros* Q_EnderecamentoPallet;
    QTableView* grdEndPallet;
    LeitorSerial* ComPort3;
    QSqlRecord Q_Parametros;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormShow();
    void ProcessaEtiquetaPallet();
    bool ValidaMisturaProdutos(double id_pallet, double id_endereco, const QVariant& id_camara);
    bool MercadoDestinoDifere(const QVariant& id_destino_pallet);
    void VerificaEnderecoBloqueado(double id_endereco);
    [[noreturn]] void RecusaEndereco(TNumEdit* campo, const QString& texto);
    void EnderecoRecusado();
    void AtualizaListaPallets();
    void LimpaListaPallets();
    void LiberaLeituraPorta();
    void OperacaoMudou();
    bool informaCamara() const;
    bool Mensagem(const QString& texto, bool cabecalho);

    QString DadosEntrada;
    double v_old_camara = 0;
    double v_old_endereco = 0;
    bool m_mostrado = false;
    QMetaObject::Connection m_foco;
};
