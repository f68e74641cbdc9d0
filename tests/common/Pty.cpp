#include "Pty.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <unistd.h>

namespace tavro::teste {

ParPty::ParPty(const QString& comando)
{
    // A program only writes (-U): a terminal nobody has opened yet cannot be read from.
    QStringList args;
    if (!comando.isEmpty())
        args << QStringLiteral("-U");
    args << QStringLiteral("pty,raw,echo=0,link=") + a();
    if (comando.isEmpty())
        args << QStringLiteral("pty,raw,echo=0,link=") + b();
    else
        args << QStringLiteral("SYSTEM:") + comando;
    // socat and the program it runs get a process group of their own, ended together.
    m_socat.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_socat.start(QStringLiteral("socat"), args);
    if (!m_socat.waitForStarted(5000))
        return;
    const QDeadlineTimer prazo(5000);
    while (!prazo.hasExpired()) {
        if (QFileInfo::exists(a()) && (!comando.isEmpty() || QFileInfo::exists(b()))) {
            m_ok = true;
            return;
        }
        QThread::msleep(10);
    }
}

ParPty::~ParPty()
{
    if (m_socat.processId() > 0)
        ::kill(-pid_t(m_socat.processId()), SIGTERM);
    m_socat.terminate();
    if (!m_socat.waitForFinished(2000))
        m_socat.kill();
    m_socat.waitForFinished(2000);
}

} // namespace tavro::teste
