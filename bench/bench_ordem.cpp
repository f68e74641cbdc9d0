// The station's production order on a plant with a long order history: the operator
// logs in (password and Enter) and the station is shown; then, on the station's own
// connection:
//   localiza_ordem: the order search for a typed product among 50 000 order items of
//   the line (500 orders over 30 days, those of the last two days open), alternating two products so that every search
//   also rebuilds the candidate list; median and 99th percentile over 200 searches;
//   resumo_e_produtos: what the station refreshes after each label of an order of
//   20 000 boxes labelled at this workstation (the summary of its boxes and the grid of
//   the products still to produce); median and 99th percentile over 200 refreshes.
// TAVRO_BENCH_ITENS=N and TAVRO_BENCH_CAIXAS=N set the items and boxes for a quick try.
// Usage: bench_ordem DATABASE (the benchmark cluster of bench/run.sh, or any database
// built by db/tavro-db --demo). Prints one line per figure: "name: value unit". The rows
// it adds are removed at the end.
#include "Banco.h"
#include "BancoBench.h"
#include "EstacaoBench.h"
#include "Medicao.h"
#include "Modal.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Rotinas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qlonglong PrimeiraOrdem = 88000001;
constexpr qlonglong OrdemCaixas = 88999999;

int ambiente(const char* nome, int padrao)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(nome, &ok);
    return ok && v > 0 ? v : padrao;
}

void sql(const QString& comando, const QVariantMap& binds = {})
{
    tavro::executa(tavro::Data_Base(), comando, binds);
}

void limpa()
{
    const QVariantMap faixa{{QStringLiteral("a"), PrimeiraOrdem}, {QStringLiteral("b"), OrdemCaixas}};
    sql(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_tabela_pcp BETWEEN :a AND :b"), faixa);
    sql(QStringLiteral("DELETE FROM tavro_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp BETWEEN :a AND :b"),
        faixa);
    sql(QStringLiteral("DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp BETWEEN :a AND :b"), faixa);
    sql(QStringLiteral("DELETE FROM tavro_pcp.tabela_pcp WHERE id_tabela_pcp BETWEEN :a AND :b"), faixa);
}

void prepara(int itens, int caixas)
{
    limpa();
    sql(QStringLiteral("INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, imprimir_etiqueta_desossa)"
                       " SELECT 990102, 'Bench', session_user, 1 WHERE NOT EXISTS"
                       "  (SELECT 1 FROM tavro_rh.funcionario WHERE upper(username) = upper(session_user))"));
    sql(QStringLiteral("INSERT INTO tavro_pcp.usuario_linha_producao (usuario, id_linha_producao)"
                       " SELECT session_user, 1 WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.usuario_linha_producao"
                       "  WHERE upper(usuario) = upper(session_user) AND id_linha_producao = 1)"));
    // Orders of the line over 30 days, each with its share of the items (the products of
    // the plant in turn, and the two searched products in every order).
    const int ordens = 500;
    // A plant closes its orders: those of the last two days are still open, the rest is history.
    // TAVRO_BENCH_DIAS_ABERTOS=30 keeps every order open (the worst case).
    const int diasAbertos = qEnvironmentVariableIsSet("TAVRO_BENCH_DIAS_ABERTOS")
                                ? qEnvironmentVariableIntValue("TAVRO_BENCH_DIAS_ABERTOS")
                                : 2;
    const int porOrdem = qMax(2, itens / ordens);
    sql(QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao,"
                       " id_linha_producao, descricao, prioridade, situacao, data_encerramento)"
                       " SELECT CAST(:a AS bigint) + g, 1, current_date - (g % 30), 1, 'Bench ' || g, 1 + g % 7,"
                       "  CASE WHEN g % 30 < :abertos THEN 'A' ELSE 'C' END,"
                       "  CASE WHEN g % 30 < :abertos THEN NULL ELSE current_date - (g % 30) END"
                       "   FROM generate_series(0, :n - 1) g"),
        {{QStringLiteral("a"), PrimeiraOrdem},
         {QStringLiteral("n"), ordens},
         {QStringLiteral("abertos"), diasAbertos}});
    sql(QStringLiteral(
            "WITH a AS (SELECT CAST(:a AS bigint) AS base, CAST(:n AS integer) AS n, CAST(:m AS integer) AS m,"
            "  CAST(:abertos AS integer) AS abertos),"
            " p AS (SELECT sequencial_produto, row_number() OVER (ORDER BY sequencial_produto) - 1 AS k,"
            "  count(*) OVER () AS n FROM tavro_ven.produto WHERE sequencial_produto NOT IN (101, 102))"
            " INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto,"
            "  situacao, quantidade_produzir, tolerancia, prioridade_producao)"
            " SELECT (a.base + o) * 1000 + i, a.base + o,"
            "  CASE i WHEN 0 THEN 101 WHEN 1 THEN 102"
            "   ELSE (SELECT p.sequencial_produto FROM p WHERE p.k = (o * a.m + i) % p.n) END,"
            "  CASE WHEN o % 30 >= a.abertos OR (i > 1 AND (o + i) % 5 = 0) THEN 'C' ELSE 'A' END, 100, 5, i"
            "   FROM a, generate_series(0, a.n - 1) o, generate_series(0, a.m - 1) i"),
        {{QStringLiteral("a"), PrimeiraOrdem},
         {QStringLiteral("n"), ordens},
         {QStringLiteral("m"), porOrdem},
         {QStringLiteral("abertos"), diasAbertos}});
    // An order of many boxes labelled here, by process, started by production control.
    sql(QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao,"
                       " id_linha_producao, descricao, prioridade) VALUES (:o, 1, current_date, 2, 'Bench caixas', 1)"),
        {{QStringLiteral("o"), OrdemCaixas}});
    sql(QStringLiteral("INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
                       " id_tabela_pcp, situacao) SELECT o, o, 'A' FROM (SELECT CAST(:o AS bigint) AS o) a"),
        {{QStringLiteral("o"), OrdemCaixas}});
    sql(QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto,"
                       " situacao, quantidade_produzir, prioridade_producao, id_processo, codigo_unidade_medida)"
                       " SELECT a.o * 10 + p.k, a.o, p.sequencial_produto, 'A', 5000, p.k, 1, 'P'"
                       "   FROM (SELECT CAST(:o AS bigint) AS o) a,"
                       "        (SELECT sequencial_produto, row_number() OVER (ORDER BY sequencial_produto) AS k"
                       "           FROM tavro_ven.produto LIMIT 8) p"),
        {{QStringLiteral("o"), OrdemCaixas}});
    sql(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso,"
                       " id_tabela_pcp, id_item_tabela_pcp, nome_terminal, id_processo, codigo_empresa,"
                       " data_etiqueta)"
                       " SELECT a.ultima + g, 'B' || g, i.sequencial_produto, 20.5, a.o,"
                       "  i.id_item_tabela_pcp, a.t, 1, 1, localtimestamp - make_interval(secs => g)"
                       "   FROM (SELECT CAST(:o AS bigint) AS o, CAST(:t AS varchar) AS t, CAST(:n AS integer) AS n,"
                       "           (SELECT coalesce(max(id_lote_entrada), 0) FROM tavro_pcp.lote_entrada) AS ultima) a"
                       "   CROSS JOIN LATERAL generate_series(1, a.n) g"
                       "   JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = a.o"
                       "    AND i.id_item_tabela_pcp = a.o * 10 + 1 + g % 8"),
        {{QStringLiteral("o"), OrdemCaixas}, {QStringLiteral("t"), NomeEstacao()}, {QStringLiteral("n"), caixas}});
}

