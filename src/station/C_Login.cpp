/*
 * Proves a password by letting the database server judge it. VerificaSenha tries a short-lived
 * connection with the typed user and password, and FalhaDeAutenticacao sorts a failure's text into
 * a refusal or a server that gave no verdict.
 */
#include "C_Login.h"

#include "U_Datamodule_Library.h"

#include <QLineEdit>
#include <QLocale>
#include <QSqlError>

TCF_Login::TCF_Login(QWidget* parent) : TFilter5(parent) {}

void TCF_Login::PreparaSenha(QLineEdit* senha)
{
    senha->setEchoMode(QLineEdit::Password);
    // textEdited fires for typing but not for setText, so the handler does not call itself.
    // setText moves the cursor to the end, hence the position saved and put back.
    connect(senha, &QLineEdit::textEdited, senha, [senha](const QString& t) {
        const int pos = senha->cursorPosition();
        senha->setText(QLocale().toLower(t));
        senha->setCursorPosition(pos);
    });
}

bool TCF_Login::FalhaDeAutenticacao(const QString& mensagem)
{
    const QString m = mensagem.toLower();
    return m.contains(QLatin1String("authentication failed")) || m.contains(QLatin1String("autentica")) ||
           (m.contains(QLatin1String("role \"")) && m.contains(QLatin1String("does not exist"))) ||
           m.contains(QLatin1String("not permitted to log in")) || m.contains(QLatin1String("pg_hba.conf")) ||
           m.contains(QLatin1String("no password supplied"));
}

TCF_Login::ResultadoSenha TCF_Login::VerificaSenha(const QString& usuario, const QString& senha, QString* motivo) const
{
    if (usuario.isEmpty() || senha.isEmpty())
        return ResultadoSenha::NaoConfere;
    // The object's address in hex keeps apart the connections of two login objects alive together.
    const QString nome = QStringLiteral("%1_%2").arg(Database_Login).arg(quintptr(this), 0, 16);
    QSqlError erro;
    const bool ok = tavro::ConectaComSenha(nome, usuario, senha, &erro);
    // Passing false fetches the connection without opening it again, and no handle outlives this
    // statement, as removeDatabase needs.
    QSqlDatabase::database(nome, false).close();
    QSqlDatabase::removeDatabase(nome);
    if (ok)
        return ResultadoSenha::Confere;
    const QString texto = erro.databaseText().isEmpty() ? erro.text() : erro.databaseText();
    if (motivo)
        *motivo = texto.trimmed();
    return FalhaDeAutenticacao(texto) ? ResultadoSenha::NaoConfere : ResultadoSenha::ServidorInacessivel;
}
