#pragma once
// "Leitura de Pré-Etiqueta": the pre-label of a packed box (and, on some lines, its
// piece count) read before the box is weighed. The pre-label names the product, which
// the station takes as its product once the pre-label passed its checks.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TF_ImpressaoEtiquetas;

class TF_LeituraPreEtiqueta : public QDialog {
    Q_OBJECT
public:
    explicit TF_LeituraPreEtiqueta(TF_ImpressaoEtiquetas* estacao);

    static inline const QString MensagemNaoExiste =
        QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
    static inline const QString MensagemAmostra = QStringLiteral(
        "Operação não permitida! Essa etiqueta ainda não foi apontada no Controle de Coleta de Amostra!");
    static inline const QString MensagemJaUtilizada =
        QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    static inline const QString MensagemQuantidadeZero = QStringLiteral("A quantidade de peças não pode ser zero.");
    static inline const QString MensagemSemPreEtiqueta = QStringLiteral("A leitura da Pré-Etiqueta não foi realizada.");
    static inline const QString MensagemSemQuantidade =
        QStringLiteral("A leitura da etiqueta de quantidade de peças não foi realizada.");
    static QString MensagemOutraOrdem(const QString& ordem);

    QString FNumeroCaixa, FProduto, FQtdePecas;
    double vID_PreEtiqueta = 0;

    void habilitaCamposPrePesagem(bool pHabilita);
    void edtEtiquetaExit();
    void edtQtdePecasExit();
    void btnConfirmarClick();
    void btnCancelarClick();

    QLabel *lblEtiqueta, *Label1;
    QLineEdit *edtEtiqueta, *edtQtdePecas;
    QPushButton *btnConfirmar, *btnCancelar;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
    void HabilitaConfirmacao();
    int Linha(const char* coluna) const;
    TF_ImpressaoEtiquetas* m_estacao;
    bool m_mostrado = false;
    bool m_lendo = false;
};
