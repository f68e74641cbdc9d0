// Scan-to-added latency of the pallet window's reading pipeline: a real TF_Pallet,
// offscreen, fills pallets of the product's own size (10 boxes) and, apart, one pallet of
// 1,000 boxes, on a small and on a large plant history; the round trips of each scan
// (BEGIN and COMMIT included) and the server's time to answer them are counted on the wire.
// Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "Configuracao.h"
#include "ContadorViagens.h"
#include "Medicao.h"
#include "Modal.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_Pallet.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace {
struct Resultado {
    double p50 = 0, p99 = 0, media = 0;
    double viagens = 0, servidor = 0; // per scan: round trips, ms the server took to answer them
    int caixas = 0;                   // boxes that reached their pallets
    int esperadas = 0;
};

// The scans of one measurement: each one's time, and the round trips it made.
struct Amostra {
    std::vector<double> tempos;
    std::uint64_t viagens = 0, ns = 0;
};

Resultado resumo(const Amostra& a)
{
    Resultado r;
    r.viagens = double(a.viagens) / double(a.tempos.size());
    r.servidor = double(a.ns) / 1e6 / double(a.tempos.size());
    r.p50 = percentil(a.tempos, 0.50);
    r.p99 = percentil(a.tempos, 0.99);
    for (double v : a.tempos)
        r.media += v / double(a.tempos.size());
    return r;
}

// A pallet of the product's own size (product 101 takes 10 boxes), 98 of them one after
// the other, then one pallet taken to 1,000 boxes: scan to box added, each box timed.
// Through the relay (`viaRelay`) the round trips are counted; the times are taken straight
// to the server, since each trip through the relay costs a little more.
std::pair<Resultado, Resultado> medir(const QString& banco, const QString& pasta, const ContadorViagens& contador,
                                      bool viaRelay)
{
    {
        QSettings s(pasta + QStringLiteral("/tavro.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("database/server"),
                   viaRelay ? QStringLiteral("127.0.0.1:%1/%2").arg(contador.porta()).arg(banco)
                            : QStringLiteral("%1:%2/%3")
                                  .arg(qEnvironmentVariable("TAVRO_BENCH_HOST"),
                                       qEnvironmentVariable("TAVRO_BENCH_PORT_DB"), banco));
        s.setValue(QStringLiteral("database/user"), QStringLiteral("tavro_app"));
    }
    tavro::modulo::LibExit();
    tavro::modulo::inicializar();
    const QSqlDatabase db = tavro::Data_Base();
    constexpr int Pallets = 98, PorPallet = 10, Grande = 1000, Aquecer = 20;
    // Reset the previous run and make this station a keyboard-reader station.
    tavro::executa(db, QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = NULL WHERE numero_caixa LIKE 'B%' "
                                      "AND id_pallet IS NOT NULL"));
    tavro::executa(db, QStringLiteral("DELETE FROM tavro_pcp.pallet WHERE id_pallet = 77 OR id_pallet BETWEEN 770001 "
                                      "AND 770098"));
    tavro::executa(db, QStringLiteral("INSERT INTO tavro_pcp.pallet (id_pallet, tipo, quantidade_minima) "
                                      "SELECT 77, 'M', 100000 UNION ALL "
                                      "SELECT 770000 + g, 'M', 100000 FROM generate_series(1, 98) g"));
    estacaoDeTeclado(db, 999);
    TF_Pallet janela;
    F_Pallet = &janela;
    janela.show();
    QCoreApplication::processEvents();
    const auto leitura = [](int n) {
        return QStringLiteral("B%1").arg(n, 10, 10, QLatin1Char('0')) + QStringLiteral("261214018500");
    };
    const auto le = [&janela, &contador](const QString& texto, Amostra& a) {
        const std::uint64_t viagens = contador.viagens(), ns = contador.nsServidor();
        QElapsedTimer t;
        t.start();
        janela.ComDataPacketLeitorPacket(texto);
        a.tempos.push_back(double(t.nsecsElapsed()) / 1e6);
        a.viagens += contador.viagens() - viagens;
        a.ns += contador.nsServidor() - ns;
    };
    int n = 1;
    // A few readings to warm the connection and the prepared statements (pallet 77).
    janela.ComDataPacketLeitorPacket(QStringLiteral("P77"));
    for (; n <= Aquecer; ++n)
        janela.ComDataPacketLeitorPacket(leitura(n));
    Amostra grande, real;
    for (int i = 0; i < Grande; ++i, ++n)
        le(leitura(n), grande);
    // Opening each pallet is not a scan of a box: its trips are not counted.
    for (int p = 1; p <= Pallets; ++p) {
        janela.ComDataPacketLeitorPacket(QStringLiteral("P%1").arg(770000 + p));
        for (int i = 0; i < PorPallet; ++i, ++n)
            le(leitura(n), real);
    }
    Resultado g = resumo(grande), r = resumo(real);
    g.caixas =
        tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_pallet = 77"))
            .toInt();
    g.esperadas = Aquecer + Grande;
    r.caixas = tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada l JOIN "
                                                       "(SELECT id_pallet FROM tavro_pcp.lote_entrada "
                                                       "  WHERE id_pallet BETWEEN 770001 AND 770098 "
                                                       "  GROUP BY id_pallet HAVING count(*) = 10) p "
                                                       "ON p.id_pallet = l.id_pallet"))
                   .toInt();
    r.esperadas = Pallets * PorPallet;
    F_Pallet = nullptr;
    return {r, g};
}

