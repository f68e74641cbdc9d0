#pragma once
// The client-side journal of the soak: one entry per transaction a workstation ran, with
// its outcome and, for the committed ones, the transaction id and the rows it wrote as
// they stood just before its COMMIT.
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tavro::soak {

enum class Resultado {
    Confirmada, // COMMIT returned success
    Recusada,   // the routine or the window refused (operator message)
    Morta,      // the backend was terminated before COMMIT was sent
    Incerta,    // the connection was lost during COMMIT: the outcome is read from the server afterwards
    Impasse,    // deadlock detected by the server
    Serializacao,
    Falha // any other database error
};

struct Registro {
    int estacao = 0;
    int ordem = 0;
    QString tipo;
    Resultado resultado = Resultado::Falha;
    qint64 xid = -1; // known once the transaction asked for it (just before COMMIT)
    QString mensagem;
    // "tabela:id" -> state text, for every row the transaction wrote; "<apagada>" for a row it deleted.
    std::vector<std::pair<QString, QString>> linhas;
};

inline const QString Apagada = QStringLiteral("<apagada>");

// The rows of the tracked tables as key, xmin and state; `filtro` restricts them by xmin
// (":xid" bound to the transaction's own id in a workstation; empty for the whole table).
QString LinhasRastreadas(const QString& filtro);

// Counts shown at the end, per kind of transaction.
struct Contagem {
    int tentadas = 0, confirmadas = 0, recusadas = 0, mortas = 0, incertas = 0, impasses = 0, serializacao = 0,
        falhas = 0;
};

// What the workstations share: the operation tickets, the ids they pick from, the counts.
struct Compartilhado {
    int operacoes = 0;
    std::atomic<int> proxima{0};
    std::atomic<int> feitas{0};
    std::atomic<bool> fim{false};
    int caixasPlanta = 0, palletsPlanta = 0, itens = 0;
    QString banco;

    std::mutex m;
    std::vector<qint64> palletsJanela; // pallets of the pallet window (the plant's and new ones)
    std::vector<qint64> caixasEstacao; // boxes recorded by the stations
    std::map<QString, Contagem> contagem;
    std::vector<QString> falhas; // texts of unexpected database errors (first ones)
};

} // namespace tavro::soak
