// The weighing station end to end: the operator logs in (password and Enter), starts
// production with F1 and types the product; a network scale played here sends frames
// at 10 per second and puts boxes on, one after the other; automatic weighing labels
// each box and the label goes to a socket printer played here.
//   stable weight -> last label byte: the time from the first stable frame of a box
//   leaving the scale's socket to the printer's connection closing with its label,
//   median and 99th percentile over 500 boxes;
//   ui_thread: the time the window's thread spent handling events in that span.
// Then a sustained run: 30 boxes a minute for 30 minutes, time compressed tenfold (a
// box every 200 ms, frames every 20 ms): every box weighed has exactly one box record
// and one label, and no box number is used twice.
// TAVRO_BENCH_CAIXAS=N measures N boxes (and a sustained run of 1.8 N) for a quick try.
// With --viagens (a second pass of bench/run.sh) the station works through a relay that
// counts its round trips and logins per box (50 boxes), and prints those instead of times.
// Usage: bench_pesagem DATABASE (the benchmark cluster of bench/run.sh, or any database
// built by db/tavro-db --demo). Prints one line per figure: "name: value unit".
#include "BalancaBench.h"
#include "Banco.h"
#include "BancoBench.h"
#include "ContadorViagens.h"
#include "EstacaoBench.h"
#include "ImpressoraBench.h"
#include "Medicao.h"
#include "Modal.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

std::atomic<qint64> g_ocupado{0}; // ns the window's thread spent in events
int g_profundidade = 0;           // events being delivered now, nested
int g_nivelMedido = 0;            // the depth of the events the waiting loop delivers
QElapsedTimer g_relogio;          // one clock for everything measured

qint64 agora()
{
    return g_relogio.nsecsElapsed();
}

// The application whose event handling is timed.
class Aplicacao : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* o, QEvent* e) override
    {
        // Only the events the benchmark's waiting loop hands out are timed (with all they
        // do); the benchmark's own steps run in an event of their own, below that level.
        const bool medido = g_profundidade++ == g_nivelMedido;
        const qint64 inicio = medido ? agora() : 0;
        const bool r = QApplication::notify(o, e);
        if (medido)
            g_ocupado += agora() - inicio;
        --g_profundidade;
        return r;
    }
};

bool esperaMedindo(const std::function<bool()>& condicao, int ms)
{
    QElapsedTimer t;
    t.start();
    const int nivel = g_nivelMedido;
    g_nivelMedido = g_profundidade;
    while (!condicao()) {
        if (t.elapsed() > ms) {
            g_nivelMedido = nivel;
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    g_nivelMedido = nivel;
    return true;
}

const char* const Preparo = R"(
UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 1e9 WHERE id_item_tabela_pcp = 710101;
UPDATE tavro_pcp.tabela_pcp SET data_producao = )" DIA_PRODUCAO_ESTACAO R"( WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.parametros SET dias_limite_producao = 2 WHERE codigo_empresa = 1
)";

} // namespace

