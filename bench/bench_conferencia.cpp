// Internal labels and pre-labels at the weighing station, as the operator works them:
// the operator logs in, starts production (F1) and types the product.
//   internal label: product 1004 opens "Etiquetas Lidas"; each label is typed into the
//   dialog's field with Enter; from the Enter to the label in the list (checked against
//   the order item, the product and the internal-label table);
//   pre-label: product 1005, F9, the pre-label typed with Enter; from the Enter to the
//   dialog closed with the pre-label accepted (checks, the station's product entry).
// The preparation adds 1,000,000 internal labels and 1,000,000 pre-labels (half of them
// already made into boxes) once. Median and 99th percentile over TAVRO_BENCH_LEITURAS
// readings each (200 by default).
// Usage: bench_conferencia DATABASE. Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "EstacaoBench.h"
#include "Medicao.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaConferencia.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_LeituraPreEtiqueta.h"
#include "U_Rotinas.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

// Times two kinds of barcode entry by sending key presses to the real station window. main points
// the module at the database, runs this script and then works the station inside naEstacaoBench.
// The key press that opens a dialog returns only when that dialog has closed, so the work inside
// it is queued beforehand in passos and started by a one-millisecond timer. Samples and status
// belong to main and are printed after the station closes. The script must run after
// estacaoDeTeclado, whose row 990183 its first insert refers to, and the codes typed later depend
// on the id ranges created here.
const char* const Preparo = R"(
INSERT INTO tavro_pcp.parametro_balanca_item
    (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao, comunicacao, ip, ip_porta,
     inicio_string, posicoes_peso, tamanho_string, numero_decimais, posicoes_estab, caracter_estab, caracter_zerada,
     utiliza_estabilizacao_balanca, tamanho_buffer)
VALUES (990183, 990183, 61, 1, 'I', '127.0.0.1', 9, 2, 1, 7, 3, 8, 'S', 'M', 1, 0);
INSERT INTO tavro_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_pcp.usuario_linha_producao WHERE upper(usuario) = upper(session_user) AND id_linha_producao = 1);
INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, imprimir_etiqueta_desossa)
SELECT 990183, 'Bench', session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_rh.funcionario WHERE upper(username) = upper(session_user));
INSERT INTO tavro_pcp.parametro_lote_usuario (id_parametro_lote, usuario)
SELECT 1501, session_user WHERE NOT EXISTS
  (SELECT 1 FROM tavro_pcp.parametro_lote_usuario WHERE id_parametro_lote = 1501 AND usuario = session_user);
UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL, data_producao = )" DIA_PRODUCAO_ESTACAO
                            R"( WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp IN (710103, 710104);
UPDATE tavro_pcp.linha_producao SET utiliza_pre_etq_quantidade = 0, pre_etiqueta_saida_producao = 0,
       pre_etiqueta_idalfanumerico = 0, pre_etiqueta_id_tabela_pcp = 0 WHERE id_linha_producao = 1;
UPDATE tavro_pcp.etiqueta_interna SET id_lote_entrada = NULL WHERE codigo_barra LIKE '000071010300001004%';
INSERT INTO tavro_pcp.etiqueta_interna (id_etiqueta_interna, codigo_barra, id_lote_entrada)
SELECT 831000 + n, '0000710103' || '00001004' || lpad(n::text, 4, '0'), NULL
  FROM generate_series(7, 9999) AS n
 WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.etiqueta_interna WHERE id_etiqueta_interna = 831007);
INSERT INTO tavro_pcp.etiqueta_interna (id_etiqueta_interna, codigo_barra, id_lote_entrada)
SELECT 900000000 + n, lpad((8000000000 + n / 10000)::text, 10, '0') || '00001004' || lpad((n % 10000)::text, 4, '0'),
       CASE WHEN n % 2 = 0 THEN n END
  FROM generate_series(0, 999999) AS n
 WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.etiqueta_interna WHERE id_etiqueta_interna = 900000000);
INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, sequencial_produto, id_linha_producao, pecas, amostra, id_tabela_pcp)
SELECT 900000000 + n, 105, 1, 12, 'N', 7101
  FROM generate_series(0, 999999) AS n
 WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.pre_etiqueta WHERE id_pre_etiqueta = 900000000);
INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,
                                           data_criacao, mensagem_erro, id_tabela_pcp, origem_automatica)
SELECT nextval('tavro_pcp.sq_producao_automatica'), 1, 900000000 + n, 1000000000 + n, localtimestamp(0),
       'Gerado Lote Entrada (Saída de Produção)', 7101, 0
  FROM generate_series(0, 499999) AS n
 WHERE NOT EXISTS (SELECT 1 FROM tavro_pcp.producao_automatica WHERE id_pre_etiqueta = 900000000)
)";

