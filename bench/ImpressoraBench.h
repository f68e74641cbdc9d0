#pragma once
// A label printer on 127.0.0.1 for the benchmarks: a thread that accepts connections and
// keeps what each one sent with the time it ended (by the benchmark's clock).
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The label printer: every connection is one label; its end is when the sender closed.
class Impressora {
public:
    explicit Impressora(std::function<qint64()> relogio) : m_relogio(std::move(relogio))
    {
        std::atomic<bool> pronta{false};
        m_thread = std::thread([this, &pronta] {
            QTcpServer servidor;
            servidor.listen(QHostAddress::LocalHost);
            m_porta = servidor.serverPort();
            pronta = true;
            while (!m_parar) {
                if (!servidor.hasPendingConnections() && !servidor.waitForNewConnection(20))
                    continue;
                std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
                QByteArray dados;
                while (s->state() == QAbstractSocket::ConnectedState)
                    if (s->waitForReadyRead(1000))
                        dados += s->readAll();
                dados += s->readAll();
                const qint64 fim = m_relogio();
                std::lock_guard<std::mutex> l(m_mutex);
                m_trabalhos.push_back({fim, dados});
            }
        });
        while (!pronta)
            QThread::msleep(5);
    }
    ~Impressora()
    {
        m_parar = true;
        m_thread.join();
    }
    QString porta() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta.load()); }
    struct Trabalho {
        qint64 fim;
        QByteArray dados;
    };
    std::vector<Trabalho> trabalhos()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_trabalhos;
    }
    size_t quantos()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_trabalhos.size();
    }

private:
    std::function<qint64()> m_relogio;
    std::thread m_thread;
    std::atomic<bool> m_parar{false};
    std::atomic<quint16> m_porta{0};
    std::mutex m_mutex;
    std::vector<Trabalho> m_trabalhos;
};
