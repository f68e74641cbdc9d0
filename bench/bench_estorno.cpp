// Reversal and second copy at the weighing station, as the operator works them: the
// operator logs in (password and Enter); boxes of the station's order are written for
// this workstation among the data set's boxes.
//   reversal: F11, the label typed into the label-entry dialog with the reason; from the
//   click on OK to the station's success message (shown once the reversal committed);
//   second copy: F10, the password, the label and the reason; from the click on OK to
//   the printer's connection closing with the label (a socket printer played here).
// Median and 99th percentile over TAVRO_BENCH_CAIXAS boxes each (200 by default).
// Usage: bench_estorno DATABASE (the benchmark cluster of bench/run.sh, or any database
// built by db/tavro-db --demo). Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "EstacaoBench.h"
#include "ImpressoraBench.h"
#include "Medicao.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasDetalhe.h"
#include "U_Rotinas.h"
#include "U_VerificaSenha.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

QElapsedTimer g_relogio;
qint64 agora()
{
    return g_relogio.nsecsElapsed();
}

const char* const Preparo = R"(
DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca IN
  (SELECT id_parametro_balanca FROM tavro_pcp.parametro_balanca WHERE estacao = :estacao);
DELETE FROM tavro_pcp.parametro_balanca WHERE estacao = :estacao;
INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, tipo_leitor, porta_impressora_1)
VALUES (990102, 1, :estacao, 'T', 'PRN');
INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, imprimir_etiqueta_desossa)
SELECT 990102, 'Bench', session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_rh.funcionario WHERE upper(username) = upper(session_user));
UPDATE tavro_rh.funcionario SET permite_impressao_2_via = 1 WHERE upper(username) = upper(session_user);
INSERT INTO tavro_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_pcp.usuario_linha_producao WHERE upper(usuario) = upper(session_user) AND id_linha_producao = 1);
DELETE FROM tavro_pcp.parametro_usuario_estorno WHERE upper(usuario) = upper(session_user);
INSERT INTO tavro_pcp.parametro_usuario_estorno (codigo_empresa, usuario, tipo_permissao_estorno, forma_leitura)
VALUES (1, session_user, 'T', 'M');
UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_producao = )" DIA_PRODUCAO_ESTACAO R"( WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.parametros SET quantidade_segunda_via = 1000000 WHERE codigo_empresa = 1
)";

} // namespace

