#pragma once
// Where the module's local settings live, and how a connection is opened from the
// name=value parameter list that the host hands over (SERVER NAME, USER NAME, ...).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSettings;

namespace tavro {

// The user's settings file: $TAVRO_CONFIG, else <config dir>/tavro/tavro.ini.
QString caminhoConfiguracao();
// The workstation's settings file: /etc/tavro/tavro.ini ($TAVRO_SYSTEM_CONFIG_DIR
// replaces /etc).
QString caminhoConfiguracaoSistema();
// The settings (INI format); the caller owns it. With $TAVRO_CONFIG that file alone;
// else the user's file, whose values win, over the workstation's. Values set are
// written to the user's file.
QSettings* novaConfiguracao();

// Value of a name=value line of a parameter list ("" when missing).
QString valorParametro(const QStringList& parametros, const QString& nome);
void definirParametro(QStringList& parametros, const QString& nome, const QString& valor);

// SERVER NAME is host:port/database (port and database optional).
struct EnderecoServidor {
    QString host = QStringLiteral("127.0.0.1");
    int porta = 5432;
    QString banco = QStringLiteral("tavro");
    static EnderecoServidor de(const QString& serverName);
    QString texto() const;
};

// Opens a QPSQL connection named `nome` from a parameter list. The password comes
// from the list, else from $TAVRO_DB_PASSWORD, else libpq's own password file.
// Throws ErroBanco when the connection fails.
QSqlDatabase abrirConexao(const QStringList& parametros, const QString& nome);

// Session preparation of a connection of our own: the application role, the
// national-language settings and the company (DEFAULT COMPANY, 1 when missing).
void prepararSessao(const QSqlDatabase& db, const QStringList& parametros);

// Role that session preparation enables ("" = none): setting database/role.
QString papelAplicacao();

} // namespace tavro
