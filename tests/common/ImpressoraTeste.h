#pragma once
// A label printer on 127.0.0.1 for tests: a thread that accepts connections and
// keeps what each one sent (one entry per connection, in order).
#include <QByteArrayList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace tavro::teste {

class ImpressoraTeste {
public:
    ImpressoraTeste();
    ~ImpressoraTeste();
    QString porta() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta); }
    // Waits up to `ms` for `n` complete jobs; returns what was received.
    QByteArrayList esperar(int n, int ms = 5000);
    // Complete jobs received so far (does not wait).
    int recebidos();

private:
    std::thread m_thread;
    std::atomic<bool> m_parar{false};
    std::atomic<int> m_porta{0};
    std::mutex m_mutex;
    QByteArrayList m_recebidos;
};

} // namespace tavro::teste
