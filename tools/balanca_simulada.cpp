// A scale simulator: plays a scale of any supported make, or a generic configuration,
// over a serial device (one end of a pseudo-terminal pair), a TCP port on 127.0.0.1,
// or a weight file. It sends frames in the formats the station's parsers read.
//
//   tavro-balanca-simulada [--marca lider|toledo|libratek|digitron|generica]
//                          [--param Campo=valor]... (--pty DEV | --tcp PORT | --arquivo FILE)
//                          [--intervalo MS] [--script FILE] [--comando TEXT]... [--semente N]
//
// --param sets a field of the workstation's device record by its name (CaracterInicio=2,
// CaracterEstab=S, PosicoesInicioPeso=3, TamanhoString=7, NumeroDecimais=3...).
// Commands (script lines, --comando, then standard input, one per line):
//   p 12.345          a steady, stable weight
//   estabiliza 12.345 [n]  n unstable readings (5 by default) settling on the weight
//   ruido [kg]        unstable readings around the weight (0.05 kg by default)
//   lixo              unreadable text
//   silencio          nothing is sent
//   cair / voltar     the link drops (connections closed, device closed) / comes back
//   dividir / juntar / normal   frames in two writes / two frames per write / one each
//   nova              the next weighing sequence number
//   espera MS         the script waits
//   sair              ends the simulator
#include "Balanca.h"
#include "U_RotinaBalanca.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <unistd.h>

using namespace tavro::balanca;

namespace {

// Sets one field of p by its exact, case-sensitive name and returns false, with p unchanged, when
// the name is not in the table. Numbers go through toInt, so text that is not a number stores 0
// and still returns true. A new field needs an entry here before --param can reach it.
bool defineCampo(TParametrizacaoPeriferico& p, const QString& campo, const QString& valor)
{
    const auto inteiro = [&](int& f) { f = valor.toInt(); };
    const auto curto = [&](qint16& f) { f = qint16(valor.toInt()); };
    const auto texto = [&](QString& f) { f = valor; };
    // The closures hold references to p, valor and the helpers above, so the map is rebuilt on
    // each call and must not outlive it. Building it changes nothing; only the entry found below
    // is run.
    const std::map<QString, std::function<void()>> campos{
        {QStringLiteral("Balanca"), [&] { texto(p.Balanca); }},
        {QStringLiteral("TipoRotinaBalanca"), [&] { texto(p.TipoRotinaBalanca); }},
        {QStringLiteral("CaracterEstab"), [&] { texto(p.CaracterEstab); }},
        {QStringLiteral("CaracterOsc"), [&] { texto(p.CaracterOsc); }},
        {QStringLiteral("UtilizaEstabilizacaoBalanca"), [&] { inteiro(p.UtilizaEstabilizacaoBalanca); }},
        {QStringLiteral("TamanhoBuffer"), [&] { inteiro(p.TamanhoBuffer); }},
        {QStringLiteral("TamanhoString"), [&] { inteiro(p.TamanhoString); }},
        {QStringLiteral("NumeroDecimais"), [&] { inteiro(p.NumeroDecimais); }},
        {QStringLiteral("CaracterInicio"), [&] { inteiro(p.CaracterInicio); }},
        {QStringLiteral("CaracterFim"), [&] { inteiro(p.CaracterFim); }},
        {QStringLiteral("PosicoesInicioPeso"), [&] { inteiro(p.PosicoesInicioPeso); }},
        {QStringLiteral("PosicoesInicioEstab"), [&] { inteiro(p.PosicoesInicioEstab); }},
        {QStringLiteral("QuantidadeVerificacaoPeso"), [&] { inteiro(p.QuantidadeVerificacaoPeso); }},
        {QStringLiteral("FormaEnvioPeso"), [&] { inteiro(p.FormaEnvioPeso); }},
        {QStringLiteral("PosicaoInicioIndicadorPesagem"), [&] { inteiro(p.PosicaoInicioIndicadorPesagem); }},
        {QStringLiteral("protocoloBalancaPrix"), [&] { curto(p.protocoloBalancaPrix); }},
        {QStringLiteral("protocoloCapturaPeso"), [&] { curto(p.protocoloCapturaPeso); }},
        {QStringLiteral("balancaComunicacao"), [&] { texto(p.balancaComunicacao); }},
    };
    const auto it = campos.find(campo);
    if (it == campos.end())
        return false;
    it->second();
    return true;
}

// Two timers drive the simulator: m_relogio sends a reading per tick, and m_espera holds the
// command queue back during espera. Commands only change state (mode, weight, way of writing,
// link), and the next tick turns that state into bytes. Everything runs on the event loop's
// thread, so there are no locks.
class Simulador : public QObject {
public:
    // The generator is seeded explicitly, so the same seed, commands and ticks give the same noise
    // and garbage again.
    Simulador(const ConfiguracaoBalanca& c, quint32 semente) : m_config(c), m_aleatorio(semente)
    {
        connect(&m_relogio, &QTimer::timeout, this, [this] { tique(); });
        // A single-shot timer is already inactive when its timeout is delivered, which lets
        // executaFila go on from there; a repeating one would still be active and block the queue.
        m_espera.setSingleShot(true);
        connect(&m_espera, &QTimer::timeout, this, [this] { executaFila(); });
    }

