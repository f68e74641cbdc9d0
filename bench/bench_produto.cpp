// The station's product entry as a barcode reader works it: the operator logs in
// (password and Enter) and starts production with F1 on a line that identifies products
// by barcode; a keyboard reader types a GTIN-13 and Enter, alternating two products (every
// reading is a new entry: order search, product checks, record, lot, tares, print date).
//   scan_to_ready: from the reading's first key to the station ready to weigh the
//   product read (its record loaded, its defaults set), median and 99th percentile over
//   200 readings; the entry runs in the Enter key's handler, so this is also the longest
//   step on the window's thread (the reader's 200 ms must hold around it);
//   round_trips_per_entry: what the station's connection sent per reading, counted as
//   the database's transactions (in auto-commit each preparation, run and release of a
//   prepared statement is one: about three per statement).
// TAVRO_BENCH_LEITURAS=N measures N readings for a quick try.
// Usage: bench_produto DATABASE (the benchmark cluster of bench/run.sh, or any database
// built by db/tavro-db --demo). Prints one line per figure: "name: value unit". What it
// changes (the line's identification, this computer's station rows) is put back at the end.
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

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void sql(const QString& comando, const QVariantMap& binds = {})
{
    tavro::executa(tavro::Data_Base(), comando, binds);
}

// Transactions of the database so far, this session's included (flushed first).
qlonglong transacoes()
{
    sql(QStringLiteral("SELECT pg_stat_force_next_flush()"));
    sql(QStringLiteral("SELECT 1")); // the flush happens at the end of a transaction
    return tavro::primeiroValor(tavro::Data_Base(),
                                QStringLiteral("SELECT xact_commit + xact_rollback FROM pg_stat_database"
                                               " WHERE datname = current_database()"))
        .toLongLong();
}

const char* const Preparo = R"(
DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca IN
  (SELECT id_parametro_balanca FROM tavro_pcp.parametro_balanca WHERE estacao = :estacao);
DELETE FROM tavro_pcp.parametro_balanca WHERE estacao = :estacao;
INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, tipo_leitor)
VALUES (990103, 1, :estacao, 'T');
INSERT INTO tavro_pcp.parametro_balanca_item
    (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao, comunicacao, ip, ip_porta,
     inicio_string, posicoes_peso, tamanho_string, numero_decimais, posicoes_estab, caracter_estab, caracter_zerada,
     utiliza_estabilizacao_balanca, tamanho_buffer)
VALUES (990103, 990103, 61, 1, 'I', '127.0.0.1', 9, 2, 1, 7, 3, 8, 'S', 'M', 1, 0);
INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, imprimir_etiqueta_desossa)
SELECT 990103, 'Bench', session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_rh.funcionario WHERE upper(username) = upper(session_user));
INSERT INTO tavro_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_pcp.usuario_linha_producao WHERE upper(usuario) = upper(session_user) AND id_linha_producao = 1);
INSERT INTO tavro_pcp.parametro_lote_usuario (id_parametro_lote, usuario)
SELECT l.id_parametro_lote, session_user::text FROM tavro_pcp.parametro_lote l WHERE l.codigo_empresa = 1
   AND NOT EXISTS (SELECT 1 FROM tavro_pcp.parametro_lote_usuario u
                    WHERE u.id_parametro_lote = l.id_parametro_lote AND u.usuario = session_user::text);
UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_item_tabela_pcp IN (710101, 710102);
UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_producao = )" DIA_PRODUCAO_ESTACAO R"( WHERE id_tabela_pcp = 7101;
UPDATE tavro_pcp.linha_producao SET identifica_produto_produzir = 'B', localiza_op_said_prod_codbarra = 0
 WHERE id_linha_producao = 1
)";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_produto DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    // A message on screen is said and answered (a reading that shows one is no entry).
    int mensagens = 0;
    QTimer vigia;
    vigiaMensagens(vigia, false, 50, &mensagens);
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    const QVariant identificacao = tavro::primeiroValor(
        tavro::Data_Base(),
        QStringLiteral("SELECT identifica_produto_produzir FROM tavro_pcp.linha_producao WHERE id_linha_producao = 1"));
    for (const QString& comando : QString::fromUtf8(Preparo).split(QLatin1Char(';')))
        sql(comando, comando.contains(QLatin1String(":estacao"))
                         ? QVariantMap{{QStringLiteral("estacao"), NomeEstacao()}}
                         : QVariantMap{});
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;

    bool ok = false;
    qlonglong leiturasBench = qEnvironmentVariableIntValue("TAVRO_BENCH_LEITURAS", &ok);
    const int leituras = ok && leiturasBench > 0 ? int(leiturasBench) : 200;
    const QString gtin[] = {QStringLiteral("7891234510013"), QStringLiteral("7891234510020")};
    const QString produto[] = {QStringLiteral("1001"), QStringLiteral("1002")};
    int status = 0;
    naEstacaoBench([&](TF_ImpressaoEtiquetas& e) {
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        QTest::keyClick(&e, Qt::Key_F1);
        if (!e.Edit2->isEnabled()) {
            std::fprintf(stderr, "production did not start (no scale for this workstation?)\n");
            status = 1;
            return;
        }
        // What the count itself adds to the database's transactions.
        const qlonglong c0 = transacoes();
        const double contagem = double(transacoes() - c0);
        std::vector<double> ms;
        int falhas = 0;
        const qlonglong antes = transacoes();
        for (int i = 0; i < leituras; ++i) {
            const int k = i % 2;
            e.Edit2->setFocus();
            QElapsedTimer t;
            t.start();
            QTest::keyClicks(e.Edit2, gtin[k]);
            QTest::keyClick(e.Edit2, Qt::Key_Return);
            const bool pronto = e.ProdutoPronto() &&
                                e.DetalhesProduto().value(QStringLiteral("codigo_produto")).toString() == produto[k];
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!pronto)
                ++falhas;
        }
        const qlonglong depois = transacoes();
        std::printf("scan_to_ready_median: %.2f ms\n", percentil(ms, 0.5));
        std::printf("scan_to_ready_p99: %.2f ms\n", percentil(ms, 0.99));
        std::printf("scan_to_ready_max: %.2f ms\n", *std::max_element(ms.begin(), ms.end()));
        std::printf("round_trips_per_entry: %.1f\n", (double(depois - antes) - contagem) / leituras);
        if (falhas > 0 || mensagens > 0) {
            std::fprintf(stderr, "readings not ready: %d, messages: %d\n", falhas, mensagens);
            status = 1;
        }
    });
    tavro::executa(tavro::Data_Base(),
                   QStringLiteral("UPDATE tavro_pcp.linha_producao SET identifica_produto_produzir = :i"
                                  " WHERE id_linha_producao = 1"),
                   {{QStringLiteral("i"), identificacao}});
    sql(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca = 990103"));
    sql(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca WHERE id_parametro_balanca = 990103"));
    tavro::modulo::LibExit();
    return status;
}
