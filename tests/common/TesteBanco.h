#pragma once
// Test access to the private cluster that the test run started: each test binary
// gets its own database copied from the template, and connects as the
// application's login user (with or without session preparation).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tavro::teste {

struct Ambiente {
    QString host;
    int porta = 0;
    QString admin, adminSenha, app, appSenha, modelo;
};

// The cluster of this run (from $TAVRO_TEST_ENV); aborts with a clear line when missing.
const Ambiente& ambiente();

// This binary's database, created from the template on first use.
QString banco();

// Parameters of the module for the test database (SERVER NAME, USER NAME, ...).
QStringList parametros(const QString& empresa = QStringLiteral("1"));

// A new connection as the application user; prepared = role, NLS settings, company 1.
QSqlDatabase conectar(const QString& nome, bool preparada = true);
// A new connection to the test database as the cluster's administrator.
QSqlDatabase conectarAdmin(const QString& nome);

// Points the module's settings and password at the test database.
void configurarModulo();

// Runs every statement of a file of the source tree (path relative to its root).
void aplicarArquivo(const QSqlDatabase& db, const QString& caminho);

// The demo plant's registers and boxes (with `etiquetas`, its label layouts too), and
// this computer as a station with a keyboard reader; automatic messages off.
void plantaDemo(const QSqlDatabase& adm, bool etiquetas = false);

// The demo plant with its weighing station (lines, processes, orders) and a login role
// `operador` with `senha` that labels deboning and offal on both lines and may reverse
// its last label; the module is set to log in as that role.
void plantaDemoComOperador(const QSqlDatabase& adm, const QString& operador, const QString& senha);
// A station test's start: the module's settings, `adm` the administrator's connection,
// the demo plant with the operator `prefixo`_<pid> (password `senha`); returns the
// operator's name.
QString estacaoDeTeste(const QString& prefixo, const QString& senha, QSqlDatabase& adm);
// The generic scale model (routine G) that the station tests' workstations use.
void modeloBalancaGenerica(const QSqlDatabase& adm);

// True when every open pallet weighs what its boxes weigh.
bool pesosDosPalletsCoerentes(const QSqlDatabase& adm);

// Runs a statement; QFAIL-style abort with the error text on failure.
void sql(const QSqlDatabase& db, const QString& comando);

} // namespace tavro::teste
