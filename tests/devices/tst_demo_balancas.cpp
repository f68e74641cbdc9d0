// The demo workstation's scales: each scale row of the demo seed reads the simulator
// that the demo starts for it (the settings of scripts/demo-balancas.txt), over a
// pseudo-terminal or TCP, and sees its weight settle to a stable reading.
#include "Banco.h"
#include "Configuracao.h"
#include "DispositivoBalanca.h"
#include "Pty.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_RotinaBalanca.h"
#include "U_Rotinas.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <memory>

using namespace tavro;
using namespace tavro::balanca;

// The seeded database and its admin connection `adm` are shared by the tests.
// cadaBalancaLeSeuSimulador runs once per line of the settings file: it starts a simulator, writes
// that simulator's address where the station looks for it, and only then loads the scale's record
// and links the device.
class TstDemoBalancas : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/61_estacao_balancas.sql"));
        // The demo script names the workstation row after the computer.
        executa(adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET estacao = :e WHERE estacao = 'ESTACAO-DEMO'"),
                {{QStringLiteral("e"), NomeEstacao()}});
    }
    void cleanupTestCase() { delete DataModule_Library; }

    // The default scale of the workstation is the network one.
    void padraoEhARede()
    {
        // No item is passed, so the station's own default decides which scale comes back.
        const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(1, NomeEstacao());
        QCOMPARE(p.id_parametro_balanca_item.toInt(), 611);
        QCOMPARE(p.balancaComunicacao, QStringLiteral("I"));
        QCOMPARE(p.TipoLeitor, QStringLiteral("T")); // a keyboard reader: no serial port taken
    }

    void cadaBalancaLeSeuSimulador_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("marca");
        QTest::addColumn<QStringList>("ajustes");
        QTest::addColumn<QString>("peso");
        QFile f(QStringLiteral(TAVRO_SOURCE_DIR "/scripts/demo-balancas.txt"));
        // A failed check in a data function returns at once, so later rows would not be added.
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        int linhas = 0;
        for (const QByteArray& bruta : f.readAll().split('\n')) {
            const QString linha = QString::fromUtf8(bruta).trimmed();
            if (linha.isEmpty() || linha.startsWith(QLatin1Char('#')))
                continue;
            // Six fields: item id, port, make, one not used here, simulator settings parted by
            // blanks, and a text whose first word is the weight.
            const QStringList c = linha.split(QLatin1Char('|'));
            QCOMPARE(c.size(), 6);
            QTest::newRow(qPrintable(c[0] + QLatin1Char(' ') + c[2] + QLatin1Char(' ') + c[1]))
                << c[0].toInt() << c[1] << c[2] << c[4].split(QLatin1Char(' '), Qt::SkipEmptyParts)
                << c[5].split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
            ++linhas;
        }
        // Without this count, a line lost from the settings file would only mean fewer rows, and
        // the test would still pass.
        QCOMPARE(linhas, 6); // generic over TCP and serial, and the four makes
    }
    void cadaBalancaLeSeuSimulador()
    {
        QFETCH(int, item);
        QFETCH(QString, porta);
        QFETCH(QString, marca);
        QFETCH(QStringList, ajustes);
        QFETCH(QString, peso);
        QStringList args{QStringLiteral("--marca"), marca, QStringLiteral("--intervalo"), QStringLiteral("40")};
        for (const QString& a : std::as_const(ajustes))
            args << QStringLiteral("--param") << a;
        // Declared before the process and the device, so it outlives both even when a failed check
        // returns early.
        std::unique_ptr<teste::ParPty> pty;
        const bool rede = porta == QLatin1String("TCP");
        if (rede) {
            // Port 0 lets the system pick a free port, which the simulator then prints.
            args << QStringLiteral("--tcp") << QStringLiteral("0");
        } else {
            pty = std::make_unique<teste::ParPty>();
            QVERIFY(pty->ok());
            // The temporary QSettings writes its file when destroyed at the end of this statement,
            // so the entry is stored before the record is loaded below. The device gets end b, the
            // simulator end a.
            QSettings(caminhoConfiguracao(), QSettings::IniFormat)
                .setValue(QStringLiteral("serial/") + porta, pty->b());
            args << QStringLiteral("--pty") << pty->a();
        }
        args << QStringLiteral("--comando") << QStringLiteral("estabiliza %1 8").arg(peso);
        QProcess sim;
        sim.start(QStringLiteral(TAVRO_BALANCA_SIMULADA), args);
        QVERIFY(sim.waitForStarted());
        if (rede) {
            QVERIFY(sim.waitForReadyRead(5000));
            const QByteArray disse = sim.readLine().trimmed(); // "tcp 127.0.0.1:PORT"
            executa(
                adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET ip_porta = :p "
                               "WHERE id_parametro_balanca_item = :i"),
                {{QStringLiteral("p"), disse.mid(disse.lastIndexOf(':') + 1).toInt()}, {QStringLiteral("i"), item}});
        }

        const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(1, NomeEstacao(), item);
        QCOMPARE(p.id_parametro_balanca_item.toInt(), item);
        QCOMPARE(ConfiguracaoBalanca::de(p).marca,
                 MarcaDeNome(marca.toUpper(),
                             marca == QLatin1String("generica") ? QStringLiteral("G") : QStringLiteral("M")));
        DispositivoBalanca d;
        const ResultadoDispositivo r = d.configurar(p);
        QVERIFY2(r.ok, qPrintable(r.aviso));
        d.ligar();
        // Rounded because a decimal weight is seldom exact in binary: 1.005 * 1000 comes out just
        // under 1005 and truncation would give 1004.
        const qint64 gramas = qRound64(peso.toDouble() * 1000);
        // Both conditions are needed: a stable reading of another weight on the way must not end
        // the wait.
        QTRY_VERIFY2_WITH_TIMEOUT(d.pesoEstavel() && d.ultimaLeitura().gramas == gramas,
                                  qPrintable(QStringLiteral("%1: %2 %3 g stable %4")
                                                 .arg(d.textoEstado(), d.ultimaLeitura().motivo)
                                                 .arg(d.ultimaLeitura().gramas)
                                                 .arg(d.ultimaLeitura().estavel)),
                                  8000);
        // The device closes its link first, so that the simulator does not vanish under an open
        // one.
        d.desligar();
        sim.kill();
        sim.waitForFinished();
    }
};

QTEST_MAIN(TstDemoBalancas)
#include "tst_demo_balancas.moc"
