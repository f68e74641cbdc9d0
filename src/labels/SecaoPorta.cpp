/*
 * Serves tickets in number order: entrar() blocks until earlier holders have called sair(), so an
 * abandoned ticket stalls those after it.
 */
#include "SecaoPorta.h"

namespace tavro::impressao {

void SecaoPorta::entrar(quint64 minha)
{
    std::unique_lock<std::mutex> l(m_mutex);
    m_vez.wait(l, [&] { return m_atendendo == minha; });
}

void SecaoPorta::sair()
{
    {
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_atendendo;
    }
    // Waiters expect different numbers, so waking one alone could miss the next in turn.
    m_vez.notify_all();
}

SecaoPorta& SecaoImpressaoPorta()
{
    static SecaoPorta s;
    return s;
}

} // namespace tavro::impressao
