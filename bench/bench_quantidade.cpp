// Multiple labels of one weighing at the station, as the operator works them: the
// operator logs in (password and Enter), starts production with F1, types the product,
// ticks "Múltiplas Etiquetas"; a network scale played here puts a box on; F5 opens the
// label-quantity dialog, where the quantity is typed with Enter; the labels go to a
// socket printer played here.
//   quantity_run_labels_per_s: a run of TAVRO_BENCH_ETIQUETAS labels (50 by default),
//   from the Enter to the printer's connection closing with the last label, repeated
//   5 times (median and slowest);
//   cancel_to_stop: "&Cancela" clicked at an arbitrary moment of a run (a timer, half-way
//   through), to the run's end as the dialog sees it, over 10 runs (median and max), with
//   the labels the run still issued after the click (at most the one in progress).
// Usage: bench_quantidade DATABASE (the benchmark cluster of bench/run.sh, or any
// database built by db/tavro-db --demo). Prints one line per figure: "name: value unit".
#include "BalancaBench.h"
#include "Banco.h"
#include "BancoBench.h"
#include "EstacaoBench.h"
#include "ImpressoraBench.h"
#include "Medicao.h"
#include "Modulo.h"
#include "NumEdit.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetaQuantidade.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QElapsedTimer g_relogio;
qint64 agora()
{
    return g_relogio.nsecsElapsed();
}

const char* const Preparo = R"(
UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 1 WHERE upper(username) = upper(session_user);
UPDATE tavro_ven.produto SET permite_peso_padrao = 1, tipo_peso_padrao = 'A' WHERE codigo_produto = '1001';
UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 1e9 WHERE sequencial_produto = 101;
UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL WHERE id_tabela_pcp IN (7101, 7103);
UPDATE tavro_pcp.tabela_pcp SET data_producao = )" DIA_PRODUCAO_ESTACAO R"( WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.parametros SET dias_limite_producao = 2, quantidade_max_etiq_multipla = 0 WHERE codigo_empresa = 1
)";

// What the other benchmarks expect of the product and the operator afterwards.
const char* const Desfaz = R"(
UPDATE tavro_ven.produto SET permite_peso_padrao = 0, tipo_peso_padrao = NULL WHERE codigo_produto = '1001';
UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 0 WHERE upper(username) = upper(session_user)
)";

} // namespace

