#pragma once
// A network scale on 127.0.0.1 for the benchmarks: a thread that sends one frame per
// interval to the station and puts boxes on when told, noting (by the benchmark's clock)
// when the first steady frame of a box left.
#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A generic network scale: STX and 25 characters, the weight in 7 digits with 3 implied
// decimals at 1 and the stability mark ("S" stable, "M" moving) at 8.
inline QByteArray quadro(qint64 gramas, bool estavel)
{
    QByteArray q("\x02");
    q += QByteArray::number(gramas).rightJustified(7, '0');
    q += estavel ? 'S' : 'M';
    q += QByteArray(17, ' ');
    return q;
}

// The scale: its own thread, one frame per interval, boxes on request.
class Balanca {
public:
    explicit Balanca(std::function<qint64()> relogio) : m_relogio(std::move(relogio))
    {
        std::atomic<bool> pronta{false};
        m_thread = std::thread([this, &pronta] {
            QTcpServer servidor;
            servidor.listen(QHostAddress::LocalHost);
            m_porta = servidor.serverPort();
            pronta = true;
            std::unique_ptr<QTcpSocket> s;
            while (!m_parar) {
                if (!s && servidor.waitForNewConnection(20))
                    s.reset(servidor.nextPendingConnection());
                if (!s) {
                    continue;
                }
                qint64 g = 0;
                bool estavel = true;
                {
                    std::lock_guard<std::mutex> l(m_mutex);
                    if (m_instaveis > 0) {
                        --m_instaveis;
                        g = m_gramas - 37 * (m_instaveis + 1);
                        estavel = false;
                    } else {
                        g = m_gramas;
                        if (g > 0 && m_marcaEstavel == 0)
                            m_marcaEstavel = -1; // taken right after the write below
                    }
                }
                s->write(quadro(g, estavel));
                s->waitForBytesWritten(100);
                {
                    std::lock_guard<std::mutex> l(m_mutex);
                    if (m_marcaEstavel == -1)
                        m_marcaEstavel = m_relogio();
                }
                s->waitForReadyRead(0);
                s->readAll();
                QThread::msleep(quint64(m_intervalo.load()));
            }
        });
        while (!pronta)
            QThread::msleep(5);
    }
    ~Balanca()
    {
        m_parar = true;
        m_thread.join();
    }
    quint16 porta() const { return m_porta; }
    void intervalo(int ms) { m_intervalo = ms; }
    // A box put on: a few unsteady frames, then steady.
    void poe(qint64 gramas, int instaveis)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_gramas = gramas;
        m_instaveis = instaveis;
        m_marcaEstavel = 0;
    }
    void tira() { poe(0, 0); }
    // When the first steady frame of the box left (0: not yet).
    qint64 estavelDesde()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_marcaEstavel > 0 ? m_marcaEstavel : 0;
    }

private:
    std::function<qint64()> m_relogio;
    std::thread m_thread;
    std::atomic<bool> m_parar{false};
    std::atomic<quint16> m_porta{0};
    std::atomic<int> m_intervalo{100};
    std::mutex m_mutex;
    qint64 m_gramas = 0;
    int m_instaveis = 0;
    qint64 m_marcaEstavel = 0;
};
