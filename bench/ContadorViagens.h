#pragma once
// A relay between the module and the database server that counts the round trips the
// module makes and the time the server takes to answer them. Every round trip of the
// PostgreSQL protocol ends with the client's Sync ('S', extended protocol: prepare, bind
// and execute) or is a simple Query ('Q', BEGIN and COMMIT among them); it is answered
// when the server's ReadyForQuery ('Z') comes back. The server time of a round trip is the
// time from the client's request to that answer, as seen on this machine.
// The relay runs on threads of its own: the module's thread waits in the driver meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ContadorViagens {
public:
    // Relays 127.0.0.1:porta() to the server at `host`:`portaServidor`.
    ContadorViagens(const std::string& host, int portaServidor) : m_host(host), m_portaServidor(portaServidor)
    {
        m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        const int sim = 1;
        ::setsockopt(m_escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
        if (::bind(m_escuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_escuta, 16) != 0)
            return;
        socklen_t n = sizeof a;
        ::getsockname(m_escuta, reinterpret_cast<sockaddr*>(&a), &n);
        m_porta = ntohs(a.sin_port);
        m_aceita = std::thread([this] { aceita(); });
    }
    ~ContadorViagens()
    {
        m_fim = true;
        ::shutdown(m_escuta, SHUT_RDWR);
        ::close(m_escuta);
        if (m_aceita.joinable())
            m_aceita.join();
        std::lock_guard<std::mutex> g(m_mutex);
        for (std::thread& t : m_conexoes)
            t.join();
    }
    int porta() const { return m_porta; }
    // Round trips answered so far, over every connection relayed.
    std::uint64_t viagens() const { return m_viagens; }
    // Connections (logins) relayed so far.
    std::uint64_t conexoes() const { return m_conexoesAbertas; }
    // Nanoseconds the server took to answer them.
    std::uint64_t nsServidor() const { return m_nsServidor; }

private:
    using Relogio = std::chrono::steady_clock;

    void aceita()
    {
        while (!m_fim) {
            const int c = ::accept(m_escuta, nullptr, nullptr);
            if (c < 0)
                return;
            ++m_conexoesAbertas;
            std::lock_guard<std::mutex> g(m_mutex);
            m_conexoes.emplace_back([this, c] { relay(c); });
        }
    }

    int conectaServidor() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(std::uint16_t(m_portaServidor));
        ::inet_pton(AF_INET, m_host.c_str(), &a.sin_addr);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }

    static bool envia(int fd, const char* p, size_t n)
    {
        while (n > 0) {
            const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }

    static std::uint32_t inteiro(const std::string& b, size_t i)
    {
        std::uint32_t v;
        std::memcpy(&v, b.data() + i, 4);
        return ntohl(v);
    }

    void relay(int cliente)
    {
        const int servidor = conectaServidor();
        if (servidor < 0) {
            ::close(cliente);
            return;
        }
        const int sim = 1;
        ::setsockopt(cliente, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
        ::setsockopt(servidor, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
        std::string doCliente, doServidor;
        bool inicio = true;                        // the client's first messages carry no type byte
        int respostasSoltas = 0;                   // one-byte answers owed to SSL or GSS requests
        std::deque<Relogio::time_point> pendentes; // requests not answered yet
        char buf[65536];
        pollfd fds[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
        while (!m_fim) {
            if (::poll(fds, 2, 200) < 0)
                break;
            bool fim = false;
            for (int lado = 0; lado < 2 && !fim; ++lado) {
                if (!(fds[lado].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t k = ::recv(fds[lado].fd, buf, sizeof buf, 0);
                if (k <= 0 || !envia(fds[1 - lado].fd, buf, size_t(k))) {
                    fim = true;
                    break;
                }
                const auto agora = Relogio::now();
                if (lado == 0) {
                    doCliente.append(buf, size_t(k));
                    size_t i = 0;
                    for (;;) {
                        if (inicio) {
                            if (doCliente.size() - i < 8)
                                break;
                            const std::uint32_t n = inteiro(doCliente, i), codigo = inteiro(doCliente, i + 4);
                            if (doCliente.size() - i < n)
                                break;
                            i += n;
                            if (codigo == 80877103u || codigo == 80877104u)
                                ++respostasSoltas;
                            else
                                inicio = false;
                            continue;
                        }
                        if (doCliente.size() - i < 5)
                            break;
                        const char tipo = doCliente[i];
                        const std::uint32_t n = inteiro(doCliente, i + 1);
                        if (doCliente.size() - i < n + 1)
                            break;
                        i += n + 1;
                        if (tipo == 'S' || tipo == 'Q')
                            pendentes.push_back(agora);
                    }
                    doCliente.erase(0, i);
                } else {
                    doServidor.append(buf, size_t(k));
                    size_t i = 0;
                    while (respostasSoltas > 0 && i < doServidor.size()) {
                        ++i;
                        --respostasSoltas;
                    }
                    for (;;) {
                        if (doServidor.size() - i < 5)
                            break;
                        const char tipo = doServidor[i];
                        const std::uint32_t n = inteiro(doServidor, i + 1);
                        if (doServidor.size() - i < n + 1)
                            break;
                        i += n + 1;
                        if (tipo == 'Z' && !pendentes.empty()) {
                            m_nsServidor += std::uint64_t(
                                std::chrono::duration_cast<std::chrono::nanoseconds>(agora - pendentes.front())
                                    .count());
                            pendentes.pop_front();
                            ++m_viagens;
                        }
                    }
                    doServidor.erase(0, i);
                }
            }
            if (fim)
                break;
        }
        ::close(cliente);
        ::close(servidor);
    }

    std::string m_host;
    int m_portaServidor;
    int m_escuta = -1;
    int m_porta = 0;
    std::atomic<bool> m_fim{false};
    std::atomic<std::uint64_t> m_viagens{0}, m_nsServidor{0}, m_conexoesAbertas{0};
    std::thread m_aceita;
    std::mutex m_mutex;
    std::vector<std::thread> m_conexoes;
};
