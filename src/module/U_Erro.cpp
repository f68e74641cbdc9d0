// The generated form code comes first: its setupUi argument is named like the
// module-wide instance declared in the form's header.
#include "ui_U_Erro.h"

#include "U_Erro.h"

#include "Erros.h"
#include "Modal.h"

TF_Erro* F_Erro = nullptr;

TF_Erro::TF_Erro(QWidget* parent)
    : QDialog(parent), ui(new Ui::TF_Erro)
{
    ui->setupUi(this);
}

TF_Erro::~TF_Erro() { delete ui; }

// Rethrowing is how the type behind the pointer is found: an Erro gives its own message, another
// std::exception its what() text, anything else a fixed sentence, and a null pointer an empty
// string.
QString TF_Erro::TextoDe(std::exception_ptr erro)
{
    try {
        if (erro)
            std::rethrow_exception(erro);
    } catch (const tavro::Erro& e) {
        return e.mensagem();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
    return {};
}

void TF_Erro::Translate(std::exception_ptr erro)
{
    try {
        if (erro)
            std::rethrow_exception(erro);
        return;
    } catch (const tavro::Abort&) {
        return;
    } catch (...) {
    }
    // Reached only through the empty catch above; a null pointer and an Abort have already
    // returned.
    ui->MemoErro->setPlainText(TextoDe(erro));
    tavro::modal::exec(this);
}

namespace tavro {
void guarda(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const Abort&) {
    } catch (...) {
        // The function is noexcept, so an exception escaping from the error display would end the
        // process; it is swallowed here.
        try {
            // F_Erro is null before initialisation and after LibExit, so a plain message box takes
            // its place then.
            if (F_Erro)
                F_Erro->Translate(std::current_exception());
            else
                modal::erro(TF_Erro::TextoDe(std::current_exception()));
        } catch (...) {
        }
    }
}
} // namespace tavro
