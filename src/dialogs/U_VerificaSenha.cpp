/*
 * Asks for a database user and password and accepts them when they open a connection of the
 * dialog's own, apart from the main one. The name is kept in upper case and the password in lower
 * case while they are typed. OK tries the connection: success sets Conectou and accepts the
 * dialog, failure shows MensagemFalha and leaves it open with the focus on the password.
 */
#include "ui_U_VerificaSenha.h"

#include "U_VerificaSenha.h"

#include "Banco.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Rotinas.h"

#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

TF_VerificaSenha* F_VerificaSenha = nullptr;

TF_VerificaSenha::TF_VerificaSenha(QWidget* parent) : TFilter5(parent), ui(new Ui::TF_VerificaSenha)
{
    MontarTela(ui);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The object's address makes the connection name unique among open dialogs, so that one does
    // not replace another's connection.
    m_conexao = QStringLiteral("Database_Senha_%1").arg(quintptr(this), 0, 16);
    ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
    ui->Senha->setEchoMode(QLineEdit::Password);
    // textEdited reports the user's edits but not setText, so the handler does not trigger itself.
    // setText moves the cursor to the end, hence the saved position.
    connect(ui->Usuario, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = ui->Usuario->cursorPosition();
        ui->Usuario->setText(QLocale().toUpper(t));
        ui->Usuario->setCursorPosition(pos);
    });
    connect(ui->Senha, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = ui->Senha->cursorPosition();
        ui->Senha->setText(QLocale().toLower(t));
        ui->Senha->setCursorPosition(pos);
    });
    RegistraSaida(ui->Usuario, [this] { ui->Usuario->setText(QLocale().toUpper(ui->Usuario->text())); });
    for (QLineEdit* e : {ui->Usuario, ui->Senha}) {
        // Tells ComportamentoForm to leave Enter alone; its application-wide filter runs before
        // the filter installed here and would consume the key first.
        e->setProperty("teclaEnterPropria", true);
        e->installEventFilter(this);
    }
    ui->Usuario->setText(UsuarioAtual());
}

TF_VerificaSenha::~TF_VerificaSenha()
{
    delete ui;
    if (QSqlDatabase::contains(m_conexao)) {
        // The false keeps database() from opening the connection, and the temporary object is gone
        // before removeDatabase, which needs the connection to be out of use.
        QSqlDatabase::database(m_conexao, false).close();
        QSqlDatabase::removeDatabase(m_conexao);
    }
}

QLineEdit* TF_VerificaSenha::Usuario() const
{
    return ui->Usuario;
}
QLineEdit* TF_VerificaSenha::Senha() const
{
    return ui->Senha;
}

void TF_VerificaSenha::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    Conectou = false;
    if (ui->Senha->isEnabled())
        ui->Senha->setFocus();
}

bool TF_VerificaSenha::eventFilter(QObject* alvo, QEvent* evento)
{
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
        if (alvo == ui->Usuario && enter) {
            ui->Senha->setFocus();
            return true;
        }
        if ((alvo == ui->Usuario && tecla == Qt::Key_Escape) ||
            (alvo == ui->Senha && (enter || tecla == Qt::Key_Escape))) {
            SpeedButton2()->click();
            return true;
        }
    }
    return TFilter5::eventFilter(alvo, evento);
}

bool TF_VerificaSenha::conectar()
{
    // The main connection's server; the typed name and password, nothing else.
    return tavro::ConectaComSenha(m_conexao, ui->Usuario->text(), ui->Senha->text());
}

void TF_VerificaSenha::SpeedButton2Click()
{
    // Stands outside the try, so an exception from this query on the main connection is not
    // reported as a wrong password.
    tavro::primeiroValor(tavro::Data_Base(), QStringLiteral("SELECT /*PRG #4760*/ 1"));
    bool ok = false;
    try {
        ok = conectar();
    } catch (...) {
        ok = false;
    }
    Conectou = ok;
    if (ok) {
        done(QDialog::Accepted);
        return;
    }
    tavro::modal::erro(MensagemFalha, this);
    ui->Senha->setFocus();
}
