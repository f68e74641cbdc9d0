// tavro-soak: several workstations drive the module's pallet, addressing and station
// routines in random order on one shared plant, each operation in a transaction as the
// module runs it, while a killer terminates backends in the middle of their transactions;
// then the plant's invariants and the journal of committed transactions are checked.
//
//   tavro-soak [--connections N] [--operations N] [--kill] [--seed S] [--keep]
//
// It runs on the test cluster named by $TAVRO_TEST_ENV (ctest's fixture, or scripts/soak.sh),
// in a database of its own copied from the template. Exit status 1 when a check fails.
#include "Banco.h"
#include "Erros.h"
#include "Estacao.h"
#include "TesteBanco.h"
#include "Verificacao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <cstdio>
#include <random>
#include <thread>

using namespace tavro::soak;

namespace {

// Settings of one run; the values here apply when an option is not given.
struct Opcoes {
    int conexoes = 4;
    int operacoes = 1000;
    bool matar = false;
    bool manter = false;
    // Replaced by a random value in lerOpcoes before the options are read, so 0 is used only when
    // asked for with --seed 0.
    quint64 semente = 0;
};

// Exits with 2, which keeps a wrong call apart from the 1 of a failed check. As it does not
// return, the callers need no path for bad input.
[[noreturn]] void uso(const char* erro)
{
    std::fprintf(stderr,
                 "tavro-soak: %s\nusage: tavro-soak [--connections N] [--operations N] [--kill] [--seed S] [--keep]\n",
                 erro);
    std::exit(2);
}

// Reads the options from left to right, so the last of a repeated option wins. Any unknown word
// ends the program.
Opcoes lerOpcoes(const QStringList& args)
{
    Opcoes o;
    // Drawn first so that --seed can override it. The seed is printed at the start of the run and
    // can be passed back in.
    o.semente = std::random_device{}();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the argument after the option and moves i past it; i is captured by reference, so
        // the loop does not read the value as an option. Missing, non-numeric and out-of-range
        // values all end in uso.
        const auto numero = [&](qint64 minimo, qint64 maximo) {
            if (i + 1 >= args.size())
                uso("missing value");
            bool ok = false;
            const qint64 n = args[++i].toLongLong(&ok);
            if (!ok || n < minimo || n > maximo)
                uso("value out of range");
            return n;
        };
        if (a == QLatin1String("--connections"))
            o.conexoes = int(numero(1, 64));
        else if (a == QLatin1String("--operations"))
            o.operacoes = int(numero(1, 10000000));
        else if (a == QLatin1String("--seed"))
            o.semente = quint64(numero(0, std::numeric_limits<qint64>::max()));
        else if (a == QLatin1String("--kill"))
            o.matar = true;
        else if (a == QLatin1String("--keep"))
            o.manter = true;
        else
            uso("unknown option");
    }
    return o;
}

// Terminates, now and then, a workstation's backend that is inside a transaction, keeping
// the kills near one in twelve operations.
int Matador(Compartilhado& c, quint64 semente)
{
    std::mt19937_64 rng(semente);
    // Opened inside this function because a Qt database connection may be used only in the thread
    // that created it.
    QSqlDatabase adm = tavro::teste::conectarAdmin(QStringLiteral("soak_matador"));
    int mortes = 0;
    while (!c.fim) {
        QThread::msleep(1 + rng() % 8);
        // Holds the kills back to the pace of the work. The first kill is free (0 > 4 is false);
        // after one, 12 > feitas + 4 blocks until 8 operations are done, after two until 20.
        if (mortes * 12 > c.feitas.load() + 4)
            continue;
        try {
            // Limits the choice to the application user's sessions in this database that are
            // inside a transaction, running a statement or idle between two.
            QSqlQuery q = tavro::executa(adm,
                                         QStringLiteral("SELECT pid FROM pg_stat_activity"
                                                        " WHERE datname = current_database() AND usename = :app"
                                                        "   AND pid <> pg_backend_pid() AND xact_start IS NOT NULL"
                                                        "   AND state IN ('active', 'idle in transaction')"),
                                         {{QStringLiteral("app"), tavro::teste::ambiente().app}});
            std::vector<int> pids;
            while (q.next())
                pids.push_back(q.value(0).toInt());
            if (pids.empty())
                continue;
            // The session may end between the two queries; pg_terminate_backend then returns false
            // and the kill is not counted.
            const int pid = pids[rng() % pids.size()];
            if (tavro::primeiroValor(adm, QStringLiteral("SELECT pg_terminate_backend(:pid)"),
                                     {{QStringLiteral("pid"), pid}})
                    .toBool())
                ++mortes;
        } catch (const tavro::Erro& e) {
            // An error costs this round only; the loop goes on until fim is set.
            std::fprintf(stderr, "killer: %s\n", qPrintable(e.mensagem()));
        }
    }
    adm.close();
    return mortes;
}