bool confereCaixas(const char* oque, const Resultado& r)
{
    return confereIgual(oque, r.caixas, r.esperadas);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_leitura SMALL_DB LARGE_DB (run through bench/run.sh)\n");
        return 2;
    }
    QTemporaryDir pasta;
    qputenv("TAVRO_CONFIG", (pasta.path() + QStringLiteral("/tavro.ini")).toUtf8());
    // A prompt would stop the run: none is expected, any is counted and refused.
    int prompts = 0;
    tavro::modal::definirRoteiro([&](QWidget*, const QString& texto) {
        std::fprintf(stderr, "unexpected prompt: %s\n", qPrintable(texto));
        ++prompts;
        return 0;
    });
    ContadorViagens contador(qEnvironmentVariable("TAVRO_BENCH_HOST").toStdString(),
                             qEnvironmentVariable("TAVRO_BENCH_PORT_DB").toInt());
    bool certo = true;
    const auto ambos = [&](const char* banco, const char* nome) {
        auto [real, mil] = medir(QString::fromLocal8Bit(banco), pasta.path(), contador, false);
        const auto [realRelay, milRelay] = medir(QString::fromLocal8Bit(banco), pasta.path(), contador, true);
        const std::string n = nome;
        certo &= confereCaixas(("boxes on the 10-box pallets, " + n).c_str(), real) &
                 confereCaixas(("boxes on the 1000-box pallet, " + n).c_str(), mil) &
                 confereCaixas(("boxes on the 10-box pallets through the relay, " + n).c_str(), realRelay) &
                 confereCaixas(("boxes on the 1000-box pallet through the relay, " + n).c_str(), milRelay);
        real.viagens = realRelay.viagens;
        real.servidor = realRelay.servidor;
        mil.viagens = milRelay.viagens;
        mil.servidor = milRelay.servidor;
        return std::pair{real, mil};
    };
    const auto [pequenoReal, pequeno1000] = ambos(argv[1], "10k boxes");
    const auto [grandeReal, grande1000] = ambos(argv[2], "2m boxes");
    tavro::modulo::LibExit();
    certo &= confereIgual("unexpected prompts", prompts, 0);
    if (!certo)
        return 1;
    // The disk's flush time, measured apart by bench/run.sh with pg_test_fsync.
    const QByteArray fsync = qgetenv("TAVRO_BENCH_FLUSH_MS");
    const QByteArray meta99 = fsync.isEmpty() ? QByteArray("<= one WAL flush + 2 ms")
                                              : QByteArray("<= one WAL flush + 2 ms = ") +
                                                    QByteArray::number(fsync.toDouble() + 2.0, 'f', 2) + " ms";
    if (!fsync.isEmpty())
        figura("wal_flush_pg_test_fsync", fsync.toDouble(), "ms");
    const struct {
        const char* nome;
        const Resultado& r;
    } casos[] = {{"10k_boxes_10_box_pallets", pequenoReal},
                 {"10k_boxes_1000_box_pallet", pequeno1000},
                 {"2m_boxes_10_box_pallets", grandeReal},
                 {"2m_boxes_1000_box_pallet", grande1000}};
    for (const auto& c : casos) {
        const std::string n = c.nome;
        const bool alvo = n.rfind("2m_", 0) == 0;
        figura(("scan_to_added_p50_" + n).c_str(), c.r.p50, "ms");
        figura(("scan_to_added_p99_" + n).c_str(), c.r.p99, "ms", alvo ? meta99.constData() : nullptr);
        figura(("scan_to_added_mean_" + n).c_str(), c.r.media, "ms");
        figura(("round_trips_per_scan_" + n).c_str(), c.r.viagens, "round trips", alvo ? "<= 3" : nullptr, 1);
        figura(("server_time_per_scan_" + n).c_str(), c.r.servidor, "ms", alvo ? "<= 1 ms" : nullptr);
    }
    figura("p99_ratio_2m_to_10k_1000_box_pallet", grande1000.p99 / pequeno1000.p99, "x");
    return 0;
}
