/*
 * Asks for a database user and password and reports whether they match. The caller reads the
 * dialog result, or Conected, Username and UserCode, once it has closed. Enter in either field
 * clicks SpeedButton2, and SpeedButton2Click checks the password and closes the dialog on success
 * and failure alike. Cancel and reject share SpeedButton1Click.
 */
#include "U_LoginLiberacaoPesagemDesossa.h"

#include "Banco.h"
#include "U_Datamodule_Library.h"
#include "U_Rotinas.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

TF_LoginLiberacaoPesagemDesossa::TF_LoginLiberacaoPesagemDesossa(QWidget* parent) : TCF_Login(parent)
{
    setObjectName(QStringLiteral("F_LoginLiberacaoPesagemDesossa"));
    setWindowTitle(QStringLiteral("Login para Liberação"));
    Database_Login = QStringLiteral("Database_Login_Liberacao");
    auto* g = new QGridLayout(Conteudo());
    auto* titulo = new QLabel(QStringLiteral("Digite o nome e a Senha do Usuário"), Conteudo());
    titulo->setObjectName(QStringLiteral("Label1"));
    g->addWidget(titulo, 0, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Usuário"), Conteudo()), 1, 0);
    Edit1 = new QLineEdit(Conteudo());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    g->addWidget(Edit1, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Senha"), Conteudo()), 2, 0);
    Edit2 = new QLineEdit(Conteudo());
    Edit2->setObjectName(QStringLiteral("Edit2"));
    PreparaSenha(Edit2);
    g->addWidget(Edit2, 2, 1);
    // eventFilter sees only the keys of objects it is installed on, so both fields need it for
    // Enter to confirm.
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->setProperty("teclaEnterPropria", true);
        e->installEventFilter(this);
    }
    Edit1->setText(UsuarioAtual());
}

void TF_LoginLiberacaoPesagemDesossa::showEvent(QShowEvent* e)
{
    TCF_Login::showEvent(e);
    // An earlier success must not count when the dialog is shown again.
    Conected = false;
    Edit2->setFocus();
}

bool TF_LoginLiberacaoPesagemDesossa::eventFilter(QObject* alvo, QEvent* evento)
{
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            SpeedButton2()->click();
            // Returning true consumes the key, so Enter does not also act on the field or a
            // default button.
            return true;
        }
    }
    return TCF_Login::eventFilter(alvo, evento);
}

void TF_LoginLiberacaoPesagemDesossa::SpeedButton2Click()
{
    const QString usuario = Edit1->text().trimmed();
    const QString senha = Edit2->text();
    Edit2->clear(); // nothing of the password stays after the check
    bool ok = false;
    try {
        ok = VerificaSenha(usuario, senha) == ResultadoSenha::Confere;
    } catch (...) {
        ok = false;
    }
    // A failed check, or one that throws, leaves Username empty and UserCode 0.
    Conected = ok;
    Username = ok ? usuario : QString();
    UserCode = 0;
    if (ok)
        UserCode = tavro::primeiroValor(tavro::Data_Base(),
                                        QStringLiteral("/*PRG# 4902*/ SELECT oid::bigint AS user_id FROM pg_roles"
                                                       " WHERE rolname = :usuario"),
                                        {{QStringLiteral("usuario"), usuario}})
                       .toLongLong();
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void TF_LoginLiberacaoPesagemDesossa::SpeedButton1Click()
{
    Conected = false;
    Username.clear();
    Edit2->clear();
    done(QDialog::Rejected);
}

// Closing this way resets the same state as Cancel. SpeedButton1Click ends in done, which does not
// call reject, so there is no loop.
void TF_LoginLiberacaoPesagemDesossa::reject()
{
    SpeedButton1Click();
}
