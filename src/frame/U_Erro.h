#pragma once
// The error dialog: every failure that no handler dealt with ends here. The database
// translates the raw text into a message for the operator; the raw text stays as
// technical information that can be copied. Errors of the online accounting open
// the list of accounting inconsistencies instead.
#include <QDialog>
#include <QList>
#include <exception>
#include <functional>

namespace Ui {
class TF_Erro;
}

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    // Shows the failure carried by the exception (an Abort is silent).
    void Translate(std::exception_ptr erro);

    // The raw text of an exception (for a database error: the server's first line and
    // its SQLSTATE), the text the database translates.
    static QString TextoDe(std::exception_ptr erro);
    // The technical information kept for copying: for a database error the server's
    // whole message (DETAIL, HINT, CONTEXT...) and the statement; else TextoDe.
    static QString TextoTecnico(std::exception_ptr erro);

    QString sMensagemTecnica;

public slots:
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

private:
    struct Falha {
        QString texto;   // TextoDe
        QString tecnico; // TextoTecnico
    };
    void Mostrar(const Falha& falha);
    void ContabilizacaoInconsistente();
    Ui::TF_Erro* ui;
    // Failures that arrived while the dialog was open: shown in turn after it.
    QList<Falha> m_pendentes;
    bool m_mostrando = false;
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
