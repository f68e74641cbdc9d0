// The production order the station chooses for a product, worked as the plant does: the
// operator logs in, starts production with F1, types the product and Enter (or reads an
// order label after F7), the station's messages are answered on screen, and another
// workstation changes the order on a connection of its own.
#include "Banco.h"
#include "DiaProducao.h"
#include "Modal.h"
#include "NaEstacao.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>

using namespace tavro;
using namespace tavro::estacao;

namespace {

const QString Senha = QStringLiteral("ordem7");

using Simulador = teste::SimuladorBalanca;
using teste::alvo;

using Respondedor = teste::RespondedorMensagens;

// The field is cleared first because it can still hold the previous code: ordemInativa enters 1001
// twice, and without the clear the second search would be for 10011001. The callers read the
// station's order and product right after this returns, so they count on Return having finished
// the search.
void digitaProduto(TF_ImpressaoEtiquetas& e, const QString& codigo)
{
    e.Edit2->setFocus();
    e.Edit2->clear();
    QTest::keyClicks(e.Edit2, codigo);
    QTest::keyClick(e.Edit2, Qt::Key_Return);
}

} // namespace

// Tests that open the station follow one path: fixture rows are written through m_adm, the scale
// simulator and the message responder are created, and the steps run inside a callback that copies
// what the screen shows into locals. The checks come after the station is left, because QCOMPARE
// and QVERIFY return only from the function they stand in and inside the callback would not end
// the test. The rows live in one database shared by all tests, so init() puts back the settings
// that tests change.
class TstEstacaoOrdem : public QObject {
    Q_OBJECT
    QString m_operador;
    // Filled by estacaoDeTeste() in initTestCase, so no call of adm() or caixas() may come before
    // it. The tests write their fixtures and read back boxes through it.
    QSqlDatabase m_adm;

    void adm(const QString& comando) { teste::sql(m_adm, comando); }
    // Counts boxes of the fixture orders only. The number means something only as a difference: a
    // test takes it before and after its steps and expects the same value.
    int caixas()
    {
        return primeiroValor(m_adm, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada"
                                                   " WHERE id_tabela_pcp IN (7101, 9101, 9102)"))
            .toInt();
    }

    // The station shown for the operator's default line with the scale simulator as the
    // workstation's scale; `passos` run once its set-up ended, then it is left.
    void naEstacao(Simulador& balanca, Respondedor&, const std::function<void(TF_ImpressaoEtiquetas&)>& passos)
    {
        // The simulator's port has to be stored before the station opens, since the station is to
        // find its scale during set-up. The unnamed Respondedor parameter is not used here; it
        // makes each caller have a responder alive while the station runs, so that a message box
        // does not hold up the steps.
        teste::balancaDaEstacao(m_adm, balanca.porta);
        teste::naEstacao(Senha, passos);
    }

