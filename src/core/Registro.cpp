/*
 * Writes one line per event to a log file or to syslog. registrar asks arquivo for the path on
 * each call, and arquivo asks destino, so a changed setting applies from the next event; an empty
 * path selects syslog. The mutex keeps the threads of this process from mixing the size check, the
 * rename and the write.
 */
#include "Registro.h"

#include "Configuracao.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <memory>
#include <syslog.h>

namespace tavro::registro {

namespace {

QString destino()
{
    // The variable passes through the same comparison in arquivo as the setting does, so "journal"
    // works here too.
    const QString env = qEnvironmentVariable("TAVRO_LOG");
    if (!env.isEmpty())
        return env;
    const std::unique_ptr<QSettings> s(novaConfiguracao());
    return s->value(QStringLiteral("log/target")).toString().trimmed();
}

const char* nomeTipo(Tipo t)
{
    switch (t) {
    case Tipo::Conexao:
        return "conexao";
    case Tipo::Dispositivo:
        return "dispositivo";
    case Tipo::Etiqueta:
        return "etiqueta";
    case Tipo::Erro:
        return "erro";
    }
    return "?";
}

QMutex trava;

} // namespace

QString arquivo()
{
    const QString d = destino();
    if (d.compare(QLatin1String("journal"), Qt::CaseInsensitive) == 0)
        return {};
    if (!d.isEmpty())
        return d;
    QString estado = qEnvironmentVariable("XDG_STATE_HOME");
    if (estado.isEmpty())
        estado = QDir::homePath() + QStringLiteral("/.local/state");
    return estado + QStringLiteral("/tavro/tavro.log");
}

void registrar(Tipo tipo, const QString& texto)
{
    QString linha = texto.simplified(); // one line per event
    const QString caminho = arquivo();
    const QMutexLocker bloqueio(&trava);
    if (caminho.isEmpty()) {
        const QByteArray msg = QByteArray(nomeTipo(tipo)) + ": " + linha.toUtf8();
        openlog("tavro", LOG_PID, LOG_USER);
        syslog(tipo == Tipo::Erro ? LOG_ERR : LOG_INFO, "%s", msg.constData());
        return;
    }
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    // The size is checked before writing, so the file can pass the limit by its last line.
    // QFile::rename does not overwrite, hence the old .1 is removed first, and one earlier file is
    // kept.
    if (QFileInfo(caminho).size() >= TamanhoMaximo) {
        QFile::remove(caminho + QStringLiteral(".1"));
        QFile::rename(caminho, caminho + QStringLiteral(".1"));
    }
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return; // a log that cannot be written never stops the work
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString app = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    // All five texts go into a single arg call, which substitutes in one pass, so a "%1" inside
    // the message is written unchanged.
    f.write(QStringLiteral("%1 %2[%3] %4: %5\n")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), app,
                     QString::number(QCoreApplication::applicationPid()), QLatin1String(nomeTipo(tipo)), linha)
                .toUtf8());
}

} // namespace tavro::registro