    bool abrePty(const QString& caminho)
    {
        // The path is kept so that volta can open the same device again after cair.
        m_pty = caminho;
        return reabrePty();
    }
    bool escutaTcp(quint16 porta)
    {
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* s = m_servidor.nextPendingConnection()) {
                m_clientes.append(s);
                connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    m_clientes.removeAll(s);
                    s->deleteLater();
                });
            }
        });
        if (!m_servidor.listen(QHostAddress::LocalHost, porta))
            return false;
        // With port 0 the system picks the port, so the real number is read back here. It is
        // printed for whoever started the simulator, and kept so that volta listens on the same
        // one. The flush matters when stdout is a pipe, which is otherwise buffered.
        m_portaTcp = m_servidor.serverPort();
        std::printf("tcp 127.0.0.1:%u\n", unsigned(m_portaTcp));
        std::fflush(stdout);
        return true;
    }
    void usaArquivo(const QString& caminho) { m_arquivo = caminho; }
    void inicia(int intervalo)
    {
        m_relogio.start(intervalo);
        executaFila();
    }
    // Drops blank lines and # comments, then runs the queue at once unless a wait is on. A live
    // command typed during an espera therefore lines up behind the rest of the script.
    void enfileira(const QString& linha)
    {
        if (!linha.trimmed().isEmpty() && !linha.trimmed().startsWith(QLatin1Char('#')))
            m_fila.append(linha.trimmed());
        if (!m_espera.isActive())
            executaFila();
    }

