// Reversal, reprint and second copy at the weighing station, worked as the plant does:
// the operator logs in, presses the station's keys, and the dialogs and questions that
// come up are worked on screen in their own modal loops. Boxes of the station's order
// and terminal are written by the test; a second connection acts as another station.
#include "Banco.h"
#include "Erros.h"
#include "ImpressoraTeste.h"
#include "JanelasModais.h"
#include "Modal.h"
#include "NaEstacao.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasDetalhe.h"
#include "U_Rotinas.h"
#include "U_VerificaSenha.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <deque>
#include <memory>
#include <thread>

using namespace tavro;

namespace {

// One password serves the whole program: estacaoDeTeste receives it with the operator in
// initTestCase, naEstacao passes it on when the station opens, and segundaVia gives it again in
// the password dialog.
const QString Senha = QStringLiteral("estorno5");
using Respondedor = teste::RespondedorMensagens;

using Janelas = teste::JanelasModais;

using teste::informa;
using teste::senha;

} // namespace

// The tests share one database and work on the same order (7101) and item (710101), so what one
// leaves behind is there for the next. init() puts back the settings that several tests change.
// Whatever else a test alters, such as the item's situation or a taken shelf slot, it restores
// itself before it ends.
class TstEstacaoEstorno : public QObject {
    Q_OBJECT
    QString m_operador;
    // Opened by estacaoDeTeste in initTestCase. It prepares rows and reads results, while tests
    // that need a competing transaction open a further connection of their own.
    QSqlDatabase m_adm;
    // Replaced before each test, so counts of received jobs start from zero and a test can compare
    // recebidos() with a fixed number.
    std::unique_ptr<teste::ImpressoraTeste> m_impressora;
    // Last label number given out. caixa() raises it before use, so with the start value of
    // initTestCase the first box gets 9100000001 and no two boxes of a run share a number.
    qint64 m_numero = 0;

    // For commands without bound values; those that need binds go through executa on the same
    // connection.
    void adm(const QString& comando) { teste::sql(m_adm, comando); }
    // Used for a single value: a count, a column of one row, or the id given back by an INSERT
    // with RETURNING.
    QVariant valor(const QString& sql, const QVariantMap& binds = {}) { return primeiroValor(m_adm, sql, binds); }

    // A box of the station's order issued at this workstation `idade` seconds ago.
    struct Caixa {
        // Key from the sequence. It stays the same when the box moves to the reversed ones, so it
        // finds the box in either table.
        qint64 id = 0;
        QString numero;
    };
    // Each box weighs 18.5 and belongs to item 710101, which is what the weight checks count on:
    // three boxes make 55.5, two make 37.0. The default pallet is a null that still carries the
    // type of a 64-bit integer, so the bind is a typed NULL and the box is on no pallet.
    Caixa caixa(int idade = 0, const QVariant& pallet = QVariant(QMetaType::fromType<qlonglong>()))
    {
        Caixa c;
        c.numero = QStringLiteral("%1").arg(++m_numero, 10, 10, QLatin1Char('0'));
        // The terminal is this workstation's own name, which makes the box count as issued here.
        // The label time is the real clock cut to whole seconds, less `idade`: with 61 the box is
        // already more than a minute old when the test begins. The production date stays today
        // whatever the age.
        c.id =
            valor(QStringLiteral(
                      "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso,"
                      " producao, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao, nome_terminal,"
                      " data_etiqueta, data_producao, id_pallet, codigo_empresa)"
                      " VALUES (nextval('tavro_pcp.sq_lote_entrada'), :numero, 101, 18.5, 1, 7101, 710101, 1,"
                      " :terminal, date_trunc('second', clock_timestamp()::timestamp) - make_interval(secs => :idade),"
                      " current_date, :pallet, 1) RETURNING id_lote_entrada"),
                  {{QStringLiteral("numero"), c.numero},
                   {QStringLiteral("terminal"), NomeEstacao()},
                   {QStringLiteral("idade"), idade},
                   {QStringLiteral("pallet"), pallet}})
                .toLongLong();
        return c;
    }
    // Not simply the opposite of estornada(): a box whose printing was undone is in neither table,
    // as desfazerEnquantoEstorna shows, so tests of a reversal check both.
    bool viva(qint64 id)
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"),
                     {{QStringLiteral("id"), id}})
                   .toInt() == 1;
    }
    // Compares with exactly one, so a box written twice among the reversed ones fails here just as
    // a missing one does.
    bool estornada(qint64 id)
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_estorno WHERE id_lote_entrada = :id"),
                     {{QStringLiteral("id"), id}})
                   .toInt() == 1;
    }
    // A key of the station, with the station the active window (as the operator's click
    // on it after a dialog would make it).
    static void tecla(TF_ImpressaoEtiquetas& e, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A modal dialog that has just closed may leave the station inactive. The result of the
        // wait is dropped on purpose: if the window does not become active in time the key is
        // still sent, and the test's own checks decide.
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
        // The key is delivered directly, so when it opens a modal dialog this call returns only
        // after that dialog's loop has ended. Answers must therefore be registered before tecla(),
        // and the station's state can be read on the line after it.
        QTest::keyClick(teste::alvo(e), k, mods);
    }
    // The station back in production after an operation.
    static bool emProducao(TF_ImpressaoEtiquetas& e)
    {
        // Looks at the mode flags and the three buttons together, because an operation that ends
        // on an error path could reset one and leave the other, and the operator could then not
        // start the next operation.
        return !e.Estorno && e.producao && !e.segunda_via && !e.ultima_etiqueta && e.B_Estorno->isEnabled() &&
               e.B_SegundaVia->isEnabled() && e.B_UltimaEtiqueta->isEnabled();
    }
    // The station's own set-up messages (this workstation has no scale) are not the test's.
    void naEstacao(const std::function<void(TF_ImpressaoEtiquetas&, Respondedor&)>& passos, Respondedor& r)
    {
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                // Done after the station has opened and before the first key, so the exact
                // comparisons of r.textos in the tests hold just what was shown from the steps
                // onward.
                resp.textos.clear();
                passos(e, resp);
            },
            r);
    }

