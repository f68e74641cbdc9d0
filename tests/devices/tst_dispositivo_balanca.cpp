// The scale device against the scale simulator over a pseudo-terminal and over TCP:
// readings, stability, garbage, the newest frame of a piece, a pulled link, a refused
// connection and the barcode reader's port.
#include "Balanca.h"
#include "DispositivoBalanca.h"
#include "Pty.h"
#include "U_RotinaBalanca.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace tavro::balanca;

namespace {

// The settings the station reads for each kind of scale used here.
TParametrizacaoPeriferico registro(const QString& nome)
{
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.BitsSegundos = 9600;
    p.BitsDados = 8;
    p.BitsParada = 1;
    if (nome == QLatin1String("lider")) {
        p.Parametrizado = false; // STX, ETX and "I" by default
        p.Balanca = QStringLiteral("LIDER");
        p.TipoRotinaBalanca = QStringLiteral("M");
        return p;
    }
    p.Balanca = QStringLiteral("QUALQUER");
    p.TipoRotinaBalanca = QStringLiteral("G");
    // 2 is the STX control character that opens a frame.
    p.CaracterInicio = 2;
    p.NumeroDecimais = 3;
    p.TamanhoString = 7;
    p.CaracterEstab = QStringLiteral("S");
    p.CaracterOsc = QStringLiteral("M");
    if (nome == QLatin1String("rede")) {
        // STX and the 25 characters after it.
        p.PosicoesInicioPeso = 1;
        // The weight takes 7 characters from position 1, so the mark comes at 1 + 7 = 8.
        // CaracterFim stays unset for this kind, and argumentos then sends no end character
        // either.
        p.PosicoesInicioEstab = 8;
        return p;
    }
    // STX, a blank, the weight in 7 characters, the stable mark, CR.
    p.CaracterFim = 13;
    // Counting STX as 1 and the blank as 2, the weight fills positions 3 to 9, the mark is at 10
    // and CR at 11.
    p.PosicoesInicioPeso = 3;
    p.PosicoesInicioEstab = 10;
    if (nome == QLatin1String("contagem")) {
        // The scale's own mark is ignored here: three equal readings make the weight stable.
        p.UtilizaEstabilizacaoBalanca = 0;
        p.QuantidadeVerificacaoPeso = 3;
    }
    return p;
}

// The simulator's arguments for the same settings.
QStringList argumentos(const QString& nome)
{
    // No settings are passed, because registro leaves this make on its defaults too.
    if (nome == QLatin1String("lider"))
        return {QStringLiteral("--marca"), QStringLiteral("lider")};
    QStringList a{QStringLiteral("--marca"), QStringLiteral("generica")};
    // The positions and control characters come from registro, so the simulator writes the same
    // layout that the device is told to read.
    const TParametrizacaoPeriferico p = registro(nome);
    a << QStringLiteral("--param") << QStringLiteral("CaracterInicio=%1").arg(p.CaracterInicio);
    if (p.CaracterFim)
        a << QStringLiteral("--param") << QStringLiteral("CaracterFim=%1").arg(p.CaracterFim);
    a << QStringLiteral("--param") << QStringLiteral("PosicoesInicioPeso=%1").arg(p.PosicoesInicioPeso);
    a << QStringLiteral("--param") << QStringLiteral("PosicoesInicioEstab=%1").arg(p.PosicoesInicioEstab);
    // These four values are written out again instead of taken from `p`; a change to them in
    // registro must be repeated here.
    a << QStringLiteral("--param") << QStringLiteral("TamanhoString=7") << QStringLiteral("--param")
      << QStringLiteral("NumeroDecimais=3") << QStringLiteral("--param") << QStringLiteral("CaracterEstab=S")
      << QStringLiteral("--param") << QStringLiteral("CaracterOsc=M");
    return a;
}

// The simulator on a pseudo-terminal (the device reads the other end) or a TCP port.
struct Simulador {
    // A constructor cannot return a failure, so it leaves the reason here. Empty means started,
    // which is what ok() tests; callers check it before using the simulator.
    QString erro;
    QProcess processo;
    // Set only for the serial medium; registroDe decides between serial and network by its
    // presence.
    std::unique_ptr<tavro::teste::ParPty> pty;
    // The port the simulator announced, or 0 on a pseudo-terminal.
    quint16 porta = 0;

