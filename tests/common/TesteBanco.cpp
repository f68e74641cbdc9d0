/*
 * Gives a test process its own PostgreSQL database, copied from a template, and opens named
 * connections to it. The cluster's coordinates are read once from the file named by
 * TAVRO_TEST_ENV, and the database is created the first time its name is asked for, so no explicit
 * set-up call is needed. The module under test is pointed at the same database through an ini file
 * and two environment variables; that must happen before an operator is planted, because planting
 * rewrites the ini. A failure in the helpers here ends the process.
 */
#include "TesteBanco.h"

#include "Banco.h"
#include "Configuracao.h"
#include "U_Rotinas.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace tavro::teste {

// Ends the whole process with status 2, so callers go on to use the file or connection without a
// further check.
[[noreturn]] static void falhar(const QString& texto)
{
    std::fprintf(stderr, "test database: %s\n", qPrintable(texto));
    std::exit(2);
}

const Ambiente& ambiente()
{
    static const Ambiente a = [] {
        const QString caminho = qEnvironmentVariable("TAVRO_TEST_ENV");
        QFile f(caminho);
        if (caminho.isEmpty() || !f.open(QIODevice::ReadOnly))
            falhar(QStringLiteral("no test cluster (TAVRO_TEST_ENV=%1); run the tests through ctest").arg(caminho));
        Ambiente r;
        while (!f.atEnd()) {
            const QString linha = QString::fromUtf8(f.readLine()).trimmed();
            // Splits at the first '=', so a value may hold more of them: "K=a=b" gives "K" and
            // "a=b". A line without '=' comes back whole as the key, and keys not listed below are
            // ignored.
            const qsizetype i = linha.indexOf(QLatin1Char('='));
            const QString k = linha.left(i), v = linha.mid(i + 1);
            if (k == QLatin1String("TAVRO_TEST_PGHOST"))
                r.host = v;
            else if (k == QLatin1String("TAVRO_TEST_PGPORT"))
                r.porta = v.toInt();
            else if (k == QLatin1String("TAVRO_TEST_ADMIN_USER"))
                r.admin = v;
            else if (k == QLatin1String("TAVRO_TEST_ADMIN_PASSWORD"))
                r.adminSenha = v;
            else if (k == QLatin1String("TAVRO_TEST_APP_USER"))
                r.app = v;
            else if (k == QLatin1String("TAVRO_TEST_APP_PASSWORD"))
                r.appSenha = v;
            else if (k == QLatin1String("TAVRO_TEST_TEMPLATE"))
                r.modelo = v;
        }
        return r;
    }();
    return a;
}

