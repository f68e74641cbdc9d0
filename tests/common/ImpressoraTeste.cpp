#include "ImpressoraTeste.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace tavro::teste {

ImpressoraTeste::ImpressoraTeste()
{
    std::atomic<bool> pronto{false};
    m_thread = std::thread([this, &pronto] {
        QTcpServer servidor;
        servidor.listen(QHostAddress::LocalHost);
        m_porta = servidor.serverPort();
        pronto = true;
        while (!m_parar) {
            if (!servidor.hasPendingConnections() && !servidor.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
            // Read until the sender closes (its data stays readable after that), 10 s at most.
            QByteArray dados;
            const QDeadlineTimer prazo(10000);
            while (!prazo.hasExpired()) {
                if (s->waitForReadyRead(100))
                    dados += s->readAll();
                else if (s->state() != QAbstractSocket::ConnectedState)
                    break;
            }
            dados += s->readAll();
            std::lock_guard<std::mutex> l(m_mutex);
            m_recebidos << dados;
        }
    });
    while (!pronto)
        QThread::msleep(5);
}

ImpressoraTeste::~ImpressoraTeste()
{
    m_parar = true;
    m_thread.join();
}

QByteArrayList ImpressoraTeste::esperar(int n, int ms)
{
    const QDeadlineTimer prazo(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            if (m_recebidos.size() >= n || prazo.hasExpired())
                return m_recebidos;
        }
        QThread::msleep(10);
    }
}

int ImpressoraTeste::recebidos()
{
    std::lock_guard<std::mutex> l(m_mutex);
    return int(m_recebidos.size());
}

} // namespace tavro::teste