    Simulador(const QString& meio, const QString& nome, quint16 portaTcp = 0)
    {
        QStringList args = argumentos(nome);
        args << QStringLiteral("--intervalo") << QStringLiteral("20");
        if (meio == QLatin1String("pty")) {
            pty = std::make_unique<tavro::teste::ParPty>();
            if (!pty->ok()) {
                erro = QStringLiteral("no pseudo-terminal");
                return;
            }
            args << QStringLiteral("--pty") << pty->a();
        } else {
            // With the default 0 the system picks a free port. conexaoRecusada passes a fixed one,
            // because its device is already trying that address.
            args << QStringLiteral("--tcp") << QString::number(portaTcp);
        }
        processo.start(QStringLiteral(TAVRO_BALANCA_SIMULADA), args);
        if (!processo.waitForStarted()) {
            erro = processo.errorString();
            return;
        }
        if (meio != QLatin1String("pty")) {
            // The port is known only once the simulator prints it, so the constructor waits for
            // that line before a record can be built from it.
            if (!processo.waitForReadyRead(5000)) {
                erro = QStringLiteral("simulator did not say its port");
                return;
            }
            const QByteArray linha = processo.readLine().trimmed();
            // Takes the digits after the last colon. A line without a number gives 0.
            porta = quint16(linha.mid(linha.lastIndexOf(':') + 1).toUInt());
        }
    }
    ~Simulador()
    {
        // The process is ended and waited for here, before the members go, so it never outlives
        // the pseudo-terminal or keeps a TCP port from the next test.
        processo.kill();
        processo.waitForFinished();
    }
    bool ok() const { return erro.isEmpty(); }
    // The newline ends the command. The write may only queue the bytes; they go out when the event
    // loop runs, as it does inside esperaAte and qWait.
    void comando(const char* c) { processo.write(QByteArray(c) + '\n'); }
    // The record of a scale on this simulator.
    TParametrizacaoPeriferico registroDe(const QString& nome) const
    {
        TParametrizacaoPeriferico p = registro(nome);
        if (pty) {
            p.balancaComunicacao = QStringLiteral("S");
            p.PortaComunicacao = pty->b();
        } else {
            p.balancaComunicacao = QStringLiteral("I");
            p.balancaIP = QStringLiteral("127.0.0.1");
            // Ports above 32767 turn negative here: 40000 is stored as 40000 - 65536 = -25536. The
            // device has to take it back as unsigned, and conexaoRecusada checks the unsigned
            // number in the failure text.
            p.balancaIpPorta = qint16(porta); // the column's 16 bits, as the station stores it
        }
        return p;
    }
};

// What the device said, and the longest pause of the event loop meanwhile.
struct Ouvinte {
    // Readings in order of arrival. Tests clear the list to judge only what comes after a given
    // moment.
    QList<LeituraBalanca> leituras;
    QList<QPair<QByteArray, LeituraBalanca>> porPedaco; // the piece each frame reading came from
    QList<EstadoLigacao> estados;
    // The pairing in porPedaco relies on the device emitting `recebido` for a piece before the
    // readings taken from it.
    QByteArray ultimoPedaco;
    // Also the context object of the device's connections, so they end with this listener and
    // cannot call into a destroyed one.
    QTimer relogio;
    QElapsedTimer desdeTique;
    qint64 maiorPausa = 0;
    // The window's loop is never held by the device: a blocking read or connect would
    // hold it for a timeout of seconds; a loaded machine's scheduling stays far below.
    static constexpr qint64 PausaMaxima = 1000;

