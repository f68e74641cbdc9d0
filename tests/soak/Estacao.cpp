/*
 * Plays one workstation of a plant against the database: it draws operations at random, runs them
 * as an operator's window would, and keeps a journal of what each transaction left behind. Rodar
 * takes tickets from the shared counter and picks a weighted operation, which first reads what it
 * needs outside a transaction and then hands its writing statements to Transacao. Transacao alone
 * opens, commits or rolls back, classifies the outcome, counts it and appends the journal entry.
 * Stations meet in the database and in Compartilhado, whose lists and counts are touched under its
 * mutex. Conectar has to succeed before an operation runs, and a lost session is closed so that
 * the next Conectar opens another.
 */
#include "Estacao.h"

#include "Banco.h"
#include "Configuracao.h"
#include "Erros.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace tavro::soak {

// Each of the six tables contributes key, xmin and state under one column layout, so that a single
// query yields a whole snapshot. The same filter text lands in every branch, because arg replaces
// all occurrences of %1; it must therefore be a complete WHERE clause valid for each table, or
// empty.
QString LinhasRastreadas(const QString& filtro)
{
    // The '-' stands in for nulls on purpose: concat_ws skips a null argument, which would shift
    // the later fields, and || with a null makes the whole text null. With a null pallet and
    // address, chamber 2, mark 0 and weight 10.5 the state reads "-|2|-|0|10.5".
    return QStringLiteral("SELECT 'caixa:' || id_lote_entrada AS chave, xmin::text AS xmin,"
                          "       concat_ws('|', coalesce(id_pallet::text, '-'), coalesce(id_camara::text, '-'),"
                          "                 coalesce(id_endereco_almoxarifado::text, '-'), segunda_via, peso) AS estado"
                          "  FROM tavro_pcp.lote_entrada %1"
                          " UNION ALL SELECT 'pallet:' || id_pallet, xmin::text,"
                          "       concat_ws('|', situacao, coalesce(id_endereco_almoxarifado::text, '-'), peso,"
                          "                 coalesce(id_camara::text, '-'))"
                          "  FROM tavro_pcp.pallet %1"
                          " UNION ALL SELECT 'endereco:' || id_endereco_almoxarifado, xmin::text, alocado::text"
                          "  FROM tavro_mat.endereco_almoxarifado %1"
                          " UNION ALL SELECT 'item:' || id_item_tabela_pcp, xmin::text, coalesce(situacao, '-')"
                          "  FROM tavro_pcp.item_tabela_pcp %1"
                          " UNION ALL SELECT 'ordem:' || id_tabela_pcp, xmin::text,"
                          "       coalesce(situacao, '-') || '|' || coalesce(data_encerramento::text, '-')"
                          "  FROM tavro_pcp.tabela_pcp %1"
                          " UNION ALL SELECT 'sv:' || id_segunda_via, xmin::text, id_lote_entrada::text"
                          "  FROM tavro_pcp.segunda_via %1")
        .arg(filtro);
}

namespace {

// xmin holds only 32 bits while txid_current() carries the epoch above them, so the id is reduced
// modulo 2^32 before the comparison: 4294967306 becomes 10. The filter finds rows this transaction
// inserted or updated; a deleted row is no longer visible to it, so the bodies that delete add
// that entry themselves.
const QString LinhasDestaTransacao =
    LinhasRastreadas(QStringLiteral("WHERE xmin::text = (txid_current() % 4294967296)::text"));

// The session is gone: the server terminated it, or libpq saw it end right after the
// previous statement's result (the connection is then no longer open).
bool Perdida(const QSqlError& e)
{
    // Both tests are needed: the first judges the error the server or the library reported, the
    // second also catches an error that carries only the connection type, such as the one
    // Transacao builds itself before COMMIT.
    return conexaoPerdida(e) || e.type() == QSqlError::ConnectionError;
}

// A null that still carries the type double, like the numbers bound to the same routine
// parameters, so that the argument keeps one type whether or not it has a value.
QVariant Nulo()
{
    return QVariant(QMetaType::fromType<double>());
}

} // namespace

// The index makes the connection name and the terminal name distinct for each station, and the
// seed fixes its sequence of draws. The shared state is held by reference and must outlive the
// station.
Estacao::Estacao(int indice, quint64 semente, Compartilhado& c, QStringList parametros)
    : m_indice(indice), m_nome(QStringLiteral("soak_estacao_%1").arg(indice)),
      m_terminal(QStringLiteral("SOAK-%1").arg(indice)), m_parametros(std::move(parametros)), m_c(c), m_rng(semente)
{
}

// Returns true with an open, prepared session and false after fifty failed attempts, which adds up
// to about one second of pauses. It is called before every operation, so the usual case is the
// early return.
bool Estacao::Conectar()
{
    // This looks only at the client's side of the connection. A session the server has ended can
    // still pass here; the next statement then fails and its handler closes the connection.
    if (m_db.isValid() && m_db.isOpen())
        return true;
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
        try {
            // The same connection name is used again below, so the old session is let go first.
            // This also drops a session that opened but could not be prepared in the previous
            // turn.
            if (m_db.isValid())
                m_db.close();
            m_db = abrirConexao(m_parametros, m_nome);
            // Opening and preparing count as one step: when the preparation throws, the session is
            // not handed out and the loop starts over.
            prepararSessao(m_db, m_parametros);
            return true;
        } catch (const Erro&) {
            // the killer may have terminated the new session already: open it again
            QThread::msleep(20);
        }
    }
    return false;
}

// Gives the first row or an empty record when there is none, so callers test isEmpty() before they
// read values. A database error is thrown, and outside Transacao it travels up to Rodar.
QSqlRecord Estacao::Linha(const QString& sql, const QVariantMap& binds)
{
    QSqlQuery q = executa(m_db, sql, binds);
    return q.next() ? q.record() : QSqlRecord();
}

