// A label printer simulator: listens on a TCP port (9100 by default) like a network
// label printer and stores every job it receives as a numbered file. Numbers go on
// after the files already in the folder (a file is never written over), and a
// connection that sends nothing (a check whether the printer answers) leaves no file.
//   tavro-impressora-simulada [--port N] [--folder DIR]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSION));
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Label printer simulator"));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption porta(QStringLiteral("port"), QStringLiteral("TCP port (default 9100)."),
                                   QStringLiteral("n"), QStringLiteral("9100"));
    const QCommandLineOption pasta(QStringLiteral("folder"), QStringLiteral("Where jobs are stored."),
                                   QStringLiteral("dir"), QDir::tempPath() + QStringLiteral("/tavro-etiquetas"));
    cli.addOptions({porta, pasta});
    cli.process(app);
    const QString dir = cli.value(pasta);
    QDir().mkpath(dir);
    QTcpServer servidor;
    if (!servidor.listen(QHostAddress::LocalHost, quint16(cli.value(porta).toUInt()))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s: %s\n", qPrintable(cli.value(porta)),
                     qPrintable(servidor.errorString()));
        return 1;
    }
    std::printf("label printer on tcp://127.0.0.1:%d, jobs in %s\n", servidor.serverPort(), qPrintable(dir));
    std::fflush(stdout);
    int numero = 0;
    const QRegularExpression padrao(QStringLiteral("^etiqueta_(\\d+)\\.prn$"));
    const QStringList existentes = QDir(dir).entryList({QStringLiteral("etiqueta_*.prn")}, QDir::Files);
    for (const QString& nome : existentes) {
        const QRegularExpressionMatch m = padrao.match(nome);
        if (m.hasMatch())
            numero = std::max(numero, m.captured(1).toInt());
    }
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = servidor.nextPendingConnection()) {
            auto* dados = new QByteArray;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, dados] { *dados += s->readAll(); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, dados, &numero, dir] {
                *dados += s->readAll();
                if (dados->isEmpty()) {
                    delete dados;
                    s->deleteLater();
                    return;
                }
                QString nome;
                QFile f;
                do { // NewOnly: a file that another simulator wrote meanwhile stays as it is
                    nome = QStringLiteral("%1/etiqueta_%2.prn").arg(dir).arg(++numero, 5, 10, QLatin1Char('0'));
                    f.setFileName(nome);
                } while (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.exists());
                if (f.isOpen() && f.write(*dados) == dados->size() && f.flush())
                    std::printf("%s  %lld bytes -> %s\n",
                                qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                                static_cast<long long>(dados->size()), qPrintable(nome));
                else
                    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(nome), qPrintable(f.errorString()));
                std::fflush(stdout);
                delete dados;
                s->deleteLater();
            });
        }
    });
    return QCoreApplication::exec();
}