private slots:
    void initTestCase()
    {
        // Has to come first: it sets the operator and opens m_adm, which every statement below
        // needs.
        m_operador = teste::estacaoDeTeste(QStringLiteral("ORD"), Senha, m_adm);
        teste::modeloBalancaGenerica(m_adm);
        adm(QStringLiteral(
            "UPDATE tavro_rh.funcionario SET imprimir_etiq_industrializado = 1 WHERE id_funcionario = 90"));
        // A product of two orders of the deboning line: yesterday's and today's.
        adm(QStringLiteral("INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao,"
                           " sequencial_linha, id_material, id_embalagem, peso_liquido, peso_bruto, dias_validade,"
                           " imprimir_etiqueta_producao, limite_minimo_peso, limite_maximo_peso,"
                           " codigo_unidade_medida) VALUES (901, '9001', 'ACEM BOVINO RESFRIADO', 1, 1, 1, 18, 19, 30,"
                           " 1, 1, 30, 'KG')"));
        // Sequence 901 is the key used in the order items, while '9001' is the code typed on the
        // screen. The orders that hold this product are inserted by the tests themselves.
        adm(QStringLiteral("INSERT INTO tavro_ven.produto_ean (codigo_ean, sequencial_produto, codigo_empresa, padrao)"
                           " VALUES ('7891234590015', 901, 1, '13')"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET dias_limite_producao = 2"));
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        // Deleted in the reverse of the order in which they were created.
        delete F_Erro;
        delete DataModule_Library;
    }
    // Qt Test calls this before each data row, not just before each test function, so the rows of
    // one test cannot pass their changes on to the next. A test that needs another setting makes
    // it after this has run.
    void init()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET tipo_processo = 'D', permite_selecionar_op = 0,"
                           " localiza_op_said_prod_codbarra = 0, codigo_fabrica = '7' WHERE id_linha_producao = 1"));
        // Undoes ordemInativa, which sets 7101 to 'I', and the "closed" row, which sets 'C' with a
        // closing date. Orders 9101 and 9102 are not touched here: the tests that use them delete
        // and insert them again.
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL"
                           " WHERE id_tabela_pcp IN (7101, 7102)"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A' WHERE id_tabela_pcp = 7101"));
        // Removes the history row 9001 that the "paused" case inserts and keeps rows 1 and 2. It
        // has to run before the next statement, which clears data_fim on all remaining rows and
        // would otherwise leave the pause open as well.
        adm(QStringLiteral("DELETE FROM tavro_pcp.historico_horas_tabela_pcp WHERE id_historico_horas_tabela_pcp > 2"));
        adm(QStringLiteral("UPDATE tavro_pcp.historico_horas_tabela_pcp SET data_fim = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET utiliza_controle_producao = 0, hora_inicio_dia = '05:00'"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 0"));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        // escolhaDaOrdem and ordemGenericaEEscolhida move this lot to the origin of the line type
        // under test; here it goes back to the one for the type 'D' set above.
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET origem = 'P' WHERE id_parametro_lote = 1501"));
    }

    // The production day: the day's start and the clock are read as times of day.
    void diaProducao_data()
    {
        QTest::addColumn<QString>("agora");
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<int>("diasAtras");
        // Thirty seconds before the day starts still belongs to the day before, hence one day
        // back.
        QTest::newRow("05:59, day at 06:00") << "05:59:30"
                                             << "06:00" << 1;
        QTest::newRow("05:59, day at 6:00") << "05:59:30"
                                            << "6:00" << 1;
        QTest::newRow("06:00, day at 06:00") << "06:00:00"
                                             << "06:00" << 0;
        // Tells a comparison of times from one of texts: as text "06:00:00" sorts before "6:00",
        // which would give the day before, while as times they are equal and the day has begun.
        QTest::newRow("06:00, day at 6:00") << "06:00:00"
                                            << "6:00" << 0;
        // The same trap with two digits: "10:00:00" sorts before "6:00" as text, yet ten o'clock
        // is four hours into the day.
        QTest::newRow("10:00, day at 6:00") << "10:00:00"
                                            << "6:00" << 0;
        QTest::newRow("05:00, day at 10:00") << "05:00:00"
                                             << "10:00" << 1;
        // With no start time, or one that cannot be read such as "6h", the calendar date stands,
        // even ten minutes after midnight.
        QTest::newRow("no start time") << "00:10:00"
                                       << "" << 0;
        QTest::newRow("start time unreadable") << "00:10:00"
                                               << "6h" << 0;
    }
    void diaProducao()
    {
        QFETCH(QString, agora);
        QFETCH(QString, inicio);
        QFETCH(int, diasAtras);
        // The first of a month, so that one day back has to cross into February: the expected date
        // is then 28 February 2026.
        const QDate hoje(2026, 3, 1);
        QCOMPARE(DiaProducao(QDateTime(hoje, QTime::fromString(agora, QStringLiteral("HH:mm:ss"))), inicio),
                 hoje.addDays(-diasAtras));
    }

    // The order chosen for a typed product on a line with yesterday's order (priority 2)
    // and today's (priority 1), at the edge of a production day that starts at 06:00, in
    // a session whose clock is set to that edge; a line of type "I" always takes the
    // priority list; the selector is enabled only where the line lets the operator choose.
    void escolhaDaOrdem_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<QString>("relogio");
        QTest::addColumn<int>("permite");
        QTest::addColumn<qlonglong>("esperada");
        QTest::addColumn<int>("listadas");
        // At 05:59 the production day is still yesterday's, so 9101 is expected although 9102 has
        // the better priority. Date and priority point to different orders on purpose, which shows
        // which of them decided.
        QTest::newRow("05:59, day at 06:00") << "D"
                                             << "06:00"
                                             << "05:59" << 0 << 9101LL << 1;
        QTest::newRow("05:59, day at 6:00") << "D"
                                            << "6:00"
                                            << "05:59" << 0 << 9101LL << 1;
        // One minute later the day has begun and today's order 9102 is expected.
        QTest::newRow("06:00, day at 06:00") << "D"
                                             << "06:00"
                                             << "06:00" << 0 << 9102LL << 1;
        QTest::newRow("06:00, day at 6:00") << "D"
                                            << "6:00"
                                            << "06:00" << 0 << 9102LL << 1;
        // Letting the operator choose changes what is listed, from one order to two, but not the
        // order chosen at first.
        QTest::newRow("operator may choose") << "D"
                                             << "06:00"
                                             << "05:59" << 1 << 9101LL << 2;
        // Same clock as the first row and the opposite result: for type "I" priority 1 wins over
        // priority 2 and the production day does not decide.
        QTest::newRow("type I takes the priority list") << "I"
                                                        << "06:00"
                                                        << "05:59" << 0 << 9102LL << 1;
    }
    void escolhaDaOrdem()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, inicio);
        QFETCH(QString, relogio);
        QFETCH(int, permite);
        QFETCH(qlonglong, esperada);
        QFETCH(int, listadas);
        // The session's clock: the wanted time of day on the nearest day, as a zone offset
        // of whole minutes (the seconds stay the server's: far from the next minute).
        const auto segundos = [this] {
            return primeiroValor(m_adm, QStringLiteral("SELECT CAST(extract(second FROM clock_timestamp()) AS int)"))
                .toInt();
        };
        // Leaves about 15 seconds of the server's minute for opening the station and searching. If
        // the minute turned in between, a session set to 05:59 would read 06:00 and the other
        // order would be right. The wait is at most about 15 seconds, well inside the limit of 30.
        QVERIFY(QTest::qWaitFor([&] { return segundos() < 45; }, 30000));
        // Read as UTC whatever the time zone of this connection is, because the offset below is
        // counted from UTC.
        const QDateTime utc =
            primeiroValor(m_adm, QStringLiteral("SELECT CAST(clock_timestamp() AT TIME ZONE 'UTC' AS timestamp(0))"))
                .toDateTime();
        // The server's seconds are added to the wanted time so that the difference to UTC is a
        // whole number of minutes, as the zone text has no place for seconds. With the server at
        // second 20, 05:59 becomes 05:59:20.
        const QTime hora = QTime::fromString(relogio, QStringLiteral("HH:mm")).addSecs(utc.time().second());
        qint64 deslocamento = 0;
        QDate dia;
        // Tries the wanted time on the day before, the same day and the day after, and keeps the
        // shortest shift, which is never more than about half a day. With 22:10:20 UTC and 05:59
        // wanted, the same day is 16 h 11 min back and the next day 7 h 49 min ahead, so the next
        // day is kept with 28140 seconds.
        for (int d = -1; d <= 1; ++d) {
            const qint64 s = utc.secsTo(QDateTime(utc.date().addDays(d), hora));
            // The invalid date marks that nothing was kept yet. Without that test the starting
            // shift of 0 would beat every candidate, as no absolute value is smaller.
            if (!dia.isValid() || std::llabs(s) < std::llabs(deslocamento)) {
                deslocamento = s;
                dia = utc.date().addDays(d);
            }
        }
        // The size is split from the sign so that hours and minutes can be cut out by division:
        // 28140 gives 7 hours and a rest of 2940 seconds, which is 49 minutes, and the zone
        // becomes "XXX-07:49".
        const qint64 a = std::llabs(deslocamento);
        // POSIX zone: "XXX-hh:mm" is east of Greenwich.
        const QString zona = QStringLiteral("XXX%1%2:%3")
                                 .arg(deslocamento >= 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                 .arg(a / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(a % 3600 / 60, 2, 10, QLatin1Char('0'));
        // The items go before the orders they belong to. Rows left by an earlier data row would
        // otherwise collide with the ids inserted below.
        adm(QStringLiteral("DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp IN (9101, 9102)"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.tabela_pcp WHERE id_tabela_pcp IN (9101, 9102)"));
        // Yesterday and today are counted from the date of the shifted session, not from the date
        // of the machine or of the server, since the station will compare them with that session's
        // clock.
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao,"
                               " id_linha_producao, descricao, prioridade) VALUES"
                               " (9101, 1, CAST(:ontem AS date), 1, 'Acém de ontem', 2),"
                               " (9102, 1, CAST(:hoje AS date), 1, 'Acém de hoje', 1)"),
                {{QStringLiteral("ontem"), dia.addDays(-1)}, {QStringLiteral("hoje"), dia}});
        // Each item id is its order's id times 100 plus 1; the check of the item at the end relies
        // on this.
        adm(QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                           " sequencial_produto, situacao, quantidade_produzir, tolerancia, id_parametro_lote,"
                           " prioridade_producao) VALUES (910101, 9101, 901, 'A', 400, 5, 1501, 1),"
                           " (910201, 9102, 901, 'A', 400, 5, 1501, 1)"));
        executa(m_adm, QStringLiteral("UPDATE tavro_pcp.parametros SET hora_inicio_dia = :h"),
                {{QStringLiteral("h"), inicio}});
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.linha_producao SET tipo_processo = :t, permite_selecionar_op = :p"
                               " WHERE id_linha_producao = 1"),
                {{QStringLiteral("t"), tipo}, {QStringLiteral("p"), permite}});
        // The order's lot belongs to the line's kind of production.
        executa(m_adm, QStringLiteral("UPDATE tavro_pcp.parametro_lote SET origem = :o WHERE id_parametro_lote = 1501"),
                {{QStringLiteral("o"), DescricaoTipoLinha(tipo).origem}});

        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        double ordem = 0;
        QVariant ordemDetalhe, itemDetalhe;
        int contagem = -1;
        bool habilitado = false;
        QDate diaDaSessao;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            // The zone is set on the station's own connection, because the clock to be shifted is
            // the one its queries read. The last argument, false, makes it last for the session
            // and not just for the current transaction. It has to precede F1 and the search.
            executa(Data_Base(), QStringLiteral("SELECT set_config('TimeZone', :z, false)"),
                    {{QStringLiteral("z"), zona}});
            // Kept to prove that the shift took effect. A wrong zone then shows up as a wrong date
            // and not as a puzzling choice of order.
            diaDaSessao = DataHoraServidor().date();
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("9001"));
            ordem = e.vIdTabelaPcP;
            ordemDetalhe = e.DetalhesProduto().value(QStringLiteral("id_tabela_pcp"));
            itemDetalhe = e.DetalhesProduto().value(QStringLiteral("id_item_tabela_pcp"));
            contagem = e.cmbPrioridadeOP->count();
            habilitado = e.cmbPrioridadeOP->isEnabled();
            // Gives the session its default zone back, so that nothing that runs later on this
            // connection sees the shifted clock.
            executa(Data_Base(), QStringLiteral("RESET TimeZone"));
        });
        // No message may have come up; if one did, its text is shown as the reason for the
        // failure.
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(diaDaSessao, dia);
        QCOMPARE(qlonglong(ordem), esperada);
        // Order and item of one row.
        QCOMPARE(ordemDetalhe.toLongLong(), esperada);
        // For order 9101 the item has to be 910101. An order taken from one row and an item from
        // another, such as 9101 with 910201, fails here.
        QCOMPARE(itemDetalhe.toLongLong(), esperada * 100 + 1);
        QCOMPARE(contagem, listadas);
        QCOMPARE(habilitado, permite == 1);
    }

    // An order made inactive while its product is on the entry: the next search says so
    // and turns the entry, second copies and reversals off.
    void ordemInativa()
    {
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        double antes = 0;
        // The flags start as true, the opposite of what is expected, so the test cannot pass on
        // values that the steps never wrote.
        bool entrada = true, segundaVia = true, estorno = true, estornoUltima = true;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1001"));
            antes = e.vIdTabelaPcP;
            // Changed after the first search has accepted the order. The station can only notice
            // by reading the order's state again when the same product is entered a second time.
            adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'I' WHERE id_tabela_pcp = 7101"));
            digitaProduto(e, QStringLiteral("1001"));
            entrada = e.Edit2->isEnabled();
            segundaVia = e.B_SegundaVia->isEnabled();
            estorno = e.B_Estorno->isEnabled();
            estornoUltima = e.b_EstornaUltimaEtiqueta->isEnabled();
        });
        QCOMPARE(antes, 7101.0);
        // The texts are joined, so this also checks that the message came up exactly once. The
        // blank at its end is part of the text.
        QCOMPARE(r.textos.join(QLatin1Char('|')),
                 QStringLiteral("A Ordem de Produção escolhida como padrão (7101 - Desossa do dia) está Inativa! "));
        QVERIFY(!entrada);
        QVERIFY(!segundaVia);
        QVERIFY(!estorno);
        QVERIFY(!estornoUltima);
    }

    // An order without a production date (generic) found by the priority list is listed
    // in the selector with the dated one; an order made inactive at another workstation and
    // then picked in the selector is refused as the search refuses it.
    void ordemGenericaEEscolhida()
    {
        adm(QStringLiteral("DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_tabela_pcp IN (9101, 9102)"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.tabela_pcp WHERE id_tabela_pcp IN (9101, 9102)"));
        // The order without a date gets priority 2 and the dated one priority 1, which fixes both
        // the order chosen at first and the sequence in the selector.
        adm(QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao,"
                           " id_linha_producao, descricao, prioridade) VALUES"
                           " (9101, 1, NULL, 1, 'Acém genérico', 2), (9102, 1, current_date, 1, 'Acém de hoje', 1)"));
        adm(QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                           " sequencial_produto, situacao, quantidade_produzir, tolerancia, id_parametro_lote,"
                           " prioridade_producao) VALUES (910101, 9101, 901, 'A', 400, 5, 1501, 1),"
                           " (910201, 9102, 901, 'A', 400, 5, 1501, 1)"));
        // The priority list is the path for type 'I', and the selector has to be enabled so that
        // the key press below can change it.
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET tipo_processo = 'I', permite_selecionar_op = 1"
                           " WHERE id_linha_producao = 1"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET origem = 'I' WHERE id_parametro_lote = 1501"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QStringList listadas;
        double escolhida = 0;
        bool entradaAntes = false, entradaDepois = true;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("9001"));
            for (int i = 0; i < e.cmbPrioridadeOP->count(); ++i)
                listadas << e.cmbPrioridadeOP->itemText(i);
            escolhida = e.vIdTabelaPcP;
            entradaAntes = e.Edit2->isEnabled();
            // The selector was filled before this change and still offers 9101, so the refusal has
            // to come from a fresh look at the order when it is picked.
            adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'I' WHERE id_tabela_pcp = 9101"));
            e.cmbPrioridadeOP->setFocus();
            // One step down from the first entry, 9102, lands on 9101. A key is used so that the
            // change arrives as the operator's own.
            QTest::keyClick(e.cmbPrioridadeOP, Qt::Key_Down);
            entradaDepois = e.Edit2->isEnabled();
        });
        QCOMPARE(listadas,
                 (QStringList{QStringLiteral("9102 - Acém de hoje"), QStringLiteral("9101 - Acém genérico")}));
        QCOMPARE(escolhida, 9102.0);
        QVERIFY(entradaAntes);
        QCOMPARE(r.textos.join(QLatin1Char('|')),
                 QStringLiteral("A Ordem de Produção escolhida como padrão (9101 - Acém genérico) está Inativa! "));
        QVERIFY(!entradaDepois);
    }

    // The order label read after F7: the order number alone, or "OP", the order in nine
    // digits and the product; a label with letters or of an unknown order is refused
    // before it reaches the database as a number.
    void etiquetaDaOrdem_data()
    {
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QString>("produto");
        QTest::addColumn<qlonglong>("item");
        QTest::addColumn<QString>("mensagem");
        const QString recusada = QStringLiteral("Ordem de Produção não Localizada para a Etiqueta Lida!");
        // A bare order number names no product; the expected one is 1001, with the order's item
        // 710101.
        QTest::newRow("order number") << "7101"
                                      << "1001" << 710101LL << "";
        // Splits into "OP", 000007101 and 1002: nine digits for the order, the rest for the
        // product.
        QTest::newRow("OP, order and product") << "OP0000071011002"
                                               << "1002" << 710102LL << "";
        // The third character is the letter O, not a zero, so the text is no number even though it
        // looks like 7101.
        QTest::newRow("letters") << "71O1"
                                 << "" << 0LL << recusada;
        QTest::newRow("OP with letters in the order") << "OP00000710X1002"
                                                      << "" << 0LL << recusada;
        QTest::newRow("unknown order") << "999999"
                                       << "" << 0LL << recusada;
        // Order 7101 and product 9001 both exist, but the order has no item for the product, so
        // the pair is refused like an unknown order.
        QTest::newRow("OP of a product not in the order") << "OP0000071019001"
                                                          << "" << 0LL << recusada;
    }
    void etiquetaDaOrdem()
    {
        QFETCH(QString, etiqueta);
        QFETCH(QString, produto);
        QFETCH(qlonglong, item);
        QFETCH(QString, mensagem);
        // init() turns this off, so it is turned on here, before the station opens on the line.
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET localiza_op_said_prod_codbarra = 1"
                           " WHERE id_linha_producao = 1"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QString lido, campo;
        QVariant itemDetalhe;
        double ordem = 0;
        bool focoNaEtiqueta = false;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            QTest::keyClick(alvo(e), Qt::Key_F7);
            // Checked separately because the keys below are sent straight to the field and do not
            // prove that F7 moved the focus there.
            focoNaEtiqueta = e.edtEtiqueta->hasFocus();
            QTest::keyClicks(e.edtEtiqueta, etiqueta);
            QTest::keyClick(e.edtEtiqueta, Qt::Key_Return);
            lido = e.Edit2->text();
            campo = e.edtEtiqueta->text();
            ordem = e.vIdTabelaPcP;
            itemDetalhe = e.DetalhesProduto().value(QStringLiteral("id_item_tabela_pcp"));
        });
        QVERIFY(focoNaEtiqueta);
        QCOMPARE(r.textos.join(QLatin1Char('|')), mensagem);
        QCOMPARE(lido, produto);
        // The field has to be empty after a refused label as well as after an accepted one, so the
        // next reading does not join onto the old text.
        QVERIFY(campo.isEmpty());
        // For a refused label only the message and the empty fields are checked, not the order
        // that the station holds.
        if (mensagem.isEmpty()) {
            QCOMPARE(ordem, 7101.0);
            QCOMPARE(itemDetalhe.toLongLong(), item);
        }
    }

    // The next order of the product typed by hand: the product stays what was typed.
    // A question that comes up while the order-label field holds text takes the focus:
    // the label is not read inside it; it is read when the operator leaves the field.
    void etiquetaDaOrdemDuranteQuestao()
    {
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QStringList naQuestao, depois;
        QString textoAposQuestao, textoAoSair;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1001"));
            e.edtEtiqueta->setFocus();
            // A text that is bound to be refused: if the station reads it at any moment, the
            // refusal message gives it away.
            QTest::keyClicks(e.edtEtiqueta, QStringLiteral("OPABC"));
            // Takes the focus from the field while it holds text. Were the label read on that loss
            // of focus, the refusal would already be among the messages copied on the next line.
            modal::aviso(QStringLiteral("Pergunta da estação"), &e);
            naQuestao = r.textos;
            textoAposQuestao = e.edtEtiqueta->text();
            // The message box took the activation with it. The window has to be active again, or
            // the focus changes below would not reach the fields as they do for an operator.
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            e.edtEtiqueta->setFocus();
            // Leaving with the Tab reason stands for the operator moving on, which is when the
            // label is to be read. The refusal may come a little later, hence the wait of up to
            // three seconds that follows.
            e.Edit2->setFocus(Qt::TabFocusReason);
            (void)QTest::qWaitFor([&] { return r.textos.size() > naQuestao.size(); }, 3000);
            depois = r.textos;
            textoAoSair = e.edtEtiqueta->text();
        });
        QCOMPARE(naQuestao, QStringList{QStringLiteral("Pergunta da estação")});
        QCOMPARE(textoAposQuestao, QStringLiteral("OPABC"));
        QCOMPARE(depois, (QStringList{QStringLiteral("Pergunta da estação"),
                                      QStringLiteral("Ordem de Produção não Localizada para a Etiqueta Lida!")}));
        QVERIFY(textoAoSair.isEmpty());
    }

    // Calls the search for the next order directly after 1001 was entered. The product field has
    // to keep the typed code, the order read back is 7101 and no message may come up.
    void proximaOrdemMantemProduto()
    {
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QString produto;
        double ordem = 0;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1001"));
            e.LocalizaProximaOrdem();
            produto = e.Edit2->text();
            ordem = e.vIdTabelaPcP;
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(produto, QStringLiteral("1001"));
        QCOMPARE(ordem, 7101.0);
    }

    // The products the order still has to produce for the process, on a line with
    // processes: sorted as chosen, with the product entered kept current after a refresh.
    void gradeDeProdutos()
    {
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QStringList porDescricao, porProducao;
        QString atualAntes, atualDepois, percentual, caixasTexto;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            e.DBLookupComboBox2->setFocus();
            QTest::keyClick(e.DBLookupComboBox2, Qt::Key_Down); // Miúdos Bovinos, with processes
            // Read only after the line was changed, because the process belongs to the line now
            // selected. The fixture rows below are tied to it so that the grid lists them.
            const QVariantMap p{{QStringLiteral("p"), e.Contexto().idProcesso()}};
            executa(m_adm,
                    QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET id_processo = :p, codigo_unidade_medida = 'P'"
                                   " WHERE id_tabela_pcp = 7102"),
                    p);
            executa(m_adm,
                    QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                                   " sequencial_produto, situacao, quantidade_produzir, prioridade_producao,"
                                   " id_processo, codigo_unidade_medida) VALUES (710202, 7102, 102, 'A', 100, 2, :p,"
                                   " 'P')"),
                    p);
            // Two boxes of 20 for product 3101 and none for 1002, so the sort by production has to
            // differ from the one by description.
            adm(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto,"
                               " peso, id_tabela_pcp, id_item_tabela_pcp)"
                               " SELECT nextval('tavro_pcp.sq_lote_entrada'), 'GRADE' || g, 311, 20, 7102, 710201"
                               "   FROM generate_series(1, 2) g"));
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("3101"));
            // The product code is in column 1 of the grid; the row sequence of these codes is what
            // shows the sorting.
            const auto codigos = [&] {
                QStringList c;
                for (int i = 0; i < e.ctrlProdutos->model()->rowCount(); ++i)
                    c << e.ctrlProdutos->model()->index(i, 1).data().toString();
                return c;
            };
            const auto atual = [&] {
                const QModelIndex i = e.ctrlProdutos->currentIndex();
                return i.isValid() ? e.ctrlProdutos->model()->index(i.row(), 1).data().toString() : QString();
            };
            porDescricao = codigos();
            const int linha = int(porDescricao.indexOf(QStringLiteral("3101")));
            // If the product is not listed, the row is -1 and the texts stay empty. The
            // comparisons after the station is left then fail, instead of an invalid row being
            // used here.
            if (linha >= 0) {
                e.ctrlProdutos->setCurrentIndex(e.ctrlProdutos->model()->index(linha, 0));
                percentual = e.ctrlProdutos->model()->index(linha, 3).data().toString();
                caixasTexto = e.ctrlProdutos->model()->index(linha, 2).data().toString();
            }
            atualAntes = atual();
            e.cmbClassificar->setFocus();
            QTest::keyClick(e.cmbClassificar, Qt::Key_Down); // Código Produto
            QTest::keyClick(e.cmbClassificar, Qt::Key_Down); // Mais Produzido
            porProducao = codigos();
            // Compared by product code and not by row number: the sort moves 3101 from the second
            // row to the first, and the current row has to move with it.
            atualDepois = atual();
        });
        // The clean-up stands before the checks because a failed check returns from the function
        // at once, and init() does not undo these rows. The boxes go before the item list is cut
        // back.
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE numero_caixa LIKE 'GRADE%'"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 710202"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET id_processo = NULL WHERE id_tabela_pcp = 7102"));
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(porDescricao, (QStringList{QStringLiteral("1002"), QStringLiteral("3101")}));
        QCOMPARE(porProducao, (QStringList{QStringLiteral("3101"), QStringLiteral("1002")}));
        QCOMPARE(atualAntes, QStringLiteral("3101"));
        QCOMPARE(atualDepois, QStringLiteral("3101"));
        QCOMPARE(caixasTexto, QStringLiteral("2 CX"));
        // The two boxes of 20 make the 40, and 40 is 13.33% of 300.
        QVERIFY2(percentual.startsWith(QStringLiteral("13.33% 40")), qPrintable(percentual));
    }

    // The order is closed or paused at another workstation between the product's entry
    // and the confirmation of a weighed box: no label, and the operator is told.
    void ordemMudaAntesDaConfirmacao_data()
    {
        QTest::addColumn<QString>("mudanca");
        // Two statements in one text, split at the semicolon when they are run, so neither may
        // contain one. The open history entry is ended first and the paused one added after it,
        // which leaves the pause as the only open entry of the order.
        QTest::newRow("paused by production control")
            << "UPDATE tavro_pcp.historico_horas_tabela_pcp SET data_fim = localtimestamp(0)"
               " WHERE id_tabela_pcp = 7101 AND data_fim IS NULL;"
               " INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp,"
               " situacao) VALUES (9001, 7101, 'P')";
        QTest::newRow("closed")
            << "UPDATE tavro_pcp.tabela_pcp SET situacao = 'C', data_encerramento = localtimestamp(0)"
               " WHERE id_tabela_pcp = 7101";
    }
    void ordemMudaAntesDaConfirmacao()
    {
        QFETCH(QString, mudanca);
        // Switched off by init(). It has to be on before the station opens, as the pause is
        // recorded only in the production control's history and not in the order itself.
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET utiliza_controle_producao = 1"));
        QSqlDatabase outra = teste::conectar(QStringLiteral("outra_estacao"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        // The scale starts empty, so the station can see a new weighing begin before the box is
        // put on.
        balanca.comando("p 0.000");
        const int antes = caixas();
        Respondedor r;
        bool pronta = false;
        double ordem = 0;
        naEstacao(balanca, r, [&](TF_ImpressaoEtiquetas& e) {
            // Clicked and not set from code, so that the station reacts as it does to the
            // operator. The click comes only if the box is ticked, since otherwise it would tick
            // it.
            if (e.CheckBox2->isChecked())
                QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1001"));
            ordem = e.vIdTabelaPcP;
            (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
            balanca.comando("estabiliza 7.500 4");
            // The confirm button being enabled marks the moment between weighing and confirmation.
            // Changing the order any earlier would test the product's entry and not the
            // confirmation.
            pronta = QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
            for (const QString& c : mudanca.split(QLatin1Char(';')))
                teste::sql(outra, c);
            QTest::keyClick(alvo(e), Qt::Key_F5);
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 5000);
            // Leaves time for a second message or a late box, which the checks below would then
            // catch.
            QTest::qWait(300);
        });
        outra.close();
        QCOMPARE(ordem, 7101.0);
        QVERIFY(pronta);
        QCOMPARE(r.textos.join(QLatin1Char('|')),
                 QStringLiteral("Ordem de Produção inválida!\rVerifique se a OP existe e foi iniciada pelo controle "
                                "de Produção"));
        // The message alone is not enough: the count shows that no box was recorded before or
        // after it.
        QCOMPARE(caixas(), antes);
    }
};

// Supplies main() with a QApplication, which the station's widgets need. The .moc file has to be
// included here because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TstEstacaoOrdem)
#include "tst_estacao_ordem.moc"
