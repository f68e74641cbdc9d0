// The station's pallets on a plant with a long history: the operator logs in (password
// and Enter), starts production with F1 and types a product whose order item is
// palletised, ten boxes to a pallet; a network scale played here puts boxes on and
// automatic weighing labels each one; labels go to a socket printer played here.
//   pallet_refresh: the refresh of the pallet panel the station runs after every box
//   (its open pallet, what it holds, the pallet before), median and 99th percentile over
//   200 refreshes of a pallet half full;
//   pallet_label_after_box: from the printer's connection closing with the last box
//   label of a pallet to its closing with that pallet's label, over 20 pallets.
// Usage: bench_pallet_estacao DATABASE (the benchmark cluster of bench/run.sh, or any
// database built by db/tavro-db --demo). Prints one line per figure: "name: value unit".
#include "BalancaBench.h"
#include "Banco.h"
#include "BancoBench.h"
#include "EstacaoBench.h"
#include "ImpressoraBench.h"
#include "Medicao.h"
#include "Modal.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QElapsedTimer g_relogio;

qint64 agora()
{
    return g_relogio.nsecsElapsed();
}

const char* const Preparo = R"(
UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 1e9, imprime_etiqueta_pallet = 1,
       quantidade_produzida_pallet = 10, unidade_produzida_pallet = 'C' WHERE id_item_tabela_pcp = 710101;
UPDATE tavro_pcp.tabela_pcp SET data_producao = )" DIA_PRODUCAO_ESTACAO R"( WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.parametros SET dias_limite_producao = 2 WHERE codigo_empresa = 1
)";

} // namespace

int main(int argc, char** argv)
{
    g_relogio.start();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pallet_estacao DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    // A message on screen would wait for an answer: it ends the benchmark instead.
    QTimer vigia;
    vigiaMensagens(vigia, true, 200);
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    Balanca balanca(agora);
    Impressora impressora(agora);
    {
        QSettings s(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
        s.setValue(QStringLiteral("printer/PRN"), impressora.porta());
    }
    QSqlDatabase db = tavro::Data_Base();
    executaPreparo(db, PreparoEstacaoComBalanca,
                   {{QStringLiteral("estacao"), NomeEstacao()},
                    {QStringLiteral("porta"), int(balanca.porta())},
                    {QStringLiteral("bancada"), 990101}});
    executaPreparo(db, Preparo,
                   {{QStringLiteral("estacao"), NomeEstacao()}, {QStringLiteral("porta"), int(balanca.porta())}});
    std::printf("boxes_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toLongLong());
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;

    int status = 0;
    naEstacaoBench([&](TF_ImpressaoEtiquetas& e) {
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        if (!e.CheckBox2->isChecked())
            e.CheckBox2->click();
        QTest::keyClick(&e, Qt::Key_F1);
        e.Edit2->setFocus();
        QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
        QTest::keyClick(e.Edit2, Qt::Key_Return);
        espera([&] { return e.NovaPesagem(); }, 5000);
        if (!e.PnlPallet->isVisible()) {
            std::fprintf(stderr, "the item is not palletised at the station\n");
            status = 1;
            return;
        }
        const auto umaCaixa = [&](int i) {
            const size_t antes = impressora.quantos();
            balanca.poe(7000 + (i % 50) * 13, 1);
            const bool ok = espera([&] { return impressora.quantos() > antes; }, 10000);
            espera([&] { return e.EmissoesPendentes() == 0; }, 5000);
            balanca.tira();
            espera([&] { return e.NovaPesagem(); }, 5000);
            return ok;
        };
        // Pallets of ten boxes: the pallet label's job right after its tenth box's.
        std::vector<double> aposCaixa;
        const QByteArray marca("^FDPALLET ");
        int caixa = 0;
        for (int p = 0; p < 20 && status == 0; ++p) {
            for (int i = 0; i < 10; ++i)
                if (!umaCaixa(caixa++)) {
                    std::fprintf(stderr, "box %d: no label\n", caixa);
                    status = 1;
                    break;
                }
            if (status != 0)
                break;
            if (!espera(
                    [&] {
                        const auto t = impressora.trabalhos();
                        return !t.empty() && t.back().dados.contains(marca);
                    },
                    5000)) {
                std::fprintf(stderr, "pallet %d: no pallet label\n", p);
                status = 1;
                break;
            }
            const auto t = impressora.trabalhos();
            aposCaixa.push_back(double(t[t.size() - 1].fim - t[t.size() - 2].fim) / 1e6);
        }
        // The panel's refresh on a pallet half full.
        for (int i = 0; i < 5 && status == 0; ++i)
            (void)umaCaixa(caixa++);
        std::vector<double> atualizacao;
        for (int i = 0; i < 200 && status == 0; ++i) {
            const qint64 inicio = agora();
            (void)e.AtualizaPainelPallet();
            atualizacao.push_back(double(agora() - inicio) / 1e6);
        }
        if (!atualizacao.empty()) {
            std::printf("pallet_refresh_median: %.2f ms\n", percentil(atualizacao, 0.5));
            std::printf("pallet_refresh_p99: %.2f ms\n", percentil(atualizacao, 0.99));
        }
        if (!aposCaixa.empty()) {
            std::printf("pallets_concluded: %zu\n", aposCaixa.size());
            std::printf("pallet_label_after_box_median: %.1f ms\n", percentil(aposCaixa, 0.5));
            std::printf("pallet_label_after_box_max: %.1f ms\n", percentil(aposCaixa, 1.0));
        }
        std::fflush(stdout);
    });
    // The benchmark's pallets and item settings go; its boxes stay as history.
    tavro::executa(db, QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET imprime_etiqueta_pallet = 0"
                                      " WHERE id_item_tabela_pcp = 710101"));
    db = QSqlDatabase(); // the module's connection is closed by the module
    tavro::modulo::LibExit();
    return status;
}
