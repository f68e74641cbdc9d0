#include "ImpressoraTeste.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavro::teste {

ImpressoraTeste::ImpressoraTeste(bool seguravel) : m_seguravel(seguravel)
{
    std::atomic<bool> pronto{false};
    m_thread = std::thread([this, &pronto] {
        QTcpServer servidor;
        // A printer that holds keeps one connection in its queue: the next one is not answered.
        if (m_seguravel)
            servidor.setListenBacklogSize(0);
        servidor.listen(QHostAddress::LocalHost);
        m_porta = servidor.serverPort();
        pronto = true;
        while (!m_parar) {
            if (m_segurada) {
                m_parada = true;
                QThread::msleep(10);
                continue;
            }
            m_parada = false;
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
            if (m_seguravel && dados.isEmpty())
                continue; // the connection that filled the queue while the printer held
            std::lock_guard<std::mutex> l(m_mutex);
            m_recebidos << dados;
        }
    });
    while (!pronto)
        QThread::msleep(5);
}

ImpressoraTeste::~ImpressoraTeste()
{
    soltar();
    m_parar = true;
    m_thread.join();
}

void ImpressoraTeste::segurar()
{
    if (!m_seguravel || m_ocupante >= 0)
        return;
    m_segurada = true;
    while (!m_parada)
        QThread::msleep(5);
    // Nobody accepts now: one connection fills the queue, the next ones wait for an answer.
    m_ocupante = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(m_porta.load()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(m_ocupante, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void ImpressoraTeste::soltar()
{
    if (m_ocupante >= 0) {
        ::close(m_ocupante);
        m_ocupante = -1;
    }
    m_segurada = false;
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