// Selecting the old text first makes the typed text replace it in a line edit. When Enter opens a
// modal dialog, the call returns only after that dialog closes, so whatever must happen inside it
// has to be queued before calling.
void digita(QWidget* campo, const QString& texto)
{
    campo->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(campo))
        e->selectAll();
    QTest::keyClicks(campo, texto);
    QTest::keyClick(campo, Qt::Key_Return);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_conferencia DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    QTimer avisos;
    // Nobody is there to answer a notice, and a modal one would hold up the key press that caused
    // it. Closing it here lets the interrupted step go on and find out by its own check whether
    // the reading was accepted.
    QObject::connect(&avisos, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        // A message box without an Ok button is not answered here; it stays open and is then named
        // by vigiaModal.
        if (auto* mb = qobject_cast<QMessageBox*>(w); mb && mb->button(QMessageBox::Ok)) {
            std::fprintf(stderr, "notice: %s\n", qPrintable(mb->text()));
            mb->button(QMessageBox::Ok)->click();
        } else if (w->objectName() == QLatin1String("F_ImpressaoEtiquetasMensagem")) {
            const auto* painel = w->findChild<QLabel*>(QStringLiteral("Panel1"));
            std::fprintf(stderr, "notice: %s\n",
                         qPrintable(painel && !painel->text().isEmpty() ? painel->text()
                                                                        : w->property("textoMensagem").toString()));
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("SpeedButton1")))
                b->click();
        } else if (w->objectName() == QLatin1String("F_MensagemPadrao")) {
            if (auto* l = w->findChild<QLabel*>(QStringLiteral("lblMsg")))
                std::fprintf(stderr, "notice: %s\n", qPrintable(l->text()));
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("btnOk")))
                b->click();
        }
    });
    avisos.start(50);
    // A window nobody works (the benchmark would wait on it) is named on stderr.
    QTimer vigiaModal;
    // This only reports: it names whichever modal window is active at the tick, whether stuck or
    // still being worked, and closes nothing.
    QObject::connect(&vigiaModal, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            std::fprintf(stderr, "waiting on window %s (%s)\n", qPrintable(w->objectName()),
                         qPrintable(w->windowTitle()));
    });
    vigiaModal.start(5000);
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    QSqlDatabase db = tavro::Data_Base();
    // A keyboard-reader station with one network scale (nobody listens: no box is weighed).
    estacaoDeTeclado(db, 990183);
    // The script can run again on the same database. It clears id_lote_entrada on the labels about
    // to be read, and each bulk insert tests just the first id of its range, which is enough
    // because a single INSERT adds all its rows or none. The producao_automatica insert tests
    // id_pre_etiqueta, since its own key comes from a sequence.
    executaPreparo(db, Preparo);
    std::printf("boxes_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toLongLong());
    std::printf(
        "internal_labels_in_database: %lld\n",
        tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.etiqueta_interna")).toLongLong());
    std::printf("pre_labels_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.pre_etiqueta")).toLongLong());
    // The upper limit keeps the label numbers within what the script inserts: they start at 7, so
    // 9000 readings end at 9006, below the last one, 9999, and still four digits. A value that is
    // not a number reads as 0 and becomes 1, not 200.
    const int medidas = std::clamp(
        qEnvironmentVariableIsSet("TAVRO_BENCH_LEITURAS") ? qEnvironmentVariableIntValue("TAVRO_BENCH_LEITURAS") : 200,
        1, 9000);
    // Both globals are created before the station opens and deleted only after naEstacaoBench has
    // returned.
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;

    int status = 0;
    std::vector<double> internas, pres;
    naEstacaoBench([&](TF_ImpressaoEtiquetas& e) {
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        // A mouse click, unlike setChecked, also emits the clicked signal, as an operator's click
        // would.
        if (e.CheckBox2->isChecked())
            QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
        QTest::keyClick(&e, Qt::Key_F1);
        // Internal labels: the check dialog opens with the product; each reading timed.
        QTimer vigia;
        std::deque<std::function<bool()>> passos;
        // A step that returns false stays at the front and is tried again at the next tick, which
        // is how it waits for its dialog to appear; one that returns true is removed.
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (!passos.empty() && passos.front()())
                passos.pop_front();
        });
        vigia.start(1);
        passos.push_back([&] {
            // The cast is unchecked and relies on the object name alone. modal also gives null on
            // the tick where it merely activates the window, so the step may need another try.
            auto* d = static_cast<TF_ImpressaoEtiquetaConferencia*>(modal("F_ImpressaoEtiquetaConferencia"));
            if (!d)
                return false;
            QAbstractItemModel* lista = d->grdEtq->model();
            for (int i = 0; i < medidas; ++i) {
                // The 18 fixed characters are the order item 0000710103 and the product 00001004;
                // the last four count up from 0007, so no label is read twice in a run.
                const QString codigo = QStringLiteral("000071010300001004%1").arg(7 + i, 4, 10, QLatin1Char('0'));
                d->edtCodBarManual->setFocus();
                QTest::keyClicks(d->edtCodBarManual, codigo);
                const int antes = lista->rowCount();
                QElapsedTimer t;
                t.start();
                QTest::keyClick(d->edtCodBarManual, Qt::Key_Return);
                // The time is taken before the row count is looked at, so the check is not part of
                // the figure. The new row must already be in the list when the key press returns.
                const qint64 ns = t.nsecsElapsed();
                if (lista->rowCount() != antes + 1) {
                    std::fprintf(stderr, "internal label %s was not accepted\n", qPrintable(codigo));
                    status = 1;
                    break;
                }
                internas.push_back(double(ns) / 1e6);
            }
            // Reached after a refused label too: without closing the dialog, the digita call that
            // opened it would not return.
            QTest::keyClick(d, Qt::Key_Escape);
            return true;
        });
        digita(e.Edit2, QStringLiteral("1004"));
        // Drops the step if the dialog never opened, so that it cannot run against a later window.
        passos.clear();
        if (status != 0)
            return;
        // Pre-labels of the pre-weighing product, each read with F9.
        digita(e.Edit2, QStringLiteral("1005"));
        for (int i = 0; i < medidas && status == 0; ++i) {
            // Nine digits of product, ten of pre-label id and five of pieces, 00012 matching the
            // 12 the script stores. The offset i * 997 % 499999 keeps ids between 900500000 and
            // 900999998, above the half already made into boxes, which ends at 900499999. It
            // spreads the readings without repeating: i = 1 gives 900500997 and i = 502 wraps
            // round to 900500495.
            const QString codigo = QStringLiteral("%1").arg(1005, 9, 10, QLatin1Char('0')) +
                                   QStringLiteral("%1").arg(900500000 + i * 997 % 499999, 10, 10, QLatin1Char('0')) +
                                   QStringLiteral("00012");
            bool aceita = false;
            passos = {[&] {
                auto* d = static_cast<TF_LeituraPreEtiqueta*>(modal("F_LeituraPreEtiqueta"));
                if (!d)
                    return false;
                d->edtEtiqueta->setFocus();
                QTest::keyClicks(d->edtEtiqueta, codigo);
                QElapsedTimer t;
                t.start();
                QTest::keyClick(d->edtEtiqueta, Qt::Key_Return);
                // The dialog may close after the key press has returned, so its closing is polled
                // every millisecond, which can add about that much to the figure. The result is
                // read once it is hidden, so the dialog object must still exist then.
                aceita = espera([&] { return !d->isVisible(); }, 5000) && d->result() == QDialog::Accepted;
                if (aceita)
                    pres.push_back(double(t.nsecsElapsed()) / 1e6);
                else
                    QTest::mouseClick(d->btnCancelar, Qt::LeftButton);
                return true;
            }};
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            QTest::keyClick(&e, Qt::Key_F9);
            // The step holds references to codigo and aceita, which end with this iteration, so it
            // must not stay queued. If no dialog opened, aceita is still false and the reading
            // counts as refused.
            passos.clear();
            if (!aceita) {
                std::fprintf(stderr, "pre-label %s was not accepted\n", qPrintable(codigo));
                status = 1;
            }
        }
    });
    // A series with no samples is left out. One cut short by a refusal still prints what it
    // collected, with its count, and the exit status is 1.
    if (!internas.empty()) {
        std::printf("internal_label_readings: %zu\n", internas.size());
        std::printf("internal_label_accepted_median: %.2f ms\n", percentil(internas, 0.5));
        // percentil picks a measured sample and does not interpolate: with 200 readings, 0.99 *
        // 199 + 0.5 is 197.51, so index 197, the third largest.
        std::printf("internal_label_accepted_p99: %.2f ms\n", percentil(internas, 0.99));
    }
    if (!pres.empty()) {
        std::printf("pre_label_readings: %zu\n", pres.size());
        std::printf("pre_label_confirmed_median: %.2f ms\n", percentil(pres, 0.5));
        std::printf("pre_label_confirmed_p99: %.2f ms\n", percentil(pres, 0.99));
    }
    delete F_Erro;
    delete DataModule_Library;
    return status;
}
