#pragma once
// The checks after a soak run: the plant's invariants, and the journal against the rows.
#include "Diario.h"

#include <QSqlDatabase>
#include <QStringList>
#include <set>

namespace tavro::soak {

// Distinct violations (the same one seen by two checks counts once).
struct Violacoes {
    std::map<QString, QStringList> porRegra; // rule -> examples
    std::set<std::pair<QString, QString>> vistas;
    int total = 0;
    void Adiciona(const QString& regra, const QString& exemplo);
};

struct ResumoDiario {
    int confirmadas = 0, incertasConfirmadas = 0, incertasDesfeitas = 0;
};

// Every invariant of pallets, boxes, addresses, items and orders; on the administrator's
// connection. Each rule is one statement, so it reads one committed state: it holds
// while the workstations run as well as after.
void VerificaInvariantes(const QSqlDatabase& adm, Violacoes& v);
// Every committed transaction of the journal is in the database and no other one is: each
// tracked row is as the last committed transaction that wrote it left it. `planta`: the
// transaction that built the plant.
ResumoDiario VerificaDiario(const QSqlDatabase& adm, std::vector<Registro>& diario, qint64 planta, Violacoes& v);

} // namespace tavro::soak
