/*
 * Keeps the module's database connection and hands it to callers. Anexar adopts a connection the
 * host has already opened; without one, Database1 opens its own under Alias on first use and
 * returns it for as long as it stays open. Fechar lets go of either kind. Data_Base reaches all
 * this through the global DataModule_Library, which must be set first, and ConectaComSenha uses
 * the same server details to try a user's login on a separate connection.
 */
#include "U_Datamodule_Library.h"

#include "Banco.h"
#include "Configuracao.h"
#include "Erros.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTranslator>

TDataModule_Library* DataModule_Library = nullptr;

TDataModule_Library::TDataModule_Library(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    m_params = ParametrosArmazenados();
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    Fechar();
    // The translator is a child object that QObject deletes only after this body, so it is taken
    // out of the application first.
    if (m_localizador)
        QCoreApplication::removeTranslator(m_localizador);
}

QStringList TDataModule_Library::ParametrosArmazenados()
{
    std::unique_ptr<QSettings> s(tavro::novaConfiguracao());
    const auto v = [&](const char* chave, const QString& padrao = {}) {
        return s->value(QLatin1String(chave), padrao).toString();
    };
    // The password is not kept here: it comes from $TAVRO_DB_PASSWORD or libpq's
    // password file when the connection opens.
    return {
        QStringLiteral("SERVER NAME=") + v("database/server", QStringLiteral("127.0.0.1:5432/tavro")),
        QStringLiteral("NET PROTOCOL=TCP"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("USER NAME=") + v("database/user", QStringLiteral("tavro_app")),
        QStringLiteral("PASSWORD="),
        QStringLiteral("DEFAULT COMPANY=") + v("database/default_company", QStringLiteral("1")),
    };
}

void TDataModule_Library::DataModuleCreate()
{
    // The controls' own texts (dialog buttons, context menus) come from a Qt
    // translation file beside the host program, when there is one.
    const QString arquivo = QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.qm");
    if (!QFileInfo::exists(arquivo))
        return;
    // Only a translator that was both loaded and installed is recorded for removal in the
    // destructor; otherwise it is deleted at once.
    auto* t = new QTranslator(this);
    if (t->load(arquivo) && QCoreApplication::installTranslator(t))
        m_localizador = t;
    else
        delete t;
}

QString TDataModule_Library::Param(const QString& nome) const
{
    return tavro::valorParametro(m_params, nome);
}

void TDataModule_Library::setIdioma(int idioma)
{
    // Values 1 to 3 are accepted; anything else, such as 0 or 4, becomes 1.
    m_idioma = (idioma >= 1 && idioma <= 3) ? idioma : 1;
}

bool TDataModule_Library::Conectado() const
{
    if (m_anexado)
        return m_host.isOpen();
    // The false argument makes this a pure check: asking for the state does not open the
    // connection.
    return QSqlDatabase::contains(Alias) && QSqlDatabase::database(Alias, false).isOpen();
}

// An attached host connection is returned before anything else is looked at. Otherwise
// m_sincronizacaoFalhou makes the call throw, even when a connection of our own is open. A closed
// connection is opened and prepared again, so callers should ask here each time instead of keeping
// the result.
QSqlDatabase TDataModule_Library::Database1()
{
    if (m_anexado)
        return m_host;
    if (m_sincronizacaoFalhou)
        throw tavro::Erro(MensagemSemSincronizacao);
    if (QSqlDatabase::contains(Alias)) {
        QSqlDatabase db = QSqlDatabase::database(Alias, false);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db = tavro::abrirConexao(m_params, Alias);
    try {
        Database1AfterConnect(db);
    } catch (...) {
        // Without this close, the next call would find the connection open and return it although
        // its session was not prepared.
        db.close();
        throw;
    }
    return db;
}

void TDataModule_Library::Database1AfterConnect(const QSqlDatabase& db)
{
    tavro::prepararSessao(db, m_params);
}

void TDataModule_Library::Anexar(const QSqlDatabase& host)
{
    // The previous connection is dropped before the new one is checked, so a rejected host leaves
    // the module with neither, and the next Database1 call falls back to opening its own.
    Fechar();
    if (!host.isValid() || !host.isOpen())
        throw tavro::Erro(QStringLiteral("A conexão recebida do programa principal não está aberta."));
    m_host = host;
    m_anexado = true;
}

void TDataModule_Library::Fechar()
{
    if (m_anexado) {
        m_host = QSqlDatabase(); // let go; the host's connection stays open
        m_anexado = false;
    }
    if (QSqlDatabase::contains(Alias)) {
        {
            // The inner block destroys this handle before removeDatabase runs, because Qt requires
            // that no QSqlDatabase copy still refers to the connection being removed.
            QSqlDatabase db = QSqlDatabase::database(Alias, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(Alias);
    }
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    // Database1 may open the connection here, and its preparation sets the default company first;
    // this statement then replaces it.
    tavro::executa(Database1(), QStringLiteral("SELECT tavro.pkg_tavro__set_empresa(:empresa)"),
                   {{QStringLiteral("empresa"), codigo_empresa}});
}

namespace tavro {
QSqlDatabase Data_Base()
{
    if (!DataModule_Library)
        throw Erro(QStringLiteral("O módulo não foi carregado."));
    return DataModule_Library->Database1();
}

bool ConectaComSenha(const QString& nome, const QString& usuario, const QString& senha, QSqlError* erro)
{
    const QSqlDatabase principal = Data_Base();
    // An earlier login under this name is removed even when the new attempt ends below for want of
    // a user or password; in that case erro is left untouched.
    if (QSqlDatabase::contains(nome)) {
        QSqlDatabase::database(nome, false).close();
        QSqlDatabase::removeDatabase(nome);
    }
    if (usuario.isEmpty() || senha.isEmpty())
        return false;
    QSqlDatabase login = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
    login.setHostName(principal.hostName());
    login.setPort(principal.port());
    login.setDatabaseName(principal.databaseName());
    login.setUserName(usuario);
    login.setPassword(senha);
    // With passfile pointing at /dev/null, libpq cannot take a stored password, so the result
    // depends on the one given here.
    login.setConnectOptions(QStringLiteral("connect_timeout=10;passfile=/dev/null;application_name=tavro-login"));
    const bool ok = login.open();
    if (erro)
        *erro = login.lastError();
    login.setPassword({});
    // On success the connection stays open under `nome` after this handle goes away, and a later
    // call with the same name closes and replaces it.
    return ok;
}
} // namespace tavro
