// Stoppages of the weighing station, as the operator works them: the stop (the search
// of the station's active order among the data set's boxes, the stoppage written and
// read back, the stoppage form on screen with its categories and reasons), then the
// reason chosen by clicks and the form closed (the reason and the end written).
//   open: from the stop to the form on screen, in its own modal loop;
//   close: from the click on "&Voltar" to the form gone (the row closed and committed).
// Median and 99th percentile over TAVRO_BENCH_PARADAS stoppages (200 by default).
// Usage: bench_parada DATABASE (the benchmark cluster of bench/run.sh, or any database
// built by db/tavro-db --demo). Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "Medicao.h"
#include "Modulo.h"
#include "U_ControleParadaProducao.h"
#include "U_Datamodule_Library.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QElapsedTimer g_relogio;
qint64 agora()
{
    return g_relogio.nsecsElapsed();
}

double mediana(const std::vector<double>& v)
{
    return percentil(v, 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    g_relogio.start();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_parada DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    QSqlDatabase db = tavro::Data_Base();
    const QVariantMap estacao{{QStringLiteral("estacao"), NomeEstacao()}};
    // This workstation's stoppages of earlier runs are closed; it has work of the day:
    // one box of the line's open order among the data set's.
    tavro::executa(db,
                   QStringLiteral("UPDATE tavro_pcp.controle_parada_producao SET data_hora_final = localtimestamp(0),"
                                  " id_categoria_parada_motivo = NULL"
                                  " WHERE estacao_trabalho = :estacao AND data_hora_final IS NULL"),
                   estacao);
    tavro::executa(
        db, QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_producao = " DIA_PRODUCAO_ESTACAO ","
                           " data_encerramento = NULL WHERE id_tabela_pcp = 7101"));
    tavro::executa(db,
                   QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                                  " sequencial_produto, peso, producao, id_tabela_pcp, id_item_tabela_pcp,"
                                  " id_linha_producao, nome_terminal, data_etiqueta, data_producao, codigo_empresa)"
                                  " VALUES (nextval('tavro_pcp.sq_lote_entrada'), :numero, 101, 18.5, 1, 7101,"
                                  " 710101, 1, :estacao, localtimestamp(0), " DIA_PRODUCAO_ESTACAO ", 1)"),
                   {{QStringLiteral("numero"),
                     QString::number(9500000000LL + (QDateTime::currentSecsSinceEpoch() % 90000) * 1000)},
                    {QStringLiteral("estacao"), NomeEstacao()}});
    std::printf("boxes_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toLongLong());
    std::printf("stoppages_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.controle_parada_producao"))
                    .toLongLong());

    const int medidas =
        qEnvironmentVariableIsSet("TAVRO_BENCH_PARADAS") ? qEnvironmentVariableIntValue("TAVRO_BENCH_PARADAS") : 200;
    TF_ControleParadaProducao form;
    form.gerenciarParada(TPrograma::SaidaProducao, 1);
    std::vector<double> abrir, fechar;
    int falhas = 0;
    for (int i = 0; i < medidas; ++i) {
        qint64 t0 = 0, t1 = 0, t2 = 0, t3 = 0;
        // Worked once the form is in its own modal loop.
        QTimer::singleShot(0, &form, [&] {
            t1 = agora();
            if (form.Categorias().empty() || form.Motivos().empty()) {
                ++falhas;
                form.close();
                return;
            }
            QTest::mouseClick(form.Categorias().at(size_t(i) % form.Categorias().size()), Qt::LeftButton);
            QTest::mouseClick(form.Motivos().front(), Qt::LeftButton);
            t2 = agora();
            QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
            t3 = agora();
            if (form.isVisible()) {
                ++falhas;
                QTimer::singleShot(0, &form, [&] { form.hide(); });
            }
        });
        t0 = agora();
        form.ativaParadaProducao();
        if (t1 == 0) {
            ++falhas;
            continue;
        }
        abrir.push_back(double(t1 - t0) / 1e6);
        if (t3 > 0)
            fechar.push_back(double(t3 - t2) / 1e6);
    }
    form.encerraControle();
    if (abrir.empty() || fechar.empty()) {
        std::fprintf(stderr, "no stoppage was measured (failures: %d)\n", falhas);
        return 1;
    }
    std::printf("stoppages_measured: %zu\n", fechar.size());
    std::printf("stoppage_failures: %d\n", falhas);
    std::printf("stoppage_open_median: %.2f ms\n", mediana(abrir));
    std::printf("stoppage_open_p99: %.2f ms\n", percentil(abrir, 0.99));
    std::printf("stoppage_close_median: %.2f ms\n", mediana(fechar));
    std::printf("stoppage_close_p99: %.2f ms\n", percentil(fechar, 0.99));
    std::vector<double> total;
    for (size_t i = 0; i < std::min(abrir.size(), fechar.size()); ++i)
        total.push_back(abrir[i] + fechar[i]);
    std::printf("stoppage_save_median: %.2f ms\n", mediana(total));
    std::printf("stoppage_save_p99: %.2f ms\n", percentil(total, 0.99));
    return 0;
}
