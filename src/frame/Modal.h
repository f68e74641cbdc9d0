#pragma once
// The one seam through which every modal window and message box of the module runs.
// In production it runs the real modal loop; tests install a script that answers
// each prompt instead of a person (and fails on a prompt it did not expect).
#include <QMessageBox>
#include <functional>

class QDialog;
class QWidget;

namespace tavro::modal {

// A script receives the window (already shown) and, for message boxes, the text;
// it returns the dialog result or the QMessageBox::StandardButton chosen.
using Roteiro = std::function<int(QWidget* janela, const QString& texto)>;

void definirRoteiro(Roteiro roteiro); // empty = real modal loops
bool temRoteiro();

// QDialog::exec through the seam.
int exec(QDialog* dialogo);
// Shows any window modally and returns when it is closed or hidden.
int mostrarModal(QWidget* janela);

QMessageBox::StandardButton mensagem(QMessageBox::Icon icone, const QString& titulo, const QString& texto,
                                     QMessageBox::StandardButtons botoes = QMessageBox::Ok,
                                     QMessageBox::StandardButton padrao = QMessageBox::NoButton,
                                     QWidget* pai = nullptr);

inline void aviso(const QString& texto, QWidget* pai = nullptr)
{
    mensagem(QMessageBox::Warning, QStringLiteral("Advertência"), texto, QMessageBox::Ok, QMessageBox::Ok, pai);
}
inline void erro(const QString& texto, QWidget* pai = nullptr)
{
    mensagem(QMessageBox::Critical, QStringLiteral("Erro"), texto, QMessageBox::Ok, QMessageBox::Ok, pai);
}
inline void informacao(const QString& texto, QWidget* pai = nullptr)
{
    mensagem(QMessageBox::Information, QStringLiteral("Informação"), texto, QMessageBox::Ok, QMessageBox::Ok, pai);
}

} // namespace tavro::modal