// Adds one transaction to the shared counts. Each call raises tentadas and exactly one outcome, so
// for the kinds counted here the outcomes add up to tentadas. It takes the mutex itself, which is
// not recursive, so a caller must not hold it.
void Estacao::Contar(const Registro& r)
{
    const std::lock_guard<std::mutex> trava(m_c.m);
    // The map creates a zeroed entry the first time a kind appears, so kinds need no registration.
    Contagem& c = m_c.contagem[r.tipo];
    ++c.tentadas;
    switch (r.resultado) {
    case Resultado::Confirmada:
        ++c.confirmadas;
        break;
    case Resultado::Recusada:
        ++c.recusadas;
        break;
    case Resultado::Morta:
        ++c.mortas;
        break;
    case Resultado::Incerta:
        ++c.incertas;
        break;
    case Resultado::Impasse:
        ++c.impasses;
        break;
    case Resultado::Serializacao:
        ++c.serializacao;
        break;
    case Resultado::Falha:
        ++c.falhas;
        // Only the first twenty texts are kept for all stations together, while the count above
        // goes on rising; a run with one recurring error does not fill the memory with it.
        if (m_c.falhas.size() < 20)
            m_c.falhas.push_back(r.tipo + QStringLiteral(": ") + r.mensagem);
        break;
    }
}

// Counts a refusal made before any transaction began. It uses up an order number but adds nothing
// to the journal, so the numbers in m_diario can have gaps.
void Estacao::RecusaJanela(const QString& tipo)
{
    Registro r;
    r.estacao = m_indice;
    r.ordem = ++m_ordem;
    r.tipo = tipo;
    r.resultado = Resultado::Recusada;
    Contar(r);
}

// Runs the body between BEGIN and COMMIT and returns the outcome instead of throwing for ErroBanco
// or Recusa. The body must not commit or start another Transacao, and it may be cut off at any
// statement, so callers update shared lists only after Confirmada. The flag cheio is set to true
// on TV002 and never reset here; the caller initialises it.
Resultado Estacao::Transacao(const QString& tipo, const std::function<void(Registro&)>& corpo, bool* cheio)
{
    Registro r;
    r.estacao = m_indice;
    r.ordem = ++m_ordem;
    r.tipo = tipo;
    // Separates the two kinds of lost connection: before COMMIT is sent the server must have
    // discarded the work, afterwards the client cannot know.
    bool noCommit = false;
    // The operator's moment between what the window checked and the transaction: other
    // workstations change the plant meanwhile, as they do on the floor.
    QThread::usleep(unsigned(Sorteia(2500)));
    // Turns a database error into an outcome. The SQLSTATE codes are tested first and the lost
    // connection after them, so an error with a known code keeps its meaning even when it arrives
    // during COMMIT.
    const auto classifica = [&](const QSqlError& e) {
        const QString codigo = e.nativeErrorCode();
        r.mensagem = ErroBanco::textoDe(e) + QStringLiteral(" [") + codigo + QLatin1Char(']');
        if (codigo == QLatin1String("TV001") || codigo == QLatin1String("TV002")) {
            r.resultado = Resultado::Recusada;
            // TV002 counts as a refusal like TV001, but the caller can also learn of it and react,
            // as Adicionar does by closing the pallet.
            if (cheio && codigo == QLatin1String("TV002"))
                *cheio = true;
        } else if (codigo == QLatin1String("40P01")) {
            r.resultado = Resultado::Impasse;
        } else if (codigo == QLatin1String("40001")) {
            r.resultado = Resultado::Serializacao;
        } else if (Perdida(e)) {
            r.resultado = noCommit ? Resultado::Incerta : Resultado::Morta;
            // Closing makes the next Conectar open a new session instead of returning early, and
            // it makes the handler below skip a rollback that has no session to go to.
            m_db.close();
        } else {
            r.resultado = Resultado::Falha;
        }
    };
    // When BEGIN itself fails the body is never called, and the entry is still counted and
    // journalled.
    if (!m_db.transaction()) {
        classifica(m_db.lastError());
        // An error not recognised as a loss, on a connection that is nevertheless no longer open,
        // is a terminated session too: nothing was begun, so nothing can have been committed.
        if (r.resultado == Resultado::Falha && !m_db.isOpen())
            r.resultado = Resultado::Morta;
    } else {
        try {
            corpo(r);
            // The plant's network between the last statement and COMMIT, the locks held.
            QThread::usleep(unsigned(Sorteia(1500)));
            // The journal's snapshot: the transaction's id and every row it wrote, as committed.
            r.xid = primeiroValor(m_db, QStringLiteral("SELECT txid_current() % 4294967296")).toLongLong();
            // This runs inside the transaction, so it sees the uncommitted writes. Column 1, the
            // xmin, is left out because r.xid already holds the same value for all these rows. The
            // entries are appended after those the body added for deleted rows.
            QSqlQuery q = executa(m_db, LinhasDestaTransacao);
            while (q.next())
                r.linhas.emplace_back(q.value(0).toString(), q.value(2).toString());
            // A session that ended right after the snapshot never sent its COMMIT.
            if (!m_db.isOpen())
                throw ErroBanco(
                    QSqlError(QStringLiteral("no connection to the server"), {}, QSqlError::ConnectionError),
                    QStringLiteral("COMMIT"));
            // This has to be set after the last check and directly before the call: set earlier, a
            // session killed during the snapshot would pass for uncertain; set later, a loss
            // during COMMIT would pass for a certain rollback.
            noCommit = true;
            // A failed COMMIT goes through the same classification as a failed statement. Only a
            // lost connection makes it Incerta; a serialization failure reported here is still
            // Serializacao.
            if (!m_db.commit())
                throw ErroBanco(m_db.lastError(), QStringLiteral("COMMIT"));
            r.resultado = Resultado::Confirmada;
        } catch (const ErroBanco& e) {
            classifica(e.erroSql());
            // Only the unexpected errors get the start of their statement, since theirs are the
            // texts kept for the end of the run.
            if (r.resultado == Resultado::Falha)
                r.mensagem += QStringLiteral(" <- ") + e.sql().left(120);
            // Ends the failed transaction and frees its locks when the session survived, so the
            // same connection can serve the next operation.
            if (m_db.isOpen())
                m_db.rollback();
        } catch (const Recusa& recusa) {
            // A Recusa comes from a check in the body and not from the server, so there is no
            // error code to classify. The rollback releases the row locks taken before the check.
            r.resultado = Resultado::Recusada;
            r.mensagem = recusa.texto;
            m_db.rollback();
        }
    }
    // An uncertain entry keeps its rows, because comparing them with the server is what can settle
    // it. For the other outcomes the rows, including the deletions noted by the body, describe
    // work that was rolled back.
    if (r.resultado != Resultado::Confirmada && r.resultado != Resultado::Incerta)
        r.linhas.clear(); // nothing of it may be in the database
    Contar(r);
    // Taken before the entry is moved into the journal, after which r is not read again.
    const Resultado resultado = r.resultado;
    m_diario.push_back(std::move(r));
    return resultado;
}

