#pragma once
// The error dialog: shows an unexpected failure in readable words.
#include <QDialog>
#include <exception>
#include <functional>

namespace Ui { class TF_Erro; }

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    // Shows the failure carried by the exception (an Abort is silent).
    void Translate(std::exception_ptr erro);

    // The message shown for an exception, as the dialog would show it.
    static QString TextoDe(std::exception_ptr erro);

private:
    Ui::TF_Erro* ui;
};

extern TF_Erro* F_Erro;

namespace tavro {
// Runs one handler of the module: a silent abort ends it quietly, any other
// exception goes to the error dialog. Nothing leaves the handler.
void guarda(const std::function<void()>& handler) noexcept;
} // namespace tavro