int main(int argc, char** argv)
{
    g_relogio.start();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_estorno DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    // The station's set-up notices (this workstation weighs no box here: no scale) are
    // answered and noted; the benchmark's own windows are worked by its steps.
    QTimer avisos;
    QObject::connect(&avisos, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto* mb = qobject_cast<QMessageBox*>(w); mb && mb->button(QMessageBox::Ok)) {
            std::fprintf(stderr, "notice: %s\n", qPrintable(mb->text()));
            mb->button(QMessageBox::Ok)->click();
        } else if (w->objectName() == QLatin1String("F_MensagemPadrao")) {
            if (auto* l = w->findChild<QLabel*>(QStringLiteral("lblMsg")))
                std::fprintf(stderr, "notice: %s\n", qPrintable(l->text()));
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("btnOk")))
                b->click();
        }
    });
    avisos.start(50);
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    Impressora impressora(agora);
    {
        QSettings s(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
        s.setValue(QStringLiteral("printer/PRN"), impressora.porta());
    }
    QSqlDatabase db = tavro::Data_Base();
    executaPreparo(db, Preparo, {{QStringLiteral("estacao"), NomeEstacao()}});
    std::printf("boxes_in_database: %lld\n",
                tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toLongLong());
    const int medidas =
        qEnvironmentVariableIsSet("TAVRO_BENCH_CAIXAS") ? qEnvironmentVariableIntValue("TAVRO_BENCH_CAIXAS") : 200;
    // Box numbers of this run: ten digits, above the data set's.
    const qint64 base = 9000000000LL + (QDateTime::currentSecsSinceEpoch() % 9000) * 100000;
    const auto novaCaixa = [&](int i) {
        const QString numero = QString::number(base + i);
        tavro::executa(db,
                       QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                                      " sequencial_produto, peso, producao, id_tabela_pcp, id_item_tabela_pcp,"
                                      " id_linha_producao, nome_terminal, data_etiqueta, data_producao, codigo_empresa)"
                                      " VALUES (nextval('tavro_pcp.sq_lote_entrada'), :n, 101, 18.5, 1, 7101, 710101,"
                                      " 1, :t, localtimestamp(0), current_date, 1)"),
                       {{QStringLiteral("n"), numero}, {QStringLiteral("t"), NomeEstacao()}});
        return numero;
    };
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;

    int status = 0;
    std::vector<double> estornos, copias;
    naEstacaoBench([&](TF_ImpressaoEtiquetas& e) {
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        // Types the label and the reason into the dialog; returns when OK was clicked.
        const auto informa = [](QWidget* w, const QString& numero, qint64& t0) {
            auto* d = static_cast<TF_ImpressaoEtiquetasDetalhe*>(w);
            d->Edit1->setFocus();
            QTest::keyClicks(d->Edit1, numero);
            QTest::keyClick(d->Edit1, Qt::Key_Return);
            if (!espera([&] { return d->SpeedButton2()->isEnabled(); }, 5000))
                return false;
            QLineEdit* motivo = d->pnlMotivoEstorno->isVisibleTo(d) ? d->edtMotivoEstorno : d->Edit3;
            motivo->setFocus();
            QTest::keyClicks(motivo, QStringLiteral("1"));
            QTest::keyClick(motivo, Qt::Key_Tab);
            t0 = agora();
            QTest::mouseClick(d->SpeedButton2(), Qt::LeftButton);
            return true;
        };
        // Each window is worked once it is the active modal window, from a timer (never
        // from inside another window's step, so that each modal loop returns in turn).
        QTimer vigia;
        std::deque<std::function<bool()>> passos; // a step returns true once its window was worked
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (passos.empty())
                return;
            const auto passo = passos.front();
            if (passo())
                passos.pop_front();
        });
        vigia.start(1);
        // The dialog's step: the label and reason typed and OK; Cancel when it refused.
        const auto dialogo = [&informa](const QString& numero, qint64& t0, bool& ok) {
            return [&informa, numero, pt0 = &t0, pok = &ok] {
                auto* d = static_cast<TF_ImpressaoEtiquetasDetalhe*>(modal("F_ImpressaoEtiquetasDetalhe"));
                if (!d)
                    return false;
                *pok = informa(d, numero, *pt0);
                if (!*pok)
                    QTest::mouseClick(d->SpeedButton1(), Qt::LeftButton);
                return true;
            };
        };
        for (int i = 0; i < medidas && status == 0; ++i) {
            const QString numero = novaCaixa(2 * i);
            qint64 t0 = 0, t1 = 0;
            bool ok = false, sucesso = false;
            passos = {dialogo(numero, t0, ok), [&] {
                          QWidget* m = modal("F_ImpressaoEtiquetasMensagem");
                          if (!m)
                              return false;
                          t1 = agora();
                          sucesso = m->findChild<QLabel*>(QStringLiteral("Panel1"))
                                        ->text()
                                        .contains(QStringLiteral("realizado com sucesso"));
                          QTest::mouseClick(m->findChild<QPushButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
                          return true;
                      }};
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            QTest::keyClick(&e, Qt::Key_F11);
            passos.clear();
            if (!ok || !sucesso) {
                std::fprintf(stderr, "reversal %d (%s) did not complete\n", i, qPrintable(numero));
                status = 1;
                break;
            }
            estornos.push_back(double(t1 - t0) / 1e6);
        }
        for (int i = 0; i < medidas && status == 0; ++i) {
            const QString numero = novaCaixa(2 * i + 1);
            const size_t antes = impressora.quantos();
            qint64 t0 = 0;
            bool ok = false;
            passos = {[&] {
                          auto* s = static_cast<TF_VerificaSenha*>(modal("F_VerificaSenha"));
                          if (!s)
                              return false;
                          s->Usuario()->setText(e.Contexto().operador);
                          s->Senha()->setText(qEnvironmentVariable("TAVRO_DB_PASSWORD"));
                          QTest::mouseClick(s->SpeedButton2(), Qt::LeftButton);
                          return true;
                      },
                      dialogo(numero, t0, ok)};
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            QTest::keyClick(&e, Qt::Key_F10);
            passos.clear();
            if (!ok || !espera([&] { return impressora.quantos() > antes; }, 10000)) {
                std::fprintf(stderr, "second copy %d (%s) did not print\n", i, qPrintable(numero));
                status = 1;
                break;
            }
            copias.push_back(double(impressora.trabalhos().back().fim - t0) / 1e6);
            espera([&] { return e.EmissoesPendentes() == 0; }, 5000);
        }
    });
    if (!estornos.empty()) {
        std::printf("reversal_boxes: %zu\n", estornos.size());
        std::printf("reversal_ok_to_commit_median: %.1f ms\n", percentil(estornos, 0.5));
        std::printf("reversal_ok_to_commit_p99: %.1f ms\n", percentil(estornos, 0.99));
    }
    if (!copias.empty()) {
        std::printf("second_copy_boxes: %zu\n", copias.size());
        std::printf("second_copy_ok_to_last_byte_median: %.1f ms\n", percentil(copias, 0.5));
        std::printf("second_copy_ok_to_last_byte_p99: %.1f ms\n", percentil(copias, 0.99));
    }
    std::fflush(stdout);
    db = QSqlDatabase();
    tavro::modulo::LibExit();
    return status;
}
