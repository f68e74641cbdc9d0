#pragma once
// "Etiquetas Lidas": the internal label of every piece packed into a box, read one by
// one (serial reader, keyboard reader or typed) and checked against the order item, the
// product of the labels already read and the internal-label table. The list it edits is
// the station's (`qEtq`); the station takes the count as the box's pieces on OK.
#include "C_Filter5.h"
#include "U_RotinaBalanca.h"

#include <QString>
#include <QVariant>
#include <functional>

class LeitorSerial;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QTimer;

class TF_ImpressaoEtiquetaConferencia : public TFilter5 {
    Q_OBJECT
public:
    // Columns of the list of labels read.
    enum Coluna { CODBAR_ETIQUETA = 0, ID = 1, CODIGO_PRODUTO = 2 };
    // An empty list with the columns the dialog works on.
    static QStandardItemModel* CriaListaEtiquetas(QObject* dono);
    static void AcrescentaEtiqueta(QStandardItemModel* lista, const QString& codigo, double id, double produto);

    // `qEtq`: the station's list (kept by the station); `empresaLinha`: the line's company.
    TF_ImpressaoEtiquetaConferencia(QStandardItemModel* qEtq, const QVariant& empresaLinha, QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetaConferencia() override;

    static inline const QString MensagemTamanho =
        QStringLiteral("Código de Barras Inválido, deverá possuir 22 posições!");
    static inline const QString MensagemJaLida = QStringLiteral("Etiqueta já Lida!");
    static inline const QString MensagemOutraOrdem =
        QStringLiteral("Etiqueta Lida não pertence a ordem de Produção Selecionada !");
    static inline const QString MensagemNaoEncontrada = QStringLiteral("Etiqueta Interna não encontrada!");
    static inline const QString PerguntaCancela =
        QStringLiteral("Essa operação cancela todas as etiqueta lidas, deseja continuar?");
    static QString MensagemOutroProduto(const QString& produto);
    static QString MensagemJaNaCaixa(const QString& numeroCaixa);

    TParametrizacaoPeriferico parametroPeriferico;
    bool v_lerQRCODE = false;
    QString v_QRCODE;
    double vIdItemTabelaPCP = 0;
    bool vConfirmado = false;

    // What the station does for the dialog: forget the reading pending in its product
    // field; set its pieces to 0 (cancel with labels read, answered Yes).
    std::function<void()> LimpaEtiquetaPendente;
    std::function<void()> ZeraPecas;

    // Processes the reading in the field (its exit step).
    void edtCodBarManualExit();
    void DataPacketLeitorPacket(const QString& pacote);
    void SpeedButton2Click() override;
    void SpeedButton1Click() override;

    QLineEdit* edtCodBarManual;
    QTableView* grdEtq;
    QLabel* lblLidas;
    LeitorSerial* ComPortLeitor;
    QTimer* TimerLeitorUSB;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void FormShow();
    void AtualizaResumoEtiquetas();
    void AbrePortaLeitor();
    void TimerLeitorUSBTimer();
    // A key typed into the field; true when it is swallowed.
    bool edtCodBarManualKeyPress(QKeyEvent* k);
    void ConfereLeitura(const QString& texto);
    QStandardItemModel* m_qEtq;
    QVariant m_empresaLinha;
    bool m_mostrado = false;
    bool m_processando = false;
};
