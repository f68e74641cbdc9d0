/*
 * Looks for broken rules in a database that several sessions write to, and gathers them as pairs
 * of rule and example. One pass runs a table of SQL statements whose result rows are violations.
 * The other takes the journal of transactions, asks the server how each one ended, rebuilds what
 * the committed ones wrote or deleted, and compares that with the stored rows through the
 * transaction id each row carries. Both add to a Violacoes passed in by the caller, so findings
 * pile up over repeated passes. The journal pass needs the writers to have stopped, because a
 * write made after the journal was collected would look foreign.
 */
#include "Verificacao.h"

#include "Banco.h"

#include <QHash>
#include <QSqlQuery>

namespace tavro::soak {

// Records one violation unless the same pair of rule and example was seen before. The whole
// example text is part of the key, so a pallet reported with 41 boxes and later with 42 counts
// twice. Nine calls for one rule, two of them repeats, leave total at 7 and five examples in the
// list.
void Violacoes::Adiciona(const QString& regra, const QString& exemplo)
{
    // The set's insert both tests and records: its second member is false when the pair was
    // already there.
    if (!vistas.insert({regra, exemplo}).second)
        return;
    // Counted before the cut to five examples below, so total can exceed the number of examples
    // kept.
    ++total;
    QStringList& l = porRegra[regra];
    if (l.size() < 5)
        l << exemplo;
}

namespace {

// Each rule is a statement whose rows are its violations (one text column).
struct Regra {
    // Heading of the rule in the report and its key in porRegra; two rules with one name would
    // share a list and its limit of five.
    const char* nome;
    // Runs as it stands, without bound parameters. Its first column must be text that identifies
    // the offending row, since that text also decides what counts as a repeat.
    const char* sql;
};

// Boxes that count on a pallet: not shipped, not cancelled.
#define VIVAS "l.expedido = 0 AND coalesce(l.cancelado, 0) = 0"

// Rules on pallet capacity take the product's quantidade_caixa_pallet, or the pallet's
// quantidade_minima when the first is 0 or NULL; with both empty the capacity is NULL. With 0 and
// 40 the capacity is 40, so 41 live boxes break the first rule, and 40 boxes with situacao 'I'
// break the second. An item's target adds its tolerance: 400 with 5 percent gives 420. Pallets
// without id_item_tabela_pcp are judged by live boxes, those with one by the item's own limit. IS
// DISTINCT FROM is used where a NULL on one side must count as a difference.
const Regra Regras[] = {
    {"pallet da janela acima da capacidade",
     "SELECT 'pallet ' || id_pallet || ': ' || n || ' caixas, capacidade ' || m FROM ("
     " SELECT p.id_pallet, (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = p.id_pallet AND " VIVAS
     ") n,"
     "        coalesce(nullif(pr.quantidade_caixa_pallet, 0), nullif(p.quantidade_minima, 0)) m"
     "   FROM tavro_pcp.pallet p LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto"
     "  WHERE p.id_item_tabela_pcp IS NULL) x WHERE m IS NOT NULL AND n > m"},
    {"situação do pallet da janela difere de suas caixas",
     "SELECT 'pallet ' || id_pallet || ': ' || situacao || ' com ' || n || ' caixas, capacidade ' || coalesce(m::text, "
     "'-')"
     "  FROM (SELECT p.id_pallet, p.situacao,"
     "        (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = p.id_pallet AND " VIVAS ") n,"
     "        coalesce(nullif(pr.quantidade_caixa_pallet, 0), nullif(p.quantidade_minima, 0)) m"
     "   FROM tavro_pcp.pallet p LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto"
     "  WHERE p.id_item_tabela_pcp IS NULL) x"
     " WHERE situacao <> 'E' AND situacao <> CASE WHEN m IS NOT NULL AND n >= m THEN 'C' ELSE 'I' END"},
    {"caixa de outro produto em pallet de um produto",
     "SELECT 'pallet ' || p.id_pallet || ' (' || p.sequencial_produto || '): caixa ' || l.id_lote_entrada || ' ('"
     "       || l.sequencial_produto || ')'"
     "  FROM tavro_pcp.pallet p JOIN tavro_pcp.lote_entrada l ON l.id_pallet = p.id_pallet"
     " WHERE p.tipo = 'N' AND p.id_item_tabela_pcp IS NULL AND l.sequencial_produto <> p.sequencial_produto"},
    {"pallet da estação acima da capacidade do item",
     "SELECT 'pallet ' || p.id_pallet || ': ' || tavro_pcp.pkg_pallet__produzido_estacao(p.id_pallet) || ' de '"
     "       || i.quantidade_produzida_pallet"
     "  FROM tavro_pcp.pallet p JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp"
     " WHERE tavro_pcp.pkg_pallet__produzido_estacao(p.id_pallet) > i.quantidade_produzida_pallet"},
    {"pallet da estação cheio e ainda aberto",
     "SELECT 'pallet ' || p.id_pallet || ': ' || tavro_pcp.pkg_pallet__produzido_estacao(p.id_pallet) || ' de '"
     "       || i.quantidade_produzida_pallet"
     "  FROM tavro_pcp.pallet p JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp"
     " WHERE p.situacao = 'I' AND tavro_pcp.pkg_pallet__produzido_estacao(p.id_pallet) >= "
     "i.quantidade_produzida_pallet"},
    {"caixa de outro item em pallet da estação",
     "SELECT 'pallet ' || p.id_pallet || ' (item ' || p.id_item_tabela_pcp || '): caixa ' || l.id_lote_entrada"
     "       || ' (item ' || coalesce(l.id_item_tabela_pcp::text, '-') || ')'"
     "  FROM tavro_pcp.pallet p JOIN tavro_pcp.lote_entrada l ON l.id_pallet = p.id_pallet"
     " WHERE p.id_item_tabela_pcp IS NOT NULL AND l.id_item_tabela_pcp IS DISTINCT FROM p.id_item_tabela_pcp"},
    {"dois pallets abertos para um item",
     "SELECT 'item ' || id_item_tabela_pcp || coalesce(' em ' || terminal, '') || ': ' || string_agg(id_pallet::text, "
     "', ')"
     "  FROM (SELECT p.id_item_tabela_pcp, p.id_pallet,"
     "               CASE WHEN i.pallet_distinto = 1 THEN p.nome_terminal END terminal"
     "          FROM tavro_pcp.pallet p JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp"
     "         WHERE p.situacao = 'I' AND p.origem = 'P') x"
     " GROUP BY id_item_tabela_pcp, terminal HAVING count(*) > 1"},
    {"item acima da quantidade a produzir",
     "SELECT 'item ' || i.id_item_tabela_pcp || ': ' || n || ' caixas, alvo ' || alvo FROM ("
     " SELECT i.id_item_tabela_pcp, i.quantidade_produzir + i.quantidade_produzir * coalesce(i.tolerancia, 0) / 100 "
     "alvo,"
     "        (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp"
     "            AND l.producao = 1) n"
     "   FROM tavro_pcp.item_tabela_pcp i) i WHERE n > alvo"},
    {"item que atingiu o alvo e continua aberto",
     "SELECT 'item ' || i.id_item_tabela_pcp || ': ' || n || ' caixas, alvo ' || alvo FROM ("
     " SELECT i.id_item_tabela_pcp, i.situacao,"
     "        i.quantidade_produzir + i.quantidade_produzir * coalesce(i.tolerancia, 0) / 100 alvo,"
     "        (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp"
     "            AND l.producao = 1) n"
     "   FROM tavro_pcp.item_tabela_pcp i) i WHERE situacao = 'A' AND n >= alvo"},
    {"ordem e itens em desacordo",
     "SELECT 'ordem ' || t.id_tabela_pcp || ' ' || coalesce(t.situacao, '-') || ': itens '"
     "       || string_agg(i.id_item_tabela_pcp || '=' || coalesce(i.situacao, '-'), ', ')"
     "  FROM tavro_pcp.tabela_pcp t JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp"
     " GROUP BY t.id_tabela_pcp, t.situacao"
     " HAVING (t.situacao = 'C') <> bool_and(coalesce(i.situacao, 'A') = 'C')"},
    {"caixa viva e estornada", "SELECT 'caixa ' || l.id_lote_entrada FROM tavro_pcp.lote_entrada l"
                               "  JOIN tavro_pcp.lote_entrada_estorno e ON e.id_lote_entrada = l.id_lote_entrada"},
    {"número de caixa repetido",
     "SELECT numero_caixa || ': ' || string_agg(id::text, ', ') FROM ("
     " SELECT numero_caixa, id_lote_entrada id FROM tavro_pcp.lote_entrada"
     " UNION ALL SELECT numero_caixa, id_lote_entrada FROM tavro_pcp.lote_entrada_estorno) x"
     " GROUP BY numero_caixa HAVING count(*) > 1"},
    {"peso do pallet difere da soma das caixas",
     "SELECT 'pallet ' || p.id_pallet || ' (' || p.situacao || '): ' || p.peso || ' <> ' || coalesce(s.peso, 0)"
     "  FROM tavro_pcp.pallet p LEFT JOIN (SELECT l.id_pallet, sum(l.peso) peso FROM tavro_pcp.lote_entrada l"
     "        WHERE " VIVAS " GROUP BY l.id_pallet) s ON s.id_pallet = p.id_pallet"
     // An open station pallet has its weight written when it is concluded; the station
     // shows what it holds from its boxes.
     " WHERE p.peso <> coalesce(s.peso, 0) AND NOT (p.origem = 'P' AND p.situacao = 'I')"},
    {"endereço alocado difere dos pallets nele",
     "SELECT 'endereço ' || e.id_endereco_almoxarifado || ': alocado=' || e.alocado || ', pallets='"
     "       || (SELECT count(*) FROM tavro_pcp.pallet p WHERE p.id_endereco_almoxarifado = e.id_endereco_almoxarifado)"
     "  FROM tavro_mat.endereco_almoxarifado e"
     " WHERE e.alocado <> CASE WHEN EXISTS (SELECT 1 FROM tavro_pcp.pallet p"
     "                        WHERE p.id_endereco_almoxarifado = e.id_endereco_almoxarifado) THEN 1 ELSE 0 END"},
    {"endereço acima de suas posições",
     "SELECT 'endereço ' || e.id_endereco_almoxarifado || ' (' || e.tipo_endereco || '): ' || count(*) || ' pallets'"
     "  FROM tavro_mat.endereco_almoxarifado e JOIN tavro_pcp.pallet p"
     "    ON p.id_endereco_almoxarifado = e.id_endereco_almoxarifado"
     " GROUP BY e.id_endereco_almoxarifado, e.tipo_endereco, e.numero_posicoes"
     " HAVING (e.tipo_endereco = 'U' AND count(*) > 1) OR (e.tipo_endereco = 'C' AND count(*) > "
     "coalesce(e.numero_posicoes, 0))"},
    {"pallet em endereço bloqueado",
     "SELECT 'pallet ' || p.id_pallet || ' no endereço ' || e.id_endereco_almoxarifado"
     "  FROM tavro_pcp.pallet p JOIN tavro_mat.endereco_almoxarifado e"
     "    ON e.id_endereco_almoxarifado = p.id_endereco_almoxarifado WHERE e.situacao = 'B'"},
    {"pallet em endereço de outra câmara",
     "SELECT 'pallet ' || p.id_pallet || ' (câmara ' || coalesce(p.id_camara::text, '-') || ') no endereço '"
     "       || e.id_endereco_almoxarifado || ' (câmara ' || e.id_camara || ')'"
     "  FROM tavro_pcp.pallet p JOIN tavro_mat.endereco_almoxarifado e"
     "    ON e.id_endereco_almoxarifado = p.id_endereco_almoxarifado WHERE p.id_camara IS DISTINCT FROM e.id_camara"},
    {"pallet em endereço inexistente",
     "SELECT 'pallet ' || p.id_pallet || ': endereço ' || p.id_endereco_almoxarifado FROM tavro_pcp.pallet p"
     " WHERE p.id_endereco_almoxarifado IS NOT NULL AND NOT EXISTS (SELECT 1 FROM tavro_mat.endereco_almoxarifado e"
     "       WHERE e.id_endereco_almoxarifado = p.id_endereco_almoxarifado)"},
    {"pallet da estação de item inexistente",
     "SELECT 'pallet ' || p.id_pallet || ': item ' || p.id_item_tabela_pcp FROM tavro_pcp.pallet p"
     " WHERE p.id_item_tabela_pcp IS NOT NULL AND NOT EXISTS (SELECT 1 FROM tavro_pcp.item_tabela_pcp i"
     "       WHERE i.id_item_tabela_pcp = p.id_item_tabela_pcp)"},
    {"histórico de endereçamento de caixa inexistente",
     "SELECT 'caixa ' || h.id_lote_entrada FROM tavro_pcp.enderecamento_caixa h"
     " WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada l WHERE l.id_lote_entrada = h.id_lote_entrada)"
     "   AND NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada_estorno e WHERE e.id_lote_entrada = h.id_lote_entrada)"},
    {"caixa com mais de um endereçamento aberto",
     "SELECT 'caixa ' || id_lote_entrada || ': ' || count(*) FROM tavro_pcp.enderecamento_caixa"
     " WHERE data_saida IS NULL GROUP BY id_lote_entrada HAVING count(*) > 1"},
    {"endereçamento aberto difere da caixa",
     "SELECT 'caixa ' || l.id_lote_entrada || ': ' || coalesce(l.id_camara::text, '-') || '/'"
     "       || coalesce(l.id_endereco_almoxarifado::text, '-') || ' <> ' || coalesce(h.id_camara::text, '-') || '/'"
     "       || coalesce(h.id_endereco_almoxarifado::text, '-')"
     "  FROM tavro_pcp.lote_entrada l JOIN tavro_pcp.enderecamento_caixa h"
     "    ON h.id_lote_entrada = l.id_lote_entrada AND h.data_saida IS NULL"
     " WHERE h.id_camara IS DISTINCT FROM l.id_camara OR h.id_endereco_almoxarifado IS DISTINCT FROM "
     "l.id_endereco_almoxarifado"},
    {"segunda via de caixa inexistente",
     "SELECT 'segunda via ' || s.id_segunda_via || ': caixa ' || s.id_lote_entrada FROM tavro_pcp.segunda_via s"
     " WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada l WHERE l.id_lote_entrada = s.id_lote_entrada)"
     "   AND NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada_estorno e WHERE e.id_lote_entrada = s.id_lote_entrada)"},
    // (A mark without copies is kept: boxes copied before the copies were recorded have one.)
    {"caixa com segunda via sem a marca",
     "SELECT 'caixa ' || l.id_lote_entrada || ': segundas vias ' || count(*) FROM tavro_pcp.lote_entrada l"
     "  JOIN tavro_pcp.segunda_via s ON s.id_lote_entrada = l.id_lote_entrada"
     " WHERE l.segunda_via = 0 GROUP BY l.id_lote_entrada"},
    {"segundas vias acima do limite", "SELECT 'caixa ' || s.id_lote_entrada || ': ' || count(*) || ' segundas vias, "
                                      "limite ' || max(p.quantidade_segunda_via)"
                                      "  FROM tavro_pcp.segunda_via s CROSS JOIN tavro_pcp.parametros p"
                                      " WHERE p.codigo_empresa = 1 GROUP BY s.id_lote_entrada"
                                      " HAVING count(*) > greatest(max(p.quantidade_segunda_via), 1)"},
};

#undef VIVAS

} // namespace

// Runs the rules in table order and turns each returned row into a violation. Nothing is cleared
// first, so a caller can pass the same v on every round and a state that lasts over several rounds
// is still counted once. If a statement throws, what the earlier rules found stays in v and the
// later rules are not run.
void VerificaInvariantes(const QSqlDatabase& adm, Violacoes& v)
{
    for (const Regra& r : Regras) {
        // The statements hold accented letters, so they are decoded as UTF-8, as are the rule
        // names.
        QSqlQuery q = executa(adm, QString::fromUtf8(r.sql));
        while (q.next())
            v.Adiciona(QString::fromUtf8(r.nome), q.value(0).toString());
    }
}

// Works in three steps: the server's verdict on each journal entry, then a picture of what the
// committed transactions wrote and deleted, then a comparison of that picture with the tracked
// rows in both directions. No order between transactions is needed, because the id stored with a
// row names its last writer and the journal tells what that transaction wrote. The map of
// committed transactions points into diario, so the vector must not grow or shrink during the
// call.
ResumoDiario VerificaDiario(const QSqlDatabase& adm, std::vector<Registro>& diario, qint64 planta, Violacoes& v)
{
    ResumoDiario resumo;
    // The server's word on every transaction whose id the journal holds.
    QStringList xids;
    // A negative xid marks an entry without a known transaction id; there is nothing to ask the
    // server about it.
    for (const Registro& r : diario)
        if (r.xid >= 0)
            xids << QString::number(r.xid);
    // Transaction id to the server's status text. An id the server gives no status for reads as an
    // empty string.
    QHash<qint64, QString> situacao;
    {
        // One query covers the whole journal: the ids travel as an array literal such as
        // {812,815}, and an empty journal gives {}, which unnests to no rows. The cast goes
        // through text because PostgreSQL has no direct cast from bigint to xid8.
        QSqlQuery q =
            executa(adm,
                    QStringLiteral("SELECT x, pg_xact_status(x::text::xid8)"
                                   "  FROM unnest(CAST(:xids AS bigint[])) x"),
                    {{QStringLiteral("xids"), QLatin1Char('{') + xids.join(QLatin1Char(',')) + QLatin1Char('}')}});
        while (q.next())
            situacao.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    // Common start of the messages about a transaction: the station, the operation's number and
    // type, and the transaction id, enough to find the entry in the journal.
    const auto descreve = [](const Registro& r) {
        return QStringLiteral("estação %1, operação %2 (%3), transação %4")
            .arg(r.estacao)
            .arg(r.ordem)
            .arg(r.tipo)
            .arg(r.xid);
    };
    // The committed transactions: those whose COMMIT succeeded, and those whose COMMIT's
    // outcome was lost with the connection and that the server holds as committed.
    QHash<qint64, const Registro*> confirmadas;
    // Sorts each entry by what the workstation saw and what the server says. Disagreement is a
    // violation in two cases: a COMMIT reported as successful that the server does not hold, and a
    // transaction reported as not committed that it does hold. An uncertain outcome is no
    // violation either way; the server settles it.
    for (Registro& r : diario) {
        const QString s = r.xid >= 0 ? situacao.value(r.xid) : QString();
        // The workstation saw its COMMIT succeed, so any status other than committed means lost
        // work, an unknown one included.
        if (r.resultado == Resultado::Confirmada) {
            ++resumo.confirmadas;
            if (s != QLatin1String("committed"))
                v.Adiciona(QStringLiteral("transação confirmada ausente"),
                           descreve(r) + QStringLiteral(": ") + (s.isEmpty() ? QStringLiteral("desconhecida") : s));
            // Entered even when the server disagrees, so the row comparison below also shows which
            // of its rows are missing.
            confirmadas.insert(r.xid, &r);
        } else if (r.resultado == Resultado::Incerta) {
            // The connection broke during COMMIT. If the server holds the transaction as
            // committed, its rows are expected like those of a confirmed one; without this they
            // would be reported as written by an unknown transaction.
            if (s == QLatin1String("committed")) {
                ++resumo.incertasConfirmadas;
                confirmadas.insert(r.xid, &r);
            } else {
                // Any other status counts as undone. Should its rows be present after all, the
                // comparison below reports them, as the transaction is not in confirmadas.
                ++resumo.incertasDesfeitas;
            }
        } else if (r.xid >= 0 && s == QLatin1String("committed")) {
            // Covers the remaining outcomes, such as a refused or failed operation, whose work
            // must not be in the database.
            v.Adiciona(QStringLiteral("transação não confirmada presente"),
                       descreve(r) + QStringLiteral(": ") + r.mensagem);
        }
    }
    // What the committed transactions wrote, row by row.
    QHash<QString, QHash<qint64, QString>> escritas; // key -> xid -> state
    // Key to the transaction that deleted the row. One committed deletion is enough to expect the
    // row gone, whichever other transactions wrote to it.
    QHash<QString, qint64> apagadas;
    for (auto it = confirmadas.cbegin(); it != confirmadas.cend(); ++it)
        for (const auto& [chave, estado] : it.value()->linhas) {
            // Apagada is a marker in place of a state. Deletions are kept apart because a deleted
            // row leaves no id in the table to look up.
            if (estado == Apagada)
                apagadas.insert(chave, it.key());
            else
                escritas[chave].insert(it.key(), estado);
        }
    // The rows as they stand now: key to the id of the transaction that wrote the current version
    // and the row's state as text.
    QHash<QString, std::pair<qint64, QString>> final;
    {
        // The states are compared as plain strings further down, so this query and the journal
        // must render a row in the same way.
        QSqlQuery q = executa(adm, LinhasRastreadas(QString()));
        while (q.next())
            final.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toString()});
    }
    // Each stored row meets the tests in a fixed order: deleted, untouched since the plant,
    // written by an unknown transaction, different content. The first that applies ends the tests
    // for that row, so one row gives at most one violation here.
    for (auto it = final.cbegin(); it != final.cend(); ++it) {
        const QString& chave = it.key();
        const qint64 xmin = it.value().first;
        const QString& estado = it.value().second;
        // Tested first, since a row that should be gone needs no check of its content.
        if (apagadas.contains(chave)) {
            v.Adiciona(QStringLiteral("linha apagada por transação confirmada ainda presente"),
                       chave + QStringLiteral(" (transação %1)").arg(apagadas.value(chave)));
            continue;
        }
        // The row still carries the id of the transaction that built the plant, so no later write
        // survives in it. That is right when no committed transaction wrote it; otherwise an
        // update has vanished.
        if (xmin == planta) {
            if (escritas.contains(chave))
                v.Adiciona(QStringLiteral("escrita confirmada perdida"),
                           chave + QStringLiteral(": como a planta a criou, escrita pelas transações ") +
                               QStringList([&] {
                                   // The ids come from a hash in no particular order, so the list
                                   // does not tell which transaction wrote last.
                                   QStringList l;
                                   for (const qint64 x : escritas.value(chave).keys())
                                       l << QString::number(x);
                                   return l;
                               }())
                                   .join(QStringLiteral(", ")));
            continue;
        }
        const auto e = escritas.constFind(chave);
        // The current version must come from a committed transaction that has this key in its
        // journal. If transactions 812 and 815 wrote the row and its id is 820, nobody in the
        // journal answers for it.
        if (e == escritas.cend() || !e->contains(xmin)) {
            v.Adiciona(QStringLiteral("linha escrita por transação que o diário não tem como confirmada"),
                       chave + QStringLiteral(" (transação %1): ").arg(xmin) + estado);
            continue;
        }
        // Only the state written by the row's own last transaction is compared; states left by
        // earlier writers were rightly replaced. With 812 writing A and 815 writing B, a row with
        // id 815 must read B.
        if (e->value(xmin) != estado)
            v.Adiciona(QStringLiteral("linha difere do que sua última transação escreveu"),
                       chave + QStringLiteral(" (transação %1): ").arg(xmin) + estado + QStringLiteral(" <> ") +
                           e->value(xmin));
    }
    // The other direction: the loop above starts from rows that exist, so a written row that has
    // disappeared without a committed deletion can be found only from the journal's side.
    for (auto it = escritas.cbegin(); it != escritas.cend(); ++it)
        if (!final.contains(it.key()) && !apagadas.contains(it.key()))
            v.Adiciona(QStringLiteral("linha de transação confirmada ausente"), it.key());
    return resumo;
}

} // namespace tavro::soak
