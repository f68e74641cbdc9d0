// The label printer simulator keeps every job: numbers go on after the files of an
// earlier run, and a connection that sends nothing (a check whether it answers)
// leaves no file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class TstImpressoraSimulada : public QObject {
    Q_OBJECT

    static void escrever(const QString& caminho, const QByteArray& dados)
    {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(dados);
    }
    static QByteArray ler(const QString& caminho)
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Starts the simulator on a free port of 127.0.0.1; returns the port.
    static int iniciar(QProcess& p, const QString& pasta)
    {
        p.start(QStringLiteral(TAVRO_IMPRESSORA_SIMULADA),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--folder"), pasta});
        if (!p.waitForStarted() || !p.waitForReadyRead(10000))
            return 0;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("tcp://127\\.0\\.0\\.1:(\\d+)")).match(QString::fromUtf8(p.readLine()));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    // Connects, sends `dados` (maybe nothing), closes, and waits for the simulator's line
    // about it (none for an empty job: then it waits for the next job's).
    static void enviar(int porta, const QByteArray& dados)
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(porta));
        QVERIFY(s.waitForConnected(5000));
        if (!dados.isEmpty()) {
            s.write(dados);
            QVERIFY(s.waitForBytesWritten(5000));
        }
        s.disconnectFromHost();
        if (s.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(s.waitForDisconnected(5000));
    }

private slots:
    void naoSobrescreveNemDeixaVazio()
    {
        QTemporaryDir dir;
        const QString pasta = dir.path();
        escrever(pasta + QStringLiteral("/etiqueta_00001.prn"), "^XA^FDprimeira^XZ");
        escrever(pasta + QStringLiteral("/etiqueta_00007.prn"), "^XA^FDsetima^XZ");
        QProcess p;
        const int porta = iniciar(p, pasta);
        QVERIFY(porta > 0);
        enviar(porta, {});              // a check whether the printer answers
        enviar(porta, "^XA^FDnova^XZ"); // the next label
        QVERIFY(p.waitForReadyRead(10000));
        const QByteArray linha = p.readLine();
        QVERIFY2(linha.contains("etiqueta_00008.prn"), linha.constData());
        p.terminate();
        p.waitForFinished();
        QCOMPARE(ler(pasta + QStringLiteral("/etiqueta_00001.prn")), QByteArray("^XA^FDprimeira^XZ"));
        QCOMPARE(ler(pasta + QStringLiteral("/etiqueta_00007.prn")), QByteArray("^XA^FDsetima^XZ"));
        QCOMPARE(ler(pasta + QStringLiteral("/etiqueta_00008.prn")), QByteArray("^XA^FDnova^XZ"));
        QCOMPARE(QDir(pasta).entryList(QDir::Files).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TstImpressoraSimulada)
#include "tst_impressora_simulada.moc"
