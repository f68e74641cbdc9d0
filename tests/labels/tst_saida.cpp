// Printer output channels: files and devices, raw sockets, print files, queues.
#include "Erros.h"
#include "ImpressoraTeste.h"
#include "Pty.h"
#include "U_PortaImpressao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace tavro::impressao;

namespace {
QByteArray ler(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// QVERIFY leaves only this helper when it fails: the case is marked as failed, but the calling
// test goes on.
void gravar(const QString& caminho, const QByteArray& dados)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(dados);
}
} // namespace

class TstSaida : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Runs `envio` on a worker thread (as the label thread does) and returns what a
    // printer listening on 127.0.0.1 received.
    static QByteArray viaSocket(const std::function<void(const QString& porta)>& envio)
    {
        tavro::teste::ImpressoraTeste impressora;
        // Nothing thrown by `envio` may leave the thread, since that would end the whole program.
        // The join comes before the jobs are collected, so the references captured here stay valid
        // while the thread uses them.
        std::thread t([&] { envio(impressora.porta()); });
        t.join();
        const QByteArrayList recebidos = impressora.esperar(1);
        return recebidos.isEmpty() ? QByteArray() : recebidos.first();
    }

private slots:
    void initTestCase()
    {
        qputenv("TAVRO_CONFIG", m_dir.filePath(QStringLiteral("tavro.ini")).toUtf8());
        // Relative port names such as "tsprn" are resolved against the working folder, so the
        // files they create stay inside the temporary one.
        QDir::setCurrent(m_dir.path());
    }

    void textoDireto()
    {
        const QString porta = m_dir.filePath(QStringLiteral("lpt.out"));
        EnviarTextoImpressora(QStringLiteral("^XA^FDAçúcar^FS^XZ"), porta);
        // Text goes out as UTF-8 with one CR LF added. The literal is split after \xba because the
        // letters "ca" are hex digits and would be read as part of the escape.
        QCOMPARE(ler(porta), QByteArray("^XA^FDA\xc3\xa7\xc3\xba"
                                        "car^FS^XZ\r\n"));
        // The earlier output is removed so that the check after the blank text proves that no file
        // was made.
        QFile::remove(porta);
        EnviarTextoImpressora(QStringLiteral("   \r\n "), porta); // blank: nothing happens
        QVERIFY(!QFile::exists(porta));
        // "tsprn" in lower case is a file of that name; "generic" in any case is a queue.
        EnviarTextoImpressora(QStringLiteral("X"), QStringLiteral("tsprn"));
        QCOMPARE(ler(m_dir.filePath(QStringLiteral("tsprn"))), QByteArray("X\r\n"));
        EnviarTextoImpressora(QStringLiteral("X"), QStringLiteral("generic")); // no queue here: silent
        try {
            EnviarTextoImpressora(QStringLiteral("X"), QStringLiteral("/nao/existe/lpt"));
            QFAIL("no error");
        } catch (const tavro::Erro& e) {
            QCOMPARE(e.mensagem(),
                     QStringLiteral("Problemas ao abrir conexão com a porta /nao/existe/lpt da impressora !"));
        }
    }

    void textoDiretoPorSocket()
    {
        const QByteArray recebido = viaSocket([](const QString& porta) {
            EnviarTextoImpressora(QStringLiteral("^XA^FO50,50^FDPallet 12^FS^XZ"), porta);
        });
        QCOMPARE(recebido, QByteArray("^XA^FO50,50^FDPallet 12^FS^XZ\r\n"));
        try {
            // Nothing is expected to listen on port 1, so the connection fails. Only the start of
            // the message is compared, because more text may follow the port name.
            EnviarTextoImpressora(QStringLiteral("X"), QStringLiteral("tcp://127.0.0.1:1"));
            QFAIL("no error");
        } catch (const tavro::Erro& e) {
            QVERIFY(
                e.mensagem().startsWith(QStringLiteral("Problemas ao abrir conexão com a porta tcp://127.0.0.1:1")));
        }
    }

    void arquivoParaPorta()
    {
        const QString arquivo = m_dir.filePath(QStringLiteral("etiqueta.prn"));
        // The bytes e7 and e3 must arrive unchanged: a print file is passed on as it is, while
        // direct text is written as UTF-8.
        gravar(arquivo, "^XA\r\n^FDMa\xe7\xe3^FS\r\n^XZ\r\n"); // Latin-1 print file
        const QString porta = m_dir.filePath(QStringLiteral("com.out"));
        const ResultadoArquivo r = EnviarArquivoPorta(arquivo, porta);
        QVERIFY(!r.naoImpresso);
        QVERIFY(r.mensagens.isEmpty());
        QCOMPARE(ler(porta), QByteArray("^XA^FDMa\xe7\xe3^FS^XZ\r\n")); // one line, one line end
        const QByteArray socket = viaSocket([&](const QString& p) { EnviarArquivoPorta(arquivo, p); });
        QCOMPARE(socket, QByteArray("^XA^FDMa\xe7\xe3^FS^XZ\r\n"));
    }

    void arquivoParaPortaFalhas()
    {
        // No file: not printed, nothing said.
        ResultadoArquivo r = EnviarArquivoPorta(m_dir.filePath(QStringLiteral("nada.prn")), QStringLiteral("x.out"));
        QVERIFY(r.naoImpresso);
        QVERIFY(r.mensagens.isEmpty());
        // An empty file is not sent and counts as printed.
        const QString vazio = m_dir.filePath(QStringLiteral("vazio.prn"));
        gravar(vazio, "");
        const QString porta = m_dir.filePath(QStringLiteral("vazio.out"));
        r = EnviarArquivoPorta(vazio, porta);
        QVERIFY(!r.naoImpresso);
        QVERIFY(!QFile::exists(porta));
        // A port that cannot be opened.
        const QString arquivo = m_dir.filePath(QStringLiteral("e.prn"));
        gravar(arquivo, "^XA^XZ");
        // Here the failure comes back in the result and is not thrown, and its wording differs
        // slightly from the one textoDireto expects.
        r = EnviarArquivoPorta(arquivo, QStringLiteral("/nao/existe/lpt"));
        QVERIFY(r.naoImpresso);
        QCOMPARE(r.mensagens, QStringList{"Problemas ao abrir a porta /nao/existe/lpt da impressora !"});
    }

    // Port names: device names in any case reach their device; a device that is not
    // there is an error, and no file takes its place (in the working folder or /dev).
    void nomesDePorta_data()
    {
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("mapeada"); // printer/ or serial/ setting: "pty" = a terminal
        QTest::addColumn<bool>("impresso");
        QTest::addColumn<QString>("naoCriado"); // a path that must not exist afterwards
        QTest::newRow("prn") << "prn"
                             << "" << false << "prn";
        QTest::newRow("Prn") << "Prn"
                             << "" << false << "Prn";
        QTest::newRow("PRN") << "PRN"
                             << "" << false << "/dev/usb/lp0";
        // Port numbers count from 1 and devices from 0, so lpt9 is watched at /dev/lp8 and com99
        // at /dev/ttyS98.
        QTest::newRow("lpt9") << "lpt9"
                              << "" << false << "/dev/lp8";
        QTest::newRow("LPT9") << "LPT9"
                              << "" << false << "/dev/lp8";
        QTest::newRow("device path") << "/dev/tavro-impressora"
                                     << "" << false << "/dev/tavro-impressora";
        QTest::newRow("com99") << "com99"
                               << "" << false << "/dev/ttyS98";
        QTest::newRow("prn mapped") << "prn"
                                    << "pty" << true << "prn";
        QTest::newRow("com9 mapped") << "com9"
                                     << "pty" << true << "com9";
        QTest::newRow("Lpt2 mapped") << "Lpt2"
                                     << "pty" << true << "Lpt2";
    }
    void nomesDePorta()
    {
        QFETCH(QString, porta);
        QFETCH(QString, mapeada);
        QFETCH(bool, impresso);
        QFETCH(QString, naoCriado);
        // Remembered before anything is sent, so that the cleanup removes only a file that this
        // row brought into being.
        const bool jaExistia = QFileInfo::exists(naoCriado);
        // The row expects the send to fail. Where the device really exists, the bytes could reach
        // it, so the row is skipped.
        if (jaExistia && naoCriado.startsWith(QLatin1String("/dev/")))
            QSKIP("the device exists on this computer");
        std::unique_ptr<tavro::teste::ParPty> pty;
        // Names that start with "com" are looked up under serial/ and the others under printer/,
        // in upper case: Lpt2 becomes printer/LPT2.
        const QString chave =
            (porta.startsWith(QLatin1String("com"), Qt::CaseInsensitive) ? QStringLiteral("serial/")
                                                                         : QStringLiteral("printer/")) +
            porta.toUpper();
        {
            // The block ends the life of this QSettings object, whose destructor writes the
            // changes to the file before the sends read it. Both groups are cleared first, so no
            // mapping of an earlier row remains.
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.remove(QStringLiteral("printer"));
            c.remove(QStringLiteral("serial"));
            if (!mapeada.isEmpty()) {
                pty = std::make_unique<tavro::teste::ParPty>();
                QVERIFY(pty->ok());
                c.setValue(chave, pty->b());
            }
        }
        const auto limpa = qScopeGuard([&] {
            // What a faulty send created is removed (only a regular file).
            const QFileInfo criado(naoCriado);
            if (criado.isFile() && !jaExistia)
                QFile::remove(naoCriado);
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.remove(chave);
        });
        int saida = -1;
        if (pty) {
            // Opened before the sends so that the other end of the terminal is there to read from.
            // Non-blocking mode lets `le` return when nothing is waiting, and O_NOCTTY keeps the
            // terminal from becoming the controlling one.
            saida = ::open(QFile::encodeName(pty->a()).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
            QVERIFY(saida >= 0);
        }
        const auto fecha = qScopeGuard([&] {
            if (saida >= 0)
                ::close(saida);
        });
        const auto le = [&] {
            char buf[512];
            QByteArray r;
            for (ssize_t n; (n = ::read(saida, buf, sizeof buf)) > 0;)
                r.append(buf, n);
            return r;
        };
        // Direct text.
        bool falhou = false;
        try {
            EnviarTextoImpressora(QStringLiteral("^XA^XZ"), porta);
        } catch (const tavro::Erro& e) {
            falhou = true;
            QCOMPARE(e.mensagem(), QStringLiteral("Problemas ao abrir conexão com a porta ") + porta +
                                       QStringLiteral(" da impressora !"));
        }
        QCOMPARE(!falhou, impresso);
        // Bytes as they stand (the graphics upload).
        const QString dados = EnviarDadosPorta("~DGR:LOGO.GRF,4,1,FF00FF00", porta);
        // An empty answer means the bytes were sent; a refusal is the text "Acesso Negado".
        QCOMPARE(dados.isEmpty(), impresso);
        if (!impresso)
            QCOMPARE(dados, QStringLiteral("Acesso Negado"));
        QVERIFY2(!QFileInfo::exists(naoCriado) || QFileInfo(naoCriado).isSymLink(), qPrintable(naoCriado));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(porta)));
        if (pty) {
            QByteArray chegou;
            // The bytes may come in pieces, so they are gathered until the end of the second send
            // shows up. The next check then proves the order: the direct text first, with its line
            // end.
            QTRY_VERIFY_WITH_TIMEOUT((chegou += le()).contains("FF00FF00"), 5000);
            QVERIFY(chegou.startsWith("^XA^XZ\r\n"));
        }
    }

    void filaDeImpressao()
    {
        const QString arquivo = m_dir.filePath(QStringLiteral("e.prn"));
        gravar(arquivo, "^XA^XZ");
        const ResultadoSpooler r = EnviarArquivoSpooler(arquivo, QStringLiteral("fila_que_nao_existe"));
        QVERIFY(r.codigo != 0);
        // Only the start and the end of the message are fixed here; what stands between them is
        // left open.
        QVERIFY(r.mensagem.startsWith(QStringLiteral("Impressora Padrão não localizada !\r")));
        QVERIFY(r.mensagem.endsWith(QStringLiteral("selecionando por exemplo a porta \"LPT1\"!")));
        QCOMPARE(TextoInicioProgresso(3), QStringLiteral("Etiquetas : 1 de 3"));
        QCOMPARE(TextoProgresso(2, 3), QStringLiteral("Etiquetas Impressas: 2 de 3"));
    }
};

QTEST_MAIN(TstSaida)
#include "tst_saida.moc"
