// The checks of a box label alone, for an order with 5,000 deboning weighings: a label
// run of 501 labels that only validates (no box number, no record, no print), every
// check switched on; the time of each label after the first, median and 99th
// percentile, for a normal label and for a raw-material return label (which also
// sums the order's returnable weighings).
// Usage: bench_validacao DATABASE (the benchmark cluster of bench/run.sh, or any
// database built by db/tavro-db --demo). Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "Medicao.h"
#include "Modal.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds a production order in the database, runs the label checks against it twice through the
// same measuring function, and removes the order again. The label's ids and limits are chosen to
// agree with the rows inserted by the SQL below, so the two must be changed together. This count
// is repeated as a literal in that SQL, and main compares it with the rows really stored to decide
// the exit status.
const int Pesagens = 5000;
// One more than the times wanted: 501 marks give 500 differences.
const int Etiquetas = 501;

// The order 990001 of the deboning line with its item of product 1001, the raw
// material it consumed (5,000 boxes of product 1002, each weighed once), 2,000 boxes it
// produced, and the registers every check reads.
const char* const Preparo = R"(
INSERT INTO tavro_pcp.familia VALUES (990001, 'Bench') ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.grupo VALUES (990001, 'Bench', 990001) ON CONFLICT DO NOTHING;
INSERT INTO tavro_mat.material (id_material, descricao) VALUES (990001, 'Bench') ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.familia_materia_prima VALUES (990001, 990001) ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.tipo_peca VALUES (990001, 'Bench') ON CONFLICT DO NOTHING;
UPDATE tavro_ven.produto SET id_grupo = 990001 WHERE sequencial_produto IN (101, 103);
UPDATE tavro_ven.produto SET id_material = 990001, id_tipo_peca = 990001, codigo_unidade_medida = 'KG'
 WHERE sequencial_produto = 102;
INSERT INTO tavro_ven.produto_pcp VALUES (101, 1, 'PICANHA') ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.parametros_produto_retorno (id_parametros_produto_retorno, id_parametros, sequencial_produto,
                                                  id_tipo_peca) VALUES (990001, 1, 101, 990001) ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.parametro_lote (id_parametro_lote, numero_lote) VALUES (990001, '990001') ON CONFLICT DO NOTHING;
INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao, id_linha_producao)
VALUES (990001, 1, current_date, 1);
INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, situacao)
VALUES (990001, 990001, 'A');
INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,
                                       quantidade_produzir, fator_rastreabilidade_desossa)
VALUES (990001, 990001, 101, 'A', 1e9, 1), (990002, 990001, 103, 'A', 1e9, 0);
INSERT INTO tavro_mat.recepcao_produto (id_recepcao_produto) VALUES (990001);
INSERT INTO tavro_pcp.recepcao_item_rastreado VALUES (990001, 990001, 102, 0);
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, id_rastreio_origem,
                                    id_item_recepcao_produto)
VALUES (nextval('tavro_pcp.sq_lote_entrada'), 'BENCH-R', 102, 1000000, 990001, 1);
WITH b AS (
  INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso)
  SELECT nextval('tavro_pcp.sq_lote_entrada'), 'BENCH-M' || n, 102, 25 FROM generate_series(1, 5000) n
  RETURNING id_lote_entrada)
INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, id_linha_producao, peso)
SELECT id_lote_entrada, 990001, 1, 25 FROM b;
INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade, producao,
                                    id_tabela_pcp, id_item_tabela_pcp, id_rastreio_origem)
SELECT nextval('tavro_pcp.sq_lote_entrada'), 'BENCH-P' || n, CASE WHEN n % 4 = 0 THEN 103 ELSE 101 END, 18, 1, 1,
       990001, CASE WHEN n % 4 = 0 THEN 990002 ELSE 990001 END, 990001
  FROM generate_series(1, 2000) n;
)";

// Deletes in the reverse order of the inserts, so rows go before the ones they refer to. The
// pattern covers the BENCH-R, BENCH-M and BENCH-P boxes. The registers inserted with ON CONFLICT
// DO NOTHING and the product updates stay, which is why Preparo can be run again over them.
const char* const Limpeza = R"(
DELETE FROM tavro_pcp.desossa_pesagem WHERE id_tabela_pcp = 990001;
DELETE FROM tavro_pcp.lote_entrada WHERE numero_caixa LIKE 'BENCH-%';
DELETE FROM tavro_pcp.recepcao_item_rastreado WHERE id_recepcao_item_rastreado = 990001;
DELETE FROM tavro_mat.recepcao_produto WHERE id_recepcao_produto = 990001;
DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp = 990001;
DELETE FROM tavro_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = 990001;
DELETE FROM tavro_pcp.tabela_pcp WHERE id_tabela_pcp = 990001;
)";

