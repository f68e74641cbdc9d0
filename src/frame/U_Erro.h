#pragma once
// The error dialog: every failure that no handler dealt with ends here. The database
// translates the raw text into a message for the operator; the raw text stays as
// technical information that can be copied. Errors of the online accounting open
// the list of accounting inconsistencies instead.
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

    // The raw (technical) text of an exception.
    static QString TextoDe(std::exception_ptr erro);

    QString sMensagemTecnica;

public slots:
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

private:
    void ContabilizacaoInconsistente();
    Ui::TF_Erro* ui;
};

extern TF_Erro* F_Erro;

namespace tavro {
// The operator's message for a raw error text (the database translates it); the raw
// text when the translation cannot run.
QString traduzErro(const QString& texto);

// Runs one handler of the module: a silent abort ends it quietly, any other
// exception goes to the error dialog. Nothing leaves the handler. Returns true
// when the handler ran to its end.
bool guarda(const std::function<void()>& handler) noexcept;
} // namespace tavro
