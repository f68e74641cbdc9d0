// Scale frame to weight shown: a thread plays a scale on a pseudo-terminal at 20 frames
// per second (each frame a different weight, so each reading names its frame), the
// scale device reads it on the main thread's event loop and a weight label of a window
// shows it (painted at once). Prints the latency from the frame's write to the weight
// painted, the frames still unread at the end, and the longest pause of the event loop
// while reading.
//   TAVRO_BENCH_BALANCA_S   seconds to run (60 by default)
#include "Balanca.h"
#include "DispositivoBalanca.h"
#include "Medicao.h"
#include "U_RotinaBalanca.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavro::balanca;

namespace {

qint64 agoraNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLabel peso(QStringLiteral("0.000"));
    QFont f = peso.font();
    f.setPointSize(26);
    f.setBold(true);
    peso.setFont(f);
    peso.resize(260, 60);
    peso.show();
    const int segundos = qMax(1, qEnvironmentVariableIntValue("TAVRO_BENCH_BALANCA_S") > 0
                                     ? qEnvironmentVariableIntValue("TAVRO_BENCH_BALANCA_S")
                                     : 60);
    const int quadros = segundos * 20;

    const int mestre = posix_openpt(O_RDWR | O_NOCTTY);
    if (mestre < 0 || grantpt(mestre) != 0 || unlockpt(mestre) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const QString escravo = QString::fromLocal8Bit(ptsname(mestre));

    // A generic scale: STX, a blank, the weight in 7 characters, the stable mark, CR.
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.Balanca = QStringLiteral("GENERICA");
    p.TipoRotinaBalanca = QStringLiteral("G");
    p.balancaComunicacao = QStringLiteral("S");
    p.PortaComunicacao = escravo;
    p.BitsSegundos = 115200;
    p.BitsDados = 8;
    p.BitsParada = 1;
    p.CaracterInicio = 2;
    p.CaracterFim = 13;
    p.PosicoesInicioPeso = 3;
    p.TamanhoString = 7;
    p.NumeroDecimais = 3;
    p.PosicoesInicioEstab = 10;
    p.CaracterEstab = QStringLiteral("S");
    p.CaracterOsc = QStringLiteral("M");
    const ConfiguracaoBalanca c = ConfiguracaoBalanca::de(p);

    DispositivoBalanca d;
    if (!d.configurar(p).ok) {
        std::fprintf(stderr, "scale refused\n");
        return 1;
    }
    d.ligar();
    if (d.estado() != EstadoLigacao::Conectada) {
        std::fprintf(stderr, "%s\n", qPrintable(d.textoEstado()));
        return 1;
    }

    const qint64 base = 1000; // frame i weighs base + i grams
    std::vector<std::atomic<qint64>> escrito(size_t(quadros) + 1);
    std::vector<double> latencias;
    latencias.reserve(size_t(quadros));
    qint64 ultimoLido = -1;
    int leituras = 0;
    QObject::connect(&d, &DispositivoBalanca::leitura, &d, [&](const LeituraBalanca& l) {
        if (!l.temPeso)
            return;
        const qint64 i = l.gramas - base;
        if (i < 0 || i >= quadros)
            return;
        peso.setText(FormataPeso(l.gramas));
        peso.repaint();
        const qint64 quando = escrito[size_t(i)].load();
        if (quando > 0)
            latencias.push_back(double(agoraNs() - quando) / 1e6);
        ultimoLido = std::max(ultimoLido, i);
        ++leituras;
    });

    // The longest pause of the event loop: the largest gap between ticks of a 5 ms timer.
    QTimer tique;
    tique.setInterval(5);
    QElapsedTimer desdeTique;
    qint64 maiorPausaNs = 0;
    QObject::connect(&tique, &QTimer::timeout, [&] {
        maiorPausaNs = std::max(maiorPausaNs, desdeTique.nsecsElapsed());
        desdeTique.restart();
    });

    std::atomic<int> escritos{0};
    std::thread balanca([&] {
        auto proximo = std::chrono::steady_clock::now();
        for (int i = 0; i < quadros; ++i) {
            proximo += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(proximo);
            const QByteArray q = FormataQuadro(c, base + i, true);
            escrito[size_t(i)].store(agoraNs());
            qsizetype feito = 0;
            while (feito < q.size()) {
                const ssize_t n = ::write(mestre, q.constData() + feito, size_t(q.size() - feito));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                feito += n;
            }
            escritos.store(i + 1);
        }
    });

    QTimer fim;
    fim.setSingleShot(true);
    QObject::connect(&fim, &QTimer::timeout, &app, [&] {
        if (escritos.load() < quadros) {
            fim.start(50);
            return;
        }
        // The last frame had a moment to arrive: what is still unread is backlog.
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    desdeTique.start();
    tique.start();
    fim.start(segundos * 1000);
    app.exec();
    balanca.join();
    ::close(mestre);

    std::printf("scale_frames_written: %d frames\n", quadros);
    std::printf("scale_readings: %d readings\n", leituras);
    std::printf("scale_frame_to_weight_shown_p50: %.2f ms\n", percentil(latencias, 0.5));
    std::printf("scale_frame_to_weight_shown_p99: %.2f ms\n", percentil(latencias, 0.99));
    std::printf("scale_frame_to_weight_shown_max: %.2f ms\n", percentil(latencias, 1.0));
    std::printf("scale_backlog_at_end: %lld frames\n", static_cast<long long>(quadros - 1 - ultimoLido));
    std::printf("scale_event_loop_longest_pause: %.2f ms\n", double(maiorPausaNs) / 1e6);
    return 0;
}