// Returns a pallet id from the shared list, which must not be empty because the index is drawn
// below its size. The id is only a candidate: other stations may close or dismantle the pallet
// before the caller reads it.
qint64 Estacao::PalletDaJanela()
{
    // Mostly one of the newest pallets (those still being built), sometimes any.
    const std::lock_guard<std::mutex> trava(m_c.m);
    const int n = int(m_c.palletsJanela.size());
    // With ten pallets, three draws out of four fall on indexes 4 to 9, the last six added. With
    // six or fewer the whole list is as recent as this branch would be, so it is skipped. The
    // narrow choice makes stations meet on the same pallets.
    if (n > 6 && Chance(75))
        return m_c.palletsJanela[size_t(n - 1 - Sorteia(6))];
    return m_c.palletsJanela[size_t(Sorteia(n))];
}

// Returns a box recorded by the stations, or 0 while there is none; callers take 0 as the sign to
// draw a box of the plant. Reversed boxes are not removed from the list here, so the id may no
// longer exist.
qint64 Estacao::CaixaDaEstacao(bool recente)
{
    const std::lock_guard<std::mutex> trava(m_c.m);
    const int n = int(m_c.caixasEstacao.size());
    if (n == 0)
        return 0;
    // With twenty boxes the recent choice covers indexes 12 to 19; with three, min keeps it to 0
    // to 2 so that the index cannot become negative.
    return m_c.caixasEstacao[size_t(recente ? n - 1 - Sorteia(std::min(n, 8)) : Sorteia(n))];
}

// Callers read the columns by position: 0 situacao, 1 tipo, 2 product, 3 chamber, 4 boxes on it, 5
// capacity. A zero capacity counts as not set: product 0 and pallet minimum 40 give 40, and when
// both are zero or null the column is null. The left join keeps a pallet that has no product row.
QSqlRecord Estacao::LerPallet(qint64 id)
{
    return Linha(QStringLiteral("SELECT p.situacao, p.tipo, p.sequencial_produto, p.id_camara,"
                                "       tavro_pcp.pkg_pallet__quantidade_caixas(p.id_pallet) AS qtde,"
                                "       coalesce(nullif(pr.quantidade_caixa_pallet, 0), nullif(p.quantidade_minima, 0))"
                                "  FROM tavro_pcp.pallet p LEFT JOIN tavro_ven.produto pr"
                                "    ON pr.sequencial_produto = p.sequencial_produto WHERE p.id_pallet = :id"),
                 {{QStringLiteral("id"), id}});
}

// ---------------------------------------------------------------------------------
// The pallet window: a box read onto a pallet (moved from the pallet it is on after the
// operator's yes), a new pallet, a pallet closed when full.

