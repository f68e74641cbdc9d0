// On the large plant history: putting one pallet away (a real addressing window,
// offscreen, reads 300 pallet labels, each at a fresh address batch) and opening the
// label inquiry of a box with a long history; a chamber transfer of 10,000 boxes.
// Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "Medicao.h"
#include "Modal.h"
#include "Modulo.h"
#include "NumEdit.h"
#include "U_ConsultaEtiqueta.h"
#include "U_Datamodule_Library.h"
#include "U_EnderecamentoCaixaTransferencia.h"
#include "U_EnderecamentoPallet.h"
#include "U_Pallet.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// Works the real windows by calling their handlers directly, with no keyboard or mouse events,
// against the database named in the first argument. Each of the three parts first writes or resets
// its own rows, then times the handler, then counts the outcome, and prints its timings only when
// that count is right, so work that was not done never passes for fast work. The parts share one
// connection and one parent window, and each ends with its rows removed or, for the pallets, set
// to a fixed state. A failed check does not stop the run; it shows in the exit status.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString banco = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bench_grande");
    // The directory is deleted when this object is destroyed, so it is declared before the windows
    // and outlives them.
    QTemporaryDir pasta;
    moduloNoBancoBench(banco, pasta.path());
    const QSqlDatabase db = tavro::Data_Base();
    // One condition serves the reset, the count and the closing update, and the reading loop must
    // skip the same ids. It covers 400 ids less the 40 multiples of ten, so 360 pallets.
    const QString pallets = QStringLiteral("id_pallet BETWEEN 1000001 AND 1000400 AND id_pallet % 10 <> 0");
    tavro::executa(db, QStringLiteral("UPDATE tavro_pcp.parametros SET mensagem_automatica = 0"));
    // Clearing the address matters for the check further down: it counts pallets standing at 1004
    // or 2002, and leftovers of an earlier run would be counted too.
    tavro::executa(
        db,
        QStringLiteral("UPDATE tavro_pcp.pallet SET situacao = 'C', id_endereco_almoxarifado = NULL WHERE ") + pallets);
    estacaoDeTeclado(db, 998);
    TF_Pallet janela;
    // The global points at a stack object, so it is valid only while main runs.
    F_Pallet = &janela;
    janela.show();
    QCoreApplication::processEvents();
    TF_EnderecamentoPallet e(&janela);
    // With a parent, the widget needs this flag to be a top-level window of its own. Changing
    // window flags hides a widget, so it comes before show().
    e.setWindowFlag(Qt::Window);
    e.show();
    QCoreApplication::processEvents();
    std::vector<double> tempos;
    int n = 0;
    // Stops after 330 readings, at id 1000366: 36 full tens give 324 pallets and six more follow.
    // The other 30 pallets of the range are not read.
    for (qlonglong id = 1000001; id <= 1000400 && n < 330; ++id) {
        if (id % 10 == 0)
            continue;
        // A new address starts a new batch: each reading puts one pallet away.
        e.nEdtEndereco->setValue(n % 2 ? 2002 : 1004);
        // Setting the value from code moves no focus, so the exit handler is called by hand. It
        // runs before the clock starts, which leaves the address change out of the figure.
        e.edtEnderecoExit();
        QElapsedTimer t;
        t.start();
        e.ComDataPacketLeitorPacket(QStringLiteral("P%1").arg(id));
        // The post-increment counts every reading but keeps only those with n from 30 to 329,
        // which makes 300 samples.
        if (n++ >= 30) // the first readings warm the connection
            tempos.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(tempos.begin(), tempos.end());
    const int enderecados =
        tavro::primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro_pcp.pallet WHERE id_endereco_almoxarifado "
                                                "IN (1004, 2002) AND ") +
                                     pallets)
            .toInt();
    std::printf("pallets_put_away: %d pallets\n", enderecados);
    if (confereIgual("pallets put away", enderecados, n)) {
        figura("put_away_one_pallet_p50_2m_boxes", percentil(tempos, 0.5), "ms");
        figura("put_away_one_pallet_p99_2m_boxes", percentil(tempos, 0.99), "ms");
    }

    // The inquiry of a box with a long history: its production, 200 block/release entries, 40 days of
    // quarter declassification, 30 consumptions in deboning and 30 stock cancellations.
    const QString limpaHistorico =
        QStringLiteral("DELETE FROM tavro_pcp.bloqueio_producao WHERE id_lote_entrada = 10000003;"
                       "DELETE FROM tavro_pcp.desclassificacao_quarto WHERE id_lote_entrada = 10000003;"
                       "DELETE FROM tavro_pcp.desossa_pesagem WHERE id_lote_entrada = 10000003;"
                       "DELETE FROM tavro_mat.movimento_saida WHERE id_lote_entrada = 10000003");
    // The text has no semicolon after the last DELETE, so the split yields exactly four commands
    // and no empty one.
    for (const QString& comando : limpaHistorico.split(QLatin1Char(';')))
        tavro::executa(db, comando);
    // Even n gives 'B' and odd n 'D', 100 of each, one hour apart: n = 1 falls on 1 January at
    // 01:00, n = 200 on 9 January at 08:00.
    tavro::executa(
        db, QStringLiteral("INSERT INTO tavro_pcp.bloqueio_producao (id_lote_entrada, tipo, data, usuario, motivo) "
                           "SELECT 10000003, CASE WHEN n % 2 = 0 THEN 'B' ELSE 'D' END, "
                           "       TIMESTAMP '2026-01-01' + (n || ' hours')::interval, 'BENCH', 'motivo ' || n "
                           "  FROM generate_series(1, 200) n"));
    // n / 2 is an integer division, so the 80 rows fall on 40 days, two a day with different
    // reasons: n = 0 and 1 give reasons 1 and 2 on 1 February. The row check below counts 40 for
    // them, not 80.
    tavro::executa(
        db, QStringLiteral(
                "INSERT INTO tavro_pcp.desclassificacao_quarto (id_lote_entrada, id_motivo_desclassificacao, data) "
                "SELECT 10000003, 1 + n % 3, TIMESTAMP '2026-02-01' + (n / 2 || ' days')::interval "
                "  FROM generate_series(0, 79) n"));
    tavro::executa(
        db, QStringLiteral("INSERT INTO tavro_pcp.desossa_pesagem (id_lote_entrada, id_tabela_pcp, id_linha_producao, "
                           "peso, data, usuario) "
                           "SELECT 10000003, 7001, 1, 20, TIMESTAMP '2026-03-01' + (n || ' hours')::interval, 'BENCH' "
                           "  FROM generate_series(1, 30) n"));
    tavro::executa(
        db, QStringLiteral(
                "INSERT INTO tavro_mat.movimento_saida (id_lote_entrada, tipo, data, usuario, codigo_almoxarifado) "
                "SELECT 10000003, 'C', TIMESTAMP '2026-04-01' + (n || ' hours')::interval, 'BENCH', 1 "
                "  FROM generate_series(1, 30) n"));
    TF_ConsultaEtiqueta consulta(&janela);
    consulta.setWindowFlag(Qt::Window);
    consulta.show();
    QCoreApplication::processEvents();
    std::vector<double> consultas;
    for (int i = 0; i < 330; ++i) {
        consulta.edtCodBar->setText(QStringLiteral("H0000000003"));
        QElapsedTimer t;
        t.start();
        consulta.btnLocalizarClick();
        if (i >= 30)
            consultas.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("inquiry_history_rows: %d rows\n", consulta.Q_Operacoes->rowCount());
    // Its production and the 200 + 40 + 30 + 30 entries written above.
    if (confere(consulta.Q_Operacoes->rowCount() >= 301, "inquiry history rows", consulta.Q_Operacoes->rowCount(),
                301)) {
        figura("inquiry_long_history_p50_2m_boxes", percentil(consultas, 0.5), "ms");
        figura("inquiry_long_history_p99_2m_boxes", percentil(consultas, 0.99), "ms");
    }
    for (const QString& comando : limpaHistorico.split(QLatin1Char(';')))
        tavro::executa(db, comando);

    // A chamber transfer of 10,000 loose boxes (chamber 90 to 91, no address): its duration and
    // the longest time the window went without handling its events.
    tavro::executa(
        db, QStringLiteral(
                "INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao, numero_camara, codigo_empresa) "
                "VALUES (90, 90, 'Câmara de ensaio A', 90, 1), (91, 91, 'Câmara de ensaio B', 91, 1) "
                "ON CONFLICT DO NOTHING"));
    // The boxes of the transfer and every history row they got go at the start and at the
    // end, so that every run measures the same tables.
    const auto limpaTransferencia = [&db] {
        // History rows go before the boxes whose id they carry, the order a foreign key between
        // them would require.
        tavro::executa(db, QStringLiteral("DELETE FROM tavro_pcp.enderecamento_caixa "
                                          "WHERE id_lote_entrada BETWEEN 90000001 AND 90010000"));
        tavro::executa(db, QStringLiteral("DELETE FROM tavro_pcp.lote_entrada "
                                          "WHERE id_lote_entrada BETWEEN 90000001 AND 90010000"));
    };
    const QString abertas =
        QStringLiteral("SELECT count(*) FROM tavro_pcp.enderecamento_caixa WHERE data_saida IS NULL");
    limpaTransferencia();
    // Counted over the whole table, and only after the clean-up, so that rows left by an
    // interrupted run do not raise the figure compared at the end.
    const int abertasAntes = tavro::primeiroValor(db, abertas).toInt();
    // g = 1 becomes id 90000001 with number T000000001, and g = 10000 becomes id 90010000, exactly
    // the range the clean-up deletes.
    tavro::executa(
        db, QStringLiteral(
                "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, "
                "  peso, id_camara, codigo_empresa) "
                "SELECT 90000000 + g, 'T' || lpad(g::text, 9, '0'), DATE '2026-12-14', "
                "       CASE WHEN g % 2 = 0 THEN 101 ELSE 102 END, 20, 90, 1 FROM generate_series(1, 10000) g"));
    {
        // Answers Yes to whatever the transfer asks, since nobody is there to do so; the empty
        // script set after the click removes it again.
        tavro::modal::definirRoteiro([](QWidget*, const QString&) { return int(QMessageBox::Yes); });
        TF_EnderecamentoCaixaTransferencia t(&janela);
        t.setWindowFlag(Qt::Window);
        t.show();
        t.EditOrigem->setValue(90);
        t.btnLocalizarClick();
        const int listadas = t.Q_Caixas->rowCount();
        t.EditDestino->setValue(91);
        t.EditDestinoExit();
        QElapsedTimer relogio, total;
        double maiorPausa = 0;
        QTimer pulso;
        // Timeouts are delivered only when events are handled, so the gap between two of them
        // shows how long the window was busy. Timeouts at 5, 10 and 60 ms give 50.
        QObject::connect(&pulso, &QTimer::timeout, [&] {
            maiorPausa = std::max(maiorPausa, double(relogio.nsecsElapsed()) / 1e6);
            relogio.restart();
        });
        pulso.start(5);
        // Starting this clock after the timer is harmless: no timeout can arrive before the click
        // handler handles events.
        relogio.start();
        total.start();
        t.SpeedButton1Click();
        const double duracao = double(total.nsecsElapsed()) / 1e6;
        pulso.stop();
        tavro::modal::definirRoteiro({});
        const int movidas =
            tavro::primeiroValor(
                db, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada "
                                   "WHERE id_lote_entrada BETWEEN 90000001 AND 90010000 AND id_camara = 91"))
                .toInt();
        const int historico =
            tavro::primeiroValor(
                db, QStringLiteral("SELECT count(*) FROM tavro_pcp.enderecamento_caixa "
                                   "WHERE id_lote_entrada BETWEEN 90000001 AND 90010000 AND data_saida IS NULL "
                                   "AND id_camara = 91 AND id_endereco_almoxarifado IS NULL"))
                .toInt();
        std::printf("transfer_boxes_listed: %d boxes\n", listadas);
        std::printf("transfer_10000_boxes_moved: %d boxes\n", movidas);
        // The single & evaluates all four checks even after one fails, so each is made; && would
        // stop at the first failure.
        const bool certo = confereIgual("boxes listed for the transfer", listadas, 10000) &
                           confereIgual("boxes moved to chamber 91", movidas, 10000) &
                           confereIgual("open history rows in chamber 91", historico, 10000) &
                           confereIgual("progress bar back at 0", t.pgrTranferencia->value(), 0);
        if (certo) {
            figura("transfer_10000_boxes_total", duracao, "ms", "<= 1000 ms", 0);
            figura("transfer_10000_boxes_longest_pause_of_window", maiorPausa, "ms", nullptr, 0);
        }
    }
    limpaTransferencia();
    const int abertasDepois = tavro::primeiroValor(db, abertas).toInt();
    confereIgual("open history rows after the clean-up", abertasDepois, abertasAntes);
    tavro::executa(
        db,
        QStringLiteral("UPDATE tavro_pcp.pallet SET situacao = 'E', id_endereco_almoxarifado = NULL WHERE ") + pallets);
    return verificacoesFalhas() ? 1 : 0;
}
