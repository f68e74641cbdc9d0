// Label runs: field and template layouts to a socket printer, box records and their
// undo with the motive (once, and all of it), box numbers, second copies, the values
// and keys of layouts, the user's print folder, the port lock and module unload.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "Roteiro.h"
#include "SecaoPorta.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_Rotinas.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavro;

namespace {
// Runs labels through TGeraEtiquetaTesteira against a test printer and a real database, then
// checks both the bytes that were sent and the rows that stay or are taken back. Tests fill a
// TEtiqueta with etiqueta or etiquetaComCaixa, start it with rodar and answer its messages through
// a Roteiro registered beforehand. The slots share one database and build on each other: layout
// 610 and pallet 1 are made by earlier slots, and shelves, station rows and number formats have to
// be put back after use. This constant is the exact output of layout 503 for box 0000100001.
const QByteArray CaixaCampos = "^XA^CI28^FO30,30^A0N,30,30^FD1001 PICANHA BOVINA RESFRIADA^FS"
                               "^FO30,75^A0N,40,40^FDPeso liquido: 18,350 kg^FS"
                               "^FO30,130^A0N,25,25^FDProducao: 14/12/2026^FS^FO30,170^BY2^BCN,80,Y,N,N^FD0000100001^FS"
                               "^XZ\r\n";
} // namespace