static QSqlDatabase abrir(const QString& nome, const QString& banco, const QString& usuario, const QString& senha)
{
    const Ambiente& a = ambiente();
    if (QSqlDatabase::contains(nome)) {
        // Looked up with open = false, so that isOpen() tells the real state. An open connection
        // to the same database as the same user is shared; otherwise addDatabase() below replaces
        // the one registered under this name.
        QSqlDatabase existente = QSqlDatabase::database(nome, false);
        if (existente.isOpen() && existente.databaseName() == banco && existente.userName() == usuario)
            return existente;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
    db.setHostName(a.host);
    db.setPort(a.porta);
    db.setDatabaseName(banco);
    db.setUserName(usuario);
    db.setPassword(senha);
    if (!db.open())
        falhar(QStringLiteral("cannot connect to %1 as %2: %3").arg(banco, usuario, db.lastError().text()));
    return db;
}

void sql(const QSqlDatabase& db, const QString& comando)
{
    QSqlQuery q(db);
    if (!q.exec(comando))
        falhar(QStringLiteral("%1\n  -> %2").arg(comando, q.lastError().text()));
}

void aplicarArquivo(const QSqlDatabase& db, const QString& caminho)
{
    QFile f(QStringLiteral(TAVRO_SOURCE_DIR "/") + caminho);
    if (!f.open(QIODevice::ReadOnly))
        falhar(QStringLiteral("cannot read ") + f.fileName());
    sql(db, QString::fromUtf8(f.readAll()));
}

QString banco()
{
    // Runs once per process. An application "tst-balanca" with pid 4321 gets "t_tstbalanca_4321";
    // the pid keeps binaries running side by side apart.
    static const QString nome = [] {
        const QString n = QStringLiteral("t_%1_%2")
                              .arg(QCoreApplication::applicationName().toLower().remove(QLatin1Char('-')))
                              .arg(QCoreApplication::applicationPid());
        {
            // Connects to "postgres" because the new database does not exist yet; a connection
            // through banco() would re-enter this initialisation. The block destroys the handle
            // before removeDatabase(), which expects no user of the connection to be left.
            QSqlDatabase adm =
                abrir(QStringLiteral("criacao"), QStringLiteral("postgres"), ambiente().admin, ambiente().adminSenha);
            sql(adm, QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(n, ambiente().modelo));
            adm.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("criacao"));
        return n;
    }();
    return nome;
}

QStringList parametros(const QString& empresa)
{
    const Ambiente& a = ambiente();
    return {QStringLiteral("SERVER NAME=%1:%2/%3").arg(a.host).arg(a.porta).arg(banco()),
            QStringLiteral("USER NAME=") + a.app, QStringLiteral("DEFAULT COMPANY=") + empresa};
}

QSqlDatabase conectar(const QString& nome, bool preparada)
{
    QSqlDatabase db = abrir(nome, banco(), ambiente().app, ambiente().appSenha);
    // Preparation is repeated on a shared connection. With false, a connection of that name
    // prepared earlier is returned with its session as it stands.
    if (preparada)
        tavro::prepararSessao(db, parametros());
    return db;
}

QSqlDatabase conectarAdmin(const QString& nome)
{
    return abrir(nome, banco(), ambiente().admin, ambiente().adminSenha);
}

void configurarModulo()
{
    // Static, so that the directory outlives this call: TAVRO_CONFIG goes on naming a file inside
    // it until the process ends.
    static QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/tavro.ini");
    {
        // The inner block makes QSettings write the file out before its path is published. The
        // password goes by environment and not into the ini.
        QSettings s(ini, QSettings::IniFormat);
        const Ambiente& a = ambiente();
        s.setValue(QStringLiteral("database/server"), QStringLiteral("%1:%2/%3").arg(a.host).arg(a.porta).arg(banco()));
        s.setValue(QStringLiteral("database/user"), a.app);
        s.setValue(QStringLiteral("database/role"), QStringLiteral("tavro_role"));
    }
    qputenv("TAVRO_CONFIG", ini.toUtf8());
    qputenv("TAVRO_DB_PASSWORD", ambiente().appSenha.toUtf8());
}

void plantaDemo(const QSqlDatabase& adm, bool etiquetas)
{
    aplicarArquivo(adm, QStringLiteral("db/demo/10_empresa.sql"));
    aplicarArquivo(adm, QStringLiteral("db/demo/20_pallets.sql"));
    if (etiquetas)
        aplicarArquivo(adm, QStringLiteral("db/demo/30_etiquetas.sql"));
    tavro::executa(
        adm,
        QStringLiteral("INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                       "tipo_leitor) VALUES (1, 1, :e, 'T')"),
        {{QStringLiteral("e"), NomeEstacao()}});
    sql(adm, QStringLiteral("UPDATE tavro_pcp.parametros SET mensagem_automatica = 0"));
}

QString estacaoDeTeste(const QString& prefixo, const QString& senha, QSqlDatabase& adm)
{
    configurarModulo();
    // Roles belong to the whole cluster, not to one database, so the pid keeps the operators of
    // parallel test binaries from clashing.
    const QString operador = prefixo + QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    adm = conectarAdmin(QStringLiteral("adm"));
    plantaDemoComOperador(adm, operador, senha);
    return operador;
}

void modeloBalancaGenerica(const QSqlDatabase& adm)
{
    sql(adm, QStringLiteral("INSERT INTO tavro_pcp.balanca (id_balanca, nome_modelo_balanca, rotina)"
                            " VALUES (1, 'GENERICA', 'G')"));
}

void plantaDemoComOperador(const QSqlDatabase& adm, const QString& operador, const QString& senha)
{
    // Role names cannot be bound: the tests choose them (letters, digits and '_').
    sql(adm, QStringLiteral("CREATE ROLE \"%1\" LOGIN NOINHERIT PASSWORD '%2'").arg(operador, senha));
    // The role is NOINHERIT, so membership alone gives no rights: a session has to switch to
    // tavro_role to use them.
    sql(adm, QStringLiteral("GRANT tavro_role TO \"%1\"").arg(operador));
    // Runs before the statements below, which copy the lot permissions of the demo's 'PESADOR' and
    // so need the demo rows in place.
    plantaDemo(adm, true);
    aplicarArquivo(adm, QStringLiteral("db/demo/60_estacao.sql"));
    aplicarArquivo(adm, QStringLiteral("db/demo/75_estacao_pesagem.sql"));
    aplicarArquivo(adm, QStringLiteral("db/demo/78_lotes.sql"));
    aplicarArquivo(adm, QStringLiteral("db/demo/80_entrada_produto.sql"));
    const QVariantMap u{{QStringLiteral("u"), operador}};
    tavro::executa(adm,
                   QStringLiteral("INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username,"
                                  " imprimir_etiqueta_desossa, imprimir_etiqueta_miudos, permite_alterar_lote_imp_eqta)"
                                  " VALUES (90, 'Pesador', :u, 1, 1, 1)"),
                   u);
    // The lots the demo's operator may use.
    tavro::executa(adm,
                   QStringLiteral("INSERT INTO tavro_pcp.parametro_lote_usuario (id_parametro_lote, usuario)"
                                  " SELECT id_parametro_lote, :u FROM tavro_pcp.parametro_lote_usuario"
                                  "  WHERE usuario = 'PESADOR'"),
                   u);
    tavro::executa(adm,
                   QStringLiteral("INSERT INTO tavro_pcp.usuario_linha_producao (usuario, id_linha_producao)"
                                  " VALUES (:u, 1), (:u, 2)"),
                   u);
    tavro::executa(adm,
                   QStringLiteral("INSERT INTO tavro_pcp.parametro_usuario_estorno (codigo_empresa, usuario,"
                                  " tipo_permissao_estorno) VALUES (1, :u, 'U')"),
                   u);
    {
        // Reopens the ini written by configurarModulo() and replaces the user alone; server and
        // role stay. The password variable has to change together with it, or the module would log
        // in as the operator with the application's password.
        QSettings s(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
        s.setValue(QStringLiteral("database/user"), operador);
    }
    qputenv("TAVRO_DB_PASSWORD", senha.toUtf8());
}

bool pesosDosPalletsCoerentes(const QSqlDatabase& adm)
{
    // Counts the pallets that disagree and expects none. The coalesce lets a pallet without boxes
    // be compared with 0, where a bare sum would give NULL and drop it from the check.
    return tavro::primeiroValor(
               adm, QStringLiteral("SELECT count(*) FROM tavro_pcp.pallet p WHERE p.situacao <> 'E' AND p.peso <> "
                                   "(SELECT coalesce(sum(peso), 0) FROM tavro_pcp.lote_entrada l "
                                   "WHERE l.id_pallet = p.id_pallet)"))
               .toInt() == 0;
}

} // namespace tavro::teste