void Estacao::Adicionar(bool caixaEmPallet)
{
    // The kind under which the attempt is counted follows the caller's wish, not what the box
    // turns out to be: a draw from the whole plant can give "adicionar" a box that is already on a
    // pallet, which is then moved.
    const QString tipo = caixaEmPallet ? QStringLiteral("mover") : QStringLiteral("adicionar");
    const qint64 idPallet = PalletDaJanela();
    const QSqlRecord pallet = LerPallet(idPallet);
    // A pallet that was not found is treated like a closed one, which also keeps the code below
    // from reading values out of an empty record.
    const bool fechado = pallet.isEmpty() || pallet.value(0).toString() == QLatin1String("E");
    // The label read: mostly a box of the pallet's product (loose, or on another pallet for
    // a move), sometimes any box of the plant.
    const auto leCaixa = [&](bool qualquer) {
        if (qualquer)
            return Linha(QStringLiteral("SELECT id_lote_entrada, id_pallet, sequencial_produto"
                                        "  FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"),
                         {{QStringLiteral("id"), CaixaDaPlanta()}});
        // Product 0 switches the product condition off in the query. It is used for a closed or
        // missing pallet, where the box is more likely to start a new pallet and need not match
        // this one.
        const QVariantMap binds{{QStringLiteral("produto"), fechado ? 0 : pallet.value(2).toLongLong()},
                                {QStringLiteral("produto2"), fechado ? 0 : pallet.value(2).toLongLong()},
                                {QStringLiteral("pallet"), idPallet},
                                {QStringLiteral("limite"), m_c.caixasPlanta},
                                {QStringLiteral("de"), CaixaDaPlanta()}};
        // Searches upwards from a random box and takes the first match: starting at 120, box 123
        // is chosen if 120 to 122 do not fit. There is no wrap to lower ids, so an empty result is
        // possible. The term ":pallet <> 0" lets both forms of the query use the same binds, and
        // "<>" against a null id_pallet leaves loose boxes out of a move.
        const QString sql =
            QStringLiteral("SELECT id_lote_entrada, id_pallet, sequencial_produto FROM tavro_pcp.lote_entrada"
                           " WHERE id_lote_entrada <= :limite AND id_lote_entrada >= :de"
                           "   AND (CAST(:produto AS bigint) = 0 OR sequencial_produto = :produto2)"
                           "   AND %1 ORDER BY id_lote_entrada LIMIT 1")
                .arg(caixaEmPallet ? QStringLiteral("id_pallet <> :pallet")
                                   : QStringLiteral("id_pallet IS NULL AND :pallet <> 0"));
        return Linha(sql, binds);
    };
    const QSqlRecord caixa = leCaixa(Chance(15));
    if (caixa.isEmpty()) {
        RecusaJanela(tipo); // "Etiqueta não localizada!"
        return;
    }
    const qint64 idCaixa = caixa.value(0).toLongLong();
    // Null means a loose box. This value was read without a lock and is the pallet the operator is
    // taken to have confirmed, so it is passed on to the removal as it stands.
    const QVariant palletAtual = caixa.value(1);
    // A new pallet number (mostly when the pallet read is closed): the pallet is created
    // with its first box.
    if (palletAtual.isNull() && (fechado ? Chance(70) : Chance(6))) {
        // Drawn before the transaction, as sequences do not roll back: a refused creation leaves a
        // gap, and the number is never given to another pallet.
        const qint64 novo = primeiroValor(m_db, QStringLiteral("SELECT nextval('tavro_pcp.sq_pallet')")).toLongLong();
        // A mixed pallet is requested with product 0 in place of the box's own.
        const bool misto = Chance(40);
        const Resultado res = Transacao(QStringLiteral("montar"), [&](Registro&) {
            executa(m_db,
                    QStringLiteral("SELECT /*PRG# 6312*/ tavro_pcp.pkg_pallet__montar_pallet(:id_lote_entrada, "
                                   ":id_pallet, :sequencial_produto, :codigo_cliente, :id_camara)"),
                    {{QStringLiteral("id_lote_entrada"), double(idCaixa)},
                     {QStringLiteral("id_pallet"), double(novo)},
                     {QStringLiteral("sequencial_produto"), misto ? 0.0 : caixa.value(2).toDouble()},
                     {QStringLiteral("codigo_cliente"), 0.0},
                     {QStringLiteral("id_camara"), double(1 + Sorteia(2))}});
        });
        // Only a confirmed pallet is offered to the other stations. An uncertain one stays out of
        // the list, since later draws would work on an id that may not exist.
        if (res == Resultado::Confirmada) {
            const std::lock_guard<std::mutex> trava(m_c.m);
            m_c.palletsJanela.push_back(novo);
        }
        return;
    }
    // What the window checks before it writes: a closed pallet, the box already on it, the product.
    if (pallet.isEmpty() || pallet.value(0).toString() == QLatin1String("E") ||
        (!palletAtual.isNull() && palletAtual.toLongLong() == idPallet) ||
        (pallet.value(1).toString() == QLatin1String("N") &&
         pallet.value(2).toLongLong() != caixa.value(2).toLongLong())) {
        // The test above compares products only for a pallet of tipo "N". All of it rests on a
        // reading made without locks, so the routines may still refuse what passed here.
        RecusaJanela(tipo);
        return;
    }
    // A null capacity means no limit is checked here. With 40 boxes and a capacity of 40 the
    // attempt becomes a closing and is counted as "encerrar", not under tipo.
    if (!pallet.value(5).isNull() && pallet.value(4).toInt() >= pallet.value(5).toInt()) {
        Encerrar(idPallet); // a pallet without room is closed instead
        return;
    }
    bool cheio = false;
    Transacao(
        tipo,
        [&](Registro&) {
            // Removal and addition share one transaction: if the new pallet refuses the box, the
            // rollback puts it back on the old one, and other sessions never see it between the
            // two.
            if (!palletAtual.isNull())
                executa(m_db,
                        QStringLiteral(
                            "SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:id_lote_entrada, NULL, :id_pallet)"),
                        {{QStringLiteral("id_lote_entrada"), double(idCaixa)},
                         {QStringLiteral("id_pallet"), palletAtual.toDouble()}});
            // The network's round trip between the two statements, the old pallet locked.
            if (!palletAtual.isNull())
                QThread::usleep(unsigned(Sorteia(1000)));
            executa(m_db,
                    QStringLiteral(
                        "SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(:id_pallet, :id_camara, :id_lote_entrada)"),
                    {{QStringLiteral("id_pallet"), double(idPallet)},
                     {QStringLiteral("id_camara"), pallet.value(3).isNull() ? Nulo() : pallet.value(3).toDouble()},
                     {QStringLiteral("id_lote_entrada"), double(idCaixa)}});
        },
        &cheio);
    // By now the refused addition has been rolled back and its locks are gone, so the closing can
    // run as a transaction of its own.
    if (cheio)
        Encerrar(idPallet); // filled by another station meanwhile: closed as a full pallet is
}

// Does no check first: Adicionar calls it for a pallet it has found full, while Rodar passes a
// random one that may be closed already, and then the routine decides.
void Estacao::Encerrar(qint64 pallet)
{
    Transacao(QStringLiteral("encerrar"), [&](Registro&) {
        executa(m_db, QStringLiteral("SELECT /*PRG# 6312*/ tavro_pcp.pkg_pallet__fechar_pallet(:id_pallet)"),
                {{QStringLiteral("id_pallet"), double(pallet)}});
    });
}

// The manual allocation's removal: off the pallet the operator confirmed.
void Estacao::Retirar()
{
    QSqlRecord caixa;
    // Tries up to eight random boxes until one is on a pallet, so that loose boxes do not turn
    // most of these operations into refusals.
    for (int i = 0; i < 8 && caixa.isEmpty(); ++i)
        caixa = Linha(QStringLiteral("SELECT id_lote_entrada, id_pallet FROM tavro_pcp.lote_entrada"
                                     " WHERE id_lote_entrada = :id AND id_pallet IS NOT NULL"),
                      {{QStringLiteral("id"), CaixaDaPlanta()}});
    if (caixa.isEmpty()) {
        RecusaJanela(QStringLiteral("retirar")); // "Esta caixa não pertence a nenhum pallet !"
        return;
    }
    // The pallet passed is the one read above. If another station moves the box in between, the
    // routine receives a pallet that no longer matches it.
    Transacao(QStringLiteral("retirar"), [&](Registro&) {
        executa(m_db,
                QStringLiteral(
                    "SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:id_lote_entrada, :id_camara, :id_pallet)"),
                {{QStringLiteral("id_lote_entrada"), caixa.value(0).toDouble()},
                 {QStringLiteral("id_camara"), Nulo()},
                 {QStringLiteral("id_pallet"), caixa.value(1).toDouble()}});
    });
}

// Picks from the same recent pallets that other stations are filling, so a dismantling can collide
// with additions and moves.
void Estacao::Desmontar()
{
    const qint64 pallet = PalletDaJanela();
    const QSqlRecord p = Linha(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = :id_pallet"),
                               {{QStringLiteral("id_pallet"), pallet}});
    // Only a missing or closed pallet is stopped here, from an unlocked reading; a pallet closed
    // after this point reaches the routine.
    if (p.isEmpty() || p.value(0).toString() == QLatin1String("E")) {
        RecusaJanela(QStringLiteral("desmontar"));
        return;
    }
    Transacao(QStringLiteral("desmontar"), [&](Registro&) {
        executa(m_db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__desmontar_pallet(:id_pallet, 0)"),
                {{QStringLiteral("id_pallet"), pallet}});
    });
}

// ---------------------------------------------------------------------------------
// Addressing and the chamber transfer

