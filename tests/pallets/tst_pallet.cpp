// The pallet window: reading mode, assembly, the reading pipeline with its
// refusals, closing, colours, messages, the serial reader and concurrent workstations.
#include "Banco.h"
#include "Erros.h"
#include "JanelaModal.h"
#include "LeitorSerial.h"
#include "ModeloPallets.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "MovimentoCaixa.h"
#include "NumEdit.h"
#include "Pty.h"
#include "Roteiro.h"
#include "Som.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_Pallet.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSqlError>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace tavro;

namespace {
using teste::achar;
using teste::caixa;
using teste::etiqueta;
} // namespace

// The slots share one database and one running module, and Qt Test runs them in the order
// declared, so rows and parameters left by one are there for the next. That is why they read
// different box numbers (1 to 3, then 10, 20, 21, 22 and so on) or insert boxes of their own. Take
// an unused number for a new test. `adm` prepares and checks the data; Data_Base() is used where
// the setting or list belongs to the window's own session.
class TstPallet : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }
    // The result is null when the box's row has no pallet, which the tests read as "not added".
    // The query has no ORDER BY, so with two rows of one number either may come back;
    // numeroDaCaixaComCodigoDaFabrica therefore asks by id_lote_entrada.
    QVariant palletDaCaixa(const QString& numero)
    {
        return primeiroValor(adm,
                             QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = :n"),
                             {{QStringLiteral("n"), numero}});
    }
    // `atribuicao` is pasted into the statement as SQL, so it must be a whole assignment such as
    // `mensagem_automatica = 1`. The value stays in the table for the slots that follow until
    // another call changes it.
    void parametro(const QString& atribuicao)
    {
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametros SET ") + atribuicao +
                            QStringLiteral(" WHERE codigo_empresa = 1"));
    }
    // Changes the reader of this machine's row in parametro_balanca, found by NomeEstacao(). The
    // serial tests call it before abrir(), and put type T back at their end so that later slots
    // get the keyboard field digitar() types into.
    void leitor(const QString& tipo, const QString& porta)
    {
        executa(adm,
                QStringLiteral(
                    "UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = :t, porta_leitor = :p WHERE estacao = :e"),
                {{QStringLiteral("t"), tipo}, {QStringLiteral("p"), porta}, {QStringLiteral("e"), NomeEstacao()}});
    }

    // A pallet window shown and ready.
    std::unique_ptr<TF_Pallet> abrir()
    {
        // The caller owns the window through the returned pointer. F_Pallet is set to the same
        // window because code outside the test's local variable reaches it there, as the callbacks
        // of mensagemAutomatica do.
        auto j = std::make_unique<TF_Pallet>();
        F_Pallet = j.get();
        // The wait that follows has its result dropped on purpose: on a desktop that does not
        // activate windows the test loses the waiting time but still goes on.
        j->show();
        (void)QTest::qWaitForWindowActive(j.get());
        return j;
    }
    // Starts an assembly of a homogeneous pallet of the product; returns its number.
    QString montar(TF_Pallet* j, const QString& produto, std::function<void(QWidget*)> extra = {})
    {
        // The answer is scripted before the click on B_Montar, because the pallet number is read
        // straight after that click and the dialog must have been answered by then. The lambda
        // holds references to `produto` and `extra`, which live until this function returns.
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PalletMontar"), [&](QWidget* d) {
            auto* p = achar<TNumEdit>(d, "nedtProduto");
            // keyClicks sends real key events, so the number passes through the field's own input
            // handling, unlike a value set by code.
            p->setFocus();
            QTest::keyClicks(p, produto);
            // An empty std::function tests false, and calling one would throw, hence the check.
            // When given, `extra` runs after the product is typed and before the dialog is
            // confirmed, the moment to fill in further fields.
            if (extra)
                extra(d);
            achar<QToolButton>(d, "SpeedButton2")->click();
            return 1;
        });
        achar<QPushButton>(j, "B_Montar")->click();
        // QVERIFY contains a plain `return;` and cannot be used in a function that returns a
        // value. A dialog that did not go as scripted is therefore logged as a warning here and
        // shows up as a failure in what the caller compares next.
        const QString falhas = r.verificar();
        if (!falhas.isEmpty())
            qWarning("%s", qPrintable(falhas));
        return j->numero_pallet;
    }
    // Types a reading into the keyboard reader's field and presses Enter.
    void digitar(TF_Pallet* j, const QString& texto)
    {
        // setText replaces whatever an earlier reading left in the field, and the Return key then
        // hands it over. keyClick delivers the key before it returns, so the reading runs inside
        // this call, with the messages it opens: a test that expects one must script the answer
        // before calling digitar().
        auto* e = achar<QLineEdit>(j, "EdtCodBar");
        e->setFocus();
        e->setText(texto);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // A reading that must be refused with a banner containing `trecho` (empty: silence).
    void recusa(TF_Pallet* j, const QString& texto, const QString& trecho)
    {
        // A snapshot of the whole table as `id:pallet` pairs in id order, for example `63001:0`
        // for a box on no pallet. Without the coalesce the concatenation would be NULL for such a
        // box and string_agg would skip it. Since it covers the other boxes too, a refusal that
        // moved the wrong box is also caught.
        const QVariant antes =
            valor(QStringLiteral("SELECT string_agg(id_lote_entrada || ':' || coalesce(id_pallet, 0), ',' "
                                 "ORDER BY id_lote_entrada) FROM tavro_pcp.lote_entrada"));
        // With an empty `trecho` nothing is scripted, and the reading has to pass without a
        // dialog.
        teste::Roteiro r;
        if (!trecho.isEmpty())
            r.espera(trecho, 1);
        // Goes straight to the window's reading entry instead of the keyboard field, so control
        // characters and very long texts arrive unaltered.
        j->ComDataPacketLeitorPacket(texto);
        // verificar() returns the text of what went wrong, empty when the script was followed. The
        // reading is cut to 40 characters to keep the 10000-character row legible in the log. A
        // failure here leaves this helper, not the calling slot, which continues although the test
        // is already marked as failed.
        QVERIFY2(r.verificar().isEmpty(), qPrintable(texto.left(40) + QStringLiteral(": ") + r.verificar()));
        QCOMPARE(valor(QStringLiteral("SELECT string_agg(id_lote_entrada || ':' || coalesce(id_pallet, 0), ',' "
                                      "ORDER BY id_lote_entrada) FROM tavro_pcp.lote_entrada")),
                 antes);
    }

private slots:
    // Runs once before the other slots, which Qt Test skips if this one fails.
    void initTestCase()
    {
        // Comes first because it fills in `adm`, used by the inserts below. The short layout
        // accepts 12 characters and places the box number at position 8 with 8 digits, that is
        // positions 8 to 15, three past the end. Pallet 900 has a fixed number so that several
        // slots can read it as P900.
        QVERIFY(teste::moduloComPlantaDemo(adm));
        // A layout whose box number lies beyond the end of a 12-character reading.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.parametro_codigo_barras VALUES (2, 12, 'curta');"
                       "INSERT INTO tavro_pcp.item_parametro_codigo_barras VALUES (10, 2, 1, 'NUMERO_CAIXA', 8, 8)"));
        // An open pallet made elsewhere.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto) VALUES (900, 'N', 102)"));
    }
    void cleanupTestCase() { modulo::LibExit(); }
    // Qt Test calls this before each slot and each data row, so the sound counts compared in the
    // tests start from zero.
    void init() { som::limparHistorico(); }

    // Follows one pallet from assembly through three accepted boxes, then sends it one reading for
    // each kind of refusal. The order matters: box 1 must already be on the pallet when it is read
    // again for the "já pertence" message.
    void montagemELeitura()
    {
        auto j = abrir();
        auto* grade = achar<QTableView>(j.get(), "DBGrid1");
        QCOMPARE(grade->model()->rowCount(), 0); // an empty working list, though pallet 900 is open
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        QVERIFY(!pallet.isEmpty());
        QCOMPARE(grade->model()->rowCount(), 1);
        // The reader is of the keyboard type here, so starting the assembly shows the panel with
        // the typing field; leitorSerial checks the opposite case.
        QVERIFY(achar<QWidget>(j.get(), "pnlCodBar")->isVisible());
        for (int n = 1; n <= 3; ++n)
            digitar(j.get(), etiqueta(caixa(1, n)));
        QCOMPARE(palletDaCaixa(caixa(1, 3)).toString(), pallet);
        // The count label is padded to four digits. The remaining label is the product's ten boxes
        // less the three read: 10 - 3 = 7.
        QCOMPARE(achar<QLabel>(j.get(), "txtQtdeCaixa")->text(), QStringLiteral("0003"));
        QCOMPARE(achar<QLabel>(j.get(), "txtRestante")->text(), QStringLiteral("7"));
        QCOMPARE(som::historico().size(), 3); // the success sound (a beep without the file)
        // Compares the weight stored on the pallet with the sum over its boxes, so the check does
        // not depend on the weights in the demo plant.
        QCOMPARE(valor(QStringLiteral("SELECT peso FROM tavro_pcp.pallet WHERE id_pallet = ") + pallet).toDouble(),
                 valor(QStringLiteral("SELECT sum(peso) FROM tavro_pcp.lote_entrada WHERE id_pallet = ") + pallet)
                     .toDouble());

        // Three characters match no layout, so the reading stops before any box is looked up. The
        // next one has a valid form and fails one step later, at the search for the box.
        recusa(j.get(), QStringLiteral("123"), QStringLiteral("Código de Barras não parametrizado!"));
        recusa(j.get(), etiqueta(QStringLiteral("0000999999")), QStringLiteral("Etiqueta não localizada!"));
        // Boxes 30 and 29 of the first product are the demo plant's shipped and cancelled ones.
        // Both exist, so these two refusals come from the box's state.
        recusa(j.get(), etiqueta(caixa(1, 30)), QStringLiteral("Esta etiqueta está expedida no sistema !"));
        recusa(j.get(), etiqueta(caixa(1, 29)), QStringLiteral("Esta etiqueta está cancelada no sistema !"));
        recusa(j.get(), etiqueta(caixa(2, 1)),
               QStringLiteral("Não é possível inserir este produto neste pallet!\rProduto inválido!"));
        recusa(j.get(), etiqueta(caixa(1, 1)),
               QStringLiteral("Esta Etiqueta já pertence ao Pallet ") + pallet + QStringLiteral("!"));
        // Twelve characters select the short layout inserted by initTestCase, whose number would
        // begin at position 8 and run to 15. The empty text tells recusa() to expect no message,
        // and the snapshot shows that no box moved.
        recusa(j.get(), QStringLiteral("ABCDEFG00001"), QString()); // the number lies beyond the end: silence
        // A product listed as similar to the pallet's goes on it.
        digitar(j.get(), etiqueta(caixa(3, 1)));
        QCOMPARE(palletDaCaixa(caixa(3, 1)).toString(), pallet);
    }

    // Box numbers with the plant code: layout of 20 characters, number at 5 with 8
    // digits, plant code of 3 digits; and two rows of one number (the unlinked decides).
    void numeroDaCaixaComCodigoDaFabrica()
    {
        // With imprime_empresa = 1 the plant code's 3 digits count as part of the number: 8 + 3 =
        // 11 characters from position 5, hence 5 to 15. Rows 70001 and 70002 carry that same
        // number and differ in id_item_pedido_lote, which is 5 in the first and NULL in the
        // second. Row 70003 has the 8-digit number for the second half of the test.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.parametro_codigo_barras VALUES (3, 20, 'com fábrica');"
                                       "INSERT INTO tavro_pcp.item_parametro_codigo_barras VALUES (20, 3, 1, "
                                       "'NUMERO_CAIXA', 5, 8), (21, 3, 2, 'CODIGO_FABRICA', 1, 3);"
                                       "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                       "sequencial_produto, peso, id_item_pedido_lote) "
                                       "  VALUES (70001, '12345678901', 101, 10, 5), (70002, '12345678901', 101, 11, "
                                       "NULL), (70003, '12345678', 101, 12, NULL);"
                                       "UPDATE tavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 1"));
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        digitar(j.get(), QStringLiteral("XXXX12345678901YYYYY")); // characters 5 to 15
        // Looked up by id because two rows share the number: 70002, without an order item, must
        // receive the pallet and 70001 must stay free.
        QCOMPARE(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 70002"))
                     .toString(),
                 pallet);
        QVERIFY(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 70001"))
                    .isNull());
        // Changed while the window is open, so the next reading must already follow the new
        // setting: the number is now the 8 characters at 5 to 12, and the ZZZ after them must not
        // become part of it.
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 0"));
        digitar(j.get(), QStringLiteral("XXXX12345678ZZZYYYYY")); // characters 5 to 12
        QCOMPARE(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 70003"))
                     .toString(),
                 pallet);
    }

    // Each row is a reading and the message that must refuse it. Texts starting with P are taken
    // as pallet codes and get the pallet message; the others get one of the two label messages.
    void leiturasQuaisquer_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("empty") << ""
                               << "Código de Barras não parametrizado!";
        QTest::newRow("one character") << "x"
                                       << "Código de Barras não parametrizado!";
        QTest::newRow("10000 characters") << QString(10000, QLatin1Char('9')) << "Código de Barras não parametrizado!";
        // The length of 23 is given (6 + 5 + 12) because without it fromLatin1 would stop at the
        // NUL, the sixth character. The literal is also split right after `\0`: joined to the
        // digits that follow, it would be read as a longer octal escape.
        QTest::newRow("NUL and control bytes") << QString::fromLatin1("000\x01\x02\0"
                                                                      "00005"
                                                                      "261214018250",
                                                                      23)
                                               << "Etiqueta não localizada!";
        QTest::newRow("non-ASCII") << QString::fromUtf8("ÇÃÕ€漢字0000000000000000") << "Etiqueta não localizada!";
        QTest::newRow("P and letters") << "P12A"
                                       << "Pallet inválido !";
        QTest::newRow("P alone") << "P"
                                 << "Pallet inválido !";
        // The digits used are 12345678901234, with the final 99 cut off; no pallet has that
        // number.
        QTest::newRow("P and 16 digits: the first 14") << "P1234567890123499"
                                                       << "Pallet inválido !";
        QTest::newRow("P and a huge number") << "P99999999999999"
                                             << "Pallet inválido !";
    }
    // A new window and a new pallet for each row, so a reading cannot be affected by the one
    // before. recusa() checks the boxes, and the comparison after it checks that the pallet in
    // assembly did not change.
    void leiturasQuaisquer()
    {
        QFETCH(QString, texto);
        QFETCH(QString, trecho);
        auto j = abrir();
        montar(j.get(), QStringLiteral("1001"));
        const QString antes = j->numero_pallet;
        recusa(j.get(), texto, trecho);
        QCOMPARE(j->numero_pallet, antes); // an invalid pallet code keeps the pallet in assembly
    }

    // Opens a pallet by its code in reading mode, where B_Ler sets `operacao` to L without
    // starting an assembly.
    void codigoDePallet()
    {
        auto j = abrir();
        achar<QPushButton>(j.get(), "B_Ler")->click();
        QCOMPARE(j->operacao, QStringLiteral("L"));
        {
            // The block ends this script before the next readings. The key is delivered
            // synchronously, so an assembly dialog would already be listed in vistos() on the
            // following line.
            teste::Roteiro r; // F2 does nothing while reading: no assembly dialog
            QTest::keyClick(j.get(), Qt::Key_F2);
            QVERIFY(r.vistos().isEmpty());
        }
        // A lower-case p is accepted like the capital. The code puts pallet 900 into the so far
        // empty working list as its one row and plays one success sound.
        digitar(j.get(), QStringLiteral("p900"));
        QCOMPARE(j->numero_pallet, QStringLiteral("900"));
        QCOMPARE(achar<QTableView>(j.get(), "DBGrid1")->model()->rowCount(), 1);
        QCOMPARE(som::historico().size(), 1);
    }

    // Box 10 sits on the first pallet while the second is in assembly, and reading it again leads
    // to a question. The test answers it first with no and then with yes.
    void caixaDeOutroPallet()
    {
        auto j = abrir();
        const QString primeiro = montar(j.get(), QStringLiteral("1001"));
        digitar(j.get(), etiqueta(caixa(1, 10)));
        // The same button starts and suspends an assembly. Without this click, the one inside
        // montar() would suspend the first pallet instead of opening the dialog for the second.
        achar<QPushButton>(j.get(), "B_Montar")->click(); // suspend
        const QString segundo = montar(j.get(), QStringLiteral("1001"));
        QVERIFY(segundo != primeiro);
        const QString pergunta =
            QStringLiteral("Esta Etiqueta pertence ao Pallet \"%1\" que não está em montagem neste momento.")
                .arg(primeiro);
        {
            // Each answer gets a script of its own, because the same question is asked twice with
            // different replies. After a no, the second pallet stays in assembly.
            teste::Roteiro r;
            r.espera(pergunta, 0); // Não
            digitar(j.get(), etiqueta(caixa(1, 10)));
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
            QCOMPARE(j->numero_pallet, segundo);
        }
        teste::Roteiro r;
        r.espera(pergunta, 1); // Sim: that pallet is opened for assembly
        digitar(j.get(), etiqueta(caixa(1, 10)));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        // A yes changes the pallet in assembly, not the box: the box was on the first pallet and
        // is still there.
        QCOMPARE(j->numero_pallet, primeiro);
        QCOMPARE(palletDaCaixa(caixa(1, 10)).toString(), primeiro);
    }

    // Takes a pallet through its states: the 15th box concludes it (C), and the attempt to add a
    // 16th closes it (E). Reaching the count does not close it by itself.
    void palletCheioEncerra()
    {
        // Set at the start of each test that closes a full pallet, so none of them depends on the
        // value left by another.
        parametro(QStringLiteral("imp_etiqueta_montagem_pallet = 0"));
        // Starts with no box of product 201 on a pallet, so that the count of 15 comes from the
        // readings below.
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = NULL WHERE sequencial_produto = 201"));
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("2001")); // 15 boxes make it full
        for (int n = 1; n <= 15; ++n)
            digitar(j.get(), etiqueta(caixa(4, n)));
        // Fifteen of fifteen gives C at once, without any reading or click after the last box.
        QCOMPARE(valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = ") + pallet).toString(),
                 QStringLiteral("C"));
        QVERIFY(!achar<QPushButton>(j.get(), "B_Encerrar")->isEnabled()); // the row is COMPLETO
        // Grid colour: red while boxes are missing or the count is exact.
        auto* modelo = achar<QTableView>(j.get(), "DBGrid1")->model();
        // The exact count is the edge of the colour rule: 15 of 15 is still red, and
        // corVerdeComCaixasDemais shows that one box more turns it green.
        QCOMPARE(modelo->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        {
            teste::Roteiro r;
            // The block ends the script before the new assembly, whose dialog is answered by
            // another script inside montar().
            r.espera(QStringLiteral("Pallet já concluído! "), 1);
            digitar(j.get(), etiqueta(caixa(4, 16)));
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        }
        QVERIFY(palletDaCaixa(caixa(4, 16)).isNull()); // not added: the pallet was closed instead
        QCOMPARE(valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = ") + pallet).toString(),
                 QStringLiteral("E"));
        // Read again after a new assembly, the box goes on the new pallet.
        achar<QPushButton>(j.get(), "B_Montar")->click();
        // The 16th box was left free by the refusal, so it can be read again on the new pallet
        // without the question about another pallet.
        const QString novo = montar(j.get(), QStringLiteral("2001"));
        digitar(j.get(), etiqueta(caixa(4, 16)));
        QCOMPARE(palletDaCaixa(caixa(4, 16)).toString(), novo);
    }

    // The limit is 12 boxes and the numbers up to 13 are assigned, one beyond it. Comparing the
    // numbers as text works because they are padded with zeros to ten digits.
    void corVerdeComCaixasDemais()
    {
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1002")); // 12 boxes per pallet
        // The boxes are put on the pallet in the database, since by scanning the 13th would be
        // refused and the pallet closed.
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = %1 WHERE sequencial_produto = 102 "
                                  "AND numero_caixa <= '0000200013'")
                       .arg(pallet));
        // Reading the pallet's own code makes the window fetch it again; the update above was made
        // behind its back, and the colour is checked on the refreshed row.
        j->ComDataPacketLeitorPacket(QStringLiteral("P") + pallet);
        auto* modelo = achar<QTableView>(j.get(), "DBGrid1")->model();
        QCOMPARE(modelo->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::darkGreen));
    }

    // Reading mode is on but no pallet has been opened, so there is nothing to receive the box. It
    // must be refused with a notice and stay free.
    void semPalletEmMontagem()
    {
        auto j = abrir();
        achar<QPushButton>(j.get(), "B_Ler")->click();
        teste::Roteiro r;
        r.espera(QStringLiteral("Nenhum pallet em montagem!"), 1);
        digitar(j.get(), etiqueta(caixa(1, 20)));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(palletDaCaixa(caixa(1, 20)).isNull());
    }

    // With automatic messages on, a notice has a timer running that will answer it, while a
    // question must wait for the operator. The test looks at the timer from inside each message.
    void mensagemAutomatica()
    {
        parametro(QStringLiteral("mensagem_automatica = 1"));
        auto j = abrir();
        montar(j.get(), QStringLiteral("1001"));
        teste::Roteiro r;
        // Both flags start with the wrong value, so a callback that never runs makes the checks
        // further down fail: `aviso` must become true and `pergunta` false.
        bool aviso = false, pergunta = true;
        r.espera(QStringLiteral("Etiqueta não localizada!"), [&](QWidget*) {
            aviso = F_Pallet->Timer2()->isActive();
            return 1;
        });
        j->ComDataPacketLeitorPacket(etiqueta(QStringLiteral("0000999999")));
        // Added after the first reading has finished, to the same script, and answered with no, so
        // pallet 900 is not opened.
        r.espera(QStringLiteral("que não está em montagem"), [&](QWidget*) {
            pergunta = F_Pallet->Timer2()->isActive();
            return 0;
        });
        // Puts box 21 on pallet 900, which is not the one in assembly; that is what makes the next
        // reading ask a question instead of giving a notice.
        teste::sql(
            adm, QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = 900 WHERE numero_caixa = '0000100021'"));
        j->ComDataPacketLeitorPacket(etiqueta(caixa(1, 21)));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(aviso);
        QVERIFY(!pergunta);
        // The timer answers a notice by itself after 3 seconds.
        TF_ImpressaoEtiquetasMensagem* b = F_ImpressaoEtiquetasMensagem;
        // The message window is shown directly here, not by a reading, so the test can watch it
        // being closed by the timer alone.
        b->setProperty("textoMensagem", QString());
        b->show();
        // start(1) runs the timer after 1 ms in place of its usual interval, which spares the test
        // the wait. QTRY_VERIFY then runs the event loop until the window has gone, and
        // `resultado` must be 1, as if the notice had been confirmed.
        j->Timer2()->start(1);
        QTRY_VERIFY(!b->isVisible());
        QCOMPARE(b->resultado, 1);
        // Put back so that timers do not answer the messages that later slots answer through their
        // own scripts.
        parametro(QStringLiteral("mensagem_automatica = 0"));
    }

    // The addition fails halfway for a reason outside the window. The test checks the message,
    // that neither the box nor the pallet's weight kept any change, and that the window can go on
    // working.
    void erroNaAdicaoDesfazTudo()
    {
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        const QString numero = caixa(1, 22);
        // Another workstation holds the box: the addition fails on the lock.
        QSqlDatabase outra = teste::conectarAdmin(QStringLiteral("outra"));
        // The transaction is what keeps the row locked. In autocommit mode the FOR UPDATE lock
        // would be released as soon as the SELECT ended.
        QVERIFY(outra.transaction());
        executa(outra, QStringLiteral("SELECT 1 FROM tavro_pcp.lote_entrada WHERE numero_caixa = :n FOR UPDATE"),
                {{QStringLiteral("n"), numero}});
        // Needed to end the wait: the lock is held by this same thread, which can only release it
        // after digitar() returns, so without a limit the two would wait for each other for good.
        // It must be set on the window's session, the one that waits.
        executa(Data_Base(), QStringLiteral("SET lock_timeout = '300ms'"));
        teste::Roteiro r;
        QString mostrado;
        r.espera(QStringLiteral("F_Erro"), [&](QWidget* w) {
            // The text is copied while the dialog is open, since the widget may be gone by the
            // time the checks run.
            mostrado = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
            return 1;
        });
        digitar(j.get(), etiqueta(numero));
        // Releases the box before the second reading. The timeout then goes back to 0, which in
        // PostgreSQL means no limit.
        outra.rollback();
        executa(Data_Base(), QStringLiteral("SET lock_timeout = 0"));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        mostrado.replace(QLatin1Char('\n'), QLatin1Char('\r')); // the memo shows line breaks as paragraphs
        // Compares the end of the text because the database's own message comes before it and is
        // not fixed by this test.
        QVERIFY2(mostrado.endsWith(QStringLiteral("\rProblemas na inserção da Etiqueta.\rProcesso Cancelado!")),
                 qPrintable(mostrado));
        QVERIFY(palletDaCaixa(numero).isNull());
        // The pallet was new, so a weight of 0 shows that the box's weight was not left on it by
        // the cancelled addition.
        QCOMPARE(valor(QStringLiteral("SELECT peso FROM tavro_pcp.pallet WHERE id_pallet = ") + pallet).toDouble(),
                 0.0);
        // The window goes on: the same box is added now.
        digitar(j.get(), etiqueta(numero));
        QCOMPARE(palletDaCaixa(numero).toString(), pallet);
    }

    // Two workstations at once: boxes to one pallet, and one box to two pallets.
    void duasEstacoes()
    {
        // Box 50000 + n weighs n, so the total tells which boxes were counted. Boxes 1 to 40 are
        // for pallet 801, whose minimum is 40, and box 41 is kept for the race between 802 and
        // 803.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, quantidade_minima) VALUES (801, 'M', 40), (802, "
                       "'M', 40), (803, 'M', 40);"
                       "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso) "
                       "SELECT 50000 + n, 'C' || n, 101, n FROM generate_series(1, 41) n"));
        // Read here, in the main thread, so that the station threads only use the finished values.
        const teste::Ambiente amb = teste::ambiente();
        const QString banco = teste::banco();
        std::atomic<int> erros{0}, sucessos{0};
        // Runs `trabalho` on a connection opened in the calling thread, because Qt allows a
        // database connection to be used only in the thread that created it. The name carries the
        // id to keep connections apart. If the connection does not open, the work is skipped and
        // the counts compared later come out short.
        const auto estacao = [&](int id, std::function<void(QSqlDatabase&)> trabalho) {
            const QString nome = QStringLiteral("estacao%1").arg(id);
            {
                // The handle must be destroyed before removeDatabase is called, otherwise Qt warns
                // that the connection is still in use. The inner block takes care of that order.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
                db.setHostName(amb.host);
                db.setPort(amb.porta);
                db.setDatabaseName(banco);
                db.setUserName(amb.app);
                db.setPassword(amb.appSenha);
                if (db.open()) {
                    // The session logs in with the application's user and works under tavro_role,
                    // so the calls run with that role's rights.
                    executa(db, QStringLiteral("SET ROLE tavro_role"));
                    trabalho(db);
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(nome);
        };
        // One addition per transaction. An Erro undoes it and is counted, so a refused box does
        // not stop the thread; the counters are atomic because two threads raise them.
        const auto adicionar = [&](QSqlDatabase& db, int pallet, int caixa) {
            try {
                QVERIFY(db.transaction());
                executa(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(:p, NULL, :c)"),
                        {{QStringLiteral("p"), pallet}, {QStringLiteral("c"), caixa}});
                db.commit();
                ++sucessos;
            } catch (const Erro&) {
                db.rollback();
                ++erros;
            }
        };
        // This thread adds the odd boxes and the other the even ones, 20 each, so they never
        // compete for a box, only for the pallet's row.
        std::thread a([&] {
            estacao(1, [&](QSqlDatabase& db) {
                for (int n = 1; n <= 40; n += 2)
                    adicionar(db, 801, 50000 + n);
            });
        });
        std::thread b([&] {
            estacao(2, [&](QSqlDatabase& db) {
                for (int n = 2; n <= 40; n += 2)
                    adicionar(db, 801, 50000 + n);
            });
        });
        a.join();
        b.join();
        // No error is accepted: the stations have to wait for each other, not fail. The 40 boxes
        // weigh 1 + 2 + ... + 40 = 820, and a smaller total would mean that one station overwrote
        // the weight written by the other. Forty of forty also makes the situation C.
        QCOMPARE(int(erros), 0);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_pallet = 801")).toInt(),
                 40);
        QCOMPARE(valor(QStringLiteral("SELECT peso FROM tavro_pcp.pallet WHERE id_pallet = 801")).toDouble(), 820.0);
        QCOMPARE(valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = 801")).toString(),
                 QStringLiteral("C"));

        // The first part left 40 successes in the counter. From here it counts the winners of the
        // race.
        sucessos = 0;
        // Repeated because one run might not make the threads meet. Each round frees box 50041 and
        // resets both pallets, so its checks start from nothing.
        for (int rodada = 0; rodada < 5; ++rodada) {
            teste::sql(adm, QStringLiteral(
                                "UPDATE tavro_pcp.lote_entrada SET id_pallet = NULL WHERE id_lote_entrada = 50041;"
                                "UPDATE tavro_pcp.pallet SET peso = 0, situacao = 'I' WHERE id_pallet IN (802, 803)"));
            std::thread c([&] { estacao(3, [&](QSqlDatabase& db) { adicionar(db, 802, 50041); }); });
            std::thread d([&] { estacao(4, [&](QSqlDatabase& db) { adicionar(db, 803, 50041); }); });
            c.join();
            d.join();
            // The box is on one of the two pallets, whichever station came first. The weights of
            // both add up to 41, the box's weight once, so the losing station left nothing behind.
            QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 50041 "
                                          "AND id_pallet IN (802, 803)"))
                         .toInt(),
                     1);
            QCOMPARE(valor(QStringLiteral("SELECT sum(peso) FROM tavro_pcp.pallet WHERE id_pallet IN (802, 803)"))
                         .toDouble(),
                     41.0);
        }
        // Ten attempts in five rounds with one winner in each. The losers are counted in `erros`,
        // which is not compared in this part.
        QCOMPARE(int(sucessos), 5);
    }

    // Two workstations moving boxes between the same two pallets in opposite directions
    // (box X from A to B while box Y goes from B to A, and back): the pallets are locked
    // in one order, so no move meets a deadlock, not even one retried away.
    void movimentosOpostos()
    {
        // X weighs 10 on pallet 811 and Y weighs 5 on 812. As the rows are inserted directly,
        // atualiza_situacao is called for both pallets to bring their stored figures into line
        // with the boxes.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, quantidade_minima) VALUES (811, 'M', 40), "
                       "(812, 'M', 40);"
                       "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, "
                       "id_pallet) VALUES (52001, 'X52001', 101, 10, 811), (52002, 'Y52002', 101, 5, 812);"
                       "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(p) FROM (VALUES (811), (812)) v(p)"));
        const teste::Ambiente amb = teste::ambiente();
        const QString banco = teste::banco();
        // The counters are atomic, but the list of error texts is an ordinary QStringList that
        // both threads may append to, so the mutex guards it.
        std::atomic<int> conflitos{0}, falhas{0}, movimentos{0};
        std::mutex m;
        QStringList textos;
        // As in duasEstacoes, the connection belongs to the thread and its handle is gone before
        // removeDatabase. Here a connection that does not open counts as a failure, so the test
        // reports it directly.
        const auto estacao = [&](int id, int caixa, int de, int para) {
            const QString nome = QStringLiteral("oposta%1").arg(id);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
                db.setHostName(amb.host);
                db.setPort(amb.porta);
                db.setDatabaseName(banco);
                db.setUserName(amb.app);
                db.setPassword(amb.appSenha);
                if (!db.open()) {
                    ++falhas;
                } else {
                    executa(db, QStringLiteral("SET ROLE tavro_role"));
                    // Even turns move the box from `de` to `para` and odd ones bring it back: turn
                    // 0 goes from 811 to 812, turn 1 returns. With 150 turns the last is number
                    // 149, a return, so keep the number even or the final positions no longer
                    // hold.
                    for (int i = 0; i < 150; ++i) {
                        pallets::MovimentoCaixa mov;
                        mov.id_lote_entrada = caixa;
                        mov.id_pallet_origem = i % 2 == 0 ? de : para;
                        mov.id_pallet = i % 2 == 0 ? para : de;
                        try {
                            // The result counts the attempts, and more than 1 means that a
                            // conflict was met and overcome by a retry. That is recorded too,
                            // because the order of the locks should avoid the conflict in the
                            // first place.
                            if (pallets::InsereCaixaNoPallet(db, mov) > 1)
                                ++conflitos;
                            ++movimentos;
                        } catch (const ErroBanco& e) {
                            ++falhas;
                            const std::lock_guard<std::mutex> g(m);
                            textos << e.codigo() + QLatin1Char(' ') + e.mensagem();
                        }
                    }
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(nome);
        };
        // The boxes start on opposite pallets, so in the same turn the threads want the same two
        // rows from opposite sides.
        std::thread a([&] { estacao(1, 52001, 811, 812); });
        std::thread b([&] { estacao(2, 52002, 812, 811); });
        a.join();
        b.join();
        // Failures come first, with the collected texts as the message. Then no retries, and 2 x
        // 150 = 300 moves.
        QVERIFY2(int(falhas) == 0, qPrintable(textos.join(QLatin1Char('\n'))));
        QCOMPARE(int(conflitos), 0);
        QCOMPARE(int(movimentos), 300);
        // Each box ends where it began, and the pallets weigh what they hold.
        QCOMPARE(
            valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 52001")).toInt(),
            811);
        QCOMPARE(
            valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = 52002")).toInt(),
            812);
        QCOMPARE(valor(QStringLiteral("SELECT peso FROM tavro_pcp.pallet WHERE id_pallet = 811")).toDouble(), 10.0);
        QCOMPARE(valor(QStringLiteral("SELECT peso FROM tavro_pcp.pallet WHERE id_pallet = 812")).toDouble(), 5.0);
    }

    // A deadlock or serialization failure at the addition is retried once by the window;
    // a second one is told in the operator's words, and nothing is left half done.
    void conflitoNaAdicao_data()
    {
        QTest::addColumn<int>("conflitos");
        QTest::newRow("once: retried") << 1;
        QTest::newRow("twice: told") << 2;
    }
    // A trigger on this one box raises error 40001 while the sequence value is at most
    // `conflitos`. With 1, the first attempt draws 1 and fails, and the second draws 2 and passes;
    // with 2, both fail. The function is SECURITY DEFINER so that it can use the sequence, which
    // `adm` created, whatever rights the window's role has.
    void conflitoNaAdicao()
    {
        QFETCH(int, conflitos);
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        // Padded to ten digits, giving 0006700001 and 0006700002. Each data row has its own box
        // because the first one stays on its pallet.
        const QString numero = QStringLiteral("%1").arg(6700000 + conflitos, 10, 10, QLatin1Char('0'));
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                       "data_producao, sequencial_produto, peso) VALUES (%1, '%2', DATE '2026-12-14', "
                                       "101, 20)")
                            .arg(67000 + conflitos)
                            .arg(numero));
        // The box's update fails as a crossing workstation's would, the first `conflitos`
        // times (a sequence: its count survives the rollback).
        teste::sql(adm,
                   QStringLiteral("DROP SEQUENCE IF EXISTS tavro_pcp.teste_conflitos;"
                                  "CREATE SEQUENCE tavro_pcp.teste_conflitos;"
                                  "CREATE OR REPLACE FUNCTION tavro_pcp.teste_conflito() RETURNS trigger "
                                  "LANGUAGE plpgsql SECURITY DEFINER AS $$ BEGIN "
                                  "  IF NEW.id_pallet IS NOT NULL AND nextval('tavro_pcp.teste_conflitos') <= %1 "
                                  "  THEN RAISE EXCEPTION 'could not serialize access due to concurrent update' "
                                  "       USING ERRCODE = '40001'; END IF; RETURN NEW; END $$;"
                                  "DROP TRIGGER IF EXISTS teste_conflito ON tavro_pcp.lote_entrada;"
                                  "CREATE TRIGGER teste_conflito BEFORE UPDATE OF id_pallet ON tavro_pcp.lote_entrada "
                                  "FOR EACH ROW WHEN (NEW.numero_caixa = '%2') EXECUTE FUNCTION "
                                  "tavro_pcp.teste_conflito()")
                       .arg(conflitos)
                       .arg(numero));
        teste::Roteiro r;
        QString mostrado;
        // The error dialog is scripted for the second row alone. In the first one the retry must
        // succeed without the operator seeing anything.
        if (conflitos > 1)
            r.espera(QStringLiteral("F_Erro"), [&](QWidget* w) {
                mostrado = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
                return 1;
            });
        digitar(j.get(), etiqueta(numero));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        // Dropped before the count is read and the box is read again. The nextval that follows
        // returns 3 if two values were drawn before it, which holds for both rows: one failure and
        // one success, or two failures.
        teste::sql(adm, QStringLiteral("DROP TRIGGER teste_conflito ON tavro_pcp.lote_entrada"));
        // Two attempts, never a third.
        QCOMPARE(valor(QStringLiteral("SELECT nextval('tavro_pcp.teste_conflitos')")).toInt(), 3);
        if (conflitos == 1) {
            QCOMPARE(palletDaCaixa(numero).toString(), pallet);
            return;
        }
        mostrado.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        QVERIFY2(
            mostrado.startsWith(QStringLiteral("O registro está sendo alterado por outra estação. Tente novamente.")),
            qPrintable(mostrado));
        // The trigger is gone by now, so the next reading shows that the window and its connection
        // are usable after the told failure.
        QVERIFY(palletDaCaixa(numero).isNull());
        // The window goes on: the same box is added now.
        digitar(j.get(), etiqueta(numero));
        QCOMPARE(palletDaCaixa(numero).toString(), pallet);
    }

    // A pair of linked pseudo-terminals stands in for the cable: the window opens one end as its
    // reader port and the test writes readings to the other.
    void leitorSerial()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        // Written before the window is created, so that it finds a serial reader configured. With
        // it the assembly opens the port and the keyboard panel stays hidden.
        leitor(QStringLiteral("S"), pty.a());
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        QVERIFY(j->Leitor()->aberto());
        QVERIFY(!achar<QWidget>(j.get(), "pnlCodBar")->isVisible());
        QSerialPort outra(pty.b());
        QVERIFY(outra.open(QIODevice::ReadWrite));
        // A reading on the line ends with CR LF. The bytes arrive through the event loop, so the
        // result is awaited with QTRY_COMPARE and not compared at once.
        outra.write((etiqueta(caixa(1, 23)) + QStringLiteral("\r\n")).toLatin1());
        outra.flush();
        QTRY_COMPARE(palletDaCaixa(caixa(1, 23)).toString(), pallet);
        // A reading made while a message is up is dropped.
        teste::Roteiro r;
        // Sends box 24 from inside the message and waits 300 ms, so that the reading arrives while
        // the message is still open.
        r.espera(QStringLiteral("Etiqueta não localizada!"), [&](QWidget*) {
            outra.write((etiqueta(caixa(1, 24)) + QStringLiteral("\r\n")).toLatin1());
            outra.flush();
            QTest::qWait(300);
            return 1;
        });
        outra.write((etiqueta(QStringLiteral("0000999999")) + QStringLiteral("\r\n")).toLatin1());
        outra.flush();
        QTRY_VERIFY(r.vistos().size() == 1);
        // Another pause before the check, since a reading that had been kept instead of dropped
        // would be handled only after the message closed.
        QTest::qWait(300);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(palletDaCaixa(caixa(1, 24)).isNull());
        // After the message, readings are taken again.
        outra.write((etiqueta(caixa(1, 25)) + QStringLiteral("\r\n")).toLatin1());
        outra.flush();
        QTRY_COMPARE(palletDaCaixa(caixa(1, 25)).toString(), pallet);
        leitor(QStringLiteral("T"), QString());
    }

    // A pallet that went past its count at another station takes no further box by scanning:
    // it is closed as a full pallet is.
    void palletAlemDoMinimoEncerra()
    {
        // The overfull pallet is made in the database: boxes 61001 to 61011 are 11 for a product
        // that takes 10. Box 61012 is then scanned, which tells a test for "ten or more" from one
        // for "exactly ten".
        parametro(QStringLiteral("imp_etiqueta_montagem_pallet = 0"));
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                       "data_producao, sequencial_produto, peso) "
                                       "SELECT 61000 + g, lpad((6100000 + g)::text, 10, '0'), DATE '2026-12-14', 101, "
                                       "20 FROM generate_series(1, 12) g"));
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1001")); // 10 boxes make it full
        teste::sql(adm,
                   QStringLiteral(
                       "UPDATE tavro_pcp.lote_entrada SET id_pallet = %1 WHERE id_lote_entrada BETWEEN 61001 AND 61011;"
                       "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(%1)")
                       .arg(pallet));
        teste::Roteiro r;
        r.espera(QStringLiteral("Pallet já concluído! "), 1);
        digitar(j.get(), etiqueta(QStringLiteral("0006100012")));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        // The scanned box stays free and the pallet goes to E, the same end as that of a pallet
        // with the exact count.
        QVERIFY(palletDaCaixa(QStringLiteral("0006100012")).isNull());
        QCOMPARE(valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = ") + pallet).toString(),
                 QStringLiteral("E"));
    }

    // A weighing station's pallet holds what its order item says: concluded with the
    // item's three boxes, it takes no box read onto it although its product's count (10)
    // is not reached; the window closes it as a full pallet.
    void palletDaEstacaoCheioPeloItem()
    {
        parametro(QStringLiteral("imp_etiqueta_montagem_pallet = 0"));
        // An order item palletised by three boxes, and its pallet concluded with three.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa)"
                                       " VALUES (9601, 1)"));
        // The order item fixes the pallet at 3 boxes, less than the 10 of its product, so the two
        // limits give different answers for the fourth box.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                                       " sequencial_produto, imprime_etiqueta_pallet, quantidade_produzida_pallet,"
                                       " unidade_produzida_pallet) VALUES (960101, 9601, 101, 1, 3, 'C')"));
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.pallet (id_pallet, tipo, situacao, origem,"
                                       " sequencial_produto, id_item_tabela_pcp, nome_terminal)"
                                       " VALUES (96001, 'N', 'C', 'P', 101, 960101, 'OUTRA')"));
        // Boxes 68001 to 68003 go on pallet 96001, and the CASE leaves 68004 without a pallet. All
        // four belong to the same order item, so the fourth is refused for the count and not for
        // its item.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                                       " data_producao, sequencial_produto, peso, id_pallet, id_item_tabela_pcp)"
                                       " SELECT 68000 + g, lpad((6800000 + g)::text, 10, '0'), DATE '2026-12-14',"
                                       " 101, 20, CASE WHEN g <= 3 THEN 96001 END, 960101"
                                       " FROM generate_series(1, 4) g"));
        teste::sql(adm, QStringLiteral("SELECT tavro_pcp.pkg_pallet__atualiza_situacao(96001)"));
        auto j = abrir();
        // The pallet was not assembled in this window, so it is opened by its code in reading
        // mode.
        achar<QPushButton>(j.get(), "B_Ler")->click();
        digitar(j.get(), QStringLiteral("P96001"));
        QCOMPARE(j->numero_pallet, QStringLiteral("96001"));
        teste::Roteiro r;
        r.espera(QStringLiteral("Pallet já concluído! "), 1);
        digitar(j.get(), etiqueta(QStringLiteral("0006800004")));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(palletDaCaixa(QStringLiteral("0006800004")).isNull());
        // Three boxes before and three after: the limit of the item held, not that of the product.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_pallet = 96001")).toInt(),
                 3);
    }

    // Two stations add the last box of a pallet at once: the count is checked under the
    // pallet's lock, the second station's box is refused and its window closes the pallet.
    void ultimaCaixaDeDuasEstacoes()
    {
        parametro(QStringLiteral("imp_etiqueta_montagem_pallet = 0"));
        // Eleven boxes: nine fill the pallet up to one place, the tenth comes from the other
        // station and the eleventh is read in the window.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                       "data_producao, sequencial_produto, peso) "
                                       "SELECT 62000 + g, lpad((6200000 + g)::text, 10, '0'), DATE '2026-12-14', 101, "
                                       "20 FROM generate_series(1, 11) g"));
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        teste::sql(adm,
                   QStringLiteral(
                       "UPDATE tavro_pcp.lote_entrada SET id_pallet = %1 WHERE id_lote_entrada BETWEEN 62001 AND 62009;"
                       "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(%1)")
                       .arg(pallet));
        // Tells the main thread that the other station has added its box and holds the locks, with
        // its transaction still open.
        std::atomic<bool> segurando{false};
        // Starts with a text that is not empty, so that a thread that did not get to its commit is
        // seen as an error in the comparison below.
        QString erroB = QStringLiteral("not run");
        std::thread b([&] {
            {
                QSqlDatabase db = teste::conectar(QStringLiteral("estacaoUltimaCaixa"));
                try {
                    db.transaction();
                    executa(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(:p, NULL, 62010)"),
                            {{QStringLiteral("p"), pallet.toLongLong()}});
                    // Set after the addition and before the pause. The 700 ms leave time for the
                    // window's reading to start and wait, and the commit then lets it see ten
                    // boxes.
                    segurando = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                    db.commit();
                    erroB.clear();
                } catch (const Erro& e) {
                    erroB = e.mensagem();
                    // Also set on an error, so that the main thread stops waiting and the
                    // comparison of `erroB` shows the cause.
                    segurando = true;
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("estacaoUltimaCaixa"));
        });
        QTRY_VERIFY(segurando.load());
        teste::Roteiro r;
        r.espera(QStringLiteral("Pallet já concluído! "), 1);
        // Started before the other station commits. When its turn comes the pallet is full, so the
        // window gives the notice and closes it.
        digitar(j.get(), etiqueta(QStringLiteral("0006200011"))); // waits for the other station's lock
        // `erroB` is a plain QString written by the thread, so it may be read only after the join.
        b.join();
        QCOMPARE(erroB, QString());
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_pallet = ") + pallet).toInt(),
            10);
        QVERIFY(palletDaCaixa(QStringLiteral("0006200011")).isNull());
        QCOMPARE(valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = ") + pallet).toString(),
                 QStringLiteral("E"));
    }

    // A COMMIT that fails is a failure: the error is shown, no success sound plays, the box
    // stays off the pallet.
    void commitQueFalhaNaoEhSucesso()
    {
        // The constraint trigger is INITIALLY DEFERRED, so it runs at COMMIT. The box's update
        // itself succeeds and the failure comes at the very last step, which an ordinary trigger
        // could not simulate. The condition on id 63001 leaves the other boxes alone.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                       "sequencial_produto, peso) "
                       "  VALUES (63001, '0006300001', DATE '2026-12-14', 101, 20);"
                       "CREATE FUNCTION tavro_pcp.teste_falha_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "  IF NEW.id_lote_entrada = 63001 AND NEW.id_pallet IS NOT NULL THEN RAISE EXCEPTION 'falha no "
                       "commit simulada'; END IF;"
                       "  RETURN NULL; END $$;"
                       "CREATE CONSTRAINT TRIGGER teste_falha_commit AFTER UPDATE ON tavro_pcp.lote_entrada DEFERRABLE "
                       "INITIALLY DEFERRED "
                       "  FOR EACH ROW EXECUTE FUNCTION tavro_pcp.teste_falha_commit();"));
        auto j = abrir();
        montar(j.get(), QStringLiteral("1001"));
        // Cleared after the assembly, so that whatever sounded until then does not count as the
        // sound of this reading.
        som::limparHistorico();
        QString mostrado;
        teste::Roteiro r;
        r.espera(QStringLiteral("F_Erro"), [&](QWidget* w) {
            mostrado = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
            return 1;
        });
        digitar(j.get(), etiqueta(QStringLiteral("0006300001")));
        // Removed before the checks, because a check that fails leaves the slot at once and the
        // trigger would stay for the slots after it.
        teste::sql(adm, QStringLiteral("DROP TRIGGER teste_falha_commit ON tavro_pcp.lote_entrada; DROP FUNCTION "
                                       "tavro_pcp.teste_falha_commit()"));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY2(mostrado.contains(QStringLiteral("falha no commit simulada")), qPrintable(mostrado));
        QVERIFY(som::historico().isEmpty());
        QVERIFY(palletDaCaixa(QStringLiteral("0006300001")).isNull());
    }

    // The line and destination rules are those of the pallet in assembly, which receives the
    // box, not of the grid's current row.
    void regrasDoPalletQueRecebe_data()
    {
        QTest::addColumn<QString>("primeira");
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<QString>("lida");
        QTest::addColumn<QString>("trecho");
        QTest::addColumn<QString>("desfaz");
        // The change is made to the receiving pallet alone, which belongs to this test, so nothing
        // has to be undone.
        QTest::newRow("destination")
            << caixa(1, 18) << "UPDATE tavro_pcp.pallet SET id_destino_abate = 2 WHERE id_pallet = %1" << caixa(1, 26)
            << "Esta etiqueta pertence a uma Ordem Venda com o Destino Abate Diferente do Pallet!"
            << "";
        QTest::newRow("line of origin")
            << caixa(1, 19) << "UPDATE tavro_ven.produto SET sequencial_linha = 2 WHERE sequencial_produto = 103"
            << caixa(3, 2) << "Atenção! Tipo de Linha do Produto,  diferente das Outras Etiquetas deste Pallet."
            << "UPDATE tavro_ven.produto SET sequencial_linha = 1 WHERE sequencial_produto = 103";
    }
    void regrasDoPalletQueRecebe()
    {
        QFETCH(QString, primeira);
        QFETCH(QString, preparo);
        QFETCH(QString, lida);
        QFETCH(QString, trecho);
        QFETCH(QString, desfaz);
        auto j = abrir();
        // Both pallets are of the same product, so neither can refuse the box for its product. The
        // one made last receives the boxes.
        const QString outro = montar(j.get(), QStringLiteral("1001"));
        achar<QPushButton>(j.get(), "B_Montar")->click(); // suspend
        const QString recebe = montar(j.get(), QStringLiteral("1001"));
        digitar(j.get(), etiqueta(primeira));
        QCOMPARE(palletDaCaixa(primeira).toString(), recebe);
        // Done after the first box is on the pallet, so that this box is accepted and then serves
        // as the one the next is compared with.
        teste::sql(adm, preparo.arg(recebe));
        // The operator clicks the other pallet's row; the assembly goes on with the first.
        auto* grade = achar<QTableView>(j.get(), "DBGrid1");
        // The row is searched by the pallet number in the first column, so the test does not
        // depend on the grid's order. Staying at -1 means that it was not found.
        int linha = -1;
        for (int i = 0; i < grade->model()->rowCount(); ++i)
            if (grade->model()->index(i, 0).data().toString() == outro)
                linha = i;
        QVERIFY(linha >= 0);
        // Item views take mouse events on their viewport, and visualRect gives coordinates in it.
        // The two comparisons after the click make sure that the grid's row and the pallet in
        // assembly really differ; otherwise the test would prove nothing.
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {},
                          grade->visualRect(grade->model()->index(linha, 1)).center());
        QCOMPARE(j->PalletAtual().value(QStringLiteral("id_pallet")).toString(), outro);
        QCOMPARE(j->numero_pallet, recebe);
        teste::Roteiro r;
        r.espera(trecho, 1);
        digitar(j.get(), etiqueta(lida));
        if (!desfaz.isEmpty())
            teste::sql(adm, desfaz);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(palletDaCaixa(lida).isNull());
    }

    // The chamber transfer moves its boxes in one transaction while its window keeps drawing:
    // the pallet window's reader stays closed meanwhile, so no reading commits it halfway.
    void leitorFechadoDuranteTransferencia()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        leitor(QStringLiteral("S"), pty.a());
        auto j = abrir();
        achar<QPushButton>(j.get(), "B_Ler")->click();
        QVERIFY(j->Leitor()->aberto());
        const QString antes = j->numero_pallet;
        QSerialPort outra(pty.b());
        QVERIFY(outra.open(QIODevice::ReadWrite));
        // Starting values that fail the test if the transfer window is never found.
        bool achou = false, leitorAberto = true;
        // Looks for the transfer window and, if it is not there yet, schedules itself again in 20
        // ms. It refers to itself and to the local variables, so they must live as long as the
        // timer may fire.
        std::function<void()> procura = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("F_EnderecamentoCaixaTransferencia") && w->isVisible()) {
                    achou = true;
                    leitorAberto = j->Leitor()->aberto();
                    // Pallet 900 exists, so if this reading were taken it would change
                    // `numero_pallet`, which is compared with `antes` at the end.
                    outra.write(QByteArrayLiteral("P900\r\n"));
                    outra.flush();
                    QTest::qWait(300);
                    // Closing the window ends its modal loop and lets keyClick return. The
                    // `return` stops the search.
                    w->close();
                    return;
                }
            }
            QTimer::singleShot(20, procura);
        };
        // Scheduled before the key is sent, because keyClick does not come back until the transfer
        // window is closed and nothing after it could close that window.
        QTimer::singleShot(0, procura);
        QTest::keyClick(j.get(), Qt::Key_F12); // the transfer window, in its own modal loop
        QVERIFY(achou);
        QVERIFY(!leitorAberto);
        QCOMPARE(j->numero_pallet, antes);
        QVERIFY(j->Leitor()->aberto()); // reading again once the transfer window is closed
        leitor(QStringLiteral("T"), QString());
    }

    void leitorIndisponivel()
    {
        // A port that cannot be opened, so starting to read leads to a question whether to go on
        // without the reader.
        leitor(QStringLiteral("S"), QStringLiteral("/dev/leitor-desligado"));
        auto j = abrir();
        {
            // After a no, the window is not in reading mode and the button still offers "&Ler", so
            // the next click asks again.
            teste::Roteiro r;
            r.espera(QStringLiteral("Não foi possível iniciar o leitor na porta: /dev/leitor-desligado"), 0); // Não
            achar<QPushButton>(j.get(), "B_Ler")->click();
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
            QCOMPARE(achar<QPushButton>(j.get(), "B_Ler")->text(), QStringLiteral("&Ler"));
        }
        teste::Roteiro r;
        r.espera(QStringLiteral("Não foi possível iniciar o leitor"), 1); // Sim: typed codes still work
        achar<QPushButton>(j.get(), "B_Ler")->click();
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        // After a yes, the button turns to "&Suspender" although no port is open, and the button
        // for typing a code by hand appears.
        QCOMPARE(achar<QPushButton>(j.get(), "B_Ler")->text(), QStringLiteral("&Suspender"));
        QVERIFY(achar<QToolButton>(j.get(), "B_CodBarManual")->isVisible());
        // The input dialog gets its text directly and is then accepted with 1. P900 must open the
        // pallet as a scanned code does.
        r.espera(QStringLiteral("CodBarManual"), [](QWidget* d) {
            static_cast<QInputDialog*>(d)->setTextValue(QStringLiteral("P900"));
            return 1;
        });
        achar<QToolButton>(j.get(), "B_CodBarManual")->click();
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(j->numero_pallet, QStringLiteral("900"));
        leitor(QStringLiteral("T"), QString());
    }
    // "Saída da Produção" opens the station's login over the pallet window. The station
    // takes the workstation's reader port for itself: the pallet window's reader is really
    // closed while the login is up (a box sent then reaches no pallet) and reads again once
    // the login is cancelled with Esc; the pallet window's working list stays as it was.
    void saidaDaProducaoDevolveOLeitor()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        leitor(QStringLiteral("S"), pty.a());
        auto j = abrir();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        QVERIFY(j->Leitor()->aberto());
        // Read through Data_Base(), the window's own session, since it is that session's list that
        // the station must not disturb.
        const QString sqlLista = QStringLiteral(
            "SELECT string_agg(numero::text, ',' ORDER BY numero) FROM tavro.clausula_in WHERE chave = 0");
        const QString lista = primeiroValor(Data_Base(), sqlLista).toString();
        // Makes sure that the list holds the pallet, so that the later comparisons are not between
        // two empty lists.
        QVERIFY(lista.split(QLatin1Char(',')).contains(pallet));
        QSerialPort outra(pty.b());
        QVERIFY(outra.open(QIODevice::ReadWrite));
        auto* acao = j->findChild<QAction*>(QStringLiteral("SaidaProducao1"));
        QVERIFY(acao);
        QCOMPARE(acao->text(), QStringLiteral("Saída da Produção"));
        // `leitorAberto` starts true and the other two false, so a login that never appears fails
        // the test.
        bool viu = false, porCima = false, leitorAberto = true;
        QObject escopo;
        // Registered before the action is triggered, because the action returns only when the
        // login has closed.
        teste::quandoModal(
            QStringLiteral("F_ImpressaoEtiquetasLogin"),
            [&](QWidget* login) {
                viu = true;
                porCima = QApplication::activeModalWidget() == login;
                leitorAberto = j->Leitor()->aberto();
                // Box 14 is sent while the login is open; the wait gives it time to arrive at
                // whatever is listening on the port.
                outra.write((etiqueta(caixa(1, 14)) + QStringLiteral("\r\n")).toLatin1());
                outra.flush();
                QTest::qWait(300);
                QWidget* foco = QApplication::focusWidget();
                // Esc goes to the focused widget when that is inside the login, as a real key
                // would, and otherwise to the login itself, so the test also works where the focus
                // has not been set.
                QTest::keyClick(foco && foco->window() == login ? foco : login, Qt::Key_Escape);
            },
            &escopo);
        acao->trigger(); // the login runs in its own modal loop until Esc
        QVERIFY(viu);
        QVERIFY(porCima);
        QVERIFY(!leitorAberto);
        // The login has to be gone, not just hidden, and the pallet window's reader open again as
        // soon as the action returns.
        QVERIFY(F_ImpressaoEtiquetasLogin.isNull());
        QVERIFY(j->Leitor()->aberto());
        QCOMPARE(primeiroValor(Data_Base(), sqlLista).toString(), lista);
        // A late delivery of box 14 would need the event loop, so it gets 300 ms before the check
        // that the box is still free.
        QTest::qWait(300);
        QVERIFY(palletDaCaixa(caixa(1, 14)).isNull());
        // An open port is not enough: box 15 proves that readings reach the same pallet again, and
        // the list is compared once more after it.
        outra.write((etiqueta(caixa(1, 15)) + QStringLiteral("\r\n")).toLatin1());
        outra.flush();
        QTRY_COMPARE(palletDaCaixa(caixa(1, 15)).toString(), pallet);
        QCOMPARE(primeiroValor(Data_Base(), sqlLista).toString(), lista);
        leitor(QStringLiteral("T"), QString());
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TstPallet)
#include "tst_pallet.moc"
