#pragma once
// The printer ports' first-come section: label runs that print to ports hold it for
// the whole run and graphics uploads for the whole package, so that what two of them send
// never interleaves on a printer. Turns are served in the order they were taken.
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tavro::impressao {

class SecaoPorta {
public:
    quint64 senha() { return m_proxima++; } // taken when the work is asked for
    void entrar(quint64 minha);
    void sair();

private:
    std::mutex m_mutex;
    std::condition_variable m_vez;
    quint64 m_atendendo = 0;
    std::atomic<quint64> m_proxima{0};
};

// The one section of the process.
SecaoPorta& SecaoImpressaoPorta();

} // namespace tavro::impressao
