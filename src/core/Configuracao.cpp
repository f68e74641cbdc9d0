/*
 * Finds the INI file that holds the settings, reads and edits name=value lists, and opens and
 * prepares PostgreSQL connections from such a list. abrirConexao picks SERVER NAME out with
 * valorParametro, splits it with EnderecoServidor::de and returns the connection open;
 * prepararSessao runs afterwards on an open connection. Environment variables are read again on
 * each call, so nothing here is cached.
 */
#include "Configuracao.h"

#include "Banco.h"
#include "Erros.h"
#include "Registro.h"

#include <QDir>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>

namespace tavro {

QString caminhoConfiguracao()
{
    const QString env = qEnvironmentVariable("TAVRO_CONFIG");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tavro/tavro.ini");
}

QString caminhoConfiguracaoSistema()
{
    const QString env = qEnvironmentVariable("TAVRO_SYSTEM_CONFIG_DIR");
    return (env.isEmpty() ? QStringLiteral("/etc") : env) + QStringLiteral("/tavro/tavro.ini");
}

QSettings* novaConfiguracao()
{
    const QString env = qEnvironmentVariable("TAVRO_CONFIG");
    if (!env.isEmpty())
        return new QSettings(env, QSettings::IniFormat);
    // The user's file, and what it leaves unset from the system's: Qt's ini files
    // <path>/<organization>/<application>.ini of the user's scope, then the system's.
    const QString sistema = qEnvironmentVariable("TAVRO_SYSTEM_CONFIG_DIR");
    // setPath changes process-wide state and does not affect QSettings objects that already exist,
    // so both calls come before the constructor below.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       sistema.isEmpty() ? QStringLiteral("/etc") : sistema);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tavro"), QStringLiteral("tavro"));
}

QString valorParametro(const QStringList& parametros, const QString& nome)
{
    // The "=" belongs to the prefix, so "USER" does not match a "USER NAME=..." line. The first
    // match wins, and the value is all that follows that "=", further "=" signs included.
    const QString prefixo = nome + QLatin1Char('=');
    for (const QString& linha : parametros)
        if (linha.startsWith(prefixo, Qt::CaseInsensitive))
            return linha.mid(prefixo.size());
    return {};
}

void definirParametro(QStringList& parametros, const QString& nome, const QString& valor)
{
    const QString prefixo = nome + QLatin1Char('=');
    // Only the first match is replaced, the same line valorParametro would return, so a later
    // duplicate stays in the list but is not read.
    for (QString& linha : parametros)
        if (linha.startsWith(prefixo, Qt::CaseInsensitive)) {
            linha = prefixo + valor;
            return;
        }
    parametros << prefixo + valor;
}

EnderecoServidor EnderecoServidor::de(const QString& serverName)
{
    EnderecoServidor e;
    // "db1:5433/plant" is cut at the slash into banco "plant" and "db1:5433", then at the colon
    // into porta 5433 and host "db1". A part that is missing keeps its default. A port that is not
    // a number from 1 to 65535 also keeps 5432, yet its text is still removed from the host.
    QString s = serverName.trimmed();
    const qsizetype barra = s.indexOf(QLatin1Char('/'));
    if (barra >= 0) {
        if (barra + 1 < s.size())
            e.banco = s.mid(barra + 1);
        s = s.left(barra);
    }
    const qsizetype doisPontos = s.lastIndexOf(QLatin1Char(':'));
    if (doisPontos >= 0) {
        bool ok = false;
        const int p = s.mid(doisPontos + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536)
            e.porta = p;
        s = s.left(doisPontos);
    }
    if (!s.isEmpty())
        e.host = s;
    return e;
}

QString EnderecoServidor::texto() const
{
    return host + QLatin1Char(':') + QString::number(porta) + QLatin1Char('/') + banco;
}

QSqlDatabase abrirConexao(const QStringList& parametros, const QString& nome)
{
    const EnderecoServidor end = EnderecoServidor::de(valorParametro(parametros, QStringLiteral("SERVER NAME")));
    // addDatabase with a name already in use would replace that connection, so an existing one is
    // reconfigured instead. The false argument keeps it from being opened before its settings are
    // in place.
    QSqlDatabase db = QSqlDatabase::contains(nome) ? QSqlDatabase::database(nome, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
    db.setHostName(end.host);
    db.setPort(end.porta);
    db.setDatabaseName(end.banco);
    db.setUserName(valorParametro(parametros, QStringLiteral("USER NAME")));
    QString senha = valorParametro(parametros, QStringLiteral("PASSWORD"));
    if (senha.isEmpty())
        senha = qEnvironmentVariable("TAVRO_DB_PASSWORD");
    db.setPassword(senha);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=tavro"));
    if (!db.open()) {
        const QSqlError e = db.lastError();
        // The password is wiped from the connection object on failure and on success alike, so
        // opening it again needs the password set anew, as this function does on each call.
        db.setPassword({});
        registro::registrar(
            registro::Tipo::Erro,
            QStringLiteral("falha ao conectar a %1 como %2: %3").arg(end.texto(), db.userName(), e.text()));
        throw ErroBanco(e, QStringLiteral("connect ") + end.texto());
    }
    db.setPassword({});
    registro::registrar(registro::Tipo::Conexao,
                        QStringLiteral("conectado a %1 como %2 (%3)").arg(end.texto(), db.userName(), nome));
    return db;
}

QString papelAplicacao()
{
    std::unique_ptr<QSettings> s(novaConfiguracao());
    return s->value(QStringLiteral("database/role"), QStringLiteral("tavro_role")).toString().trimmed();
}

void prepararSessao(const QSqlDatabase& db, const QStringList& parametros)
{
    // The role goes first because the statements after it run with that role's privileges.
    const QString papel = papelAplicacao();
    if (!papel.isEmpty())
        executa(db, QStringLiteral("SET ROLE ") + identificador(papel));
    executa(db, QStringLiteral("SELECT tavro.set_nls_parameters()"));
    bool ok = false;
    double empresa = valorParametro(parametros, QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    // Missing or non-numeric text gives company 1; a number that parses, even 0, is passed on as
    // it is.
    if (!ok)
        empresa = 1;
    executa(db, QStringLiteral("SELECT tavro.pkg_tavro__set_empresa(:empresa)"),
            {{QStringLiteral("empresa"), empresa}});
}

} // namespace tavro