private:
    enum class Modo { Estavel, Estabilizando, Ruido, Lixo, Silencio };

    // An espera command starts m_espera, which ends this loop; the timer's timeout calls it again
    // for the remaining lines.
    void executaFila()
    {
        while (!m_fila.isEmpty() && !m_espera.isActive())
            comando(m_fila.takeFirst());
    }

    // Weights are held as whole grams, so 12.345 kg is 12345. The caller must check ok before
    // using the result.
    static qint64 gramas(const QString& kg, bool* ok)
    {
        const Numero n = NumeroEmGramas(kg.toLatin1(), 0, true, true);
        *ok = n.ok;
        return n.gramas;
    }

    void comando(const QString& linha)
    {
        const QStringList a = linha.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString c = a.value(0).toLower();
        bool ok = true;
        // A second word is read as a weight before the command is known, so the number in "espera
        // 500" passes through here too; g is then ignored and the text is used as milliseconds. If
        // it cannot be read, the whole command is refused and the state stays as it was.
        const qint64 g = a.size() >= 2 ? gramas(a[1], &ok) : 0;
        if (!ok) {
            // not a weight: nothing changes
        } else if (c == QLatin1String("p") && a.size() >= 2) {
            m_peso = g;
            m_modo = Modo::Estavel;
        } else if (c == QLatin1String("estabiliza") && a.size() >= 2) {
            m_peso = g;
            // The count is held between 0 and 1000. With 0, which is also what text that is not a
            // number gives, the next reading is already the stable weight.
            m_restantes = a.size() >= 3 ? qBound(0, a[2].toInt(), 1000) : 5;
            m_modo = Modo::Estabilizando;
        } else if (c == QLatin1String("ruido")) {
            // The range is 1 g to 1000 kg. At least 1 g is needed so that proximo has other
            // weights to choose from when it avoids a repeat. The centre stays the weight last set
            // by p or estabiliza.
            m_amplitude = a.size() >= 2 ? qBound(qint64(1), g, qint64(1000000)) : 50;
            m_modo = Modo::Ruido;
        } else if (c == QLatin1String("lixo")) {
            m_modo = Modo::Lixo;
        } else if (c == QLatin1String("silencio")) {
            m_modo = Modo::Silencio;
        } else if (c == QLatin1String("cair")) {
            cai();
        } else if (c == QLatin1String("voltar")) {
            volta();
        } else if (c == QLatin1String("dividir") || c == QLatin1String("juntar") || c == QLatin1String("normal")) {
            // The way of writing is separate from the mode, so it stays in force across later
            // weight commands until another of these three words.
            m_escrita = c;
        } else if (c == QLatin1String("nova")) {
            ++m_sequencia;
        } else if (c == QLatin1String("espera") && a.size() >= 2) {
            m_espera.start(a[1].toInt());
        } else if (c == QLatin1String("sair")) {
            QCoreApplication::quit();
        } else {
            ok = false;
        }
        if (!ok)
            std::fprintf(stderr, "comando inválido: %s\n", qPrintable(linha));
    }

    QByteArray lixo()
    {
        // Letters only: no digit, point or sign, so no parser can take it for a weight.
        QByteArray t;
        // Gives 5 to 24 letters, as bounded(20) returns 0 to 19.
        const int n = 5 + int(m_aleatorio.bounded(20));
        for (int i = 0; i < n; ++i)
            t.append(char('a' + m_aleatorio.bounded(26)));
        if (m_config.marca != Marca::Generica)
            return m_config.inicioMarca() + t + m_config.fimMarca();
        // A zero start or end character means that none is configured; without an end character
        // the line ends in CR LF.
        QByteArray q = m_config.caracterInicio ? m_config.caracterInicio + t : t;
        return m_config.caracterFim ? q + m_config.caracterFim : q + "\r\n";
    }

    // Each call consumes a reading: it may count down m_restantes, draw random numbers and change
    // m_ultimo. An empty result means that nothing is to be sent.
    QByteArray proximo()
    {
        switch (m_modo) {
        case Modo::Silencio:
            return QByteArray();
        case Modo::Lixo:
            return m_arquivo.isEmpty() ? lixo() : QByteArray("???\r\n");
        case Modo::Estavel:
            break;
        case Modo::Estabilizando:
            if (m_restantes > 0) {
                // Adds 10 g per remaining reading plus 1 to 10 g. For 12345 g and 5 readings, the
                // first is 12396 to 12405 and the last 12356 to 12365, then comes 12345 stable.
                // The bands do not overlap, so each reading is lower than the one before and none
                // equals the final weight.
                const qint64 desvio = 10 * m_restantes + qint64(m_aleatorio.bounded(10)) + 1;
                --m_restantes;
                return quadro(m_peso + desvio, false);
            }
            m_modo = Modo::Estavel;
            break;
        case Modo::Ruido: {
            // Never the same weight twice in a row.
            qint64 g = m_ultimo;
            while (g == m_ultimo)
                g = m_peso - m_amplitude + qint64(m_aleatorio.bounded(quint32(2 * qMax<qint64>(m_amplitude, 1) + 1)));
            return quadro(g, false);
        }
        }
        return quadro(m_peso, true);
    }

    // Weight readings pass through here, so m_ultimo also holds the last stable one and noise
    // cannot begin by repeating it. The file format takes neither the stability flag nor the
    // sequence number.
    QByteArray quadro(qint64 g, bool estavel)
    {
        m_ultimo = g;
        if (!m_arquivo.isEmpty())
            return FormataArquivoPeso(m_config.marca, g);
        return FormataQuadro(m_config, g, estavel, m_sequencia);
    }

    void tique()
    {
        // The reading is taken before the link is checked, so a settling weight goes on settling
        // while the link is down.
        QByteArray q = proximo();
        if (q.isEmpty() || m_caido)
            return;
        if (!m_arquivo.isEmpty()) {
            // A reader never sees half a line: a temporary name, then renamed.
            const QString tmp = m_arquivo + QStringLiteral(".tmp");
            QFile f(tmp);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(q) == q.size()) {
                // Closing writes out QFile's buffer, so it must come before the rename makes the
                // file visible. The temporary file is in the same folder, which lets rename
                // replace the old file in one step.
                f.close();
                ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(m_arquivo).constData());
            }
            return;
        }
        if (m_escrita == QLatin1String("juntar"))
            q += proximo();
        if (m_escrita == QLatin1String("dividir")) {
            const qsizetype meio = q.size() / 2;
            envia(q.first(meio));
            const QByteArray resto = q.sliced(meio);
            // The rest follows after a third of the interval, 33 ms at the default 100, so it
            // arrives before the next frame. The bytes are captured by value because q is gone by
            // then.
            QTimer::singleShot(qMax(1, m_relogio.interval() / 3), this, [this, resto] { envia(resto); });
            return;
        }
        envia(q);
    }

    void envia(const QByteArray& dados)
    {
        if (m_caido)
            return;
        if (m_fd >= 0) {
            qsizetype feito = 0;
            // A write may take only part of the data, so the loop goes on from feito. An
            // interrupted call is repeated; any other failure, such as a full buffer on this
            // non-blocking device, drops the rest of the frame instead of stalling the timers.
            while (feito < dados.size()) {
                const ssize_t n = ::write(m_fd, dados.constData() + feito, size_t(dados.size() - feito));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                feito += n;
            }
        }
        for (QTcpSocket* s : std::as_const(m_clientes))
            s->write(dados);
    }

    bool reabrePty()
    {
        // O_NOCTTY keeps the device from becoming the simulator's controlling terminal.
        m_fd = ::open(QFile::encodeName(m_pty).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return m_fd >= 0;
    }

    void cai()
    {
        // The timers keep running, and tique and envia discard their data while this is set. In
        // file mode this flag is the whole effect: the last file written stays in place.
        m_caido = true;
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        for (QTcpSocket* s : std::as_const(m_clientes))
            s->abort();
        m_servidor.close();
    }

    // Reopens only what is closed, so voltar does no harm when the link is up. A zero m_portaTcp
    // means that TCP is not in use.
    void volta()
    {
        m_caido = false;
        if (!m_pty.isEmpty() && m_fd < 0)
            reabrePty();
        if (m_portaTcp && !m_servidor.isListening())
            m_servidor.listen(QHostAddress::LocalHost, m_portaTcp);
    }

    ConfiguracaoBalanca m_config;
    QRandomGenerator m_aleatorio;
    QTimer m_relogio, m_espera;
    QStringList m_fila;
    Modo m_modo = Modo::Silencio;
    // All three are in grams.
    qint64 m_peso = 0, m_amplitude = 50, m_ultimo = 0;
    int m_restantes = 0;
    qint64 m_sequencia = 1;
    QString m_escrita = QStringLiteral("normal");
    bool m_caido = false;
    QString m_pty, m_arquivo;
    int m_fd = -1;
    QTcpServer m_servidor;
    quint16 m_portaTcp = 0;
    QList<QTcpSocket*> m_clientes;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSION));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Scale simulator"));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption marca(QStringLiteral("marca"),
                                   QStringLiteral("lider, toledo, libratek, digitron or generica."),
                                   QStringLiteral("m"), QStringLiteral("generica"));
    const QCommandLineOption param(QStringLiteral("param"),
                                   QStringLiteral("A field of the device record: Campo=valor."), QStringLiteral("c=v"));
    const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Serial device to write to."),
                                 QStringLiteral("dev"));
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("TCP port on 127.0.0.1 (0: any free)."),
                                 QStringLiteral("n"));
    const QCommandLineOption arquivo(QStringLiteral("arquivo"), QStringLiteral("Weight file to write."),
                                     QStringLiteral("f"));
    const QCommandLineOption intervalo(QStringLiteral("intervalo"), QStringLiteral("Milliseconds between readings."),
                                       QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("File of commands."), QStringLiteral("f"));
    const QCommandLineOption comando(QStringLiteral("comando"), QStringLiteral("A command (repeatable)."),
                                     QStringLiteral("c"));
    const QCommandLineOption semente(QStringLiteral("semente"), QStringLiteral("Random seed."), QStringLiteral("n"),
                                     QStringLiteral("1"));
    cli.addOptions({marca, param, pty, tcp, arquivo, intervalo, script, comando, semente});
    cli.process(app);

    TParametrizacaoPeriferico p;
    const QString m = cli.value(marca).trimmed().toUpper();
    // The make is set before the --param fields, so a --param for Balanca or TipoRotinaBalanca
    // replaces what is set here.
    p.Balanca = m;
    p.TipoRotinaBalanca = m == QLatin1String("GENERICA") ? QStringLiteral("G") : QStringLiteral("M");
    const QStringList params = cli.values(param);
    p.Parametrizado = !params.isEmpty();
    for (const QString& pv : params) {
        // Splits at the first equals sign, so a value may contain others. "CaracterInicio=2" gives
        // 14, hence the name and "2"; a missing sign (-1) or an empty name (0) is refused.
        const qsizetype igual = pv.indexOf(QLatin1Char('='));
        if (igual < 1 || !defineCampo(p, pv.left(igual), pv.mid(igual + 1))) {
            std::fprintf(stderr, "unknown --param %s\n", qPrintable(pv));
            return 2;
        }
    }
    if (cli.isSet(tcp))
        p.balancaComunicacao = QStringLiteral("I");
    const ConfiguracaoBalanca config = ConfiguracaoBalanca::de(p);
    if (config.marca == Marca::Desconhecida) {
        std::fprintf(stderr, "unknown make %s\n", qPrintable(cli.value(marca)));
        return 2;
    }

    Simulador sim(config, cli.value(semente).toUInt());
    // One output is used, and the first given in the order pty, tcp, arquivo wins. Exit code 1
    // means that the output could not be opened, 2 that the options are wrong.
    if (cli.isSet(pty)) {
        if (!sim.abrePty(cli.value(pty))) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(cli.value(pty)));
            return 1;
        }
    } else if (cli.isSet(tcp)) {
        if (!sim.escutaTcp(quint16(cli.value(tcp).toUInt()))) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(cli.value(tcp)));
            return 1;
        }
    } else if (cli.isSet(arquivo)) {
        sim.usaArquivo(QFileInfo(cli.value(arquivo)).absoluteFilePath());
    } else {
        std::fprintf(stderr, "one of --pty, --tcp or --arquivo is needed\n");
        return 2;
    }
    if (cli.isSet(script)) {
        QFile f(cli.value(script));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(cli.value(script)));
            return 2;
        }
        // Lines run as they are queued, up to the first espera and before the clock starts. "p
        // 1.000" followed directly by "p 2.000" therefore sends only 2.000; an espera between them
        // is needed to see both.
        for (const QByteArray& linha : f.readAll().split('\n'))
            sim.enfileira(QString::fromUtf8(linha));
    }
    for (const QString& c : cli.values(comando))
        sim.enfileira(c);

    // Live commands from the keyboard (or a test), one per line.
    QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
    // Holds an unfinished line between reads: after "p 1.000\nli" the first command runs and "li"
    // waits for the rest.
    QByteArray pendente;
    QObject::connect(&entrada, &QSocketNotifier::activated, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so the notifier would fire without
            // pause if left on.
            entrada.setEnabled(false); // end of input: the script goes on
            return;
        }
        pendente.append(buf, n);
        qsizetype fim;
        while ((fim = pendente.indexOf('\n')) >= 0) {
            sim.enfileira(QString::fromUtf8(pendente.first(fim)));
            pendente.remove(0, fim + 1);
        }
    });
    // At least 1 ms, because a timer of 0 would fire on each pass of the event loop.
    sim.inicia(qMax(1, cli.value(intervalo).toInt()));
    return QCoreApplication::exec();
}
