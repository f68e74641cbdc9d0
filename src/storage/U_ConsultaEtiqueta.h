#pragma once
// "Consulta Etiqueta": everything known about one box label — the live or reversed box
// record, its storage place, its status and the history of its operations — with the
// addressing movements and the slaughter-lot traceability as drill-downs.
#include "Banco.h"
#include "C_Form5.h"
#include "ModeloRegistros.h"
#include "U_RotinaBalanca.h"

#include <QSqlRecord>

class LeitorSerial;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

class TF_ConsultaEtiqueta : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConsultaEtiqueta(QWidget* parent = nullptr);
    ~TF_ConsultaEtiqueta() override;

    void ComDataPacket2Packet(const QString& Str);
    void edtCodBarExit();
    void btnLocalizarClick();
    void B_DetalhesEtiquetaClick();
    void lblEnderecoClick();

    QString DadosEntrada;
    QString numero_caixa;
    TParametrizacaoPeriferico parametroPeriferico;
    QToolButton *btnLocalizar, *B_DetalhesEtiqueta;
    QCheckBox* cbCodBarManual;
    QLineEdit* edtCodBar;
    QLabel *pnlStatus, *lblEndereco;
    // The weighing behind the box: origin, scale (make and port), weights, stability,
    // when, and the scale's frame as received (bytes outside printable ASCII as <XX>).
    QGroupBox* gbPesagem;
    QLabel *lblPesagemOrigem, *lblPesagemBalanca, *lblPesagemPesos, *lblPesagemEstabilidade, *lblPesagemQuando,
        *lblPesagemQuadro;
    ModeloRegistros* Q_Operacoes;
    QTableView* grdHistorico;
    LeitorSerial* ComPort2;
    QSqlRecord Q_LoteEntrada;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    void LocalizaEtiquetaLida();
    void AbreCaixa(const QString& numero);
    void MostraPesagem(const QVariant& id_lote_entrada);
    QList<QPair<QString, QLabel*>> m_textos;
    // Kept prepared while the window is open: an operator looks many boxes up in a row.
    tavro::Consulta m_caixa, m_operacoes, m_pesagem;
    bool m_mostrado = false;
};

// "Movimentação de Endereçamento": the addressing movements of one box.
class TF_ConsultaEtiquetaEnderecamento : public TF_Single_Form5 {
    Q_OBJECT
public:
    TF_ConsultaEtiquetaEnderecamento(double id_lote_entrada, QWidget* parent = nullptr);
    ModeloRegistros* Q_Enderecamento;
};

// "Detalhes Rastreabilidade": the slaughter lots the box came from.
class TF_ConsultaEtiquetaDetalhe : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConsultaEtiquetaDetalhe(QWidget* parent = nullptr);
    // Opens the rows for the box; shown modally when there are any, else the warning.
    void exibirDetalhes(const QVariant& data_abate, double id_lote_entrada);
    ModeloRegistros* Q_LoteEntradaDetalhe;
};