void Estacao::Alocar()
{
    // A pallet of the window or of a station, at an address of either chamber (the blocked
    // ones and addresses of another chamber than the one given included).
    QSqlRecord p;
    // The second source is the twelve newest pallets with origem 'P', one of them chosen by the
    // offset. With fewer than twelve the offset can pass the end, and the empty record is refused
    // below.
    if (Chance(70))
        p = Linha(QStringLiteral("SELECT id_pallet, situacao FROM tavro_pcp.pallet WHERE id_pallet = :id"),
                  {{QStringLiteral("id"), PalletDaJanela()}});
    else
        p = Linha(QStringLiteral("SELECT id_pallet, situacao FROM tavro_pcp.pallet WHERE origem = 'P'"
                                 " ORDER BY id_pallet DESC OFFSET :k LIMIT 1"),
                  {{QStringLiteral("k"), Sorteia(12)}});
    if (p.isEmpty() || p.value(1).toString() == QLatin1String("E")) {
        RecusaJanela(QStringLiteral("alocar")); // the window refuses a closed pallet
        return;
    }
    const int camara = 1 + Sorteia(2);
    // The address number contains its chamber: chamber 2 with a draw of 4 gives 2005, and the
    // range is 1001 to 1007 or 2001 to 2007.
    const qint64 endereco = camara * 1000 + 1 + Sorteia(7);
    // In eight of a hundred cases the other chamber is named, 3 - 2 = 1 for an address of chamber
    // 2, to exercise the routine with a pair that does not agree.
    const int camaraInformada = Chance(8) ? 3 - camara : camara;
    Transacao(QStringLiteral("alocar"), [&](Registro&) {
        executa(m_db,
                QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(:p_id_pallet, :p_id_endereco_almoxarifado, "
                               ":p_id_camara)"),
                {{QStringLiteral("p_id_pallet"), p.value(0).toDouble()},
                 {QStringLiteral("p_id_endereco_almoxarifado"), double(endereco)},
                 {QStringLiteral("p_id_camara"), double(camaraInformada)}});
    });
}

void Estacao::Desalocar()
{
    // Takes one of the first ten pallets that have an address. When fewer are addressed the offset
    // may find none, which counts as a refusal.
    const QSqlRecord p = Linha(QStringLiteral("SELECT id_pallet FROM tavro_pcp.pallet"
                                              " WHERE id_endereco_almoxarifado IS NOT NULL"
                                              " ORDER BY id_pallet OFFSET :k LIMIT 1"),
                               {{QStringLiteral("k"), Sorteia(10)}});
    if (p.isEmpty()) {
        RecusaJanela(QStringLiteral("desalocar"));
        return;
    }
    Transacao(QStringLiteral("desalocar"), [&](Registro&) {
        executa(m_db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__desalocar_pallet(:p_id_pallet)"),
                {{QStringLiteral("p_id_pallet"), p.value(0).toDouble()}});
    });
}

void Estacao::Transferir()
{
    // The boxes the window lists for the origin chamber (at one address of it, or all),
    // a slice of them, moved in one transaction to the other chamber, at an address of
    // it or none.
    const int origem = 1 + Sorteia(2), destino = 3 - origem;
    // Zero stands for all addresses of the chamber and switches the address condition off in the
    // query.
    const qint64 enderecoOrigem = Chance(40) ? origem * 1000 + 1 + Sorteia(7) : 0;
    // A box without a chamber of its own is listed under the chamber of its address. The slice
    // holds at most twelve boxes from a random offset, so a short list can give an empty slice,
    // refused below like an empty chamber.
    QSqlQuery lista =
        executa(m_db,
                QStringLiteral(
                    "SELECT le.id_lote_entrada FROM tavro_pcp.lote_entrada le"
                    "  LEFT JOIN tavro_mat.endereco_almoxarifado e"
                    "    ON e.id_endereco_almoxarifado = le.id_endereco_almoxarifado"
                    " WHERE coalesce(le.cancelado, 0) = 0 AND le.expedido = 0"
                    "   AND coalesce(le.id_camara, e.id_camara) = :camara"
                    "   AND (CAST(:endereco AS bigint) = 0 OR le.id_endereco_almoxarifado = CAST(:endereco2 AS bigint))"
                    " ORDER BY le.id_lote_entrada OFFSET :k LIMIT 12"),
                {{QStringLiteral("camara"), origem},
                 {QStringLiteral("endereco"), enderecoOrigem},
                 {QStringLiteral("endereco2"), enderecoOrigem},
                 {QStringLiteral("k"), Sorteia(200)}});
    // The ids are collected before the transaction starts, as a window shows its list first. Other
    // stations can move or reverse these boxes before they are transferred.
    std::vector<double> caixas;
    while (lista.next())
        caixas.push_back(lista.value(0).toDouble());
    if (caixas.empty()) {
        RecusaJanela(QStringLiteral("transferir")); // "Não possui Caixas nesta Câmara para ser Transferida!"
        return;
    }
    const QVariant endereco = Chance(50) ? QVariant(double(destino * 1000 + 1 + Sorteia(7))) : Nulo();
    Transacao(QStringLiteral("transferir"), [&](Registro&) {
        // One statement object serves all the boxes, opened again with each id. An error at the
        // fifth box leaves the loop and the rollback undoes the first four: the slice moves whole
        // or not at all.
        Consulta mover(QStringLiteral(
            "SELECT tavro_pcp.pkg_enderecamento_caixa__transferir_caixa_camara_end(:p_id_camara_destino, "
            ":id_lote_entrada, :id_endereco, :p_id_camara_origem)"));
        for (const double c : caixas)
            mover.abrir(m_db, {{QStringLiteral("p_id_camara_destino"), double(destino)},
                               {QStringLiteral("id_lote_entrada"), c},
                               {QStringLiteral("id_endereco"), endereco},
                               {QStringLiteral("p_id_camara_origem"), double(origem)}});
    });
}

// ---------------------------------------------------------------------------------
// The weighing station: a box of an order item on the item's pallet, the pallet concluded
// by the box that fills it or by the operator, the item and its order closed by the box
// that reaches the target.