void mede(const char* nome, const std::function<void()>& passo, int vezes)
{
    std::vector<double> ms;
    for (int i = 0; i < vezes; ++i) {
        QElapsedTimer t;
        t.start();
        passo();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("%s_median: %.2f ms\n", nome, percentil(ms, 0.5));
    std::printf("%s_p99: %.2f ms\n", nome, percentil(ms, 0.99));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ordem DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    // Messages are answered and said (the workstation may have no scale here).
    QTimer vigia;
    vigiaMensagens(vigia, false, 100);
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    const int itens = ambiente("TAVRO_BENCH_ITENS", 50000);
    const int caixas = ambiente("TAVRO_BENCH_CAIXAS", 20000);
    estacaoDeTeclado(tavro::Data_Base(), 990102);
    prepara(itens, caixas);
    std::printf(
        "order_items: %lld\n",
        tavro::primeiroValor(tavro::Data_Base(), QStringLiteral("SELECT count(*) FROM tavro_pcp.item_tabela_pcp"))
            .toLongLong());
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;

    int status = 0;
    naEstacaoBench([&](TF_ImpressaoEtiquetas& e) {
        int vez = 0;
        mede(
            "localiza_ordem",
            [&] {
                const QString produto = vez++ % 2 ? QStringLiteral("1002") : QStringLiteral("1001");
                e.Edit2->setText(produto);
                e.codigo_produto_old = e.codigo_produto_new;
                e.codigo_produto_new = produto;
                e.LocalizaOrdemProducao(produto);
            },
            200);
        if (e.vIdTabelaPcP <= 0) {
            std::fprintf(stderr, "no order found\n");
            status = 1;
        }
        mede(
            "resumo_e_produtos",
            [&] {
                e.BuscaResumoProducao(e.Contexto().operador, double(OrdemCaixas));
                e.atualizarGridProdutosProcessos(double(OrdemCaixas), 1, 0, e.nomeTerminal,
                                                 tavro::estacao::TOrdemProdutosProcesso::MAIS_PRODUZIDO);
            },
            200);
    });
    if (!qEnvironmentVariableIsSet("TAVRO_BENCH_MANTER")) // kept for a look at the plans
        limpa();
    tavro::modulo::LibExit(); // the module's objects and connection are the module's
    return status;
}