    explicit Ouvinte(DispositivoBalanca& d)
    {
        QObject::connect(&d, &DispositivoBalanca::recebido, &relogio,
                         [this](const QByteArray& dados, const QDateTime&) { ultimoPedaco = dados; });
        QObject::connect(&d, &DispositivoBalanca::leitura, &relogio, [this](const LeituraBalanca& l) {
            leituras << l;
            // A reading without a frame, such as one telling of a lost link, came from no piece
            // and is kept only in `leituras`.
            if (!l.quadro.isEmpty())
                porPedaco << qMakePair(ultimoPedaco, l);
        });
        QObject::connect(&d, &DispositivoBalanca::ligacao, &relogio,
                         [this](EstadoLigacao e, const QString&) { estados << e; });
        relogio.setInterval(5);
        // restart() returns the time since the previous tick. Normally that is about 5 ms; a call
        // that held the loop for 1200 ms would show up as one tick of about 1200, over
        // PausaMaxima.
        QObject::connect(&relogio, &QTimer::timeout, [this] { maiorPausa = qMax(maiorPausa, desdeTique.restart()); });
        desdeTique.start();
        relogio.start();
    }
    // Looks only at the newest reading, so a condition that holds for a moment between two polls
    // can be missed. It returns at once if the last reading already fits: clear `leituras` first,
    // or wait for something the old reading cannot satisfy.
    bool esperaAte(const std::function<bool(const LeituraBalanca&)>& condicao, int ms = 4000)
    {
        const QDeadlineTimer prazo(ms);
        while (!prazo.hasExpired()) {
            if (!leituras.isEmpty() && condicao(leituras.back()))
                return true;
            // qWait runs the event loop, without which neither the device nor the pause timer
            // would advance.
            QTest::qWait(5);
        }
        return false;
    }
};

} // namespace