void Estacao::CaixaEstacao()
{
    // Item ids are taken to run from 1 to itens without gaps; an id that is missing would only be
    // refused below.
    const qint64 item = 1 + Sorteia(m_c.itens);
    const QSqlRecord i = Linha(QStringLiteral("SELECT situacao, sequencial_produto FROM tavro_pcp.item_tabela_pcp"
                                              " WHERE id_item_tabela_pcp = :id"),
                               {{QStringLiteral("id"), item}});
    if (i.isEmpty() || i.value(0).toString() != QLatin1String("A")) {
        RecusaJanela(QStringLiteral("caixa_estacao"));
        return;
    }
    // The pallet the station shows: the item's open one, opened when there is none.
    QVariant pallet =
        primeiroValor(m_db,
                      QStringLiteral("SELECT tavro_pcp.pkg_pallet__pallet_aberto_item(:id_item_tabela_pcp, "
                                     ":nome_terminal)"),
                      {{QStringLiteral("id_item_tabela_pcp"), item}, {QStringLiteral("nome_terminal"), m_terminal}});
    // The pallet is opened and committed before the box is recorded. If the box then fails, the
    // open pallet remains and the next box of this item at this terminal can find it.
    if (pallet.isNull()) {
        Transacao(QStringLiteral("pallet_estacao"), [&](Registro&) {
            pallet = primeiroValor(
                m_db,
                QStringLiteral("/*PRG# 4902*/ SELECT tavro_pcp.pkg_pallet__cria_pallet_estacao(:id_item_tabela_pcp,"
                               " :nome_terminal, :sequencial_produto, :codigo_almoxarifado, :desmontar)"),
                {{QStringLiteral("id_item_tabela_pcp"), item},
                 {QStringLiteral("nome_terminal"), m_terminal},
                 {QStringLiteral("sequencial_produto"), i.value(1).toLongLong()},
                 {QStringLiteral("codigo_almoxarifado"), 1},
                 {QStringLiteral("desmontar"), 0}});
        });
        // Still null means that the routine returned no pallet, for instance because it refused or
        // the session ended first; that outcome is already counted, so the box is not attempted.
        if (pallet.isNull())
            return;
    }
    // The label number is spent even if the box is refused afterwards, as the sequence does not go
    // back.
    const qlonglong numero =
        primeiroValor(m_db, QStringLiteral("SELECT nextval('tavro_pcp.sq_numero_caixa')")).toLongLong();
    // Padded to ten digits: 4321 becomes 0000004321. A longer number would be kept whole.
    const QString numeroCaixa = QString::number(numero).rightJustified(10, QLatin1Char('0'));
    // Gives weights from 8.00 to 22.99 in steps of 0.01.
    const double peso = 8 + Sorteia(1500) / 100.0;
    // Declared outside the body so that the id can be shared with the other stations once the
    // COMMIT is confirmed.
    qint64 id = 0;
    const Resultado res = Transacao(QStringLiteral("caixa_estacao"), [&](Registro&) {
        id = primeiroValor(m_db, QStringLiteral("SELECT nextval('tavro_pcp.sq_lote_entrada')")).toLongLong();
        const QVariantMap chave{{QStringLiteral("id_item_tabela_pcp"), item}};
        // The lock makes stations working on the same item take turns until the end of the
        // transaction, and the state read under it replaces the earlier unlocked reading. If the
        // row is gone the text is empty, passes the two tests below and is refused by the check of
        // the order.
        const QString situacao =
            primeiroValor(m_db,
                          QStringLiteral("SELECT /*PRG #8214*/ situacao FROM tavro_pcp.item_tabela_pcp "
                                         "WHERE id_item_tabela_pcp = :id_item_tabela_pcp FOR UPDATE"),
                          chave)
                .toString();
        if (situacao == QLatin1String("C"))
            throw Recusa{QStringLiteral("Item já concluído!")};
        if (situacao == QLatin1String("P"))
            throw Recusa{QStringLiteral("Item em Pausa!")};
        if (primeiroValor(m_db,
                          QStringLiteral("SELECT /*PRG #8214*/ 1 FROM tavro_pcp.item_tabela_pcp i "
                                         "JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp "
                                         "WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp AND t.situacao = 'A' "
                                         "AND t.data_encerramento IS NULL"),
                          chave)
                .isNull())
            throw Recusa{QStringLiteral("Ordem de Produção inválida!")};
        // Asks again under the item's lock which pallet takes the box, since the one shown may
        // have been concluded meanwhile. The insert and the conclusion use this answer, not the
        // earlier id.
        const qint64 palletCaixa =
            primeiroValor(m_db,
                          QStringLiteral("SELECT /*PRG #8214*/ tavro_pcp.pkg_pallet__pallet_da_caixa(:id_pallet, "
                                         ":id_item_tabela_pcp, :nome_terminal)"),
                          {{QStringLiteral("id_pallet"), pallet.toLongLong()},
                           {QStringLiteral("id_item_tabela_pcp"), item},
                           {QStringLiteral("nome_terminal"), m_terminal}})
                .toLongLong();
        // The order id comes from the item's own row, so the box cannot name an order other than
        // its item's.
        executa(m_db,
                QStringLiteral("INSERT /*PRG #8214*/ INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                               "data_producao, sequencial_produto, peso, quantidade, producao, id_tabela_pcp, "
                               "id_item_tabela_pcp, id_linha_producao, id_pallet, nome_terminal, id_camara, "
                               "codigo_empresa) "
                               "VALUES (:id, :numero_caixa, CAST(:data_producao AS date), :sequencial_produto, :peso, "
                               "1, 1, (SELECT id_tabela_pcp FROM tavro_pcp.item_tabela_pcp "
                               "WHERE id_item_tabela_pcp = :id_item_tabela_pcp), :id_item_tabela_pcp2, 1, :id_pallet, "
                               ":nome_terminal, 1, 1)"),
                {{QStringLiteral("id"), id},
                 {QStringLiteral("numero_caixa"), numeroCaixa},
                 {QStringLiteral("data_producao"), QStringLiteral("2026-12-15")},
                 {QStringLiteral("sequencial_produto"), i.value(1).toLongLong()},
                 {QStringLiteral("peso"), peso},
                 {QStringLiteral("id_item_tabela_pcp"), item},
                 {QStringLiteral("id_item_tabela_pcp2"), item},
                 {QStringLiteral("id_pallet"), palletCaixa},
                 {QStringLiteral("nome_terminal"), m_terminal}});
        // This and the closing of the item come after the INSERT in the same transaction, so that
        // both see the new box. Run before it, they would decide on the pallet and the target with
        // one box too few.
        primeiroValor(
            m_db, QStringLiteral("SELECT /*PRG #8214*/ tavro_pcp.pkg_pallet__conclui_pallet_estacao(:id_pallet, 1)"),
            {{QStringLiteral("id_pallet"), palletCaixa}});
        primeiroValor(m_db,
                      QStringLiteral("SELECT /*PRG #8214*/ tavro_pcp.pkg_item_tabela_pcp__fechar_item_produzido("
                                     ":id_item_tabela_pcp, :por_unidade)"),
                      {{QStringLiteral("id_item_tabela_pcp"), item}, {QStringLiteral("por_unidade"), 1}});
    });
    // An uncertain box is not offered for reversal or second copies, because it may not exist.
    if (res == Resultado::Confirmada) {
        const std::lock_guard<std::mutex> trava(m_c.m);
        m_c.caixasEstacao.push_back(id);
    }
}

