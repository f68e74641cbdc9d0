// Scan-to-added latency of the pallet window's reading pipeline: a real TF_Pallet,
// offscreen, puts 1,000 boxes on a pallet, on a small and on a large plant history.
// Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "Configuracao.h"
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
#include <cstdio>

namespace {
struct Resultado {
    double p50 = 0, p99 = 0, media = 0;
    double comandos = 0;
};

Resultado medir(const QString& banco, const QString& pasta)
{
    {
        QSettings s(pasta + QStringLiteral("/tavro.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("database/server"), QStringLiteral("%1:%2/%3")
                                                          .arg(qEnvironmentVariable("TAVRO_BENCH_HOST"),
                                                               qEnvironmentVariable("TAVRO_BENCH_PORT_DB"), banco));
        s.setValue(QStringLiteral("database/user"), QStringLiteral("tavro_app"));
    }
    tavro::modulo::LibExit();
    tavro::modulo::inicializar();
    const QSqlDatabase db = tavro::Data_Base();
    // Reset the previous run and make this station a keyboard-reader station.
    tavro::executa(db, QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = NULL WHERE numero_caixa LIKE 'B%' "
                                      "AND id_pallet IS NOT NULL"));
    tavro::executa(db, QStringLiteral("DELETE FROM tavro_pcp.pallet WHERE id_pallet = 77"));
    tavro::executa(
        db,
        QStringLiteral("INSERT INTO tavro_pcp.pallet (id_pallet, tipo, quantidade_minima) VALUES (77, 'M', 100000)"));
    estacaoDeTeclado(db, 999);
    TF_Pallet janela;
    F_Pallet = &janela;
    janela.show();
    QCoreApplication::processEvents();
    janela.ComDataPacketLeitorPacket(QStringLiteral("P77"));
    // A few readings to warm the connection and the prepared statements.
    const auto leitura = [](int n) {
        return QStringLiteral("B%1").arg(n, 10, 10, QLatin1Char('0')) + QStringLiteral("261214018500");
    };
    int n = 1;
    for (; n <= 20; ++n)
        janela.ComDataPacketLeitorPacket(leitura(n));
    std::vector<double> tempos;
    const quint64 antes = tavro::Consulta::execucoes();
    for (int i = 0; i < 1000; ++i, ++n) {
        const QString texto = leitura(n);
        QElapsedTimer t;
        t.start();
        janela.ComDataPacketLeitorPacket(texto);
        tempos.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    Resultado r;
    r.comandos = double(tavro::Consulta::execucoes() - antes) / 1000.0;
    r.p50 = percentil(tempos, 0.50);
    r.p99 = percentil(tempos, 0.99);
    for (double v : tempos)
        r.media += v / double(tempos.size());
    const int adicionadas =
        tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_pallet = 77"))
            .toInt();
    if (adicionadas != 1020)
        std::fprintf(stderr, "warning: %d boxes on the pallet, expected 1020\n", adicionadas);
    F_Pallet = nullptr;
    return r;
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
    tavro::modal::definirRoteiro([&](QWidget*, const QString&) {
        ++prompts;
        return 0;
    });
    const Resultado pequeno = medir(QString::fromLocal8Bit(argv[1]), pasta.path());
    const Resultado grande = medir(QString::fromLocal8Bit(argv[2]), pasta.path());
    std::printf("scan_to_added_p50_10k_boxes: %.2f ms\n", pequeno.p50);
    std::printf("scan_to_added_p99_10k_boxes: %.2f ms\n", pequeno.p99);
    std::printf("scan_to_added_p50_2m_boxes: %.2f ms\n", grande.p50);
    std::printf("scan_to_added_p99_2m_boxes: %.2f ms\n", grande.p99);
    std::printf("scan_to_added_mean_2m_boxes: %.2f ms\n", grande.media);
    std::printf("p99_ratio_2m_to_10k: %.2f x\n", grande.p99 / pequeno.p99);
    std::printf("statements_per_scan: %.1f statements\n", grande.comandos);
    std::printf("unexpected_prompts: %d prompts\n", prompts);
    tavro::modulo::LibExit();
    return 0;
}