class TstGeraEtiqueta : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

    // Runs a label record to its end (messages answered by the caller's script).
    static bool rodar(const TEtiqueta& e)
    {
        // Stays false if the run goes away without reporting success, so a run that is refused
        // early counts as not printed.
        bool impressa = false;
        // The run continues after CriarEtq returns and its object disappears by itself when it is
        // over. The QPointer then turns null, which is the end signal awaited below; a plain
        // pointer would dangle.
        QPointer<TGeraEtiquetaTesteira> t = TGeraEtiquetaTesteira::CriarEtq(e, false);
        connect(t, &TGeraEtiquetaTesteira::terminou, t, [&](bool ok) { impressa = ok; });
        // Processes events while it waits, so messages and signals of the run are served. A run
        // that is still alive after 20 seconds aborts the program: its signal handler refers to
        // the local impressa, which is gone once this method returns.
        if (!QTest::qWaitFor([&] { return t.isNull(); }, 20000))
            qFatal("label run did not end");
        return impressa;
    }
    // Builds a label that prints an existing box and records nothing, since geraLoteEntrada is not
    // set here. Tests that expect new rows start from etiquetaComCaixa or set the flags
    // themselves.
    static TEtiqueta etiqueta(double layout, const QString& porta, const QString& caixa = QStringLiteral("0000100001"))
    {
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = 1;
        e.idLayoutImpressao = layout;
        e.portaImpressora = porta;
        e.numeroCaixa = caixa;
        e.codigoEmpresa = 1;
        return e;
    }
    // A box label that records its box on a loose shelf (product 101, line 1).
    static TEtiqueta etiquetaComCaixa(double layout, const QString& porta)
    {
        // The empty box number makes the run draw one from the sequence. The two flags below make
        // it write a box record and occupy a shelf slot, so a failing run has both to take back.
        TEtiqueta e = etiqueta(layout, porta, QString());
        e.geraLoteEntrada = true;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("A");
        e.sequencialProduto = 101;
        e.idLinhaProducao = 1;
        e.pesoLiquido = 20.5;
        e.qtdPC = 4;
        e.dataProducao = QDateTime(QDate(2026, 12, 15), QTime(8, 30));
        return e;
    }
    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }
    void layoutCampos(int id, const QString& sql, const QList<QStringList>& campos, int fixo = 0)
    {
        // novo_layout is not set here, which leaves this a layout made of separate field rows;
        // layoutModelo sets it to 1 for a single template text.
        executa(adm,
                QStringLiteral("INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, sql) VALUES (:id, "
                               "'teste', 1, :sql)"),
                {{QStringLiteral("id"), id}, {QStringLiteral("sql"), sql}});
        // The record takes the layout's own id as its key, so a layout made here has exactly one
        // record. fixo is that record's flag for fixed length, which decides what happens to
        // trailing blanks.
        executa(adm, QStringLiteral("INSERT INTO tavro_ven.layout_exp_registro VALUES (:id, :id, 1, :fixo)"),
                {{QStringLiteral("id"), id}, {QStringLiteral("fixo"), fixo}});
        // The braced list below is evaluated from left to right, so the key uses ordem before the
        // increment and the order column uses it after: the first field of layout 610 gets key
        // 61000 and order 1. A layout can hold 100 fields before its keys run into those of the
        // next id. An empty size is stored as NULL through NULLIF.
        int ordem = 0;
        for (const QStringList& c : campos) // tipo, formato, tamanho, conteudo, elimina
            executa(
                adm,
                QStringLiteral(
                    "INSERT INTO tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, "
                    "tipo, formato, tamanho, conteudo, elimina_espaco_vazio) "
                    "VALUES (:c, :id, :o, :t, :f, CAST(NULLIF(:tam, '') AS integer), :conteudo, CAST(:e AS integer))"),
                {{QStringLiteral("c"), id * 100 + ordem},
                 {QStringLiteral("id"), id},
                 {QStringLiteral("o"), ++ordem},
                 {QStringLiteral("t"), c[0]},
                 {QStringLiteral("f"), c[1]},
                 {QStringLiteral("tam"), c[2]},
                 {QStringLiteral("conteudo"), c[3]},
                 {QStringLiteral("e"), c[4]}});
    }

    void layoutModelo(int id, const QString& sql, const QString& modelo)
    {
        // Only the 203 dpi text is filled, so these layouts suit a station without a resolution
        // row. A test that adds such a row has to delete it before the next one prints.
        executa(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql, layout_etiqueta) "
                "VALUES (:id, 'teste', 1, 1, :sql, :z)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("sql"), sql}, {QStringLiteral("z"), modelo}});
    }
    // The newest logged undo: the box and its motive.
    QString ultimoMotivo()
    {
        // Several undos can carry the same time, so ctid, the row's physical place in PostgreSQL,
        // breaks the tie in favour of the row stored later.
        return valor(
                   QStringLiteral(
                       "SELECT motivo FROM tavro_pcp.lote_entrada_nao_impresso ORDER BY data DESC, ctid DESC LIMIT 1"))
            .toString();
    }
    qlonglong ultimaCaixaDesfeita()
    {
        // Uses the same ordering as ultimoMotivo, so both read the same log row. The id has to
        // come from the log because the box's own row no longer exists after the undo.
        return valor(QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada_nao_impresso ORDER BY data "
                                    "DESC, ctid DESC LIMIT 1"))
            .toLongLong();
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        // Rows are prepared and checked over a connection of their own, so what a check sees is
        // what the run has committed and not the inside of its open transaction.
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        for (const char* f : {"db/demo/10_empresa.sql", "db/demo/20_pallets.sql", "db/demo/30_etiquetas.sql"})
            teste::aplicarArquivo(adm, QString::fromLatin1(f));
        // Two loose shelves in aisle 1, three slots each.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.prateleira VALUES (1, 1, NULL), (2, 1, NULL)"));
        // A slot's id is the shelf times ten plus its position: shelf 1 has 11, 12 and 13, shelf 2
        // has 21, 22 and 23. The expected ids of the shelf test rely on this.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.item_prateleira SELECT p * 10 + o, p, o, NULL "
                                       "FROM generate_series(1, 2) p, generate_series(1, 3) o"));
        // Template layouts that fail: a query error, a query without rows.
        layoutModelo(630, QStringLiteral("SELECT sem_coluna AS X WHERE :NUMERO_CAIXA <> ''"),
                     QStringLiteral("^XA<<X>>^XZ"));
        // No box carries the number nenhuma, so the query is valid and returns no row, which is a
        // different failure from the query error of layout 630.
        layoutModelo(631, QStringLiteral("SELECT 1 AS N WHERE :NUMERO_CAIXA = 'nenhuma'"),
                     QStringLiteral("^XA<<N>>^XZ"));
        // Field layouts that fail: no row, an unknown column.
        layoutCampos(632, QStringLiteral("SELECT 1 AS N WHERE :NUMERO_CAIXA = 'nenhuma'"), {{"V", "", "", "N", "0"}});
        layoutCampos(633, QStringLiteral("SELECT 1 AS N"), {{"V", "", "", "SEM_COLUNA", "0"}});
    }
    void cleanupTestCase()
    {
        // Ends runs that a failed test may have left behind before the module object they work
        // with is deleted.
        TGeraEtiquetaTesteira::EncerrarTodas();
        delete DataModule_Library;
    }

    void layoutDeCamposArquivo()
    {
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        QVERIFY(rodar(etiqueta(503, impressora.porta())));
        // Compares the whole list, so a second job or a single differing byte fails as well as a
        // missing label.
        QCOMPARE(impressora.esperar(1), QByteArrayList{CaixaCampos});
        QVERIFY(!valor(QStringLiteral("SELECT data_utilizacao FROM tavro_ven.layout_exp WHERE id_layout_exp = 503"))
                     .isNull());
        // Nothing is left in the print folder.
        QVERIFY(
            QDir(etiqueta::PastaArquivosEtiqueta()).entryList({QStringLiteral("etiqueta_*")}, QDir::Files).isEmpty());
        QCOMPARE(r.verificar(), QString());
    }

    void duasLinhasEUnicode()
    {
        // Two rows: the lines of each row once, in order; a fixed record loses its trailing blanks.
        layoutCampos(610,
                     QStringLiteral("SELECT n AS N, 'ab' AS T FROM generate_series(1, 2) n WHERE :NUMERO_CAIXA <> ''"),
                     {{"V", "00", "3", "N", "0"}, {"V", "", "6", "T", "0"}}, 1);
        // One U field: the whole label goes out as one UTF-8 text (no line breaks).
        layoutCampos(611, QStringLiteral("SELECT 'A' AS A, '4100E700' AS NOME, n AS N FROM generate_series(1, 2) n"),
                     {{"V", "", "", "A", "0"}, {"U", "", "", "NOME", "0"}, {"C", "", "", "|", "0"}});
        // In layout 610 the mask 00 and size 3 turn 1 into 01 and a blank, and ab is padded to six
        // characters. The fixed record then drops the blanks at its end, which leaves 01 ab, and
        // the second row follows without a line break as 02 ab. In layout 611 each row gives A,
        // the U field's text and the constant bar.
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        QVERIFY(rodar(etiqueta(610, impressora.porta())));
        QVERIFY(rodar(etiqueta(611, impressora.porta())));
        const QByteArrayList recebidos = impressora.esperar(2);
        QCOMPARE(recebidos.value(0), QByteArray("01 ab02 ab\r\n"));
        QCOMPARE(recebidos.value(1), QByteArray("AAç|AAç|\r\n"));
        QCOMPARE(r.verificar(), QString());
    }

    void modeloEmCadaResolucao_data()
    {
        QTest::addColumn<QString>("resolucao");
        // Holds only the start of the label, where the coordinates give the resolution away:
        // position 40,30 becomes 60,45 at 300 dpi and 120,90 at 600 dpi, factors of 1.5 and 3.
        QTest::addColumn<QByteArray>("inicio");
        QTest::newRow("203 dpi (no station row)")
            << QString() << QByteArray("^XA^CI28\n^FO40,30^A0N,40,40^FDPALLET 00000001^FS");
        QTest::newRow("300 dpi") << "2" << QByteArray("^XA^CI28\n^FO60,45^A0N,60,60^FDPALLET 00000001^FS");
        QTest::newRow("600 dpi") << "3" << QByteArray("^XA^CI28\n^FO120,90^A0N,120,120^FDPALLET 00000001^FS");
    }
    void modeloEmCadaResolucao()
    {
        QFETCH(QString, resolucao);
        QFETCH(QByteArray, inicio);
        // Clears the station's row first so that a resolution left by an earlier data row cannot
        // decide this one. The case with an empty resolution goes on without a row.
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca"));
        if (!resolucao.isEmpty())
            executa(adm,
                    QStringLiteral(
                        "INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                        "resolucao_impressora_zebra) VALUES (1, 1, :e, :r)"),
                    {{QStringLiteral("e"), NomeEstacao()}, {QStringLiteral("r"), resolucao}});
        // This slot runs once for each data row, so the insert has to tolerate a pallet that
        // exists already. Later pallet tests also print pallet 1.
        teste::sql(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_pcp.pallet (id_pallet, sequencial_produto) VALUES (1, 101) ON CONFLICT DO NOTHING"));
        // Puts two boxes on the pallet, which the label must sum up as 2 boxes and 37,050 kg. Box
        // 0000100001 weighs 18,350 kg, so the other one contributes 18,700 kg.
        teste::sql(
            adm,
            QStringLiteral(
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 1 WHERE numero_caixa IN ('0000100001', '0000100002')"));
        teste::ImpressoraTeste impressora;
        // isento stands in the place of a box number, as the label is for a pallet. With no
        // geraLoteEntrada either, the box count taken below must be the same afterwards.
        TEtiqueta e = etiqueta(501, impressora.porta(), QStringLiteral("isento"));
        e.idPallet = 1;
        const int caixas = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        QVERIFY(rodar(e));
        const QByteArray z = impressora.esperar(1).value(0);
        QVERIFY2(z.startsWith(inicio), z.constData());
        QVERIFY2(z.contains("PICANHA BOVINA RESFRIADA^FS") && z.contains("Caixas: 2  Peso: 37,050 kg"), z.constData());
        QVERIFY(z.endsWith("^XZ\r\n"));
        // A pallet label records nothing and draws no box number.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), caixas);
        // Without this the following slots would print at 600 dpi, the last resolution tested.
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca"));
    }

    void tresEtiquetasDuasNumeracoes()
    {
        teste::ImpressoraTeste impressora;
        // The number given here belongs to the first label only. The second and third cannot reuse
        // it, so the run has to draw two new ones from the sequence.
        TEtiqueta e = etiquetaComCaixa(502, impressora.porta());
        e.numeroCaixa = QStringLiteral("0000777777");
        e.qtdEtiquetas = 3;
        // Reads the value the next draw will give without drawing it. last_value is that value
        // itself as long as is_called is false; after a draw of 41 it is 41 with is_called true,
        // so the next one is 42. Calling nextval here would use up a number and shift the
        // expectation.
        const qlonglong proximo = valor(QStringLiteral("SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value "
                                                       "END FROM tavro_pcp.sq_numero_caixa"))
                                      .toLongLong();
        QVERIFY(rodar(e));
        const QByteArrayList z = impressora.esperar(3);
        QCOMPARE(z.size(), 3);
        // The given number comes first and is followed by the two drawn ones, padded with zeros to
        // ten digits: 42 becomes 0000000042.
        const QStringList numeros{QStringLiteral("0000777777"),
                                  QStringLiteral("%1").arg(proximo, 10, 10, QLatin1Char('0')),
                                  QStringLiteral("%1").arg(proximo + 1, 10, 10, QLatin1Char('0'))};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(z[i].contains("Caixa: " + numeros[i].toLatin1()), z[i].constData());
            QVERIFY(z[i].contains("Peso liquido: 20,500 kg"));
            // The join counts a box only if a shelf slot points to it, so one query proves that
            // the box was recorded, marked as produced and placed exactly once.
            QCOMPARE(
                valor(QStringLiteral(
                          "SELECT count(*) FROM tavro_pcp.lote_entrada l JOIN tavro_pcp.item_prateleira i "
                          "ON i.id_lote_entrada = l.id_lote_entrada WHERE l.numero_caixa = '%1' AND l.producao = 1")
                          .arg(numeros[i]))
                    .toInt(),
                1);
        }
        // No shelf full: each box takes the position after the highest occupied one.
        QCOMPARE(valor(QStringLiteral("SELECT string_agg(id_item_prateleira::text, ',' ORDER BY id_item_prateleira) "
                                      "FROM tavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL"))
                     .toString(),
                 QStringLiteral("11,12,13"));
        // Frees the three slots. The failure tests that follow expect no occupied slot at all
        // after an undo and would otherwise count these.
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = NULL"));
    }

    // A recorded box carries its issue time: the database's clock when its record was
    // written, with the time of day (not the production day, not midnight).
    void horaDeEmissaoDaCaixa()
    {
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaComCaixa(502, impressora.porta());
        e.atualizaPrateleira = false;
        e.numeroCaixa = QStringLiteral("0000770001");
        // The terminal name is used by no other test, which lets the query below pick out this box
        // together with its number.
        e.nomeTerminal = QStringLiteral("BALANCA-3");
        // Both limits come from the database's clock, the one that stamps the record. Taking them
        // from this machine's clock would make the test depend on the two clocks agreeing.
        const QDateTime antes = valor(QStringLiteral("SELECT localtimestamp")).toDateTime();
        QVERIFY(rodar(e));
        QCOMPARE(impressora.esperar(1).size(), 1);
        const QDateTime depois = valor(QStringLiteral("SELECT localtimestamp")).toDateTime();
        QSqlQuery q = executa(adm, QStringLiteral("SELECT data_etiqueta, data_etiqueta::time <> time '00:00' "
                                                  "FROM tavro_pcp.lote_entrada WHERE nome_terminal = 'BALANCA-3' "
                                                  "AND numero_caixa = '0000770001'"));
        QVERIFY(q.next());
        const QDateTime emissao = q.value(0).toDateTime();
        // The production date set by etiquetaComCaixa is 15/12/2026 08:30, so a record stamped
        // with it instead of the current time falls outside these limits.
        QVERIFY2(emissao >= antes && emissao <= depois,
                 qPrintable(QStringLiteral("%1 not within %2 .. %3")
                                .arg(emissao.toString(Qt::ISODateWithMs), antes.toString(Qt::ISODateWithMs),
                                     depois.toString(Qt::ISODateWithMs))));
        // The second column is false for a time of exactly midnight. The alternative lets the
        // check hold when the run really started at that instant.
        QVERIFY(q.value(1).toBool() || antes.time() == QTime(0, 0));
    }

    void falhaDesfazCaixa_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("porta"); // empty = the test printer
        QTest::addColumn<QString>("mensagem");
        // The motive is compared as a prefix. Its number tells the stage that failed: 02 no data
        // row, 03 building the label, 04 sending it to the printer.
        QTest::addColumn<QString>("motivo");
        QTest::newRow("02 no data row")
            << 620 << QString() << "Etiqueta não impressa, faça a pesagem novamente.Layout (620)"
            << "02-Etiqueta não impressa, faça a pesagem novamente.Layout (620) ! Parametros: "
               "NUMERO_CAIXA = ";
        QTest::newRow("03 unknown column")
            << 621 << QString() << "Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r621 - teste!"
            << "03-Erro ao Imprimir Etiqueta";
        QTest::newRow("03 mask rejected") << 622 << QString() << "Erro ao Imprimir Etiqueta"
                                          << "03-Erro ao Imprimir Etiqueta";
        // Port 1 of the local machine is expected to have no listener, so the connection is
        // refused at once instead of running into a time limit.
        QTest::newRow("04 printer refused") << 503 << "tcp://127.0.0.1:1"
                                            << "Problemas ao abrir a porta tcp://127.0.0.1:1"
                                            << "04-Falha na impressão";
    }
    void falhaDesfazCaixa()
    {
        QFETCH(int, layout);
        QFETCH(QString, porta);
        QFETCH(QString, mensagem);
        QFETCH(QString, motivo);
        // The ids can be inserted once, so the first data row creates the layouts for the rows
        // after it. Running a later row by itself finds no layout 621 or 622.
        if (layout == 620) {
            layoutCampos(620, QStringLiteral("SELECT 1 AS N WHERE :NUMERO_CAIXA = 'nenhuma'"),
                         {{"V", "", "", "N", "0"}});
            layoutCampos(621, QStringLiteral("SELECT 1 AS N"), {{"V", "", "", "SEM_COLUNA", "0"}});
            layoutCampos(622, QStringLiteral("SELECT 1.5 AS N"),
                         {{"V", "9.9.9'; DROP TABLE tavro_pcp.prateleira; --", "", "N", "0"}});
        }
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        // Registers the message before the run starts, since the run stops at it and waits for the
        // answer.
        r.espera(mensagem, 1);
        TEtiqueta e = etiquetaComCaixa(layout, porta.isEmpty() ? impressora.porta() : porta);
        // The count is taken before the run and compared after it. An unchanged count alone could
        // also mean that no box was written; the logged motive read further down shows that there
        // was an undo.
        const int antes = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), antes);
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL"))
                .toInt(),
            0);
        // Reads the newest entry of the undo log. The full motive goes on with the text of the
        // failure, which varies, so the check is limited to its start.
        const QString registrado = valor(QStringLiteral("SELECT motivo FROM tavro_pcp.lote_entrada_nao_impresso "
                                                        "ORDER BY data DESC, ctid DESC LIMIT 1"))
                                       .toString();
        QVERIFY2(registrado.startsWith(motivo), qPrintable(registrado));
        // Asks for no jobs and no waiting time, so it returns what has arrived so far. The run is
        // over by now, so anything it sent would be expected here.
        QVERIFY(impressora.esperar(0, 0).isEmpty());
    }

    // What a printed box label records besides the box, and what a failed one takes back.
    void registrosDaCaixa()
    {
        teste::sql(adm,
                   QStringLiteral("INSERT INTO tavro_pcp.etiqueta_interna VALUES (1, 'INT1', NULL), (2, 'INT2', NULL);"
                                  "INSERT INTO tavro_pec.registro_abate (cracha, data_abate, codigo_empresa) "
                                  "VALUES ('AB12-1', DATE '2026-12-10', 1), ('AB12-2', DATE '2026-12-10', 1), ('ZZ99', "
                                  "DATE '2026-12-10', 1)"));
        // This earlier box is the one being reprocessed. Its id is looked up by number because the
        // test must not assume how the ids were given out.
        const qlonglong anterior =
            valor(
                QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100010'"))
                .toLongLong();
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaComCaixa(503, impressora.porta()); // a field layout: it updates the slaughter register
        e.atualizaPrateleira = false;
        e.reprocessamento = 1;
        // Names the box whose contents go into the new one. Printing must mark that box as
        // reprocessed and cancelled and add one ledger row for it.
        e.idLoteAnteriorRep = anterior;
        e.Q_EtiquetaInterna = {1, 2};
        bool reaberta = false;
        // The run calls this after the internal labels were linked, so that a caller can reload
        // its list. It sets a local here, which is valid because rodar does not return before the
        // run is over.
        e.Q_EtiquetaInternaReabrir = [&] { reaberta = true; };
        e.geraProducaoAutomatica = true;
        // The stored text joins this reading, the pieces in two digits and the net weight in
        // grams: PRE7, 3 pieces and 20.5 kg give PRE7%03%20500g.
        e.PreEtiquetasLeitura = QStringLiteral("PRE7");
        e.PreEtiquetaQtdePecas = 3;
        e.atualizaLoteAbate = 1;
        // Lot 40 appears twice on purpose. Its pieces have to be added up to one row, 2 + 3 = 5,
        // next to lot 41 with 1.
        e.listaLoteAbate = {{40, 2}, {41, 1}, {40, 3}};
        e.setaImpressaoClassificacaoFinalRastreabilidade = true;
        // The badge acts as the first part of the registered ones: AB12-1 and AB12-2 of the same
        // slaughter date are marked as printed, while ZZ99 has to stay at 0.
        e.cracha = QStringLiteral("AB12");
        e.dataAbate = QDate(2026, 12, 10);
        QVERIFY(rodar(e));
        QCOMPARE(impressora.esperar(1).size(), 1);
        // The newest id belongs to the box just recorded, as no other run is active. The expected
        // texts below are built from it.
        const QString id = valor(QStringLiteral("SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada")).toString();
        // The marker %1 occurs twice in the expected text and a single arg call replaces both, so
        // both internal labels must point to the same box.
        QCOMPARE(
            valor(QStringLiteral("SELECT string_agg(id_etiqueta_interna || ':' || id_lote_entrada, ',' ORDER BY 1) "
                                 "FROM tavro_pcp.etiqueta_interna"))
                .toString(),
            QStringLiteral("1:%1,2:%1").arg(id));
        QVERIFY(reaberta);
        QCOMPARE(
            valor(QStringLiteral("SELECT string_plc FROM tavro_pcp.producao_automatica WHERE id_lote_entrada = ") + id)
                .toString(),
            QStringLiteral("PRE7%03%20500g"));
        QCOMPARE(
            valor(QStringLiteral(
                      "SELECT string_agg(id_lote_abate || '=' || quantidade_peca::integer, ',' ORDER BY id_lote_abate) "
                      "FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = ") +
                  id)
                .toString(),
            QStringLiteral("40=5,41=1"));
        // The two flags are read as one text: 1/1 means reprocessed and cancelled. The failing run
        // further down must turn it into 0/0.
        QCOMPARE(
            valor(
                QStringLiteral(
                    "SELECT reprocessamento || '/' || cancelado FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = %1")
                    .arg(anterior))
                .toString(),
            QStringLiteral("1/1"));
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = %1")
                           .arg(anterior))
                     .toInt(),
                 1);
        QCOMPARE(
            valor(
                QStringLiteral(
                    "SELECT string_agg(cracha || ':' || imprimiu, ',' ORDER BY cracha) FROM tavro_pec.registro_abate"))
                .toString(),
            QStringLiteral("AB12-1:1,AB12-2:1,ZZ99:0"));

        // Reprocessing again, but the label does not print: the earlier box is restored.
        teste::Roteiro r;
        r.espera(QStringLiteral("Problemas ao abrir a porta"), 1);
        e.portaImpressora = QStringLiteral("tcp://127.0.0.1:1");
        // The other records are switched off so that the second run has the reprocessing alone to
        // write and to take back, and what is left can be traced to it.
        e.Q_EtiquetaInterna.clear();
        e.geraProducaoAutomatica = false;
        e.atualizaLoteAbate = 0;
        e.setaImpressaoClassificacaoFinalRastreabilidade = false;
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(
            valor(
                QStringLiteral(
                    "SELECT reprocessamento || '/' || cancelado FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = %1")
                    .arg(anterior))
                .toString(),
            QStringLiteral("0/0"));
        // The one row is that of the first, printed run. An undo that removed rows by box alone
        // would leave 0, and one that forgot its own row would leave 2.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = %1")
                           .arg(anterior))
                     .toInt(),
                 1);

        // A label that asks for the station's checks and fails one records nothing.
        teste::Roteiro v;
        v.espera(QStringLiteral("Ordem de Produção não informada!"), 1);
        TEtiqueta validar = etiquetaComCaixa(502, impressora.porta());
        // Switches the station's checks on. The label names no production order, so the checks
        // stop the run before a box is written, which the unchanged count confirms.
        validar.validaTesteira = true;
        const int antes = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        QVERIFY(!rodar(validar));
        QCOMPARE(v.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), antes);
    }

    // A template label that does not go out undoes its box, its shelf slot and a second
    // copy's mark, with the motive, as a field layout does.
    void modeloQueFalhaDesfazCaixa_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("porta"); // empty = the test printer
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("query error") << 630 << QString() << "sem_coluna"
                                     << "03-";
        QTest::newRow("no row")
            << 631 << QString()
            << "Etiqueta não impressa, faça a pesagem novamente.Layout (631) ! Parametros: NUMERO_CAIXA = "
            << "02-Etiqueta não impressa, faça a pesagem novamente.Layout (631) ! Parametros: NUMERO_CAIXA = ";
        // No test creates a layout 999, so this is the case of an id that does not exist at all,
        // reported before a query can be run.
        QTest::newRow("missing layout") << 999 << QString() << "Verifique a existência do Layout Informado(999)!"
                                        << "03-Verifique a existência do Layout Informado(999)!";
        // The template path words its connection error differently from the field path, which says
        // abrir a porta, while the logged motive starts the same way for both.
        QTest::newRow("port refused") << 502 << "tcp://127.0.0.1:1"
                                      << "Problemas ao abrir conexão com a porta tcp://127.0.0.1:1"
                                      << "04-Falha na impressão";
    }
    void modeloQueFalhaDesfazCaixa()
    {
        QFETCH(int, layout);
        QFETCH(QString, porta);
        QFETCH(QString, mensagem);
        QFETCH(QString, motivo);
        teste::ImpressoraTeste impressora;
        // An empty port in the data table stands for the test printer, whose address is known only
        // once it has been created here.
        const QString saida = porta.isEmpty() ? impressora.porta() : porta;
        {
            teste::Roteiro r;
            // The inner block ends this script before the second one is set up, so the two runs
            // are answered and checked separately although they show the same message.
            r.espera(mensagem, 1);
            const int antes = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
            QVERIFY(!rodar(etiquetaComCaixa(layout, saida)));
            QCOMPARE(r.verificar(), QString());
            QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), antes);
            QCOMPARE(valor(QStringLiteral(
                               "SELECT count(*) FROM tavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL"))
                         .toInt(),
                     0);
            QVERIFY2(ultimoMotivo().startsWith(motivo), qPrintable(ultimoMotivo()));
        }
        // A second copy of an existing box: its mark goes back, the box stays.
        teste::sql(
            adm, QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = 0 WHERE numero_caixa = '0000100004'"));
        teste::Roteiro r;
        r.espera(mensagem, 1);
        // Starts from etiqueta and not from etiquetaComCaixa: the copy refers to a box that
        // exists, so the failing run has a mark to take back but no box of its own to delete.
        TEtiqueta e = etiqueta(layout, saida, QStringLiteral("0000100004"));
        e.seta2ViaImpressa = true;
        e.idLoteEntrada = valor(
            QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100004'"));
        e.nomeTerminal = QStringLiteral("EST01");
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(
            valor(QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100004'"))
                .toInt(),
            0);
        QVERIFY(impressora.esperar(0, 0).isEmpty());
    }

    // A reprocessing label that fails gives the earlier box back by removing the very
    // ledger row it wrote, once; a row of the same day that has nothing to do with it stays.
    void reprocessamentoDesfeitoUmaVez_data()
    {
        QTest::addColumn<int>("layout");
        // Moves the failure forward: instead of the label, a row written along with the box fails,
        // so the undo happens within the recording itself.
        QTest::addColumn<bool>("falhaNoRegistro"); // the box record itself fails ("05-")
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("field layout, no row")
            << 632 << false << "Etiqueta não impressa, faça a pesagem novamente.Layout (632)"
            << "02-Etiqueta não impressa";
        QTest::newRow("field layout, unknown column") << 633 << false << "Erro ao Imprimir Etiqueta"
                                                      << "03-Erro ao Imprimir Etiqueta";
        QTest::newRow("template layout, no row")
            << 631 << false << "Etiqueta não impressa, faça a pesagem novamente.Layout (631)"
            << "02-Etiqueta não impressa";
        QTest::newRow("box record") << 503 << true << "Problemas ao gerar Etiqueta Testeira!"
                                    << "05-Problemas ao gerar Etiqueta Testeira!";
    }
    void reprocessamentoDesfeitoUmaVez()
    {
        QFETCH(int, layout);
        QFETCH(bool, falhaNoRegistro);
        QFETCH(QString, mensagem);
        QFETCH(QString, motivo);
        const QString anterior =
            valor(
                QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100011'"))
                .toString();
        // The slot runs once for each data row on the same box, so its flags and ledger are reset
        // first. The entry E with quantity 7 is not written by a run and stands for an unrelated
        // movement of the same day, which the undo must leave alone.
        teste::sql(
            adm, QStringLiteral(
                     "UPDATE tavro_pcp.lote_entrada SET reprocessamento = 0, cancelado = 0 WHERE id_lote_entrada = %1;"
                     "DELETE FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = %1;"
                     "INSERT INTO tavro_pcp.conta_corrente_lote (id_lote_entrada, entrada_saida, quantidade) "
                     "VALUES (%1, 'E', 7)")
                     .arg(anterior));
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        r.espera(mensagem, 1);
        TEtiqueta e = etiquetaComCaixa(layout, impressora.porta());
        // Makes the run mark the box above and write its own ledger row for it. Both have to be
        // gone again after the failure.
        e.reprocessamento = 1;
        e.idLoteAnteriorRep = anterior.toLongLong();
        if (falhaNoRegistro) { // the automatic-production row fails after the reprocessing was written
            e.geraProducaoAutomatica = true;
            // A reading of 300 characters is what makes that row fail. The reprocessing was
            // written by then, so it is there to be taken back.
            e.PreEtiquetasLeitura = QString(300, QLatin1Char('P'));
        }
        const int antes = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), antes);
        QCOMPARE(
            valor(
                QStringLiteral(
                    "SELECT reprocessamento || '/' || cancelado FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = ") +
                anterior)
                .toString(),
            QStringLiteral("0/0"));
        // E7 is the entry inserted above and nothing else. A second item in the list would be a
        // row the run left behind; an empty result would mean that the undo also removed the
        // unrelated one.
        QCOMPARE(
            valor(QStringLiteral(
                      "SELECT string_agg(entrada_saida || quantidade::integer, ',') FROM tavro_pcp.conta_corrente_lote "
                      "WHERE id_lote_entrada = ") +
                  anterior)
                .toString(),
            QStringLiteral("E7"));
        QVERIFY2(ultimoMotivo().startsWith(motivo), qPrintable(ultimoMotivo()));
        QVERIFY(impressora.esperar(0, 0).isEmpty());
    }

    // An undone box takes with it what it recorded: slaughter-lot links, internal-label
    // links, automatic-production rows. Slaughter lots go in all together or not at all,
    // and a slaughter register that cannot be updated undoes the label and leaves no file.
    void caixaDesfeitaLevaSeusRegistros_data()
    {
        // The word selects the failure that is set up in the test body: porta refuses the
        // connection, lote breaks the second slaughter lot and abate refuses the update of the
        // register.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("printer refused") << "porta"
                                         << "Problemas ao abrir a porta tcp://127.0.0.1:1"
                                         << "04-Falha na impressão";
        QTest::newRow("second slaughter lot fails") << "lote"
                                                    << "Problemas ao gerar Etiqueta Testeira!"
                                                    << "06-Problemas ao gerar Etiqueta Testeira!";
        QTest::newRow("slaughter register fails") << "abate"
                                                  << "Problemas ao atualizar o registro de abate!"
                                                  << "03-Problemas ao atualizar o registro de abate!";
    }
    void caixaDesfeitaLevaSeusRegistros()
    {
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        QFETCH(QString, motivo);
        // Deletes and inserts both internal labels again so that each data row starts with them
        // linked to no box, whatever the previous one did.
        teste::sql(
            adm, QStringLiteral("DELETE FROM tavro_pcp.etiqueta_interna WHERE id_etiqueta_interna IN (3, 4);"
                                "INSERT INTO tavro_pcp.etiqueta_interna VALUES (3, 'INT3', NULL), (4, 'INT4', NULL)"));
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        r.espera(mensagem, 1);
        // Only the case porta uses the refused address. The other two have a working printer, so
        // an empty printer at the end shows that they failed before sending.
        TEtiqueta e = etiquetaComCaixa(503, caso == QLatin1String("porta") ? QStringLiteral("tcp://127.0.0.1:1")
                                                                           : impressora.porta());
        e.Q_EtiquetaInterna = {3, 4};
        e.geraProducaoAutomatica = true;
        e.PreEtiquetasLeitura = QStringLiteral("PRE9");
        e.atualizaLoteAbate = 1;
        // Two good lots for the cases that fail elsewhere; the case lote replaces them below.
        // There the first lot can be stored and the second cannot, which tests that the first does
        // not stay behind alone.
        e.listaLoteAbate = {{50, 2}, {51, 1}};
        if (caso == QLatin1String("lote"))
            e.listaLoteAbate = {{52, 1}, {53, 1e12}}; // more pieces than the column holds
        if (caso == QLatin1String("abate")) {         // the register refuses the update
            // The trigger raises an error for badges that start with FALH and lets other rows
            // through, so it can stay in place for the tests that follow. The row FALH-1 matters
            // too: a BEFORE UPDATE row trigger fires only for rows that the update really finds.
            teste::sql(adm,
                       QStringLiteral(
                           "INSERT INTO tavro_pec.registro_abate (cracha, data_abate, codigo_empresa) "
                           "VALUES ('FALH-1', DATE '2026-12-10', 1);"
                           "CREATE OR REPLACE FUNCTION tavro_pec.teste_recusa() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'registro em conferência'; END$$;"
                           "CREATE OR REPLACE TRIGGER teste_recusa BEFORE UPDATE ON tavro_pec.registro_abate "
                           "FOR EACH ROW WHEN (OLD.cracha LIKE 'FALH%') EXECUTE FUNCTION tavro_pec.teste_recusa()"));
            e.setaImpressaoClassificacaoFinalRastreabilidade = true;
            e.cracha = QStringLiteral("FALH");
            e.dataAbate = QDate(2026, 12, 10);
        }
        const int antes = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), antes);
        QVERIFY2(ultimoMotivo().startsWith(motivo), qPrintable(ultimoMotivo()));
        // The box's row is gone, so its id is taken from the undo log. The queries below use it to
        // look for records that still point to the deleted box.
        const QString id = QString::number(ultimaCaixaDesfeita());
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = ") +
                  id)
                .toInt(),
            0);
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.etiqueta_interna WHERE id_lote_entrada IS NOT NULL "
                                 "AND id_etiqueta_interna IN (3, 4)"))
                .toInt(),
            0);
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_lote_entrada = ") + id)
                .toInt(),
            0);
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.item_prateleira WHERE id_lote_entrada IS NOT NULL"))
                .toInt(),
            0);
        // A field layout is written to a file before it is sent. A run that fails at the register
        // must also remove that file.
        QVERIFY(
            QDir(etiqueta::PastaArquivosEtiqueta()).entryList({QStringLiteral("etiqueta_*")}, QDir::Files).isEmpty());
        QVERIFY(impressora.esperar(0, 0).isEmpty());
    }

    // A date column of a field layout prints with its mask; a template writes numbers with
    // a decimal comma and dates as dd/MM/yyyy, with the time only when there is one.
    void valoresComoOModuloEscreve()
    {
        // The constants and values are joined in order. The date mask gives 31/12/2026, and
        // 990D000 writes 18.5 as 18,500 with blanks in front, which the flag in the last place
        // removes: Val: 31/12/2026 Peso: 18,500.
        layoutCampos(
            634,
            QStringLiteral("SELECT DATE '2026-12-31' AS VALIDADE, 18.5::numeric AS PESO WHERE :NUMERO_CAIXA <> ''"),
            {{"C", "", "", "Val: ", "0"},
             {"V", "DD/MM/YYYY", "", "VALIDADE", "0"},
             {"C", "", "", " Peso: ", "0"},
             {"V", "990D000", "", "PESO", "1"}});
        layoutModelo(
            635,
            QStringLiteral("SELECT 18.5::numeric(14, 3) AS PESO, 2.25::float8 AS BRUTO, 7 AS N, 'a.b' AS T, "
                           "DATE '2026-12-31' AS VALIDADE, timestamp '2026-12-15 08:30:05' AS HORA, "
                           "timestamp '2026-12-15 00:00:00' AS DIA, NULL::numeric AS NADA WHERE :NUMERO_CAIXA <> ''"),
            QStringLiteral("^XA<<PESO>>|<<BRUTO>>|<<N>>|<<T>>|<<VALIDADE>>|<<HORA>>|<<DIA>>|<<NADA>>^XZ"));
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        QVERIFY(rodar(etiqueta(634, impressora.porta())));
        QVERIFY(rodar(etiqueta(635, impressora.porta())));
        const QByteArrayList z = impressora.esperar(2);
        QCOMPARE(z.value(0), QByteArray("Val: 31/12/2026 Peso: 18,500\r\n"));
        // The numeric with three decimals loses its closing zeros, so 18.500 prints as 18,5. The
        // text a.b keeps its point because the comma applies to numbers only. The timestamp at
        // midnight prints without a time, and NULL leaves nothing between the bar and the end.
        QCOMPARE(z.value(1), QByteArray("^XA18,5|2,25|7|a.b|31/12/2026|15/12/2026 08:30:05|15/12/2026|^XZ\r\n"));
        QCOMPARE(r.verificar(), QString());
    }

    // A layout keyed by an integer id finds its row through the id's index: the parameter
    // is bound with the column's own type (a numeric one would read the whole table). A
    // table of its own, so that only the label's reads are counted.
    void layoutPorIdUsaIndice_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("template layout") << 636;
        QTest::newRow("field layout") << 637;
        QTest::newRow("beside a parameter the query gives no type") << 638;
    }
    void layoutPorIdUsaIndice()
    {
        QFETCH(int, layout);
        // Pads the id to eight digits, so pallet 715000 is expected on the label as 00715000.
        const QString sql =
            QStringLiteral("SELECT lpad(id::text, 8, '0') AS NUMERO FROM tavro_pcp.teste_chave WHERE id = :ID_PALLET");
        // The first data row creates the table and the three layouts for the rows after it. With
        // 30000 rows and fresh statistics from ANALYZE, reading through the primary key is much
        // cheaper than reading the whole table, so a full read points to the parameter's type and
        // not to a small table.
        if (layout == 636) {
            teste::sql(
                adm,
                QStringLiteral(
                    "CREATE TABLE tavro_pcp.teste_chave (id bigint PRIMARY KEY, nome text);"
                    "GRANT SELECT ON tavro_pcp.teste_chave TO PUBLIC;"
                    "INSERT INTO tavro_pcp.teste_chave SELECT n, 'pallet ' || n FROM generate_series(700001, 730000) n;"
                    "ANALYZE tavro_pcp.teste_chave"));
            layoutModelo(636, sql, QStringLiteral("^XA<<NUMERO>>^XZ"));
            layoutCampos(637, sql, {{"V", "", "", "NUMERO", "0"}});
            // The added condition gives the server no hint of the type of :PESO, so that parameter
            // needs a cast. :ID_PALLET beside it must still be bound without one, or the index
            // would not be used.
            layoutModelo(638, sql + QStringLiteral(" AND :PESO IS NOT NULL"), QStringLiteral("^XA<<NUMERO>>^XZ"));
        }
        // A session publishes its reads only when idle and at most once a second: this
        // session's own (building the key's index read the whole table) are forced out
        // before every count, so that they never arrive while the label's are awaited.
        const auto varreduras = [&] {
            executa(adm, QStringLiteral("SELECT pg_stat_force_next_flush()"));
            // Gives the number of full reads and of index reads of the test table. The second
            // counter is NULL for a table without an index, hence the coalesce. Asking the
            // statistics view does not read the table itself.
            QSqlQuery q = executa(adm, QStringLiteral("SELECT seq_scan, coalesce(idx_scan, 0) FROM pg_stat_user_tables "
                                                      "WHERE relid = 'tavro_pcp.teste_chave'::regclass"));
            q.next();
            return std::make_pair(q.value(0).toLongLong(), q.value(1).toLongLong());
        };
        const auto antes = varreduras();
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        TEtiqueta e = etiqueta(layout, impressora.porta(), QStringLiteral("ISENTO"));
        // Lies within the ids 700001 to 730000 of the test table, so the query finds one row.
        e.idPallet = 715000;
        QVERIFY(rodar(e));
        const QByteArray z = impressora.esperar(1).value(0);
        QVERIFY2(z.contains("00715000"), z.constData());
        QCOMPARE(r.verificar(), QString());
        // The run's session reports its read when it ends; nothing else reads the table.
        std::pair<qlonglong, qlonglong> depois;
        // Waits until either counter moves. Waiting for the index counter alone would turn a full
        // read into a mere timeout; this way the two comparisons below say which kind of read took
        // place.
        QVERIFY(QTest::qWaitFor(
            [&] {
                depois = varreduras();
                return depois.first + depois.second > antes.first + antes.second;
            },
            15000));
        // The two checks belong together: no additional full read, and at least one more index
        // read.
        QCOMPARE(depois.first, antes.first);
        QVERIFY(depois.second > antes.second);
    }

    // Print files live in a folder of the user's own, which nobody else can read or own.
    void pastaDeImpressaoDoUsuario()
    {
        teste::ImpressoraTeste impressora;
        // The first label makes the run create the folder, so the checks below look at what the
        // module itself set up.
        QVERIFY(rodar(etiqueta(503, impressora.porta())));
        QCOMPARE(impressora.esperar(1).size(), 1);
        const QByteArray pasta = QFile::encodeName(etiqueta::PastaArquivosEtiqueta());
        struct stat st {};
        // lstat does not follow a symbolic link, so a link put in the folder's place would fail
        // the directory check instead of being judged by its target.
        QCOMPARE(::lstat(pasta.constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, geteuid());
        // The mask keeps the permission bits alone; 0700 means that the owner has full access and
        // nobody else has any.
        QCOMPARE(int(st.st_mode & 0777), 0700);
        // Giving the folder to another user takes root rights. The checks above have run by this
        // point, so a normal user still tests the folder's owner and mode.
        if (geteuid() != 0)
            QSKIP("a folder of another user can only be set up as root");
        // A folder of that name that another user made is never written to.
        QCOMPARE(::chown(pasta.constData(), 65534, 65534), 0);
        // The folder is left open to everyone and the process is root, so writing would succeed.
        // The refusal must therefore come from the check of the owner and not from missing
        // permissions.
        QCOMPARE(::chmod(pasta.constData(), 0777), 0);
        teste::Roteiro r;
        r.espera(QStringLiteral("não pertence a este usuário"), 1);
        const int antes = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        const bool impressa = rodar(etiquetaComCaixa(503, impressora.porta()));
        // What was left in the folder is read before it is given back, and no check that could
        // return early stands between the run and the two calls that restore owner and mode.
        // Otherwise a failure here would leave a foreign folder to the tests that follow.
        const QStringList deixados = QDir(etiqueta::PastaArquivosEtiqueta()).entryList(QDir::Files);
        QCOMPARE(::chown(pasta.constData(), geteuid(), getegid()), 0);
        QCOMPARE(::chmod(pasta.constData(), 0700), 0);
        QVERIFY(!impressa);
        QCOMPARE(r.verificar(), QString());
        QVERIFY2(deixados.isEmpty(), qPrintable(deixados.join(u',')));
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), antes);
        QVERIFY2(ultimoMotivo().startsWith(QStringLiteral("03-Erro ao Imprimir Etiqueta")), qPrintable(ultimoMotivo()));
        // Waits up to 300 milliseconds for a second job that must not come, so a late one would
        // still be noticed.
        QCOMPARE(impressora.esperar(2, 300).size(), 1); // only the first label
    }

    void nomesDeArquivoEsgotados()
    {
        // The plain name and every timestamped name of the next seconds are taken.
        const QString base = QDir(etiqueta::PastaArquivosEtiqueta()).filePath(QStringLiteral("etiqueta_OCUPADA"));
        // The folder may be missing when this test is run by itself, and creating the files below
        // would then fail.
        QDir().mkpath(etiqueta::PastaArquivosEtiqueta());
        QStringList criados{base};
        const QDateTime agora = QDateTime::currentDateTime();
        // Takes the names for the next 30 seconds, the current second included. The run picks a
        // name with the time at which it gets there, so it has to reach that point within this
        // span for the test to hold.
        for (int s = 0; s < 30; ++s)
            criados << base + agora.addSecs(s).toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        for (const QString& c : std::as_const(criados)) {
            QFile f(c);
            // Opening for writing creates the file; it may stay empty, as its name alone makes the
            // run look for another one.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        teste::ImpressoraTeste impressora;
        teste::Roteiro r;
        r.espera(QStringLiteral("Não há nome livre para o arquivo de impressão"), 1);
        QVERIFY(!rodar(etiqueta(503, impressora.porta(), QStringLiteral("OCUPADA"))));
        QCOMPARE(r.verificar(), QString());
        // Removes the files by their recorded names, so they do not stay in the folder for later
        // runs.
        for (const QString& c : std::as_const(criados))
            QFile::remove(c);
    }

    void secundarioSoAposPrimario()
    {
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiqueta(503, impressora.porta());
        // Layout 503 is the primary and 502 the secondary. The received list has to show them in
        // that order, the first byte for byte and the second by its box line.
        e.idLayoutImpressaoSecundaria = 502;
        QVERIFY(rodar(e));
        QByteArrayList z = impressora.esperar(2);
        QCOMPARE(z.size(), 2);
        QCOMPARE(z[0], CaixaCampos);
        QVERIFY(z[1].contains("Caixa: 0000100001"));
        // The primary fails: the secondary is not printed.
        teste::Roteiro r;
        r.espera(QStringLiteral("Verifique a existência do Layout Informado(999)!"), 1);
        // The same label is used again with a missing primary layout. Its secondary would still be
        // printable, so two jobs in total, both from the first run, show that it was held back.
        e.idLayoutImpressao = 999;
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(impressora.esperar(3, 300).size(), 2);
    }

    void segundaViaQueFalha()
    {
        teste::Roteiro r;
        r.espera(QStringLiteral("Problemas ao abrir a porta"), 1);
        // The box 0000100003 exists already. The run marks it as copied and writes a row for the
        // copy before it prints, so both have to be taken back when the port refuses.
        TEtiqueta e = etiqueta(503, QStringLiteral("tcp://127.0.0.1:1"), QStringLiteral("0000100003"));
        e.seta2ViaImpressa = true;
        e.idLoteEntrada = valor(
            QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100003'"));
        e.idMotivoSegundaVia = 2;
        e.nomeTerminal = QStringLiteral("EST01");
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(
            valor(QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100003'"))
                .toInt(),
            0);
        QCOMPARE(
            valor(QStringLiteral(
                      "SELECT count(*) FROM tavro_pcp.segunda_via WHERE id_lote_entrada = %1 AND estacao = 'EST01'")
                      .arg(e.idLoteEntrada.toLongLong()))
                .toInt(),
            0); // a copy that did not print is no copy: its row goes with its mark
        // The box itself was never recorded by this run: it stays.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100003'"))
                     .toInt(),
                 1);
    }

    // While this copy's label fails, another workstation prints a copy of the same box (its
    // mark finds the box marked by this one): taking this copy back leaves the box marked,
    // since the other copy stands, so that the next copy is still counted against the limit.
    void segundaViaDesfeitaComOutraCopia()
    {
        const qlonglong id =
            valor(
                QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100005'"))
                .toLongLong();
        // Makes sure that the box starts without a mark. Otherwise the other workstation could
        // find a mark that this run did not set, and the test would prove nothing.
        QCOMPARE(
            valor(QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = %1").arg(id))
                .toInt(),
            0);
        // A second connection has its own transactions, as another workstation would. The rows it
        // commits are independent of the run's undo.
        QSqlDatabase outra = teste::conectar(QStringLiteral("outra_estacao"));
        teste::Roteiro r;
        // The handler works while the run is stopped at the error message: its mark is committed,
        // but the undo has not begun. That is the moment in which another copy can come in
        // between.
        r.espera(QStringLiteral("Problemas ao abrir a porta"), [&](QWidget*) {
            // This run's mark is committed; the other workstation's copy, as a run marks it.
            const QVariantMap caixa{{QStringLiteral("id"), id}};
            outra.transaction();
            QSqlQuery q = executa(
                outra,
                QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id FOR UPDATE"),
                caixa);
            // The select locks the row until the commit, so the mark is read and set in one step.
            // The value found is kept to show that this run's mark was visible to others.
            q.next();
            const int marca = q.value(0).toInt();
            executa(outra,
                    QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = 1 WHERE id_lote_entrada = :id"),
                    caixa);
            executa(
                outra,
                QStringLiteral("INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, estacao) VALUES (:id, 'EST02')"),
                caixa);
            outra.commit();
            // Answering 1 lets the run go on to its undo. The value -1 reports that the expected
            // situation did not arise.
            return marca == 1 ? 1 : -1; // the other copy saw this run's mark
        });
        TEtiqueta e = etiqueta(503, QStringLiteral("tcp://127.0.0.1:1"), QStringLiteral("0000100005"));
        e.seta2ViaImpressa = true;
        e.idLoteEntrada = id;
        e.limiteSegundaVia = 1;
        e.nomeTerminal = QStringLiteral("EST01");
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        // The row of this run, EST01, must be gone and that of the other workstation must remain.
        // Removing the copies by box alone would delete both.
        QCOMPARE(valor(QStringLiteral("SELECT string_agg(estacao, ',') FROM tavro_pcp.segunda_via"
                                      " WHERE id_lote_entrada = %1")
                           .arg(id))
                     .toString(),
                 QStringLiteral("EST02"));
        // The mark stays at 1 because EST02's copy is still there. With 0, the next copy would be
        // taken for the first one.
        QCOMPARE(
            valor(QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = %1").arg(id))
                .toInt(),
            1);
        outra.close();
    }

    // The copies' limit is checked again once the box is locked for its mark: a copy
    // allowed when asked but past the limit by then (another workstation's copy) prints
    // nothing and writes nothing.
    void segundaViaAlemDoLimiteNaTrava()
    {
        teste::ImpressoraTeste impressora;
        const QVariant id = valor(
            QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100017'"));
        // valor returns the first value of a result, which an UPDATE alone does not have;
        // RETURNING 1 supplies one. The insert below uses the same means.
        valor(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = 1 WHERE id_lote_entrada = %1 RETURNING 1")
                  .arg(id.toLongLong()));
        valor(QStringLiteral("INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, estacao) VALUES (%1, 'OUTRA')"
                             " RETURNING 1")
                  .arg(id.toLongLong()));
        teste::Roteiro r;
        r.espera(QStringLiteral("foi atingida. Limite: 1"), 1);
        TEtiqueta e = etiqueta(503, impressora.porta(), QStringLiteral("0000100017"));
        e.seta2ViaImpressa = true;
        e.idLoteEntrada = id;
        // One copy by OUTRA exists and one is allowed, so this run's copy would be the second. The
        // row count must stay at 1 and the printer must receive nothing.
        e.limiteSegundaVia = 1;
        e.nomeTerminal = QStringLiteral("EST01");
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.segunda_via WHERE id_lote_entrada = %1")
                           .arg(id.toLongLong()))
                     .toInt(),
                 1);
        QCOMPARE(impressora.recebidos(), 0);
    }

    void duasExecucoesNumaPorta()
    {
        teste::ImpressoraTeste impressora;
        // Layout 610 comes from an earlier test and gives short labels that cannot be confused
        // with the pallet labels of the second run.
        TEtiqueta a = etiqueta(610, impressora.porta(), QStringLiteral("ISENTO"));
        a.qtdEtiquetas = 4;
        TEtiqueta b = etiqueta(501, impressora.porta(), QStringLiteral("ISENTO"));
        b.qtdEtiquetas = 4;
        b.idPallet = 1;
        // Both runs are started before either is waited for, so they compete for the same port.
        // Which of them gets it first is left open.
        QPointer<TGeraEtiquetaTesteira> ta = TGeraEtiquetaTesteira::CriarEtq(a, false);
        QPointer<TGeraEtiquetaTesteira> tb = TGeraEtiquetaTesteira::CriarEtq(b, false);
        QVERIFY(QTest::qWaitFor([&] { return ta.isNull() && tb.isNull(); }, 20000));
        const QByteArrayList z = impressora.esperar(8);
        QCOMPARE(z.size(), 8);
        // Each label arrives whole, and one run's labels never mix with the other's.
        QString ordem;
        // Reduces each job to a letter: P for a complete pallet label, C for the exact text of
        // layout 610. A job that mixes parts of two labels matches neither and fails at once.
        for (const QByteArray& j : z) {
            const bool pallet = j.startsWith("^XA^CI28\n^FO40,30") && j.endsWith("^XZ\r\n");
            QVERIFY2(pallet || j == "01 ab02 ab\r\n", j.constData());
            ordem += pallet ? u'P' : u'C';
        }
        // Four equal letters followed by the four others show that a run keeps the port for its
        // whole series. An order such as CPCP would mean that the port is released after each
        // label.
        QVERIFY2(ordem == QLatin1String("CCCCPPPP") || ordem == QLatin1String("PPPPCCCC"), qPrintable(ordem));
    }

    // The station's pallet label: the item's own layout, else the line company's homogeneous one.
    void etiquetaPalletDaEstacao()
    {
        teste::ImpressoraTeste impressora;
        // QVERIFY returns from this lambda alone, so after a failure the test method carries on
        // with its next line; the failure is recorded all the same.
        auto esperarFim = [](TGeraEtiquetaTesteira* t) {
            QPointer<TGeraEtiquetaTesteira> p = t;
            QVERIFY(t);
            QVERIFY(QTest::qWaitFor([&] { return p.isNull(); }, 20000));
        };
        // No layout is given for the item, so the one of the line's company is used. The blank in
        // front of the port must be ignored.
        esperarFim(etiqueta::ImprimeEtiquetaPallet(1, QVariant(), QStringLiteral(" ") + impressora.porta(), 1));
        esperarFim(etiqueta::ImprimeEtiquetaPallet(1, 610, impressora.porta(), 1));
        const QByteArrayList z = impressora.esperar(2);
        QCOMPARE(z.size(), 2);
        QVERIFY(z[0].startsWith("^XA^CI28\n^FO40,30^A0N,40,40^FDPALLET 00000001^FS"));
        QCOMPARE(z[1], QByteArray("01 ab02 ab\r\n"));
        // Layout 610 is switched off for a moment. The call then has to show the message and
        // return no run at all. It is switched on again below because the last test of this class
        // prints with it.
        teste::sql(adm, QStringLiteral("UPDATE tavro_ven.layout_exp SET ativo = 0 WHERE id_layout_exp = 610"));
        teste::Roteiro r;
        r.espera(QStringLiteral("O Layout (610) encontra-se inativo! Por favor, verifique! "), QMessageBox::Ok);
        QVERIFY(!etiqueta::ImprimeEtiquetaPallet(1, 610, impressora.porta(), 1));
        QCOMPARE(r.verificar(), QString());
        teste::sql(adm, QStringLiteral("UPDATE tavro_ven.layout_exp SET ativo = 1 WHERE id_layout_exp = 610"));
    }

    // A pallet label takes the ports' turn as a box label run does: while another holder
    // (a graphics package, a label run) has the ports nothing of it reaches the printer,
    // and it prints whole once they are free.
    void etiquetaPalletEsperaAVez()
    {
        teste::ImpressoraTeste impressora;
        auto& secao = impressao::SecaoImpressaoPorta();
        // Takes a number in the queue and enters with it, as another user of the ports would. The
        // pallet run created next has to wait behind it.
        secao.entrar(secao.senha());
        QPointer<TGeraEtiquetaTesteira> t = etiqueta::ImprimeEtiquetaPallet(1, QVariant(), impressora.porta(), 1);
        // The result is kept in a variable and checked after sair. A QVERIFY here could return
        // with the section still held, and the runs of later tests would wait for it without end.
        const bool criada = !t.isNull();
        if (criada)
            QTest::qWait(300);
        // Read while the section is held, after the run has had 300 milliseconds to print by
        // mistake. Reading it after sair would no longer tell the two situations apart.
        const int enquanto = impressora.recebidos();
        secao.sair();
        QVERIFY(criada);
        QVERIFY(QTest::qWaitFor([&] { return t.isNull(); }, 20000));
        QCOMPARE(enquanto, 0);
        const QByteArrayList z = impressora.esperar(1);
        QCOMPARE(z.size(), 1);
        QVERIFY(z[0].startsWith("^XA^CI28\n^FO40,30^A0N,40,40^FDPALLET 00000001^FS"));
    }

    // The weighing-done panel of a printed label is shown for a while by the main thread:
    // the run does not wait for it, so the next run to the same port prints while the
    // first run's panel is still up; each panel is hidden afterwards.
    void painelNaoSeguraAPorta()
    {
        teste::ImpressoraTeste impressora;
        QWidget painelA, painelB;
        // The filter keeps this up to date. Asking isVisible alone would not distinguish a panel
        // that was hidden again from one that has not been shown yet.
        bool aOculto = false; // panel A was hidden after it was shown
        struct Filtro : QObject {
            bool* oculto;
            explicit Filtro(bool* o) : oculto(o) {}
            bool eventFilter(QObject*, QEvent* ev) override
            {
                if (ev->type() == QEvent::Show)
                    *oculto = false;
                else if (ev->type() == QEvent::Hide)
                    *oculto = true;
                // Returning false passes the event on, so the panel behaves as it would without
                // the filter.
                return false;
            }
        } filtro(&aOculto);
        painelA.installEventFilter(&filtro);
        TEtiqueta a = etiqueta(503, impressora.porta());
        a.pnlConfirmaPesagem = &painelA;
        TEtiqueta b = etiqueta(503, impressora.porta(), QStringLiteral("0000100002"));
        b.pnlConfirmaPesagem = &painelB;
        bool aAindaVisivelNoFim = false;
        QPointer<TGeraEtiquetaTesteira> ta = TGeraEtiquetaTesteira::CriarEtq(a, false);
        // Taken at the moment the first run reports its end: the panel must still be visible,
        // which shows that the run did not wait for it to be hidden.
        connect(ta, &TGeraEtiquetaTesteira::terminou, this,
                [&](bool) { aAindaVisivelNoFim = painelA.isVisible() && !aOculto; });
        QPointer<TGeraEtiquetaTesteira> tb = TGeraEtiquetaTesteira::CriarEtq(b, false);
        // The second run's label reaches the printer while the first run's panel is up.
        bool aOcultoQuandoBImprimiu = true;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (impressora.esperar(2, 0).size() < 2)
                    return false;
                // Noted when the second job has arrived and not later, as the first panel goes
                // away by itself soon after. The variable starts as true, so it fails the check
                // below unless this line was reached.
                aOcultoQuandoBImprimiu = aOculto || !painelA.isVisible();
                return true;
            },
            10000));
        QVERIFY(aAindaVisivelNoFim);
        QVERIFY(!aOcultoQuandoBImprimiu);
        // Waits for both runs and then for both panels to be hidden. The panels are locals of this
        // method and must outlive the runs that show them.
        QVERIFY(QTest::qWaitFor([&] { return ta.isNull() && tb.isNull(); }, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(!painelA.isVisible() && !painelB.isVisible(), 5000);
    }

    // The weighing behind a box is recorded with it, the scale's frame byte for byte,
    // and goes with the box when its label does not print.
    void evidenciaDaPesagem()
    {
        TEvidenciaPesagem ev;
        ev.origem = QStringLiteral("BALANCA");
        // The length is stated because the frame contains a zero byte, at which a plain C string
        // would end. The 17 bytes are one start byte, the eleven characters +0020.900kg and five
        // bytes after them. Among these is one that is not valid UTF-8, so storing the frame as
        // text would change it.
        ev.quadro = QByteArray("\x02"
                               "+0020.900kg\x03\r\x00\xff<",
                               17);
        ev.marca = QStringLiteral("TOLEDO");
        ev.porta = QStringLiteral("/dev/ttyS3");
        // Gross weight less tare gives the net weight, 20.9 - 0.4 = 20.5, the same net weight that
        // etiquetaComCaixa puts on the box.
        ev.pesoBruto = 20.9;
        ev.tara = 0.4;
        ev.pesoLiquido = 20.5;
        ev.estabilidade = QStringLiteral("LEITURAS_IGUAIS");
        ev.leiturasIguais = 3;
        // The 250 milliseconds are there to check that the reading time is stored with its
        // fraction of a second.
        ev.quando = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 1, 250));
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaComCaixa(502, impressora.porta());
        e.atualizaPrateleira = false;
        e.evidenciaPesagem = ev;
        teste::Roteiro r;
        QVERIFY(rodar(e));
        QCOMPARE(impressora.esperar(1).size(), 1);
        // Finds the weighing through the newest box id, so the row must be linked to the box that
        // was just recorded.
        QSqlQuery q = executa(adm, QStringLiteral("SELECT p.origem, p.quadro, p.marca, p.porta, p.peso_bruto, p.tara, "
                                                  "p.peso_liquido, p.estabilidade, p.leituras_iguais, p.data_leitura "
                                                  "FROM tavro_pcp.lote_entrada_pesagem p WHERE p.id_lote_entrada = "
                                                  "(SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada)"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), ev.origem);
        QCOMPARE(q.value(1).toByteArray(), ev.quadro);
        QCOMPARE(q.value(2).toString(), ev.marca);
        QCOMPARE(q.value(3).toString(), ev.porta);
        QCOMPARE(q.value(4).toDouble(), 20.9);
        QCOMPARE(q.value(5).toDouble(), 0.4);
        QCOMPARE(q.value(6).toDouble(), 20.5);
        QCOMPARE(q.value(7).toString(), ev.estabilidade);
        QCOMPARE(q.value(8).toInt(), 3);
        QCOMPARE(q.value(9).toDateTime(), ev.quando);
        // The label does not print: the box and its weighing go.
        r.espera(QStringLiteral("com a porta tcp://127.0.0.1:1"), 1);
        e.portaImpressora = QStringLiteral("tcp://127.0.0.1:1");
        // Counted after the successful run, so it includes that run's weighing. The failed run
        // must bring the number back to exactly this value.
        const int pesagens = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_pesagem")).toInt();
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QVERIFY2(ultimoMotivo().startsWith(QStringLiteral("04-")), qPrintable(ultimoMotivo()));
        // Looks for a row of the undone box itself, in addition to the total below: a total alone
        // would also match if one row were lost and another left behind.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_pesagem WHERE id_lote_entrada = %1")
                           .arg(ultimaCaixaDesfeita()))
                     .toInt(),
                 0);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_pesagem")).toInt(), pesagens);
        // A box without a weighing has no row.
        e.portaImpressora = impressora.porta();
        // Evidence in its default state stands for a box that was not weighed. The box is still
        // recorded and printed, but the number of weighings stays the same.
        e.evidenciaPesagem = TEvidenciaPesagem{};
        QVERIFY(rodar(e));
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_pesagem")).toInt(), pesagens);
    }

    // The longest weighing evidence the station writes fits its columns: the stability
    // of a scale that marks stable weights and needs equal readings too, a make's full
    // name, the standard-weight origin and a weight file's full path.
    void evidenciaMaisLonga()
    {
        TEvidenciaPesagem ev;
        ev.origem = QStringLiteral("PESO_PADRAO_VARIAVEL");
        // The sizes test the limits of the columns: a frame of 4096 bytes, a make of 40 characters
        // and a path of 1 + 254 = 255. A column that is too short makes the insert fail, and with
        // it the run.
        ev.quadro = QByteArray(4096, 'x');
        ev.marca = QString(40, QLatin1Char('M'));
        ev.porta = QLatin1Char('/') + QString(254, QLatin1Char('p'));
        ev.estabilidade = QStringLiteral("CARACTERE_E_LEITURAS_IGUAIS");
        ev.leiturasIguais = 4;
        ev.pesoBruto = 7.5;
        ev.pesoLiquido = 6.65;
        ev.tara = 0.85;
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaComCaixa(502, impressora.porta());
        e.atualizaPrateleira = false;
        e.evidenciaPesagem = ev;
        QVERIFY(rodar(e));
        QSqlQuery q = executa(adm, QStringLiteral("SELECT p.origem, p.marca, p.porta, p.estabilidade "
                                                  "FROM tavro_pcp.lote_entrada_pesagem p WHERE p.id_lote_entrada = "
                                                  "(SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada)"));
        QVERIFY(q.next());
        // Reads the texts back, so a value that was cut to fit would be noticed even though the
        // label printed.
        QCOMPARE(q.value(0).toString(), ev.origem);
        QCOMPARE(q.value(1).toString(), ev.marca);
        QCOMPARE(q.value(2).toString(), ev.porta);
        QCOMPARE(q.value(3).toString(), ev.estabilidade);
    }

    // A statement that fails inside the box's transaction rolls it back before the run
    // sends anything else: no command reaches an aborted transaction, nothing of the box
    // stays, the motive is logged and the label does not print.
    void falhaDesfazAntesDoProximoComando()
    {
        // PostgreSQL answers with this text when a command is sent after an error and before the
        // rollback. Turning that warning into a failure shows that the rollback comes first, which
        // the final state of the tables alone could not show.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("transaction is aborted")));
        // The weighing is inserted after the box, so an error raised there hits a transaction that
        // already contains the box's row.
        teste::sql(adm,
                   QStringLiteral("CREATE FUNCTION tavro_pcp.tst_falha_pesagem() RETURNS trigger LANGUAGE plpgsql AS "
                                  "$$ BEGIN RAISE EXCEPTION 'pesagem recusada'; END $$"));
        teste::sql(adm, QStringLiteral("CREATE TRIGGER falha BEFORE INSERT ON tavro_pcp.lote_entrada_pesagem "
                                       "FOR EACH ROW EXECUTE FUNCTION tavro_pcp.tst_falha_pesagem()"));
        // Runs however the method is left, also when a check fails and returns early; a trigger
        // that stayed would make later boxes with a weighing fail. The trigger has to go before
        // the function it depends on.
        const auto limpa = qScopeGuard([&] {
            teste::sql(adm, QStringLiteral("DROP TRIGGER falha ON tavro_pcp.lote_entrada_pesagem"));
            teste::sql(adm, QStringLiteral("DROP FUNCTION tavro_pcp.tst_falha_pesagem()"));
        });
        // A box without evidence gets no weighing row, so the trigger would not fire. These fields
        // make sure that the insert is attempted.
        TEvidenciaPesagem ev;
        ev.origem = QStringLiteral("BALANCA");
        ev.marca = QStringLiteral("LIDER");
        ev.estabilidade = QStringLiteral("CARACTERE_E_LEITURAS_IGUAIS");
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaComCaixa(502, impressora.porta());
        e.atualizaPrateleira = false;
        e.evidenciaPesagem = ev;
        const int caixas = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        teste::Roteiro r;
        r.espera(QStringLiteral("pesagem recusada"), 1);
        QVERIFY(!rodar(e));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt(), caixas);
        QVERIFY2(ultimoMotivo().startsWith(QStringLiteral("05-Problemas ao gerar Etiqueta Testeira!")),
                 qPrintable(ultimoMotivo()));
        // The box could not be recorded, so no label may go out: a printed label would carry a
        // number that no record knows.
        QCOMPARE(impressora.recebidos(), 0);
    }

    // Box numbers that could not be read back are never issued: a factory code that is
    // not a number of at most three digits is refused before a sequence value is drawn,
    // a sequence value wider than the mask's digits after. The run ends without a box.
    void numeroDaCaixaRecusado_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<int>("imprimeEmpresa");
        QTest::addColumn<QString>("fabrica");
        QTest::addColumn<QString>("mensagem"); // empty: the box is issued
        // Counts the sequence values used: 0 for a number refused before the draw, 1 when the
        // refusal needs the drawn value or the box is issued.
        QTest::addColumn<int>("valoresGastos");
        QTest::newRow("factory code above 999") << "0000000000" << 1 << "1234"
                                                << "Código de Fábrica inválido para o número da caixa: 1234" << 0;
        QTest::newRow("factory code not a number") << "0000000000" << 1 << "A7"
                                                   << "Código de Fábrica inválido para o número da caixa: A7" << 0;
        QTest::newRow("factory code missing") << "0000000000" << 1 << ""
                                              << "Código de Fábrica inválido para o número da caixa:" << 0;
        // The expected message ends in the first digit of the drawn value. Its remaining digits
        // depend on how many numbers the earlier tests have used, and the script is given the
        // beginning of the text.
        QTest::newRow("value wider than the mask") << "00000" << 0 << "7"
                                                   << "Número da caixa excede o formato configurado (00000): 9" << 1;
        // The accepted case sits right at both limits, a value that fills the six digits of the
        // mask and the highest factory code, so a check that is too strict by one would be
        // noticed.
        QTest::newRow("value as wide as the mask, factory code 999") << "000000" << 1 << "999"
                                                                     << "" << 1;
    }
    void numeroDaCaixaRecusado()
    {
        QFETCH(QString, formato);
        QFETCH(int, imprimeEmpresa);
        QFETCH(QString, fabrica);
        QFETCH(QString, mensagem);
        QFETCH(int, valoresGastos);
        // Works out the next sequence value without drawing it, since a draw made by the test
        // would count as a value spent by the run.
        const auto proximo = [&] {
            return valor(QStringLiteral("SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END "
                                        "FROM tavro_pcp.sq_numero_caixa"))
                .toLongLong();
        };
        // Format, company flag and factory code are read by the run from the database, so they are
        // set before it starts and put back right after it.
        executa(adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = :f, "
                               "imprime_empresa = :i WHERE codigo_empresa = 1"),
                {{QStringLiteral("f"), formato}, {QStringLiteral("i"), imprimeEmpresa}});
        executa(adm,
                QStringLiteral("UPDATE tavro_pcp.linha_producao SET codigo_fabrica = :c WHERE id_linha_producao = 1"),
                {{QStringLiteral("c"), fabrica}});
        const qlonglong antes = proximo();
        const int caixas = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaComCaixa(502, impressora.porta());
        e.atualizaPrateleira = false;
        bool impressa = false;
        {
            teste::Roteiro r;
            if (!mensagem.isEmpty())
                r.espera(mensagem, 1);
            impressa = rodar(e);
            // The settings are restored before the first check, as a failing one returns early and
            // would leave a refused format or factory code to the tests that follow.
            teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = "
                                           "'0000000000', imprime_empresa = 0 WHERE codigo_empresa = 1;"
                                           "UPDATE tavro_pcp.linha_producao SET codigo_fabrica = '7' "
                                           "WHERE id_linha_producao = 1"));
            QCOMPARE(r.verificar(), QString());
        }
        // Exact in both directions: a refused factory code must not cost a number, and a value
        // that is too wide is drawn once and not tried again.
        QCOMPARE(proximo(), antes + valoresGastos);
        const int novas = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt() - caixas;
        if (mensagem.isEmpty()) {
            QVERIFY(impressa);
            QCOMPARE(novas, 1);
            // The number is the drawn value followed by the factory code: 900123 and 999 would
            // give 900123999. No zeros are put in front because the value already fills the mask.
            const QString numero = QString::number(antes) + QStringLiteral("999");
            QCOMPARE(
                valor(
                    QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE numero_caixa = '%1'").arg(numero))
                    .toInt(),
                1);
            QCOMPARE(impressora.esperar(1).size(), 1);
        } else {
            QVERIFY(!impressa);
            QCOMPARE(novas, 0);
            // Allows 300 milliseconds for a label that must not arrive.
            QVERIFY(impressora.esperar(1, 300).isEmpty());
        }
    }

    // A new box number is never one a live or reversed box carries: the sequence's value
    // of a taken number is passed over, whatever width the taken number was written in
    // (an eight-digit number of the pallet window is the nine-digit station number of the
    // same value). Without a company format the station's numbers have nine digits and the
    // other issuers' eight.
    void numeroDaCaixaNuncaRepetido_data()
    {
        QTest::addColumn<QString>("formato");
        // The mask that the issuer brings along. It matters in the cases without a company format;
        // an empty one leads to eight digits.
        QTest::addColumn<QString>("mascaraEmissor");
        QTest::addColumn<QString>("ocupada"); // "viva", "estornada" or empty
        QTest::addColumn<int>("digitos");
        QTest::addColumn<int>("digitosOcupada"); // width of the taken number (0: `digitos`)
        // The columns after the texts are the width of the new number and that of the taken one,
        // where 0 means the same width.
        QTest::newRow("number of a live box") << "0000000000"
                                              << ""
                                              << "viva" << 10 << 0;
        QTest::newRow("number of a reversed box") << "0000000000"
                                                  << ""
                                                  << "estornada" << 10 << 0;
        QTest::newRow("no format, station") << ""
                                            << "000000000"
                                            << "" << 9 << 0;
        QTest::newRow("no format, other issuers") << ""
                                                  << ""
                                                  << "" << 8 << 0;
        QTest::newRow("eight-digit reversed box, station") << ""
                                                           << "000000000"
                                                           << "estornada" << 9 << 8;
        QTest::newRow("eight-digit live box, ten-digit format") << "0000000000"
                                                                << ""
                                                                << "viva" << 10 << 8;
    }
    void numeroDaCaixaNuncaRepetido()
    {
        QFETCH(QString, formato);
        QFETCH(QString, mascaraEmissor);
        QFETCH(QString, ocupada);
        QFETCH(int, digitos);
        QFETCH(int, digitosOcupada);
        // The number that would be issued next is worked out first, so that the test can occupy
        // precisely this one.
        const qlonglong proximo = valor(QStringLiteral("SELECT CASE WHEN is_called THEN last_value + 1 ELSE "
                                                       "last_value END FROM tavro_pcp.sq_numero_caixa"))
                                      .toLongLong();
        // Writes a value in the width that the new number must have: 900124 in nine digits is
        // 000900124.
        const auto numero = [&](qlonglong v) { return QStringLiteral("%1").arg(v, digitos, 10, QLatin1Char('0')); };
        const QString tomado =
            QStringLiteral("%1").arg(proximo, digitosOcupada > 0 ? digitosOcupada : digitos, 10, QLatin1Char('0'));
        // An empty format is stored as a typed NULL, the state of a company without a format, and
        // not as an empty text.
        executa(adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = :f "
                               "WHERE codigo_empresa = 1"),
                {{QStringLiteral("f"), formato.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : formato}});
        if (ocupada == QLatin1String("viva"))
            executa(
                adm,
                QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                               "sequencial_produto, peso) VALUES (nextval('tavro_pcp.sq_lote_entrada'), :n, 101, 5)"),
                {{QStringLiteral("n"), tomado}});
        else if (ocupada == QLatin1String("estornada"))
            executa(
                adm,
                QStringLiteral("INSERT INTO tavro_pcp.lote_entrada_estorno (id_lote_entrada, numero_caixa, "
                               "sequencial_produto, peso) VALUES (nextval('tavro_pcp.sq_lote_entrada'), :n, 101, 5)"),
                {{QStringLiteral("n"), tomado}});
        // Read after the taken number was inserted, so a live box made for this test has an id no
        // greater than this one and is not mistaken for the issued box. The weight of 20.5 in the
        // query below separates them as well, as the inserted box weighs 5.
        const qlonglong ultima =
            valor(QStringLiteral("SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada")).toLongLong();
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiquetaComCaixa(502, impressora.porta());
        e.numeroCaixa.clear();
        e.mascaraNumeroCaixa = mascaraEmissor;
        e.atualizaPrateleira = false;
        const bool impressa = rodar(e);
        const QString emitido =
            valor(QStringLiteral("SELECT numero_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > %1 "
                                 "AND peso = 20.5")
                      .arg(ultima))
                .toString();
        // Put back before the checks, since the tests that follow expect ten-digit numbers.
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = "
                                       "'0000000000' WHERE codigo_empresa = 1"));
        QVERIFY(impressa);
        // With a free number the next value is issued as it is. With a taken one the value is
        // passed over: if 900123 is occupied as 00900123, the nine-digit number must be 000900124
        // and not 000900123, although the two texts differ.
        QCOMPARE(emitido, numero(ocupada.isEmpty() ? proximo : proximo + 1));
        QCOMPARE(impressora.esperar(1).size(), 1);
    }

    void encerrarComExecucaoEmAndamento()
    {
        teste::ImpressoraTeste impressora;
        TEtiqueta e = etiqueta(610, impressora.porta(), QStringLiteral("ISENTO"));
        // Far more labels than can be sent before the stop, so that the run is certainly
        // interrupted in the middle.
        e.qtdEtiquetas = 200;
        // The returned object is not kept: the run manages its own life, and EncerrarTodas reaches
        // it without a pointer.
        TGeraEtiquetaTesteira::CriarEtq(e, false);
        // Waits for the first label, so the stop hits a run that is printing and not one that has
        // yet to start.
        QTRY_VERIFY(!impressora.esperar(1, 0).isEmpty());
        TGeraEtiquetaTesteira::EncerrarTodas();
        // Checked directly after the call, with no waiting in between: EncerrarTodas must return
        // only when the runs have really ended, because the module can be unloaded next.
        QCOMPARE(TGeraEtiquetaTesteira::RunsEmAndamento(), 0);
        // Waits up to 300 milliseconds for labels still under way. Fewer than 200 shows that the
        // run was cut short and was not merely awaited to its end.
        const int enviados = impressora.esperar(200, 300).size();
        QVERIFY2(enviados < 200, qPrintable(QString::number(enviados)));
    }
};

QTEST_MAIN(TstGeraEtiqueta)
#include "tst_geraetiqueta.moc"