void Estacao::ConcluirPalletEstacao()
{
    // The item is drawn without looking at its state; what counts is whether this terminal has an
    // open pallet for it.
    const QVariant pallet = primeiroValor(
        m_db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__pallet_aberto_item(:id_item_tabela_pcp, :nome_terminal)"),
        {{QStringLiteral("id_item_tabela_pcp"), 1 + Sorteia(m_c.itens)},
         {QStringLiteral("nome_terminal"), m_terminal}});
    if (pallet.isNull()) {
        RecusaJanela(QStringLiteral("concluir_pallet_estacao"));
        return;
    }
    // The same routine that a recorded box calls with 1 receives 0 here, for a conclusion asked
    // for by the operator whatever the number of boxes.
    Transacao(QStringLiteral("concluir_pallet_estacao"), [&](Registro&) {
        primeiroValor(
            m_db,
            QStringLiteral("/*PRG# 4902*/ SELECT tavro_pcp.pkg_pallet__conclui_pallet_estacao(:id_pallet, :cheio)"),
            {{QStringLiteral("id_pallet"), pallet.toLongLong()}, {QStringLiteral("cheio"), 0}});
    });
}

// The station's reversal of a box label: the pallet, then the box, checked again under the
// locks; the box's links cleared and the box moved to the reversed boxes.
void Estacao::Estornar()
{
    const qint64 daEstacao = CaixaDaEstacao(Chance(30));
    // When the stations have recorded nothing yet, the 0 leads to a box of the plant, as it also
    // does in a quarter of the other cases.
    const qint64 id = daEstacao != 0 && Chance(75) ? daEstacao : CaixaDaPlanta();
    // Saves a transaction for a label that is already gone. The box can still be reversed by
    // another station after this reading, which is why the first statement of the body locks and
    // checks again.
    if (Linha(QStringLiteral("SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"),
              {{QStringLiteral("id"), id}})
            .isEmpty()) {
        RecusaJanela(QStringLiteral("estornar")); // "Número de Etiqueta inexistente!"
        return;
    }
    Transacao(QStringLiteral("estornar"), [&](Registro& r) {
        const QVariantMap chave{{QStringLiteral("id_lote_entrada"), id}};
        QSqlQuery trava = executa(m_db,
                                  QStringLiteral("SELECT /*PRG# 4902*/ id_pallet, situacao, qtde"
                                                 "  FROM tavro_pcp.pkg_lote_entrada__trava_estorno(:id_lote_entrada)"),
                                  chave);
        // The call is made for its locks and checks, and the returned columns are not used. The
        // result is released before the next statement.
        trava.next();
        trava.finish();
        executa(m_db,
                QStringLiteral("UPDATE /*PRG# 4902*/ tavro_pcp.item_prateleira SET id_lote_entrada = NULL"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                chave);
        executa(m_db,
                QStringLiteral("SELECT /*PRG# 4902*/ tavro_pcp.pkg_lote_entrada__apagar_processos_fabricacao("
                               ":id_lote_entrada)"),
                chave);
        executa(m_db,
                QStringLiteral("UPDATE /*PRG# 4902*/ tavro_pcp.etiqueta_interna SET id_lote_entrada = NULL"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                chave);
        executa(m_db,
                QStringLiteral("SELECT /*PRG# 4902*/ tavro_pcp.pkg_lote_entrada__estorna_lote_entrada("
                               ":id_lote_entrada, :id_motivo_estorno)"),
                {{QStringLiteral("id_lote_entrada"), id},
                 {QStringLiteral("id_motivo_estorno"), QVariant(QMetaType::fromType<qlonglong>())}});
        // The snapshot in Transacao reads only rows that still exist, so the deletion has to be
        // noted by hand. If the transaction does not go through, the entry is cleared with the
        // others.
        r.linhas.emplace_back(QStringLiteral("caixa:%1").arg(id), Apagada);
    });
}

// A second copy of a box label: the mark and the copy's row written together, and undone
// together when the label does not print.
void Estacao::SegundaVia()
{
    // Mostly one of the latest labels of the stations (the ones reprinted at the line).
    const qint64 recente = CaixaDaEstacao(true);
    const qint64 id = recente != 0 && Chance(60) ? recente : CaixaDaPlanta();
    // Read once before the transaction. A negative limit means that copies are not limited, while
    // a null reads as 0.
    const int limite =
        primeiroValor(
            m_db, QStringLiteral("SELECT quantidade_segunda_via FROM tavro_pcp.parametros WHERE codigo_empresa = 1"))
            .toInt();
    // The earlier mark and the id of the copy are kept outside the body because the undoing, a
    // second transaction, needs both.
    int anterior = 0;
    QVariant idSegundaVia;
    const Resultado res = Transacao(QStringLiteral("segunda_via"), [&](Registro&) {
        // Locks the box so that two stations cannot both count the copies and then both insert:
        // with a limit of 2 and one copy present, the second station waits and then counts two.
        QSqlQuery caixa = executa(m_db,
                                  QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada"
                                                 " WHERE id_lote_entrada = :id FOR UPDATE"),
                                  {{QStringLiteral("id"), id}});
        if (!caixa.next())
            throw Recusa{
                QStringLiteral("A Etiqueta não existe mais (estornada ou cancelada): a 2ª via não foi impressa.")};
        anterior = caixa.value(0).toInt();
        caixa.finish();
        // The copies are counted only when the mark was already set, so the first copy passes
        // whatever the limit. With a limit of 2 and two rows present the third request is refused.
        if (limite >= 0 && anterior != 0 &&
            primeiroValor(m_db,
                          QStringLiteral("SELECT count(*) FROM tavro_pcp.segunda_via WHERE id_lote_entrada = :id"),
                          {{QStringLiteral("id"), id}})
                    .toInt() >= limite)
            throw Recusa{QStringLiteral("A quantidade permitida de 2° Via para etiqueta foi atingida.")};
        executa(m_db, QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = 1 WHERE id_lote_entrada = :id"),
                {{QStringLiteral("id"), id}});
        idSegundaVia = primeiroValor(
            m_db,
            QStringLiteral("INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, id_motivo_segunda_via, "
                           "estacao) VALUES (:id_lote_entrada, :id_motivo, :estacao) RETURNING id_segunda_via"),
            {{QStringLiteral("id_lote_entrada"), id},
             {QStringLiteral("id_motivo"), QVariant(QMetaType::fromType<qlonglong>())},
             {QStringLiteral("estacao"), m_terminal}});
    });
    // One confirmed copy in four is undone. An uncertain one is left alone, as there may be no row
    // to remove.
    if (res != Resultado::Confirmada || !Chance(25))
        return;
    // The label did not print (the printer answered after a while): the copy's row goes and
    // the mark is put back.
    QThread::msleep(unsigned(Sorteia(20)));
    // The session can be terminated during the pause. Without a new one the copy simply stays,
    // which agrees with the journal entry already written for it.
    if (!Conectar())
        return;
    Transacao(QStringLiteral("segunda_via_desfeita"), [&](Registro& r) {
        // Takes the same box lock first as the printing transaction does, so a copy made by
        // another station is either complete or not yet begun when the mark is decided.
        QSqlQuery trava =
            executa(m_db, QStringLiteral("SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id FOR UPDATE"),
                    {{QStringLiteral("id"), id}});
        trava.finish();
        executa(m_db, QStringLiteral("DELETE FROM tavro_pcp.segunda_via WHERE id_segunda_via = :id"),
                {{QStringLiteral("id"), idSegundaVia}});
        // This must follow the DELETE, or EXISTS would find the very copy being undone. If another
        // station has added a copy since, the mark stays 1; otherwise it returns to the value read
        // before, such as 0.
        executa(m_db,
                QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = CASE WHEN EXISTS ("
                               "SELECT 1 FROM tavro_pcp.segunda_via s WHERE s.id_lote_entrada = :id_caixa) THEN 1"
                               " ELSE :anterior END WHERE id_lote_entrada = :id"),
                {{QStringLiteral("anterior"), anterior}, {QStringLiteral("id_caixa"), id}, {QStringLiteral("id"), id}});
        // The deleted copy cannot appear in the snapshot, so it is noted here; the box's updated
        // row is picked up by the snapshot itself.
        r.linhas.emplace_back(QStringLiteral("sv:%1").arg(idSegundaVia.toLongLong()), Apagada);
    });
}

// ---------------------------------------------------------------------------------

void Estacao::Rodar()
{
    // Weights of the operations, in percent.
    const auto adicionar = [](Estacao* e) { e->Adicionar(false); };
    const auto mover = [](Estacao* e) { e->Adicionar(true); };
    // The weights add up to 100 and can be read as percentages. The draw uses their computed sum,
    // so a changed weight alters the shares but does not break the choice.
    const std::vector<std::pair<int, std::function<void(Estacao*)>>> operacoes{
        {16, adicionar},
        {10, mover},
        {7, [](Estacao* e) { e->Retirar(); }},
        {3, [](Estacao* e) { e->Desmontar(); }},
        {3, [](Estacao* e) { e->Encerrar(e->PalletDaJanela()); }},
        {10, [](Estacao* e) { e->Alocar(); }},
        {6, [](Estacao* e) { e->Desalocar(); }},
        {5, [](Estacao* e) { e->Transferir(); }},
        {20, [](Estacao* e) { e->CaixaEstacao(); }},
        {4, [](Estacao* e) { e->ConcluirPalletEstacao(); }},
        {8, [](Estacao* e) { e->Estornar(); }},
        {8, [](Estacao* e) { e->SegundaVia(); }},
    };
    int total = 0;
    for (const auto& o : operacoes)
        total += o.first;
    // The stations share one counter, so together they run the requested number of operations
    // however fast each one is. The stop flag is tested first, so no ticket is taken after it is
    // set, and an operation in progress is finished.
    while (!m_c.fim && m_c.proxima.fetch_add(1) < m_c.operacoes) {
        int sorteio = Sorteia(total);
        size_t escolhida = 0;
        // Walks the weights, subtracting each one passed: a draw of 27 leaves 11 after the first
        // and 1 after the second, and lands on the third, Retirar. As the draw is below the total,
        // the index stays inside the list.
        while (sorteio >= operacoes[escolhida].first)
            sorteio -= operacoes[escolhida++].first;
        // A reading before the transaction can meet a terminated backend too: the window's
        // error is shown, and the operator reads the label again on a new session.
        for (int tentativa = 0; tentativa < 3; ++tentativa) {
            // Without a connection the operation is given up, but its ticket remains spent.
            if (!Conectar())
                break;
            try {
                // Errors inside a transaction end in Transacao, so what arrives here comes from
                // the readings around it. A retry calls the whole operation again with new draws,
                // not the same box or pallet.
                operacoes[escolhida].second(this);
                break;
            } catch (const ErroBanco& e) {
                // Any other error would probably repeat, so it is recorded and the operation is
                // not tried again.
                if (!Perdida(e.erroSql())) {
                    const std::lock_guard<std::mutex> trava(m_c.m);
                    if (m_c.falhas.size() < 20)
                        m_c.falhas.push_back(QStringLiteral("leitura: ") + e.mensagem());
                    // Counted under its own kind without raising tentadas, because no transaction
                    // was attempted.
                    ++m_c.contagem[QStringLiteral("leitura")].falhas;
                    break;
                }
                // Needed before the retry: Conectar would otherwise take a connection that still
                // looks open for a usable one.
                m_db.close();
            }
        }
        // Counts tickets dealt with, including refused operations and those abandoned after three
        // lost sessions, so it measures progress and not success.
        ++m_c.feitas;
    }
    // Qt ties a connection to the thread that opened it, so it is closed here, at the end of the
    // same run that opened it.
    if (m_db.isValid())
        m_db.close();
}

} // namespace tavro::soak
