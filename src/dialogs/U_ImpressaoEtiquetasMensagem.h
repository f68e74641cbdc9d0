#pragma once
// The operator message form: a large borderless notice or yes/no question for
// operators working at a distance from the screen, always with the error sound.
// One instance for the module, owned by the first form that needs it.
#include <QDialog>
#include <QPointer>
#include <functional>

namespace Ui {
class TF_ImpressaoEtiquetasMensagem;
}
class QLabel;
class QPushButton;

class TF_ImpressaoEtiquetasMensagem : public QDialog {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasMensagem(QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetasMensagem() override;

    enum Resultado { OK = 1, Sim = 6, Nao = 7 };

    bool montagem_pallet = false;
    int resultado = 0;

    QLabel* Panel1() const;
    QLabel* Label1() const;
    QPushButton* SpeedButton1() const; // "&OK"
    QPushButton* SpeedButton2() const; // "&Sim"
    QPushButton* SpeedButton3() const; // "&Não"

    // The caller protocol in one call: heading or panel text (the other cleared),
    // the buttons (question: Sim and Não; otherwise OK), the panel's font colour and
    // size (0 keeps them). Shows the form modally; returns `resultado`.
    int Mostrar(const QString& titulo, const QString& painel, bool pergunta, const QColor& cor = {}, int tamanho = 0);

    void SomErro();

public slots:
    void SpeedButton2Click();
    void BitBtn1Click();
    void SpeedButton3Click();

    // Esc and closing the window answer Não.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    // Only Esc (Não) is a key of this form.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void responder(int valor, int modal, bool limparFoco);
    Ui::TF_ImpressaoEtiquetasMensagem* ui;
};

// The module-wide instance (null until a form creates it).
extern QPointer<TF_ImpressaoEtiquetasMensagem> F_ImpressaoEtiquetasMensagem;
// The instance, created with `dono` as its owner when there is none yet.
TF_ImpressaoEtiquetasMensagem* MensagemOperador(QWidget* dono);
// Restarts the pallet window's reader (installed by the pallet window).
extern std::function<void()> ReiniciaLeituraPallet;
