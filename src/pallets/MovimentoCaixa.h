#pragma once
// A box put on a pallet, taken off the pallet it stands on first when it moves: one
// transaction of the connection given, no window. Both pallets are locked first, in id
// order, so that two workstations moving boxes in opposite directions between the same
// two pallets wait for each other instead of deadlocking; a deadlock or serialization
// failure that still happens (another routine's order) is retried once.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace tavro::pallets {

struct MovimentoCaixa {
    QVariant id_lote_entrada;
    QVariant id_pallet;        // the pallet that receives the box
    QVariant id_camara;        // the receiving pallet's chamber (null: none)
    QVariant id_pallet_origem; // the pallet the operator confirmed the box leaves (null: none)
};

// The attempts it took (1, or 2 after a conflict). Throws tavro::ErroBanco with what the
// routines raised (refusals TV001, a full pallet TV002; a second deadlock or
// serialization failure as it came).
int InsereCaixaNoPallet(const QSqlDatabase& db, const MovimentoCaixa& m);

// SQLSTATE of a deadlock or a serialization failure: the work of another workstation
// crossed this one's, and the same work may simply be done again.
bool ConflitoEntreEstacoes(const QString& sqlstate);

} // namespace tavro::pallets