// A statement prepared in a transaction that then failed cannot be freed on the server
// until its end, and a terminated session is no longer open: Qt says so each time, which
// is expected here.
void Mensagens(QtMsgType tipo, const QMessageLogContext&, const QString& texto)
{
    // Drops the known messages by their text; everything else goes to stderr, so an unexpected
    // warning stays visible.
    if (texto.startsWith(QLatin1String("Unable to free statement")) ||
        texto.contains(QLatin1String("Database not open")) ||
        texto.startsWith(QLatin1String("no connection to the server")) ||
        texto.startsWith(QLatin1String("This version of PostgreSQL is not supported")))
        return;
    std::fprintf(stderr, "%s%s\n", tipo == QtWarningMsg ? "warning: " : "", qPrintable(texto));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(Mensagens);
    QCoreApplication::setApplicationName(QStringLiteral("tavro-soak"));
    const Opcoes o = lerOpcoes(app.arguments());
    tavro::teste::configurarModulo();

    Compartilhado c;
    c.operacoes = o.operacoes;
    // The plant grows with the run but has a floor: 1000 operations give 200 boxes, 8 pallets and
    // 12 items, 100000 give 4000, 200 and 1250.
    c.caixasPlanta = std::max(200, o.operacoes / 25);
    c.palletsPlanta = std::max(8, o.operacoes / 500);
    c.itens = std::max(8, o.operacoes / 80);
    c.banco = tavro::teste::banco();
    std::printf("tavro-soak: seed %llu, %d workstations, %d operations, backends killed: %s\n",
                static_cast<unsigned long long>(o.semente), o.conexoes, o.operacoes, o.matar ? "yes" : "no");
    std::printf("plant: %d boxes, %d pallets, %d order items, 14 addresses in 2 chambers (database %s)\n",
                c.caixasPlanta, c.palletsPlanta, c.itens, qPrintable(c.banco));
    // Shows the seed and the sizes before the long run even when stdout is buffered.
    std::fflush(stdout);

    // The plant, in one transaction whose id the checks know.
    QSqlDatabase adm = tavro::teste::conectarAdmin(QStringLiteral("soak_admin"));
    qint64 planta = 0;
    {
        using tavro::teste::sql;
        // SET LOCAL lasts until the end of the transaction, so the sizes must be set after BEGIN
        // and before the script that runs in the same transaction.
        sql(adm, QStringLiteral("BEGIN"));
        sql(adm, QStringLiteral("SET LOCAL soak.caixas = %1").arg(c.caixasPlanta));
        sql(adm, QStringLiteral("SET LOCAL soak.pallets = %1").arg(c.palletsPlanta));
        sql(adm, QStringLiteral("SET LOCAL soak.itens = %1").arg(c.itens));
        tavro::teste::aplicarArquivo(adm, QStringLiteral("tests/soak/planta_soak.sql"));
        // Must run before COMMIT, while the plant's transaction is still the current one. The
        // remainder by 2^32 drops the epoch, because the xmin of a row has just 32 bits.
        planta = tavro::primeiroValor(adm, QStringLiteral("SELECT txid_current() % 4294967296")).toLongLong();
        sql(adm, QStringLiteral("COMMIT"));
    }
    for (int i = 1; i <= c.palletsPlanta; ++i)
        c.palletsJanela.push_back(100000 + i);

    QElapsedTimer relogio;
    relogio.start();
    // All stations are built before the first thread starts. The threads hold references to the
    // elements of this vector, so it must not grow afterwards.
    std::vector<std::unique_ptr<Estacao>> estacoes;
    for (int i = 0; i < o.conexoes; ++i)
        estacoes.push_back(
            std::make_unique<Estacao>(i + 1, o.semente * 1000003u + quint64(i) * 7919u, c, tavro::teste::parametros()));
    std::vector<std::thread> threads;
    for (auto& e : estacoes)
        threads.emplace_back([&e] { e->Rodar(); });
    // The invariants are checked while the workstations run, too: a state that a later
    // operation would mend is caught while it stands.
    Violacoes v;
    // A plain int is enough: the checker thread alone writes it, and it is read after that thread
    // was joined. The same holds for v until the join.
    int verificacoes = 0;
    std::thread verificador([&] {
        QSqlDatabase db = tavro::teste::conectarAdmin(QStringLiteral("soak_verificador"));
        while (!c.fim) {
            QThread::msleep(150);
            try {
                VerificaInvariantes(db, v);
                // Reached only when all rules ran, so a pass cut short by an error is not counted.
                ++verificacoes;
            } catch (const tavro::Erro& e) {
                std::fprintf(stderr, "checker: %s\n", qPrintable(e.mensagem()));
            }
        }
        db.close();
    });
    int mortes = 0;
    // Stays without a thread unless --kill is given, hence the joinable test before its join.
    std::thread matador;
    if (o.matar)
        matador = std::thread([&] { mortes = Matador(c, o.semente ^ 0x9e3779b97f4a7c15ull); });
    for (std::thread& t : threads)
        t.join();
    // The order matters: the workstations finish first, then the flag lets the checker and the
    // killer leave their loops. Joining those two before setting it would wait forever.
    c.fim = true;
    if (matador.joinable())
        matador.join();
    verificador.join();
    const double segundos = relogio.elapsed() / 1000.0;

    // One journal for all stations; the records are moved, so the stations' own journals are spent
    // after this.
    std::vector<Registro> diario;
    for (auto& e : estacoes)
        for (Registro& r : e->Diario())
            diario.push_back(std::move(r));
    ResumoDiario resumo;
    try {
        // Puts the connection back to the role it logged in with before the checks.
        tavro::teste::sql(adm, QStringLiteral("SET ROLE NONE"));
        // A last pass over the final state, added to what the checker thread found during the run.
        VerificaInvariantes(adm, v);
        resumo = VerificaDiario(adm, diario, planta, v);
    } catch (const tavro::Erro& e) {
        std::fprintf(stderr, "tavro-soak: the checks failed to run: %s\n", qPrintable(e.mensagem()));
        // Exit status 2 says that the checks could not be completed, as opposed to 1 for checks
        // that found something. The database is left in place on this path.
        return 2;
    }

    std::printf("\n%-26s %7s %9s %7s %6s %7s %9s %6s %6s\n", "transaction", "tried", "committed", "refused", "killed",
                "unknown", "deadlocks", "serial", "errors");
    Contagem t;
    for (const auto& [tipo, n] : c.contagem) {
        std::printf("%-26s %7d %9d %7d %6d %7d %9d %6d %6d\n", qPrintable(tipo), n.tentadas, n.confirmadas, n.recusadas,
                    n.mortas, n.incertas, n.impasses, n.serializacao, n.falhas);
        t.tentadas += n.tentadas;
        t.confirmadas += n.confirmadas;
        t.recusadas += n.recusadas;
        t.mortas += n.mortas;
        t.incertas += n.incertas;
        t.impasses += n.impasses;
        t.serializacao += n.serializacao;
        t.falhas += n.falhas;
    }
    std::printf("%-26s %7d %9d %7d %6d %7d %9d %6d %6d\n", "total", t.tentadas, t.confirmadas, t.recusadas, t.mortas,
                t.incertas, t.impasses, t.serializacao, t.falhas);
    std::printf("\noperations: %d in %.1f s (%.0f/s); transactions committed: %d; backends killed: %d;"
                " deadlocks: %d; commits with lost outcome: %d (%d committed, %d not); checks while running: %d\n",
                c.feitas.load(), segundos, c.feitas.load() / std::max(segundos, 0.001), resumo.confirmadas, mortes,
                t.impasses, t.incertas, resumo.incertasConfirmadas, resumo.incertasDesfeitas, verificacoes);
    for (const QString& f : c.falhas)
        std::printf("unexpected database error: %s\n", qPrintable(f));
    if (v.total == 0) {
        std::printf("violations: 0 (every invariant held; the journal matches the database)\n");
    } else {
        std::printf("violations: %d\n", v.total);
        for (const auto& [regra, exemplos] : v.porRegra) {
            std::printf("  %s:\n", qPrintable(regra));
            for (const QString& exemplo : exemplos)
                std::printf("    %s\n", qPrintable(exemplo));
        }
    }
    adm.close();
    if (!o.manter) {
        // A session cannot drop the database it is connected to, so a new connection to postgres
        // does it; FORCE ends sessions still open there. If the connection fails, the database
        // stays and the result of the run is unchanged.
        QSqlDatabase pg = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("soak_fim"));
        const tavro::teste::Ambiente& a = tavro::teste::ambiente();
        pg.setHostName(a.host);
        pg.setPort(a.porta);
        pg.setDatabaseName(QStringLiteral("postgres"));
        pg.setUserName(a.admin);
        pg.setPassword(a.adminSenha);
        if (pg.open())
            QSqlQuery(pg).exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(c.banco));
        pg.close();
    }
    // Refused operations, kills, deadlocks and serialization failures are expected and do not fail
    // the run. A run without a single confirmed commit does, because it has tested nothing.
    const bool falhou = v.total > 0 || t.falhas > 0 || resumo.confirmadas == 0;
    std::printf("%s\n", falhou ? "SOAK FAILED" : "soak passed");
    return falhou ? 1 : 0;
}
