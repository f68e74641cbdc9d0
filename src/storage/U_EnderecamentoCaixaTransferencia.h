#pragma once
// "Transferir de Câmara": moves every stock box of a chamber (or of one address in it)
// to another chamber and, optionally, address; one transaction for the run, the boxes
// moved by the server in parts of the list, with the progress shown between them.
#include "C_Form5.h"
#include "ModeloRegistros.h"

#include <QSqlDatabase>
#include <QVariantMap>

class QLabel;
class QProgressBar;
class QTableView;
class QToolButton;
class TNumEdit;

class TF_EnderecamentoCaixaTransferencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_EnderecamentoCaixaTransferencia(QWidget* parent = nullptr);

    void EditOrigemExit();
    void EditDestinoExit();
    void edtEnderecoOrigemExit();
    void edtEnderecoDestinoExit();
    void btnLocalizarClick();
    void SpeedButton1Click();
    void PesquisaCamara(bool origem);
    void PesquisaEndereco(bool origem);

    double v_IdCamaraOrigem = 0, v_IdEnderecoOrigem = 0, v_IdCamaraDestino = 0, v_IdEnderecoDestino = 0;
    QToolButton *btnLocalizar, *SpeedButton1;
    TNumEdit *EditOrigem, *edtEnderecoOrigem, *EditDestino, *edtEnderecoDestino;
    QToolButton *b_camara, *btnEnderecoOrigem, *btnCamaraDestino, *btnEnderecoDestino;
    QLabel *Label3, *lblEnderecoOrigem, *Label4, *lblEnderecoDestino, *lblCamara;
    QProgressBar* pgrTranferencia;
    ModeloRegistros* Q_Caixas;
    QTableView* cxGrid1;

private:
    bool Camara(TNumEdit* campo, QLabel* rotulo, double& id, bool soAtivas);
    void Endereco(TNumEdit* campo, TNumEdit* camara, QLabel* rotulo, double& id, bool destino);
    QVariantMap m_listaDe; // the origin the list was made for
    bool m_listaAberta = false;
};
