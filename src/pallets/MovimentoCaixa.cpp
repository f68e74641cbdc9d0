/*
 * Moves a box onto a pallet through the database routines and wraps the steps in a transaction. A
 * move locks both pallets, takes the box off its old pallet and then adds it to the new one; a box
 * without an origin goes straight to the last step. Conflicts between workstations are told apart
 * by SQLSTATE and lead to one repeat.
 */
#include "MovimentoCaixa.h"

#include "Banco.h"
#include "Erros.h"

#include <QSqlError>

namespace tavro::pallets {

bool ConflitoEntreEstacoes(const QString& sqlstate)
{
    return sqlstate == QLatin1String("40P01") || sqlstate == QLatin1String("40001");
}

namespace {

QVariant numero(const QVariant& v)
{
    // A null stays a typed null and does not become 0, so a pallet without a chamber is not sent
    // as chamber 0.
    return v.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble());
}

void executaMovimento(QSqlDatabase db, const MovimentoCaixa& m)
{
    const bool transferir = !m.id_pallet_origem.isNull();
    if (transferir) {
        tavro::executa(db,
                       QStringLiteral("SELECT /*PRG# 6312*/ tavro_pcp.pkg_pallet__bloqueia_pallets(:id_pallet_origem, "
                                      ":id_pallet)"),
                       {{QStringLiteral("id_pallet_origem"), numero(m.id_pallet_origem)},
                        {QStringLiteral("id_pallet"), numero(m.id_pallet)}});
        // Off the pallet the operator was asked about; the routine refuses when another
        // station moved the box meanwhile.
        tavro::executa(
            db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:id_lote_entrada, NULL, :id_pallet)"),
            {{QStringLiteral("id_lote_entrada"), numero(m.id_lote_entrada)},
             {QStringLiteral("id_pallet"), numero(m.id_pallet_origem)}});
    }
    tavro::executa(db,
                   QStringLiteral("SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(:id_pallet, :id_camara, "
                                  ":id_lote_entrada)"),
                   {{QStringLiteral("id_pallet"), numero(m.id_pallet)},
                    {QStringLiteral("id_camara"), numero(m.id_camara)},
                    {QStringLiteral("id_lote_entrada"), numero(m.id_lote_entrada)}});
}

} // namespace

int InsereCaixaNoPallet(const QSqlDatabase& banco, const MovimentoCaixa& m)
{
    // The copy is a handle to the same connection; it is needed because transaction() and commit()
    // are not const.
    QSqlDatabase db = banco;
    for (int tentativa = 1;; ++tentativa) {
        // When this is false the function neither commits, rolls back nor repeats.
        const bool transacao = db.transaction();
        try {
            executaMovimento(db, m);
            // A conflict may surface only at COMMIT, so its failure is raised as ErroBanco and
            // meets the same test below.
            if (transacao && !db.commit())
                throw tavro::ErroBanco(db.lastError(), QStringLiteral("COMMIT"));
            return tentativa;
        } catch (const tavro::ErroBanco& e) {
            // The failed transaction has to end before the loop can begin another.
            if (transacao)
                db.rollback();
            // Inside a caller's transaction the whole of it is lost: only the caller can
            // do it again.
            if (transacao && tentativa == 1 && ConflitoEntreEstacoes(e.codigo()))
                continue;
            throw;
        } catch (...) {
            if (transacao)
                db.rollback();
            throw;
        }
    }
}

} // namespace tavro::pallets