private slots:
    // The order matters: estacaoDeTeste opens m_adm and returns the operator's name, and the
    // statements after it need both.
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("EST"), Senha, m_adm);
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/74_motivos_segunda_via.sql"));
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_usuario_estorno SET tipo_permissao_estorno = 'T',"
                               " forma_leitura = 'M' WHERE usuario = :u"),
                {{QStringLiteral("u"), m_operador}});
        // Ten digits from the start, so the zero padding in caixa() adds nothing and the text of a
        // label equals its number.
        m_numero = 9100000000LL;
        // Global objects that the station's code reaches by name. They are created once for the
        // run, without a parent, and cleanupTestCase deletes them in the reverse order.
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }
    // Runs before each test and again before each data row. It also covers a test that stopped at
    // a failed check, since a failed QVERIFY leaves the function and skips whatever cleaning up
    // came after it.
    void init()
    {
        // Comes before the settings are written, because the port stored below belongs to this new
        // printer.
        m_impressora = std::make_unique<teste::ImpressoraTeste>();
        {
            // The inner scope is needed: QSettings writes its pending changes to the file at the
            // latest when it is destroyed, and the station must find the new port there when it
            // opens.
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
        }
        // Labels typed as their numbers (no keyboard reader decoding them).
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN', tipo_leitor = 'T'"));
        // Both pallet flags start at zero, so a test that expects the pallet question has to
        // switch it on for itself, as palletFechado and duasEstacoes do.
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', imprime_etiqueta_pallet = 0"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET imprime_etiqueta_pallet = 0"
                           " WHERE id_item_tabela_pcp = 710101"));
        // The tests depend on these numbers: ultimaComGradeRolada uses ages of 0 and 61 seconds
        // around the limit of 60, and segundaVia reaches the limit with the second copy. The
        // reason stored here is 1, so the 2 typed in estornoDuasVezes can be told apart from it.
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET id_motivo_estorno = 1, limite_tempo_estorno_etiqueta = 60,"
                           " quantidade_segunda_via = 2"));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL, utiliza_wf_producao = 0"));
        // Leaves the workstation without a scale; pesoDuranteReimpressao adds the one it needs.
        adm(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item"));
        // The trigger belongs to falhaNoUltimoPasso. Were it still there after that test stopped
        // early, each later reversal would fail with its error.
        adm(QStringLiteral("DROP TRIGGER IF EXISTS falha_estorno ON tavro_pcp.lote_entrada_estorno"));
    }

    // A box reversed with its reason: it leaves the live boxes for the reversed ones with
    // its addressing history, its shelf slot and internal label freed; a second reversal
    // of the same label is refused as already reversed; the station is back in production.
    void estornoDuasVezes()
    {
        const Caixa c = caixa();
        executa(m_adm, QStringLiteral("INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada) VALUES (:id);"),
                {{QStringLiteral("id"), c.id}});
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.lote_entrada_pesagem (id_lote_entrada, origem, peso_liquido)"
                               " VALUES (:id, 'BALANCA', 7.5) ON CONFLICT DO NOTHING"),
                {{QStringLiteral("id"), c.id}});
        // The internal label takes the box's id as its own id. The reversal empties the link to
        // the box, so the row must be findable afterwards by a key that does not change. The same
        // value is bound under two names, one for each column's use.
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.etiqueta_interna (id_etiqueta_interna, codigo_barra,"
                               " id_lote_entrada) VALUES (:id, 'INT' || :id, :id2)"),
                {{QStringLiteral("id"), c.id}, {QStringLiteral("id2"), c.id}});
        Respondedor r;
        Janelas j;
        // Each flag starts at the value that fails the test, so a step that did not run cannot
        // pass unnoticed.
        bool segundaAceita = true, voltouPrimeira = false, voltouSegunda = false;
        j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(c.numero, QStringLiteral("2")));
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                tecla(e, Qt::Key_F11);
                voltouPrimeira = emProducao(e);
                // Registered only once the first reversal is over, because both dialogs have the
                // same name. The extra argument receives whether the dialog accepted the label,
                // which must turn out false for a box already reversed.
                j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"),
                         informa(c.numero, QStringLiteral("2"), &segundaAceita));
                tecla(e, Qt::Key_F11);
                voltouSegunda = emProducao(e);
            },
            r);
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(voltouPrimeira);
        QVERIFY(voltouSegunda);
        QVERIFY(!segundaAceita);
        // The whole list is compared, so order and number count: one success from the first key,
        // one refusal from the second, and no other message between or after them.
        QCOMPARE(r.textos,
                 (QStringList{QStringLiteral("Estorno de Etiqueta realizado com sucesso!"),
                              QStringLiteral("A Etiqueta ") + c.numero + QStringLiteral(" já passou pelo Estorno!")}));
        QVERIFY(!viva(c.id));
        QVERIFY(estornada(c.id));
        // The reason is the one typed in the dialog and the user is the one logged in at the
        // station, joined so that one comparison covers both.
        QCOMPARE(valor(QStringLiteral("SELECT id_motivo_estorno || '/' || usuario_estorno FROM "
                                      "tavro_pcp.lote_entrada_estorno WHERE id_lote_entrada = :id"),
                       {{QStringLiteral("id"), c.id}})
                     .toString(),
                 QStringLiteral("2/") + m_operador);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.enderecamento_caixa WHERE id_lote_entrada = :id"),
                       {{QStringLiteral("id"), c.id}})
                     .toInt(),
                 1);
        // How it was weighed stays with the reversed box.
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_pesagem WHERE id_lote_entrada = :id"),
                  {{QStringLiteral("id"), c.id}})
                .toInt(),
            1);
        QVERIFY(valor(QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.etiqueta_interna WHERE "
                                     "id_etiqueta_interna = :id"),
                      {{QStringLiteral("id"), c.id}})
                    .isNull());
    }

    // A box of a closed pallet of an order item that prints pallet labels: "Sim" takes it
    // off the pallet (count and weight recomputed) and prints a new pallet label; "Não"
    // leaves everything as it was and prints nothing. The item decides, not its order:
    // a box of an item that is not palletised is reversed without the pallet's question.
    void palletFechado_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::addColumn<int>("item"); // the item's imprime_etiqueta_pallet (the order's is the other)
        QTest::newRow("Sim") << true << 1;
        QTest::newRow("Não") << false << 1;
        // Here `sim` has no effect, since no question is expected and no answer is registered.
        QTest::newRow("order palletised, item not") << true << 0;
    }
    void palletFechado()
    {
        QFETCH(bool, sim);
        QFETCH(int, item);
        // The order's flag is set to the opposite of the item's (item 1 gives order 0, item 0
        // gives order 1), so code that read the order's flag would get the wrong outcome in each
        // of the three rows.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET imprime_etiqueta_pallet = :o"
                               " WHERE id_tabela_pcp = 7101"),
                {{QStringLiteral("o"), 1 - item}});
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET imprime_etiqueta_pallet = :i"
                               " WHERE id_item_tabela_pcp = 710101"),
                {{QStringLiteral("i"), item}});
        // A fresh pallet for each row. The added 90000 lifts the id well above the value the
        // sequence has reached.
        const qlonglong pallet = valor(QStringLiteral("SELECT nextval('tavro_pcp.sq_pallet') + 90000")).toLongLong();
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.pallet (id_pallet, tipo, situacao, origem, sequencial_produto)"
                               " VALUES (:p, 'N', 'E', 'E', 101)"),
                {{QStringLiteral("p"), pallet}});
        const Caixa a = caixa(0, pallet), b = caixa(0, pallet), c = caixa(0, pallet);
        // The weight the pallet has with its three boxes, 3 x 18.5 = 55.5. It is a known starting
        // value, against which both a recomputed and an untouched weight can be recognised.
        adm(QStringLiteral("UPDATE tavro_pcp.pallet SET peso = 55.5 WHERE id_pallet = %1").arg(pallet));
        Respondedor r;
        Janelas j;
        j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(b.numero, QStringLiteral("1")));
        // The answer is registered only where the question is due. In the row without pallet
        // labels it would stay unused.
        if (item == 1)
            j.responde(QStringLiteral("já finalizado"), sim ? QMessageBox::Yes : QMessageBox::No);
        naEstacao([&](TF_ImpressaoEtiquetas& e, Respondedor&) { tecla(e, Qt::Key_F11); }, r);
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        // Read anew at each call, since the value matters after the station has worked.
        const auto peso = [&] {
            return valor(QStringLiteral("SELECT peso FROM tavro_pcp.pallet WHERE id_pallet = :p"),
                         {{QStringLiteral("p"), pallet}})
                .toDouble();
        };
        if (item == 0) {
            // Reversed as a box of no pallet label: nothing asked, no pallet label printed.
            QVERIFY(!viva(b.id) && estornada(b.id));
            QCOMPARE(r.textos, QStringList{QStringLiteral("Estorno de Etiqueta realizado com sucesso!")});
            // A label is printed in the background, so a count of zero means something only after
            // a late job has had time to arrive.
            QTest::qWait(300);
            QCOMPARE(m_impressora->recebidos(), 0);
        } else if (sim) {
            QVERIFY(!viva(b.id) && estornada(b.id));
            // Three boxes less the reversed one. The weight below follows from the same two boxes,
            // 2 x 18.5 = 37.0.
            QCOMPARE(valor(QStringLiteral("SELECT tavro_pcp.pkg_pallet__quantidade_caixas(:p)"),
                           {{QStringLiteral("p"), pallet}})
                         .toInt(),
                     2);
            QCOMPARE(peso(), 37.0);
            // The label run reports to the window's thread: events are handled while waiting.
            QVERIFY(QTest::qWaitFor([&] { return m_impressora->recebidos() >= 1; }, 10000));
            // The wait above accepts one job or more; this makes sure it was exactly one pallet
            // label.
            QCOMPARE(m_impressora->esperar(1).size(), 1);
            QVERIFY(r.textos.contains(QStringLiteral("Estorno de Etiqueta realizado com sucesso!")));
        } else {
            // Answering no is a complete way out: the box is alive, the pallet keeps its 55.5, and
            // not even a message is shown.
            QVERIFY(viva(b.id) && !estornada(b.id));
            QCOMPARE(peso(), 55.5);
            QTest::qWait(300);
            QCOMPARE(m_impressora->recebidos(), 0);
            QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        }
        // Holds for all three rows: the other two boxes of the pallet are not touched, whichever
        // way the question went.
        QVERIFY(viva(a.id) && viva(c.id));
    }

    // The last step of the reversal fails (a trigger on the reversed boxes): the error is
    // shown, nothing of the reversal stays (shelf slot, internal label, the box), and the
    // station is back in production.
    void falhaNoUltimoPasso()
    {
        const Caixa c = caixa();
        // Shelf and slot may be there from an earlier run, so a conflict on insert is accepted;
        // what counts is the link to the box set just after.
        adm(QStringLiteral("INSERT INTO tavro_pcp.prateleira (numero_prateleira, corredor, sequencial_produto)"
                           " VALUES (77, 1, 101) ON CONFLICT DO NOTHING"));
        adm(QStringLiteral("INSERT INTO tavro_pcp.item_prateleira (id_item_prateleira, numero_prateleira, ordem)"
                           " VALUES (7701, 77, 1) ON CONFLICT DO NOTHING"));
        const qlonglong slot = 7701;
        // The box occupies the slot before the reversal. Since a reversal frees the slot, finding
        // it still occupied at the end shows that the work done before the failing step was rolled
        // back too.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = :id WHERE "
                               "id_item_prateleira = :s"),
                {{QStringLiteral("id"), c.id}, {QStringLiteral("s"), slot}});
        adm(QStringLiteral("CREATE OR REPLACE FUNCTION tavro_pcp.falha_estorno() RETURNS trigger LANGUAGE plpgsql AS"
                           " $$ BEGIN RAISE EXCEPTION 'disco cheio'; END $$"));
        // Firing before the insert, the exception stops the row from being written and aborts the
        // transaction it is part of. The text raised by the function is what the message is
        // searched for later.
        adm(QStringLiteral("CREATE TRIGGER falha_estorno BEFORE INSERT ON tavro_pcp.lote_entrada_estorno"
                           " FOR EACH ROW EXECUTE FUNCTION tavro_pcp.falha_estorno()"));
        Respondedor r;
        Janelas j;
        bool voltou = false;
        j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(c.numero, QStringLiteral("1")));
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                tecla(e, Qt::Key_F11);
                voltou = emProducao(e);
            },
            r);
        // Dropped before the first check, as a failed check returns at once and would leave the
        // trigger in place.
        adm(QStringLiteral("DROP TRIGGER falha_estorno ON tavro_pcp.lote_entrada_estorno"));
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(r.textos.size(), 1);
        // Two parts are checked: the prefix the station's error display puts in front, and the
        // database's own text, which must reach the operator.
        QVERIFY2(r.textos.front().startsWith(QStringLiteral("ERRO: ")) &&
                     r.textos.front().contains(QStringLiteral("disco cheio")),
                 qPrintable(r.textos.front()));
        QVERIFY(voltou);
        QVERIFY(viva(c.id) && !estornada(c.id));
        QCOMPARE(valor(QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.item_prateleira WHERE "
                                      "id_item_prateleira = :s"),
                       {{QStringLiteral("s"), slot}})
                     .toLongLong(),
                 c.id);
        // Releases the slot, which still points at this test's box because the reversal was
        // undone.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = NULL WHERE "
                               "id_item_prateleira = :s"),
                {{QStringLiteral("s"), slot}});
    }

    // Two stations reverse one box: while this station asks about the closed pallet the
    // other reverses the box; "Sim" is refused under the lock as already reversed and
    // nothing is written twice.
    void duasEstacoes()
    {
        // Without this flag the station would not ask about the pallet, and that question is the
        // moment in which the other station acts.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET imprime_etiqueta_pallet = 1"
                           " WHERE id_item_tabela_pcp = 710101"));
        const qlonglong pallet = valor(QStringLiteral("SELECT nextval('tavro_pcp.sq_pallet') + 90000")).toLongLong();
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.pallet (id_pallet, tipo, situacao, origem, sequencial_produto)"
                               " VALUES (:p, 'N', 'E', 'E', 101)"),
                {{QStringLiteral("p"), pallet}});
        const Caixa a = caixa(0, pallet), b = caixa(0, pallet);
        // A connection of its own gives the other station its own transaction and locks,
        // independent of this station's.
        QSqlDatabase outra = teste::conectar(QStringLiteral("outra"));
        Respondedor r;
        Janelas j;
        // The second handler runs while the question is open. By then this station has already
        // accepted the label, so it is the later check under the lock that has to notice the
        // change.
        j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(b.numero, QStringLiteral("1")))
            .quando(QStringLiteral("já finalizado"), [&](QWidget* w) {
                QVERIFY(outra.transaction());
                // Lock, reversal and commit all finish before the click below. Both stations run
                // in this one thread: if the lock were still held when "Sim" is pressed, this
                // station would wait for a commit that could not come.
                executa(outra, QStringLiteral("SELECT * FROM tavro_pcp.pkg_lote_entrada__trava_estorno(:id)"),
                        {{QStringLiteral("id"), b.id}});
                // The other station gives reason 2 and this one typed 1, so the reason stored in
                // the end tells whose reversal was written.
                executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_lote_entrada__estorna_lote_entrada(:id, 2)"),
                        {{QStringLiteral("id"), b.id}});
                QVERIFY(outra.commit());
                QTest::mouseClick(static_cast<QMessageBox*>(w)->button(QMessageBox::Yes), Qt::LeftButton);
            });
        naEstacao([&](TF_ImpressaoEtiquetas& e, Respondedor&) { tecla(e, Qt::Key_F11); }, r);
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(r.textos,
                 QStringList{QStringLiteral("A Etiqueta ") + b.numero + QStringLiteral(" já passou pelo Estorno!")});
        QCOMPARE(valor(QStringLiteral("SELECT id_motivo_estorno FROM tavro_pcp.lote_entrada_estorno WHERE "
                                      "id_lote_entrada = :id"),
                       {{QStringLiteral("id"), b.id}})
                     .toInt(),
                 2);
        QVERIFY(viva(a.id));
        QTest::qWait(200);
        QCOMPARE(m_impressora->recebidos(), 0);
    }

    // "Est. Última" reverses the newest box of this workstation and order whatever row
    // the grid shows; within the time limit it passes, past it nothing is reversed.
    void ultimaComGradeRolada_data()
    {
        QTest::addColumn<int>("idade");
        QTest::addColumn<bool>("estorna");
        // The limit is 60 seconds, so an age of 0 passes and 61 does not.
        QTest::newRow("no limite") << 0 << true;
        QTest::newRow("passou do limite") << 61 << false;
    }
    void ultimaComGradeRolada()
    {
        QFETCH(int, idade);
        QFETCH(bool, estorna);
        // Thirty seconds older than the new one: 30 against 0 in the first row, 91 against 61 in
        // the second. In the first row both are within the limit, so taking the wrong box would
        // succeed and be seen in the checks below.
        const Caixa velha = caixa(idade + 30);
        const Caixa nova = caixa(idade);
        Respondedor r;
        Janelas j;
        bool voltou = false;
        QStringList botoes; // the question's buttons, in the operator's language
        j.quando(QStringLiteral("Deseja estornar a última pesagem?"), [&](QWidget* w) {
            auto* mb = static_cast<QMessageBox*>(w);
            // The texts are copied while the question is open; the box and its buttons cannot be
            // relied on once it has closed.
            for (QAbstractButton* b : mb->buttons())
                botoes << b->text();
            QTest::mouseClick(mb->button(QMessageBox::Yes), Qt::LeftButton);
        });
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                e.BuscaResumoProducao(e.Contexto().operador, 7101);
                QAbstractItemModel* m = e.DBCtrlGrid1->model();
                QVERIFY(m->rowCount() >= 2);
                int linhaVelha = -1;
                for (int i = 0; i < m->rowCount(); ++i)
                    if (m->index(i, 0).data().toString() == velha.numero)
                        linhaVelha = i;
                // Rejects both a box that is not in the grid (-1) and one in the first row, where
                // a reversal of the current or topmost row could not be told from the right one. A
                // failure leaves just this lambda, so `voltou` stays false and the test fails
                // further down as well.
                QVERIFY(linhaVelha > 0);
                // Makes the older box both the current row and the visible one, which is the state
                // that must not influence which box is reversed.
                e.DBCtrlGrid1->setCurrentIndex(m->index(linhaVelha, 0));
                e.DBCtrlGrid1->scrollTo(m->index(linhaVelha, 0));
                e.vIdTabelaPcP = 7101;
                // Alt+F11 asks about the last weighing, while plain F11 opens the dialog for a
                // label number.
                tecla(e, Qt::Key_F11, Qt::AltModifier);
                voltou = emProducao(e);
            },
            r);
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(voltou);
        // The order of buttons in a message box depends on the platform's style, so the texts are
        // sorted before the comparison.
        botoes.sort();
        QCOMPARE(botoes, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
        QVERIFY(viva(velha.id));
        QCOMPARE(estornada(nova.id), estorna);
        QCOMPARE(viva(nova.id), !estorna);
        // Within the limit the reversal ends without a message, unlike the one by label number,
        // which reports its success.
        if (estorna) {
            QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        } else {
            QCOMPARE(r.textos.size(), 1);
            QVERIFY2(r.textos.front().contains(QStringLiteral("ultrapassou o limite de 60 segundos")),
                     qPrintable(r.textos.front()));
        }
        // Removes the live boxes that carry a terminal name, which includes all those made by
        // caixa() so far. The reversed ones are in another table and stay.
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE nome_terminal IS NOT NULL"));
    }

    // A stable box arrives on the network scale while the reprint's password dialog is
    // open: nothing is weighed, nothing issued, and after the dialog the box on the plate
    // is not taken for a new weighing.
    void pesoDuranteReimpressao()
    {
        teste::SimuladorBalanca rede(true);
        QVERIFY2(rede.erro.isEmpty(), qPrintable(rede.erro));
        adm(QStringLiteral("INSERT INTO tavro_pcp.balanca (id_balanca, nome_modelo_balanca, rotina) VALUES (1, "
                           "'GENERICA', 'G') ON CONFLICT DO NOTHING"));
        // The port is bound because it is known only once the simulator is running. The row makes
        // the network scale this workstation's default; init() had removed any other.
        executa(m_adm,
                QStringLiteral(
                    "INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
                    " id_balanca, padrao, comunicacao, ip, ip_porta, inicio_string, posicoes_peso,"
                    " posicoes_estab, tamanho_string, numero_decimais, caracter_estab, caracter_zerada,"
                    " utiliza_estabilizacao_balanca, bits_segundos, bits_dados, bits_parada)"
                    " VALUES (12, 1, 1, 1, 'I', '127.0.0.1', :porta, 2, 1, 8, 7, 3, 'S', 'M', 1, 9600, 8, 1)"),
                {{QStringLiteral("porta"), int(rede.porta)}});
        // The plate is empty before the station opens, so the first reading it shows is zero,
        // which the steps wait for.
        rede.comando("p 0.000");
        // Ids come from a rising sequence, so a box issued during the test would have a larger id
        // than this. coalesce gives 0 when the table is empty.
        const qlonglong antes =
            valor(QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) FROM tavro_pcp.lote_entrada")).toLongLong();
        Respondedor r;
        Janelas j;
        // `armadaDepois` starts as true, since here the good outcome is false; the other two start
        // as false for the same reason.
        bool suspensa = false, retomada = false, armadaDepois = true;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                (void)QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("0.000"); }, 5000);
                // A click toggles the box, so it is made only when automatic weighing is off.
                if (!e.CheckBox2->isChecked())
                    QTest::mouseClick(e.CheckBox2, Qt::LeftButton); // automatic weighing
                tecla(e, Qt::Key_F1);
                e.Edit2->setFocus();
                QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
                // Entering the product leads to a station ready for a new weighing, which the next
                // line waits for. From then on a stable weight would normally start one, and that
                // gives the later checks their meaning.
                QTest::keyClick(e.Edit2, Qt::Key_Return);
                (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 3000);
                // Registered here rather than before the station opens because the handler needs
                // `e`. The active state is read first, while the dialog is open, and only then
                // does the weight arrive.
                j.quando(QStringLiteral("F_VerificaSenha"), [&](QWidget* w) {
                    suspensa = !e.PesagemAtiva();
                    rede.comando("estabiliza 7.500 4");
                    // Runs the event loop long enough for the readings to reach the station with
                    // the dialog still open. Afterwards the dialog is closed without typing a
                    // password.
                    QTest::qWait(1500);
                    QTest::mouseClick(static_cast<TF_VerificaSenha*>(w)->SpeedButton1(), Qt::LeftButton);
                });
                tecla(e, Qt::Key_F8);
                retomada = e.PesagemAtiva();
                // Read straight after the dialog has closed, with the 7.500 box still on the
                // plate: weighing is active again, yet the station must not be ready to take that
                // box as new.
                armadaDepois = e.NovaPesagem();
                // Gives a wrongly started weighing time to write its box or send its label before
                // the station closes and the counts are taken.
                QTest::qWait(1000);
            },
            r);
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(suspensa);
        QVERIFY(retomada);
        QVERIFY(!armadaDepois);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :a"),
                       {{QStringLiteral("a"), antes}})
                     .toInt(),
                 0);
        QCOMPARE(m_impressora->recebidos(), 0);
        adm(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item"));
    }

    // Second copies at the station (F10): without the right nothing prints; a copy whose
    // printer is down leaves no copy row and the mark as it was, and the retry prints the
    // bytes of the box's layout with one row of reason and station; past the limit a box
    // already copied prints nothing and the limit is shown.
    void segundaVia()
    {
        const Caixa c = caixa();
        // What the box's layout prints for this box.
        QByteArray esperado;
        {
            // Prints the label once directly, outside the station, to get the reference bytes. The
            // copy is later compared byte for byte, so the layout and printer here must be those
            // the station uses for this box.
            TEtiqueta etq;
            etq.imprimeTesteira = true;
            etq.qtdEtiquetas = 1;
            etq.portaImpressora = QStringLiteral("PRN");
            etq.idLayoutImpressao = 502;
            etq.numeroCaixa = c.numero;
            TGeraEtiquetaTesteira* run = TGeraEtiquetaTesteira::CriarEtq(etq, false);
            QSignalSpy fim(run, &TGeraEtiquetaTesteira::terminou);
            QVERIFY(fim.wait(10000));
            QVERIFY(QTest::qWaitFor([&] { return m_impressora->recebidos() >= 1; }, 10000));
            // This job stays in the printer's count, which is why later checks add to
            // `recebidosAntes` and do not expect fixed totals.
            const QByteArrayList jobs = m_impressora->esperar(1);
            QCOMPARE(jobs.size(), 1);
            esperado = jobs.front();
            QVERIFY(esperado.contains(c.numero.toLatin1()));
        }
        // Both lambdas query on each call, so the same names give the state after each stage: the
        // rows of copies here, the box's own mark in the next one.
        const auto copias = [&] {
            return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.segunda_via WHERE id_lote_entrada = :id"),
                         {{QStringLiteral("id"), c.id}})
                .toInt();
        };
        const auto marca = [&] {
            return valor(QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"),
                         {{QStringLiteral("id"), c.id}})
                .toInt();
        };
        // 1. No right.
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET permite_impressao_2_via = 0"));
        {
            // Each stage has its own answers and messages in its own scope, so nothing from one
            // stage can satisfy the checks of another.
            Respondedor r;
            Janelas j;
            // No answer is registered for the label dialog: the refusal has to come right after
            // the password, before a box is asked for.
            j.quando(QStringLiteral("F_VerificaSenha"), senha(m_operador, Senha));
            naEstacao([&](TF_ImpressaoEtiquetas& e, Respondedor&) { tecla(e, Qt::Key_F10); }, r);
            QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QCOMPARE(r.textos.size(), 1);
            QVERIFY2(r.textos.front().startsWith(QStringLiteral("Usuário sem permissão para emitir segunda via")),
                     qPrintable(r.textos.front()));
        }
        // The right was taken from all employees above and is given back to the operator alone.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_rh.funcionario SET permite_impressao_2_via = 1 WHERE username = :u"),
                {{QStringLiteral("u"), m_operador}});
        // 2. The printer is down, then up again.
        {
            // An address at which no printer is expected to answer, so the connection fails. The
            // scope makes sure the file is written before the station opens and reads it.
            QSettings s(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            s.setValue(QStringLiteral("printer/PRN"), QStringLiteral("tcp://127.0.0.1:1"));
        }
        // Counts the reference job, so it is 1 here; the successful retry must bring it to 2.
        const int recebidosAntes = m_impressora->recebidos();
        {
            Respondedor r;
            Janelas j;
            j.quando(QStringLiteral("F_VerificaSenha"), senha(m_operador, Senha))
                .quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(c.numero, QStringLiteral("1")));
            naEstacao(
                [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                    tecla(e, Qt::Key_F10);
                    // The copy is issued in the background. Waiting until none is pending lets the
                    // failure be handled fully before the station closes and the rows are read.
                    QVERIFY(QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0; }, 15000));
                },
                r);
            QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        }
        QCOMPARE(copias(), 0);
        QCOMPARE(marca(), 0);
        {
            QSettings s(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            s.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
        }
        {
            Respondedor r;
            Janelas j;
            // The reason is 3, where the failed attempt used 1, so the row checked below can only
            // be the retry's.
            j.quando(QStringLiteral("F_VerificaSenha"), senha(m_operador, Senha))
                .quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(c.numero, QStringLiteral("3")));
            naEstacao(
                [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                    tecla(e, Qt::Key_F10);
                    QVERIFY(QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0; }, 15000));
                },
                r);
            QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        }
        // At least one further job is awaited first, then the exact number is compared, so a copy
        // printed twice is noticed too.
        QVERIFY(QTest::qWaitFor([&] { return m_impressora->recebidos() >= recebidosAntes + 1; }, 10000));
        const QByteArrayList jobs = m_impressora->esperar(recebidosAntes + 1);
        QCOMPARE(jobs.size(), recebidosAntes + 1);
        QCOMPARE(jobs.back(), esperado);
        QCOMPARE(copias(), 1);
        QCOMPARE(marca(), 1);
        QCOMPARE(valor(QStringLiteral("SELECT id_motivo_segunda_via || '/' || estacao FROM tavro_pcp.segunda_via"
                                      " WHERE id_lote_entrada = :id"),
                       {{QStringLiteral("id"), c.id}})
                     .toString(),
                 QStringLiteral("3/") + NomeEstacao());
        // 3. The limit (2) reached by a box already copied: nothing prints.
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, id_motivo_segunda_via, estacao)"
                               " VALUES (:id, 1, 'OUTRA')"),
                {{QStringLiteral("id"), c.id}});
        {
            // With the retry's row and the one just inserted the box has 1 + 1 = 2 copies, which
            // is the limit, and its mark is 1 from the retry.
            Respondedor r;
            Janelas j;
            j.quando(QStringLiteral("F_VerificaSenha"), senha(m_operador, Senha))
                .quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(c.numero, QStringLiteral("1")));
            naEstacao([&](TF_ImpressaoEtiquetas& e, Respondedor&) { tecla(e, Qt::Key_F10); }, r);
            QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QCOMPARE(r.textos, QStringList{QStringLiteral("A quantidade permitida de 2° Via para etiqueta \"") +
                                           c.numero + QStringLiteral("\" foi atingida. Limite: 2")});
        }
        QTest::qWait(300);
        QCOMPARE(m_impressora->recebidos(), recebidosAntes + 1);
        // Still the two rows from before: the refused request added none.
        QCOMPARE(copias(), 2);
        // 4. The limit reached by a box never marked as a copy: the limit is shown and the
        // copy prints.
        adm(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = 0 WHERE id_lote_entrada = %1").arg(c.id));
        {
            Respondedor r;
            Janelas j;
            j.quando(QStringLiteral("F_VerificaSenha"), senha(m_operador, Senha))
                .quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(c.numero, QStringLiteral("1")));
            naEstacao(
                [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                    tecla(e, Qt::Key_F10);
                    // Waits for both conditions, because an emission that is no longer pending is
                    // not enough: the third row is what shows that the copy was recorded despite
                    // the limit message.
                    QVERIFY(QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0 && copias() == 3; }, 15000));
                },
                r);
            QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QCOMPARE(r.textos, QStringList{QStringLiteral("A quantidade permitida de 2° Via para etiqueta \"") +
                                           c.numero + QStringLiteral("\" foi atingida. Limite: 2")});
        }
        QVERIFY(QTest::qWaitFor([&] { return m_impressora->recebidos() >= recebidosAntes + 2; }, 10000));
        // The mark had been set to 0 for this stage, so 1 shows that the copy set it again.
        QCOMPARE(marca(), 1);
    }

    // The box that closed its order item (and, with it, the order) is reversed: item and
    // order are open again for the box that replaces it. An item closed by hand stays
    // closed; a box of an order closed by hand is not reversed, nor one whose reversal
    // would leave the order closed (its item closed by hand, or still full without it).
    void estornoReabreItem_data()
    {
        // Beyond the three values named beside it, the column also takes "item-ordem-caixa" and
        // "caixa-cheio". Situations are written item/order: "C/A" is a closed item in an open
        // order.
        QTest::addColumn<QString>("fechadoPor"); // "caixa", "item" (by hand) or "ordem" (by hand)
        QTest::addColumn<QString>("antes");      // item/order before the reversal
        QTest::addColumn<QString>("depois");     // item/order after it
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("closed by the box") << "caixa"
                                           << "C/C"
                                           << "A/A"
                                           << "Estorno de Etiqueta realizado com sucesso!";
        QTest::newRow("item closed by hand") << "item"
                                             << "C/A"
                                             << "C/A"
                                             << "Estorno de Etiqueta realizado com sucesso!";
        QTest::newRow("order closed by hand") << "ordem"
                                              << "C/C"
                                              << "C/C"
                                              << "A Ordem de Produção 7101 já foi encerrada.";
        QTest::newRow("order closed by a box, item by hand") << "item-ordem-caixa"
                                                             << "C/C"
                                                             << "C/C"
                                                             << "A Ordem de Produção 7101 já foi encerrada.";
        QTest::newRow("closed by the box, still full without it") << "caixa-cheio"
                                                                  << "C/C"
                                                                  << "C/C"
                                                                  << "A Ordem de Produção 7101 já foi encerrada.";
    }
    void estornoReabreItem()
    {
        QFETCH(QString, fechadoPor);
        QFETCH(QString, antes);
        QFETCH(QString, depois);
        QFETCH(QString, mensagem);
        const Caixa c = caixa();
        // The box completes the item's quantity; the order's other items are concluded.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp i SET tolerancia = 0, quantidade_produzir ="
                           " (SELECT sum(l.peso) FROM tavro_pcp.lote_entrada l"
                           "   WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp AND l.producao = 1)"
                           " WHERE id_item_tabela_pcp = 710101"));
        // With the other items concluded, closing item 710101 leaves none open, so the order
        // closes along with it.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C'"
                           " WHERE id_tabela_pcp = 7101 AND id_item_tabela_pcp <> 710101"));
        // The target drops by this box's 18.5. With two boxes, for example, 37.0 were produced and
        // the target becomes 18.5: without this box 18.5 remain, the item is still full, and
        // reversing could not open the order.
        if (fechadoPor == QLatin1String("caixa-cheio")) // the target is reached without this box
            adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = quantidade_produzir - 18.5"
                               " WHERE id_item_tabela_pcp = 710101"));
        // Matches "caixa" and "caixa-cheio" but not "item-ordem-caixa", which begins differently
        // and is set up in the other branch.
        if (fechadoPor.startsWith(QLatin1String("caixa"))) {
            // As the box's run closes them, in the box's transaction.
            QCOMPARE(valor(QStringLiteral("SELECT tavro_pcp.pkg_item_tabela_pcp__fechar_item_produzido(710101, 0, :c)"),
                           {{QStringLiteral("c"), c.id}})
                         .toInt(),
                     2);
        } else {
            // Only the situation is written and no concluding box. That missing link is what marks
            // the item as closed by hand, so a reversal must not open it.
            adm(QStringLiteral(
                "UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 710101"));
            if (fechadoPor == QLatin1String("ordem"))
                adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'C',"
                                   " data_encerramento = localtimestamp(0) WHERE id_tabela_pcp = 7101"));
            if (fechadoPor == QLatin1String("item-ordem-caixa")) // the box of another item closed the order
                executa(m_adm,
                        QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'C', data_encerramento ="
                                       " localtimestamp(0), id_lote_entrada_conclusao = :c WHERE id_tabela_pcp = 7101"),
                        {{QStringLiteral("c"), c.id}});
        }
        const auto situacoes = [this] {
            return valor(QStringLiteral("SELECT i.situacao || '/' || t.situacao FROM tavro_pcp.item_tabela_pcp i"
                                        " JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp"
                                        " WHERE i.id_item_tabela_pcp = 710101"))
                .toString();
        };
        // Read before the station opens and checked at the end against `antes`, to prove that the
        // row was set up as it claims.
        const QString inicial = situacoes();
        // Another order of the line is open: the station opens on it.
        adm(QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, data_producao,"
                           " id_linha_producao, descricao) VALUES (7109, 1, current_date, 1, 'Desossa da tarde');"
                           " INSERT INTO tavro_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp,"
                           " id_tabela_pcp, situacao) VALUES (7109, 7109, 'A')"));
        Respondedor r;
        Janelas j;
        j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), informa(c.numero, QStringLiteral("2")));
        naEstacao([&](TF_ImpressaoEtiquetas& e, Respondedor&) { tecla(e, Qt::Key_F11); }, r);
        // Taken before the statements below reset the item and the order; afterwards the outcome
        // could no longer be seen.
        const QString resultado = situacoes();
        // The cleaning up comes before the checks, since a failed check would otherwise leave the
        // extra order and the closed items to the next row.
        adm(QStringLiteral("DELETE FROM tavro_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = 7109;"
                           " DELETE FROM tavro_pcp.tabela_pcp WHERE id_tabela_pcp = 7109"));
        // Covers all items of the order, because the others were concluded above as well.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 400,"
                           " tolerancia = 5, id_lote_entrada_conclusao = NULL WHERE id_tabela_pcp = 7101"));
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL,"
                           " id_lote_entrada_conclusao = NULL WHERE id_tabela_pcp = 7101"));
        QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(r.textos, QStringList{mensagem});
        // The expected result follows from the message: the refusals begin with "A Ordem de
        // Produção", and in those rows the box must not be among the reversed ones.
        QCOMPARE(estornada(c.id), !mensagem.startsWith(QStringLiteral("A Ordem de Produção")));
        QCOMPARE(inicial, antes);
        QCOMPARE(resultado, depois);
    }

    // A box without a pallet whose label did not print is undone (its run's connection:
    // the box removed, then its item opened again) while another workstation reverses the
    // same box: the two take the item before the box and wait for each other in turn, so
    // neither is aborted as a deadlock; the reversal then finds the box gone.
    void desfazerEnquantoEstorna()
    {
        const Caixa c = caixa();
        // The box closed its item: the undo opens it again.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C', id_lote_entrada_conclusao = :c"
                               " WHERE id_item_tabela_pcp = 710101"),
                {{QStringLiteral("c"), c.id}});
        // Stands for the connection of the box's run. Its transaction stays open over both steps
        // of the undo, so the locks taken by the first are still held when the second begins.
        QSqlDatabase desfaz = teste::conectar(QStringLiteral("desfaz"));
        QVERIFY(desfaz.transaction());
        // The thread writes `erroEstorno` and this function reads it only after join(), so it
        // needs no lock of its own.
        QString erroDesfaz, erroEstorno;
        std::atomic<bool> fim{false};
        try {
            // The first half of the undo. An error is kept as text and not checked here, as the
            // thread and the transaction must be finished before the test may return.
            executa(desfaz, QStringLiteral("SELECT tavro_pcp.pkg_lote_entrada__cancelar_impressao(:id, 'teste')"),
                    {{QStringLiteral("id"), c.id}});
        } catch (const Erro& e) {
            erroDesfaz = e.mensagem();
        }
        // The reversal needs its own thread because its call blocks in the database until the undo
        // commits, and this thread has to do that commit. Exceptions are caught inside, since one
        // that left the thread function would end the program.
        std::thread estorno([&] {
            {
                // Qt allows a connection to be used only in the thread that created it, so it is
                // opened here. The inner block destroys the object before removeDatabase, which
                // requires that the connection is no longer in use.
                QSqlDatabase outra = teste::conectar(QStringLiteral("estorna_junto"));
                try {
                    if (outra.transaction())
                        executa(outra, QStringLiteral("SELECT * FROM tavro_pcp.pkg_lote_entrada__trava_estorno(:id)"),
                                {{QStringLiteral("id"), c.id}});
                } catch (const Erro& e) {
                    erroEstorno = e.mensagem();
                }
                // The lock is all this side is after, so nothing is kept, whether the call failed
                // or not.
                outra.rollback();
                outra.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("estorna_junto"));
            fim = true;
        });
        // The reversal waits for a lock the undo holds.
        const bool espera = QTest::qWaitFor(
            [&] { return valor(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted")).toInt() > 0; }, 5000);
        // The second half runs while the other side is waiting. If that side already held the item
        // and waited for the box, this call would wait for the item in turn, and the database
        // would abort one of the two.
        if (erroDesfaz.isEmpty()) {
            try {
                executa(desfaz, QStringLiteral("SELECT tavro_pcp.pkg_item_tabela_pcp__reabrir_item(710101, 0)"));
                if (!desfaz.commit())
                    erroDesfaz = desfaz.lastError().text();
            } catch (const Erro& e) {
                erroDesfaz = e.mensagem();
            }
        }
        // After an error the locks must still be released, or the thread would go on waiting and
        // join() would not return.
        if (!erroDesfaz.isEmpty())
            desfaz.rollback();
        // Comes before any check: leaving the function with a thread not yet joined would
        // terminate the program.
        estorno.join();
        // Read before the reset just below, which sets the same column to 'A' in any case.
        const QString item =
            valor(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 710101"))
                .toString();
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', id_lote_entrada_conclusao = NULL"
                           " WHERE id_item_tabela_pcp = 710101"));
        QVERIFY(espera);
        QVERIFY(fim);
        QVERIFY2(erroDesfaz.isEmpty(), qPrintable(erroDesfaz));
        // The reversal did get its turn after the wait, and then found no box. A deadlock would
        // have left a different text here or in `erroDesfaz`.
        QVERIFY2(erroEstorno.contains(QStringLiteral("Número de Etiqueta inexistente!")), qPrintable(erroEstorno));
        QCOMPARE(item, QStringLiteral("A"));
        QVERIFY(!viva(c.id));
        // An undone box is recorded among those not printed, which keeps it apart from a reversed
        // one.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada_nao_impresso WHERE"
                                      " id_lote_entrada = :id"),
                       {{QStringLiteral("id"), c.id}})
                     .toInt(),
                 1);
    }
};

// Qt Test runs the private slots in the order of their declaration, in one process with one
// application object.
QTEST_MAIN(TstEstacaoEstorno)
#include "tst_estacao_estorno.moc"
