#pragma once
// The standard message dialog: a large, always-on-top message with an optional
// error sound.
#include <QDialog>
#include <QMessageBox>

namespace Ui {
class TF_MensagemPadrao;
}

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* parent = nullptr);
    ~TF_MensagemPadrao() override;

    bool DisparaSomErro = false;
    Ui::TF_MensagemPadrao* ui;

protected:
    void showEvent(QShowEvent* e) override;
};

// Shows `texto` (trimmed) in the standard message dialog with the given font size,
// playing the error sound when asked.
void ExibeMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro);