// The tests drive a real device through its signals and event loop. leituras, queda and the end of
// conexaoRecusada send commands to a Simulador and wait on an Ouvinte for the reading that should
// follow. registroDaLigacao needs only a bare TCP server, and portaDoLeitor only a
// pseudo-terminal, since they check linking and not weights.
class TstDispositivoBalanca : public QObject {
    Q_OBJECT

private slots:
    // Stable after the configured equal readings; garbage never a weight; of two frames
    // in one piece only the newer is read.
    void leituras_data()
    {
        QTest::addColumn<QString>("meio");
        QTest::addColumn<QString>("nome");
        QTest::newRow("pty generic, scale's mark") << "pty"
                                                   << "generica";
        QTest::newRow("pty generic, 3 equal readings") << "pty"
                                                       << "contagem";
        QTest::newRow("pty lider, 4 equal readings") << "pty"
                                                     << "lider";
        QTest::newRow("tcp lider") << "tcp"
                                   << "lider";
        QTest::newRow("tcp generic stream") << "tcp"
                                            << "rede";
    }
    void leituras()
    {
        QFETCH(QString, meio);
        QFETCH(QString, nome);
        Simulador s(meio, nome);
        QVERIFY2(s.ok(), qPrintable(s.erro));
        DispositivoBalanca d;
        QVERIFY(d.configurar(s.registroDe(nome)).ok);
        // Attached after configuring but before linking, so it hears the link's first states and
        // readings.
        Ouvinte o(d);
        d.ligar();
        // Asked of the same configuration the device reads with, so one test body serves both the
        // scale's mark and the counted rows.
        const int necessarias = Estabilizador(d.configuracaoLeitura()).necessarias();

        s.comando("estabiliza 12.345 4");
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return l.estavel && l.gramas == 12345; }));
        QCOMPARE(d.estado(), EstadoLigacao::Conectada);
        // A new weight: stable on its `necessarias`-th equal reading, not before.
        o.leituras.clear();
        s.comando("p 7.500");
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return l.estavel && l.gramas == 7500; }));
        int antes = 0;
        for (const LeituraBalanca& l : std::as_const(o.leituras)) {
            // This also covers late readings of the old weight, which may still arrive as stable
            // after the clear.
            QVERIFY(!l.estavel || l.iguais >= necessarias);
            if (l.gramas == 7500 && !l.estavel)
                ++antes;
        }
        // With 3 equal readings needed, the first two of 7500 are unstable and the third is
        // stable, so `antes` is 2.
        QCOMPARE(antes, necessarias - 1);

        // Garbage: no weight, never stable, and never the previous weight.
        s.comando("lixo");
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return !l.temPeso; }));
        // Drops the good readings from before the garbage, which would fail the loop below.
        o.leituras.clear();
        QTest::qWait(300);
        // Keeps the loop below from passing on an empty list.
        QVERIFY(o.leituras.size() >= 3);
        for (const LeituraBalanca& l : std::as_const(o.leituras)) {
            QVERIFY(!l.temPeso && !l.estavel);
            QVERIFY(!l.motivo.isEmpty());
        }
        QVERIFY(!d.temPeso());

        // Two different frames in each write: the reading is the newer one's.
        s.comando("juntar");
        s.comando("ruido 0.500");
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return l.temPeso; }));
        // Starts afresh, so that the pieces compared are those that arrive once both commands are
        // in effect.
        o.porPedaco.clear();
        QTest::qWait(600);
        const ConfiguracaoBalanca c = d.configuracaoLeitura();
        int pares = 0;
        for (const auto& [pedaco, l] : std::as_const(o.porPedaco)) {
            // The piece is decoded again here, apart from the device, to know which frame should
            // have won.
            const Quadro ultimo = UltimoQuadro(c, pedaco);
            // A frame may be split over two pieces; the piece then holds no whole frame and proves
            // nothing.
            if (!ultimo.achou)
                continue;
            // Searches what precedes the last frame. For a piece holding A then B, `ultimo` is B
            // and the cut leaves A. lastIndexOf matters when both frames are identical: the first
            // match would cut A away as well.
            const Quadro anterior = UltimoQuadro(c, QByteArrayView(pedaco).first(pedaco.lastIndexOf(ultimo.texto)));
            const Leitura novo = LeQuadro(c, ultimo.texto);
            QVERIFY(novo.temPeso);
            QCOMPARE(l.gramas, novo.gramas);
            // Counts only pairs whose weights differ, since equal ones would not show which frame
            // was read.
            if (anterior.achou && LeQuadro(c, anterior.texto).gramas != novo.gramas)
                ++pares;
        }
        // Some real pairs must have been seen, or the comparison above would not have tested the
        // choice between two frames.
        QVERIFY2(pares >= 3, qPrintable(QString::number(pares)));
        QVERIFY2(o.maiorPausa < Ouvinte::PausaMaxima, qPrintable(QString::number(o.maiorPausa)));
    }

    // The link pulled: no weight within about 2 s, without blocking; back when the scale
    // comes back.
    void queda_data()
    {
        QTest::addColumn<QString>("meio");
        QTest::newRow("pty") << "pty";
        QTest::newRow("tcp") << "tcp";
    }
    void queda()
    {
        QFETCH(QString, meio);
        Simulador s(meio, QStringLiteral("lider"));
        QVERIFY2(s.ok(), qPrintable(s.erro));
        DispositivoBalanca d;
        QVERIFY(d.configurar(s.registroDe(QStringLiteral("lider"))).ok);
        Ouvinte o(d);
        d.ligar();
        s.comando("p 1.000");
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return l.estavel && l.gramas == 1000; }));
        QElapsedTimer t;
        t.start();
        s.comando("cair");
        // The wait is longer than the 2600 ms limit below, so a slightly late reading fails there
        // with its measured time.
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return !l.temPeso; }, 3000));
        QVERIFY2(t.elapsed() < 2600, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!d.pesoEstavel());
        // Still no weight while it is down, however long.
        QTest::qWait(1500);
        QVERIFY(!o.leituras.back().temPeso);
        s.comando("voltar");
        s.comando("p 2.000");
        // The new weight differs from the 1000 g seen before the fall, so an old reading cannot
        // pass for a recovery. The longer wait leaves room for the device to link again by itself.
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return l.estavel && l.gramas == 2000; }, 6000));
        QCOMPARE(d.estado(), EstadoLigacao::Conectada);
        QVERIFY2(o.maiorPausa < Ouvinte::PausaMaxima, qPrintable(QString::number(o.maiorPausa)));
    }

    // A network scale that refuses the connection: a clear state, no weight, attempts on
    // a timer without blocking, and readings once it listens.
    void conexaoRecusada()
    {
        quint16 porta = 0;
        {
            // Listening on port 0 finds a free port; leaving the block closes the server, so
            // nothing answers there and connections are refused.
            QTcpServer livre;
            QVERIFY(livre.listen(QHostAddress::LocalHost, 0));
            porta = livre.serverPort();
        }
        TParametrizacaoPeriferico p = registro(QStringLiteral("lider"));
        p.balancaComunicacao = QStringLiteral("I");
        p.balancaIP = QStringLiteral("127.0.0.1");
        p.balancaIpPorta = qint16(porta);
        DispositivoBalanca d;
        QVERIFY(d.configurar(p).ok);
        Ouvinte o(d);
        d.ligar();
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return !l.temPeso && !l.motivo.isEmpty(); }, 2000));
        QCOMPARE(d.estado(), EstadoLigacao::Falha);
        // Only the start is compared, up to the carriage return after the address; the rest of the
        // text is left free.
        QVERIFY2(d.textoEstado().startsWith(
                     QStringLiteral("Não foi possível abrir a porta de comunicação \"127.0.0.1:%1\"\r").arg(porta)),
                 qPrintable(d.textoEstado()));
        QCOMPARE(o.leituras.back().motivo, d.textoEstado());
        // The first attempt is forgotten, so the count below is of retries alone.
        o.estados.clear();
        QTest::qWait(2500);
        QVERIFY(o.estados.count(EstadoLigacao::Conectando) >= 2);
        // `leituras` was not cleared, so this covers the whole time since ligar().
        for (const LeituraBalanca& l : std::as_const(o.leituras))
            QVERIFY(!l.temPeso);
        QVERIFY2(o.maiorPausa < Ouvinte::PausaMaxima, qPrintable(QString::number(o.maiorPausa)));
        // Takes the very port the device keeps trying. ligar() is not called again: a retry on the
        // timer has to find the scale.
        Simulador s(QStringLiteral("tcp"), QStringLiteral("lider"), porta);
        QVERIFY2(s.ok(), qPrintable(s.erro));
        s.comando("p 3.000");
        QVERIFY(o.esperaAte([](const LeituraBalanca& l) { return l.estavel && l.gramas == 3000; }, 5000));
    }

    // The workstation's log says when a scale links, is closed and cannot link (once).
    void registroDaLigacao()
    {
        const QString log = qEnvironmentVariable("TAVRO_LOG");
        QVERIFY(!log.isEmpty());
        // The log must start empty, because the last check counts its lines. A file that does not
        // exist yet is no error.
        QFile::remove(log);
        QTcpServer servidor;
        QVERIFY(servidor.listen(QHostAddress::LocalHost, 0));
        TParametrizacaoPeriferico p = registro(QStringLiteral("lider"));
        p.balancaComunicacao = QStringLiteral("I");
        p.balancaIP = QStringLiteral("127.0.0.1");
        p.balancaIpPorta = qint16(servidor.serverPort());
        DispositivoBalanca d;
        QVERIFY(d.configurar(p).ok);
        d.ligar();
        QTRY_COMPARE(d.estado(), EstadoLigacao::Conectada);
        d.desligar();
        // With the server closed, the next ligar() to the same address fails.
        servidor.close();
        // Retries that fail alike are logged once.
        d.setIntervaloReconexao(50);
        int falhas = 0;
        connect(&d, &DispositivoBalanca::ligacao, this, [&falhas](EstadoLigacao e) {
            if (e == EstadoLigacao::Falha)
                ++falhas;
        });
        d.ligar();
        // At least three failures are needed to show that repeats add no further lines.
        QTRY_VERIFY(falhas >= 3);
        d.desligar();
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString linhas = QString::fromUtf8(f.readAll());
        const QString onde = d.descricaoPorta();
        // The leading blank and the final newline pin the end of a log line, while whatever stands
        // before the message is left free.
        QVERIFY2(linhas.contains(QStringLiteral(" dispositivo: balança ligada: %1\n").arg(onde)), qPrintable(linhas));
        QVERIFY(linhas.contains(QStringLiteral(" dispositivo: balança desligada: %1\n").arg(onde)));
        QVERIFY(linhas.contains(
            QStringLiteral(" dispositivo: balança sem ligação: %1: Não foi possível abrir a porta").arg(onde)));
        // One line each for linked, closed and failed to link. The later failures and the second
        // desligar() add none.
        QCOMPARE(linhas.count(QLatin1Char('\n')), 3);
    }

    // The workstation's serial barcode reader keeps its port.
    void portaDoLeitor_data()
    {
        // `leitor` chooses the reader: 1 fills the first reader's fields, 2 the second's with it
        // switched on, 0 the second's with it switched off. `outroNome` reaches the same port
        // through a link.
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<int>("leitor");
        QTest::addColumn<bool>("outroNome");
        QTest::addColumn<bool>("aceita");
        QTest::newRow("serial reader, same port") << "S" << 1 << false << false;
        QTest::newRow("serial reader, same device by a link") << "S" << 1 << true << false;
        QTest::newRow("keyboard reader") << "T" << 1 << false << true;
        QTest::newRow("second serial reader") << "S" << 2 << false << false;
        QTest::newRow("second reader not attached") << "S" << 0 << false << true;
    }
    void portaDoLeitor()
    {
        QFETCH(QString, tipo);
        QFETCH(int, leitor);
        QFETCH(bool, outroNome);
        QFETCH(bool, aceita);
        tavro::teste::ParPty pty;
        QVERIFY(pty.ok());
        QTemporaryDir dir;
        QString portaLeitor = pty.b();
        if (outroNome) {
            portaLeitor = dir.filePath(QStringLiteral("leitor"));
            // The two names differ but lead to the same device, so comparing the port names as
            // text would miss the clash.
            QVERIFY(QFile::link(pty.b(), portaLeitor));
        }
        TParametrizacaoPeriferico p = registro(QStringLiteral("generica"));
        p.balancaComunicacao = QStringLiteral("S");
        p.PortaComunicacao = pty.b();
        if (leitor == 1) {
            p.TipoLeitor = tipo;
            p.PortaComunicacaoLeitor = portaLeitor;
        } else {
            // For 0 the type and port are still filled in below, so only this switch makes the
            // difference between refusal and acceptance.
            p.AtivaLeitor2 = leitor == 2 ? 1 : 0;
            p.TipoLeitor2 = tipo;
            p.PortaComunicacaoLeitor2 = portaLeitor;
        }
        DispositivoBalanca d;
        const ResultadoDispositivo r = d.configurar(p);
        QCOMPARE(r.ok, aceita);
        // Called even after a refused configuration: the device must then stay unlinked and not
        // open the port.
        d.ligar();
        if (aceita) {
            // Checked without waiting: a serial port is open by the time ligar() returns, unlike
            // the TCP link waited for in registroDaLigacao.
            QCOMPARE(d.estado(), EstadoLigacao::Conectada);
        } else {
            QVERIFY(r.aviso.contains(QStringLiteral("leitor de código de barras")));
            QCOMPARE(d.estado(), EstadoLigacao::Desligada);
            // The port stays free for the reader.
            QVERIFY(PortaSerialDisponivel(pty.b()));
        }
    }
};

// Runs on a QCoreApplication: the timers, sockets and processes need an event loop but no display.
QTEST_GUILESS_MAIN(TstDispositivoBalanca)
#include "tst_dispositivo_balanca.moc"
