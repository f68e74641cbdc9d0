#pragma once
// A label printer on 127.0.0.1 for tests: a thread that accepts connections and
// keeps what each one sent (one entry per connection, in order). A printer made to
// hold (seguravel) stops answering on segurar(): a label run connecting to it waits, as
// with a printer that is busy or off, until soltar() (or until the run gives up).
#include <QByteArrayList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace tavro::teste {

class ImpressoraTeste {
public:
    explicit ImpressoraTeste(bool seguravel = false);
    ~ImpressoraTeste();
    void segurar();
    void soltar();
    QString porta() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta); }
    // Waits up to `ms` for `n` complete jobs; returns what was received.
    QByteArrayList esperar(int n, int ms = 5000);
    // Complete jobs received so far (does not wait).
    int recebidos();

private:
    std::thread m_thread;
    std::atomic<bool> m_parar{false};
    std::atomic<bool> m_segurada{false}, m_parada{false};
    bool m_seguravel = false;
    int m_ocupante = -1; // the connection that fills the printer's queue while it holds
    std::atomic<int> m_porta{0};
    std::mutex m_mutex;
    QByteArrayList m_recebidos;
};

} // namespace tavro::teste