int main(int argc, char** argv)
{
    g_relogio.start();
    Aplicacao app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pesagem DATABASE [--viagens]\n");
        return 2;
    }
    QTemporaryDir pasta;
    // A message on screen would wait for an answer: it ends the benchmark instead.
    QTimer vigia;
    vigiaMensagens(vigia, true, 200);
    // Every connection of the station (its label run's included) goes through the relay.
    ContadorViagens relay(qEnvironmentVariable("TAVRO_BENCH_HOST").toStdString(),
                          qEnvironmentVariable("TAVRO_BENCH_PORT_DB").toInt());
    // With --viagens every connection of the station goes through the relay, which counts its
    // round trips and logins per box; the times are then not printed (each trip through the
    // relay costs a little more), only the counts and the checks.
    const bool comRelay = argc > 2 && QByteArray(argv[2]) == "--viagens";
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path(), comRelay ? relay.porta() : 0);
    Balanca balanca(agora);
    Impressora impressora(agora);
    {
        QSettings s(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
        s.setValue(QStringLiteral("printer/PRN"), impressora.porta());
    }
    QSqlDatabase db = tavro::Data_Base();
    executaPreparo(db, PreparoEstacaoComBalanca,
                   {{QStringLiteral("estacao"), NomeEstacao()},
                    {QStringLiteral("porta"), int(balanca.porta())},
                    {QStringLiteral("bancada"), 990101}});
    executaPreparo(db, Preparo,
                   {{QStringLiteral("estacao"), NomeEstacao()}, {QStringLiteral("porta"), int(balanca.porta())}});
    // The boxes of this run: recorded by this workstation from now on (by the database's clock).
    const QVariant inicio = tavro::primeiroValor(db, QStringLiteral("SELECT localtimestamp"));
    std::printf("boxes_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toLongLong());
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;

    int status = 0;
    naEstacaoBench([&](TF_ImpressaoEtiquetas& e) {
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        if (!e.CheckBox2->isChecked())
            e.CheckBox2->click();
        QTest::keyClick(&e, Qt::Key_F1);
        e.Edit2->setFocus();
        QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
        QTest::keyClick(e.Edit2, Qt::Key_Return);
        esperaMedindo([&] { return e.NovaPesagem(); }, 5000);

        // 500 boxes at 10 frames a second.
        std::vector<double> latencias, ui;
        const int medidas = qEnvironmentVariableIsSet("TAVRO_BENCH_CAIXAS")
                                ? qEnvironmentVariableIntValue("TAVRO_BENCH_CAIXAS")
                            : comRelay ? 50
                                       : 500;
        const size_t primeiroMedido = impressora.quantos();
        const QVariant inicioMedido = tavro::primeiroValor(db, QStringLiteral("SELECT localtimestamp"));
        const std::uint64_t viagensAntes = relay.viagens(), conexoesAntes = relay.conexoes();
        for (int i = 0; i < medidas; ++i) {
            const size_t antes = impressora.quantos();
            balanca.poe(7000 + (i % 50) * 13, 2);
            qint64 estavel = 0, ocupadoInicio = 0;
            if (!esperaMedindo(
                    [&] {
                        if (!estavel && (estavel = balanca.estavelDesde()) != 0)
                            ocupadoInicio = g_ocupado.load();
                        return impressora.quantos() > antes;
                    },
                    10000)) {
                std::fprintf(stderr, "box %d: no label (product \"%s\", weight %s, %s, weighing %s)\n", i,
                             qPrintable(e.Label5->text()), qPrintable(e.lblPesoBruto->text()),
                             qPrintable(e.lblSituacaoBalanca->text()), e.PesagemAtiva() ? "on" : "off");
                status = 1;
                break;
            }
            const qint64 fim = impressora.trabalhos().back().fim;
            latencias.push_back(double(fim - estavel) / 1e6);
            ui.push_back(double(g_ocupado.load() - ocupadoInicio) / 1e6);
            esperaMedindo([&] { return e.EmissoesPendentes() == 0; }, 5000);
            balanca.tira();
            esperaMedindo([&] { return e.NovaPesagem(); }, 5000);
        }
        const double viagensPorCaixa = double(relay.viagens() - viagensAntes) / double(medidas);
        const double loginsPorCaixa = double(relay.conexoes() - conexoesAntes) / double(medidas);
        {
            // Each box weighed: one box record with a number of its own, one label of its number.
            const qint64 gravadas =
                tavro::primeiroValor(db,
                                     QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada"
                                                    " WHERE data_etiqueta >= :inicio AND nome_terminal IS NOT NULL"),
                                     {{QStringLiteral("inicio"), inicioMedido}})
                    .toLongLong();
            const qint64 distintas =
                tavro::primeiroValor(db,
                                     QStringLiteral("SELECT count(DISTINCT numero_caixa) FROM tavro_pcp.lote_entrada"
                                                    " WHERE data_etiqueta >= :inicio AND nome_terminal IS NOT NULL"),
                                     {{QStringLiteral("inicio"), inicioMedido}})
                    .toLongLong();
            const auto trabalhos = impressora.trabalhos();
            int completas = 0;
            for (size_t i = primeiroMedido; i < trabalhos.size(); ++i)
                completas += trabalhos[i].dados.contains("^XA") && trabalhos[i].dados.trimmed().endsWith("^XZ");
            const bool certo = (status == 0) & confereIgual("boxes recorded while measured", gravadas, medidas) &
                               confereIgual("distinct box numbers while measured", distintas, medidas) &
                               confereIgual("labels received whole while measured", completas, medidas);
            if (!certo)
                status = 1;
            std::printf("weighing_label_boxes: %zu\n", latencias.size());
            if (certo && comRelay) {
                figura("weighing_round_trips_per_box", viagensPorCaixa, "round trips", "<= 20", 1);
                figura("weighing_new_logins_per_box", loginsPorCaixa, "logins", "0", 2);
            } else if (certo) {
                figura("weighing_label_median", percentil(latencias, 0.5), "ms", nullptr, 1);
                figura("weighing_label_p99", percentil(latencias, 0.99), "ms", "<= 100 ms", 1);
                figura("weighing_label_max", percentil(latencias, 1.0), "ms", nullptr, 1);
                figura("weighing_ui_thread_median", percentil(ui, 0.5), "ms", nullptr, 1);
                figura("weighing_ui_thread_p99", percentil(ui, 0.99), "ms", nullptr, 1);
            }
        }

        // Sustained: a box every 200 ms of compressed time (30 a minute for 30 minutes).
        balanca.intervalo(20);
        const size_t inicioSustentado = impressora.quantos();
        const int caixas = medidas * 9 / 5; // 900 for the 500 measured
        QElapsedTimer duracao;
        duracao.start();
        for (int i = 0; i < caixas; ++i) {
            balanca.poe(5000 + (i % 70) * 11, 1);
            esperaMedindo([&] { return balanca.estavelDesde() != 0; }, 2000);
            esperaMedindo([&] { return !e.NovaPesagem(); }, 2000);
            QTest::qWait(60);
            balanca.tira();
            esperaMedindo([&] { return e.NovaPesagem(); }, 2000);
        }
        esperaMedindo([&] { return impressora.quantos() >= inicioSustentado + caixas && e.EmissoesPendentes() == 0; },
                      120000);
        const auto trabalhos = impressora.trabalhos();
        std::set<QByteArray> numeros;
        int duplicados = 0;
        const QRegularExpression re(QStringLiteral("Caixa: (\\S+)\\^FS"));
        for (size_t i = inicioSustentado; i < trabalhos.size(); ++i) {
            const auto m = re.match(QString::fromLatin1(trabalhos[i].dados));
            if (m.hasMatch() && !numeros.insert(m.captured(1).toLatin1()).second)
                ++duplicados;
        }
        const qint64 registradas =
            tavro::primeiroValor(db,
                                 QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada"
                                                " WHERE data_etiqueta >= :inicio AND nome_terminal IS NOT NULL"),
                                 {{QStringLiteral("inicio"), inicio}})
                .toLongLong() -
            qint64(latencias.size());
        const qint64 numerosRepetidos =
            tavro::primeiroValor(db,
                                 QStringLiteral("SELECT count(*) - count(DISTINCT numero_caixa)"
                                                " FROM tavro_pcp.lote_entrada WHERE data_etiqueta >= :inicio"),
                                 {{QStringLiteral("inicio"), inicio}})
                .toLongLong();
        std::printf("sustained_seconds: %.1f s\n", double(duracao.elapsed()) / 1000.0);
        std::printf("sustained_boxes_weighed: %d\n", caixas);
        std::printf("sustained_boxes_recorded: %lld\n", registradas);
        std::printf("sustained_labels_printed: %zu\n", trabalhos.size() - inicioSustentado);
        std::printf("sustained_duplicate_labels: %d\n", duplicados);
        std::printf("sustained_duplicate_box_numbers: %lld\n", numerosRepetidos);
        std::fflush(stdout);
        if (registradas != caixas || trabalhos.size() - inicioSustentado != size_t(caixas) || duplicados != 0 ||
            numerosRepetidos != 0)
            status = 1;
    });
    db = QSqlDatabase(); // the module's connection is closed by the module
    tavro::modulo::LibExit();
    return status;
}