// The label both runs start from. Its values must satisfy the checks it switches on, because a
// failed check ends the process.
TEtiqueta etiqueta()
{
    TEtiqueta e;
    e.validaTesteira = true;
    e.qtdEtiquetas = Etiquetas;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.usaSpoolImpressora = true;
    e.codigoEmpresa = 1;
    e.idLinhaProducao = 1;
    e.sequencialProduto = 101;
    e.codigoProduto = QStringLiteral("1001");
    e.unidadeMedidaProduto = QStringLiteral("KG");
    e.origemProcessoLinha = QStringLiteral("D");
    e.operacaoProcessoTela = QStringLiteral("P");
    e.idTabelaPcp = 990001;
    e.idItemTabelaPcp = 990001;
    e.numeroLote = 990001;
    e.qtdPC = 1;
    // Tiny on purpose of the totals: even 501 labels add up to only 0.501, against the 1e9 to
    // produce on the order's item.
    e.pesoLiquido = 0.001;
    e.tara = 0.5;
    e.validaTara = e.validaPeso = true;
    e.validaQtdMinima = e.validaQtdMaxima = true;
    // The single piece set above is the lowest count this range of 1 to 10 accepts.
    e.qtdPcMinima = 1;
    e.qtdPcMaxima = 10;
    e.validaPesoMinimoMaximo = true;
    e.pesoMaximo = 100;
    e.validaPcPrdRastreabilidade = true;
    e.OrdemProducaoGenerica = true;
    e.validaIdiomaProduto = true;
    e.idIdioma = 1;
    e.validarDataValidade = true;
    e.utilizaRendimento = true;
    e.producao = 1;
    e.idRastreioOrigem = 990001;
    // Today, like the current_date Preparo gives the order; the expiry below falls 30 days later.
    e.dataProducao = QDate::currentDate().startOfDay();
    e.dataValidade = QDate::currentDate().addDays(30).startOfDay();
    return e;
}

// Milliseconds of each label after the first (the run's own start is left out).
std::vector<double> medir(const TEtiqueta& e)
{
    QProgressBar barra;
    QElapsedTimer relogio;
    std::vector<qint64> marcas;
    // The run reports its progress on this bar, and each change of value leaves a time mark; the
    // gaps between marks are the label times.
    QObject::connect(&barra, &QProgressBar::valueChanged, [&](int) { marcas.push_back(relogio.nsecsElapsed()); });
    // A copy, since the caller's label is const and the bar lives only as long as this call.
    TEtiqueta r = e;
    r.BarraProgressao = &barra;
    relogio.start();
    bool passou = false;
    // The QPointer becomes null when the run object is destroyed, which is what ends the loop
    // below. The signal is connected after CriarEtq returns, so an end announced inside that call
    // would leave passou false.
    QPointer<TGeraEtiquetaTesteira> t = TGeraEtiquetaTesteira::CriarEtq(r, false);
    QObject::connect(t, &TGeraEtiquetaTesteira::terminou, [&](bool ok) { passou = ok; });
    while (t)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Two marks are the least that give one time, so the vector returned is not empty. Leaving
    // here skips the final cleanup; the one at the start of the next execution removes the rows.
    if (!passou || marcas.size() < 2) {
        std::fprintf(stderr, "the labels did not pass their checks\n");
        std::exit(1);
    }
    std::vector<double> ms;
    // Starts at 1: the first mark serves only as the point from which the second label is timed.
    for (size_t i = 1; i < marcas.size(); ++i)
        ms.push_back(double(marcas[i] - marcas[i - 1]) / 1e6);
    // imprimir picks its figures by position and relies on this ascending order.
    std::sort(ms.begin(), ms.end());
    return ms;
}

// Needs a sorted vector with at least one value. With 500 times the median is index 250 and the
// 99th percentile index 495; the min keeps the index inside the vector.
void imprimir(const char* nome, const std::vector<double>& ms)
{
    std::printf("%s_median: %.2f ms\n", nome, ms[ms.size() / 2]);
    std::printf("%s_p99: %.2f ms\n", nome, ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))]);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_validacao DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    // A check that fails would wait for its message to be closed: it ends the benchmark instead.
    tavro::modal::definirRoteiro([](QWidget* janela, const QString& texto) -> int {
        // When no text is passed, the message is read from the window's own property.
        std::fprintf(stderr, "a check failed: %s\n",
                     qPrintable(texto.isEmpty() ? janela->property("textoMensagem").toString() : texto));
        std::exit(1);
    });
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    const QSqlDatabase db = tavro::Data_Base();
    // Rows left by an execution that ended early would clash with the fixed ids Preparo inserts,
    // so they go first.
    tavro::executa(db, QString::fromUtf8(Limpeza));
    executaPreparo(db, Preparo);
    // Counted in the database rather than taken from the constant, so the printed figure shows the
    // load the checks really had.
    const int pesagens =
        tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.desossa_pesagem WHERE id_tabela_pcp = "
                                                "990001"))
            .toInt();
    std::printf("validation_order_weighings: %d\n", pesagens);

    imprimir("validation_label", medir(etiqueta()));
    // Same base label, so the two figures differ only by the return fields set here. The order's
    // weighings total 5,000 x 25 = 125,000, far above the weight returned.
    TEtiqueta retorno = etiqueta();
    retorno.etiquetaRetornoMateriaPrima = true;
    retorno.pesoRetornoMateriaPrima = 1;
    retorno.qtdeEtiquetaRetorno = Etiquetas;
    imprimir("validation_return_label", medir(retorno));
    // Puts the figures out before the cleanup and the module's shutdown.
    std::fflush(stdout);

    tavro::executa(db, QString::fromUtf8(Limpeza));
    tavro::modulo::LibExit();
    // Fails when the order did not hold the 5,000 weighings, even though the figures were printed.
    return pesagens == Pesagens ? 0 : 1;
}