int main(int argc, char** argv)
{
    g_relogio.start();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_quantidade DATABASE\n");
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
                    {QStringLiteral("bancada"), 990103}});
    executaPreparo(db, Preparo,
                   {{QStringLiteral("estacao"), NomeEstacao()}, {QStringLiteral("porta"), int(balanca.porta())}});
    std::printf("boxes_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toLongLong());
    const int etiquetas =
        qEnvironmentVariableIsSet("TAVRO_BENCH_ETIQUETAS") ? qEnvironmentVariableIntValue("TAVRO_BENCH_ETIQUETAS") : 50;
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;

    int status = 0;
    std::vector<double> taxas, paradas;
    std::vector<int> depoisDoCancela;
    naEstacaoBench([&](TF_ImpressaoEtiquetas& e) {
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        QTest::keyClick(&e, Qt::Key_F1);
        e.Edit2->setFocus();
        QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
        QTest::keyClick(e.Edit2, Qt::Key_Return);
        // Weighed on the scale: the standard weight the product comes with is unticked.
        if (e.CheckBox5->isChecked()) {
            e.CheckBox5->setFocus();
            e.CheckBox5->click();
        }
        espera([&] { return e.NovaPesagem(); }, 5000);
        if (!e.CheckBox1->isEnabled()) {
            std::fprintf(stderr, "multiple labels are not offered for the product\n");
            status = 1;
            return;
        }
        e.CheckBox1->click();
        balanca.poe(7500, 2);
        if (!espera([&] { return e.BitBtn3->isEnabled(); }, 10000)) {
            std::fprintf(stderr, "the box was not accepted from the scale\n");
            status = 1;
            return;
        }
        TF_ImpressaoEtiquetaQuantidade* d = e.QuantidadeEtiquetas();
        // The dialog is worked from a timer once it is in its own modal loop.
        QTimer dialogo;
        bool trabalhado = false;
        QObject::connect(&dialogo, &QTimer::timeout, [&] {
            if (trabalhado || !d->isVisible() || QApplication::activeModalWidget() != d)
                return;
            trabalhado = true;
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d);
            // One run of `n` labels: Enter in the quantity; cancelled `cancelaEm` ns after
            // the Enter (0: never); `terminou` when the run said it ended. Returns the time
            // of the Enter.
            const auto roda = [&](int n, qint64 cancelaEm, qint64& cancelou, qint64& terminou) {
                d->nedQtdEtq->setFocus();
                d->nedQtdEtq->selectAll();
                QTest::keyClicks(d->nedQtdEtq, QString::number(n));
                cancelou = terminou = 0;
                const qint64 t0 = agora();
                QTest::keyClick(d->nedQtdEtq, Qt::Key_Return);
                TGeraEtiquetaTesteira* run = d->Emissao();
                if (!run)
                    return t0;
                QObject::connect(run, &TGeraEtiquetaTesteira::terminou, d, [&terminou] { terminou = agora(); });
                if (cancelaEm > 0)
                    QTimer::singleShot(int(cancelaEm / 1000000), d, [&cancelou, d] {
                        cancelou = agora();
                        QTest::mouseClick(d->SpeedButton1(), Qt::LeftButton);
                    });
                espera([&] { return terminou != 0; }, 60000);
                return t0;
            };
            for (int i = 0; i < 5 && status == 0; ++i) {
                const size_t antes = impressora.quantos();
                qint64 cancelou = 0, terminou = 0;
                const qint64 t0 = roda(etiquetas, 0, cancelou, terminou);
                if (!terminou || !espera([&] { return impressora.quantos() >= antes + size_t(etiquetas); }, 10000)) {
                    std::fprintf(stderr, "run %d: %zu of %d labels printed\n", i, impressora.quantos() - antes,
                                 etiquetas);
                    status = 1;
                    break;
                }
                const qint64 fim = impressora.trabalhos().back().fim;
                taxas.push_back(double(etiquetas) / (double(fim - t0) / 1e9));
            }
            // Cancelled half-way through (by the time the runs above took).
            const double porEtiqueta = taxas.empty() ? 0.02 : 1.0 / percentil(taxas, 0.5);
            for (int i = 0; i < 10 && status == 0; ++i) {
                qint64 cancelou = 0, terminou = 0;
                const qint64 metade = qint64(porEtiqueta * 1e9 * etiquetas / 2) + i * 3000000;
                (void)roda(etiquetas, metade, cancelou, terminou);
                if (!terminou || !cancelou) {
                    std::fprintf(stderr, "cancelled run %d did not stop\n", i);
                    status = 1;
                    break;
                }
                espera([&] { return e.EmissoesPendentes() == 0; }, 5000);
                QTest::qWait(50);
                int depois = 0;
                for (const auto& t : impressora.trabalhos())
                    if (t.fim > cancelou)
                        ++depois;
                paradas.push_back(double(terminou - cancelou) / 1e6);
                depoisDoCancela.push_back(depois);
            }
            QTest::mouseClick(d->B_Sair, Qt::LeftButton);
        });
        dialogo.start(10);
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        QTest::keyClick(&e, Qt::Key_F5); // returns once the dialog closed
        if (!trabalhado) {
            std::fprintf(stderr, "the quantity dialog did not open\n");
            status = 1;
        }
        balanca.tira();
    });
    if (!taxas.empty()) {
        std::printf("quantity_run_labels: %d\n", etiquetas);
        std::printf("quantity_run_labels_per_s_median: %.1f labels/s\n", percentil(taxas, 0.5));
        std::printf("quantity_run_labels_per_s_slowest: %.1f labels/s\n", percentil(taxas, 0.0));
    }
    if (!paradas.empty()) {
        std::printf("cancel_to_stop_runs: %zu\n", paradas.size());
        std::printf("cancel_to_stop_median: %.1f ms\n", percentil(paradas, 0.5));
        std::printf("cancel_to_stop_max: %.1f ms\n", percentil(paradas, 1.0));
        std::printf("labels_after_cancel_max: %d labels\n",
                    *std::max_element(depoisDoCancela.begin(), depoisDoCancela.end()));
    }
    std::fflush(stdout);
    executaPreparo(db, Desfaz, {});
    db = QSqlDatabase();
    tavro::modulo::LibExit();
    return status;
}
