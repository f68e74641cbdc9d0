// Base forms (Enter, Esc, exit steps) and the error dialog.
#include "Banco.h"
#include "C_Filter5.h"
#include "C_Form5.h"
#include "Erros.h"
#include "JanelaModal.h"
#include "Modal.h"
#include "NumEdit.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tavro;

namespace {
// A single window with an edit, a grid, a memo and a second edit.
struct Janela : TF_Single_Form5 {
    // The widgets take Conteudo() as parent, so Qt deletes them with the window. Qt's default tab
    // order follows creation order, so the order of these declarations matters: enterNaJanela
    // expects Enter in a to land in grade, the next one created.
    QLineEdit* a = new QLineEdit(Conteudo());
    QTableView* grade = new QTableView(Conteudo());
    QPlainTextEdit* memo = new QPlainTextEdit(Conteudo());
    QLineEdit* b = new QLineEdit(Conteudo());
    // Two rows and three columns, so the last column is index 2, where the grid test expects the
    // wrap.
    QStandardItemModel modelo{2, 3};
    int sair = 0;
    // When true, B_SairClick only counts the call and leaves out the base step, so the window
    // stays open.
    bool substituirSair = false;
    Janela()
    {
        auto* l = new QVBoxLayout(Conteudo());
        // The element type is spelled out because the four pointers have different types and a
        // plain braced list would not deduce a common one.
        for (QWidget* w : std::initializer_list<QWidget*>{a, grade, memo, b})
            l->addWidget(w);
        grade->setModel(&modelo);
    }
    void B_SairClick() override
    {
        // Counted before the branch, so a replaced exit and a real one both add one to the same
        // total.
        ++sair;
        if (!substituirSair)
            TF_Single_Form5::B_SairClick();
    }
};

// A dialog with one registered exit step that can be made to refuse. The test reads passos to see
// how often the step ran and with what text.
struct Dialogo : TFilter5 {
    QLineEdit* a = new QLineEdit(Conteudo());
    QPlainTextEdit* memo = new QPlainTextEdit(Conteudo());
    TNumEdit* numero = new TNumEdit(Conteudo());
    QStringList passos;
    bool recusar = false;
    Dialogo()
    {
        auto* l = new QVBoxLayout(Conteudo());
        for (QWidget* w : std::initializer_list<QWidget*>{a, memo, numero})
            l->addWidget(w);
        // The text is recorded before the possible throw, so a refused attempt leaves its entry in
        // passos as well. Throwing Abort is how the step refuses: OK then stops and no error
        // dialog is expected.
        RegistraSaida(a, [this] {
            passos << QStringLiteral("saida:") + a->text();
            if (recusar)
                throw Abort();
        });
    }
};

// Sends the main Return key straight to w, whichever widget has the focus, so the tests set the
// focus first when they check where it goes next.
void enter(QWidget* w)
{
    QTest::keyClick(w, Qt::Key_Return);
}
} // namespace

// Qt Test runs the private slots in declaration order, between initTestCase and cleanupTestCase,
// and a slot ending in _data feeds the slot of the same name. The tests share one database
// session, the global F_Erro and the clipboard, so each one must leave them usable for the next.
class TstFormas : public QObject {
    Q_OBJECT
private slots:
    // The two globals are built once for the whole class, after the module is configured, and
    // cleanupTestCase deletes them in reverse order.
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }

    void enterNaJanela()
    {
        Janela j;
        j.show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks below mean something only after this wait.
        QVERIFY(QTest::qWaitForWindowActive(&j));
        QCOMPARE(j.objectName(), QString()); // no content of its own
        QVERIFY(j.findChild<QToolButton*>(QStringLiteral("B_Sair")));
        j.a->setFocus();
        enter(j.a);
        QCOMPARE(QApplication::focusWidget(), j.grade);
        // In the grid Enter walks the columns and wraps, without leaving the grid.
        j.grade->setCurrentIndex(j.modelo.index(1, 1));
        // Starting at row 1, column 1, the first Enter gives (1, 2) and the second (1, 0): the
        // wrap stays in the same row and does not start another.
        enter(j.grade);
        QCOMPARE(j.grade->currentIndex(), j.modelo.index(1, 2));
        enter(j.grade);
        QCOMPARE(j.grade->currentIndex(), j.modelo.index(1, 0));
        QCOMPARE(QApplication::focusWidget(), j.grade);
        // A memo of a single window takes Enter as a new line.
        j.memo->setFocus();
        QTest::keyClicks(j.memo, QStringLiteral("x"));
        enter(j.memo);
        QCOMPARE(j.memo->toPlainText(), QStringLiteral("x\n"));
        QCOMPARE(QApplication::focusWidget(), j.memo);
    }

    // Esc must go through the virtual B_SairClick and not close the window directly. The first
    // press goes to the window with the base step left out, giving count 1 and a visible window;
    // the second goes to an edit, giving count 2 and a closed window.
    void escFechaOuFazOQueSairFaz()
    {
        Janela j;
        j.show();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.substituirSair = true;
        QTest::keyClick(&j, Qt::Key_Escape);
        QCOMPARE(j.sair, 1);
        QVERIFY(j.isVisible());
        j.substituirSair = false;
        j.a->setFocus();
        QTest::keyClick(j.a, Qt::Key_Escape);
        QCOMPARE(j.sair, 2);
        QVERIFY(!j.isVisible());
    }

    void okExecutaSaidaDoCampo()
    {
        Dialogo d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.a->setFocus();
        QTest::keyClicks(d.a, QStringLiteral("123"));
        d.recusar = true;
        // click() does not move the keyboard focus, so field a never loses it by itself. The exit
        // step runs here only because the OK handling runs it for the focused field.
        d.SpeedButton2()->click();
        QCOMPARE(d.passos, QStringList{"saida:123"});
        QVERIFY(d.isVisible()); // the step refused: the dialog stays, the field keeps the focus
        QCOMPARE(QApplication::focusWidget(), d.a);
        d.recusar = false;
        d.SpeedButton2()->click();
        // The accepted click runs the step again instead of relying on the earlier attempt, hence
        // two entries: one refused, one passed.
        QCOMPARE(d.passos.size(), 2);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
    }

    // Unlike the memo of a single window, the memo of this dialog gives Enter no new line: the
    // text stays empty and the focus moves on to the numeric field.
    void enterNoDialogo()
    {
        Dialogo d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.memo->setFocus();
        enter(d.memo);
        QCOMPARE(d.memo->toPlainText(), QString()); // swallowed
        QCOMPARE(QApplication::focusWidget(), d.numero);
        // A numeric field out of its range cannot be left, not even by OK.
        d.numero->setMinValue(1);
        d.numero->setMaxValue(10);
        // 0 lies below the minimum of 1 and the field keeps it, so OK has something to refuse. The
        // later 5 is inside 1 to 10 and the same click closes the dialog.
        d.numero->setValue(0);
        d.SpeedButton2()->click();
        QVERIFY(d.isVisible());
        QCOMPARE(QApplication::focusWidget(), d.numero);
        d.numero->setValue(5);
        d.SpeedButton2()->click();
        QVERIFY(!d.isVisible());
    }

    void erroTraduzido()
    {
        const QSqlDatabase db = Data_Base();
        // A temporary table exists only in the session that made it, so the statements below must
        // use this same connection. PostgreSQL names the primary key constraint t_unica_pkey, the
        // name expected in the translated text.
        executa(db, QStringLiteral("CREATE TEMP TABLE t_unica (id int PRIMARY KEY)"));
        executa(db, QStringLiteral("INSERT INTO t_unica VALUES (1)"));
        teste::Roteiro r;
        QString mostrado;
        // The step is registered before the failing call because the dialog is modal: guarda does
        // not return until it has closed, so the text has to be read from inside the step.
        r.espera(QStringLiteral("F_Erro"), [&](QWidget* w) {
            mostrado = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
            static_cast<TF_Erro*>(w)->Copiarinformaestcnicas1Click();
            return 1;
        });
        // guarda turns the exception into the dialog and reports false, so the test goes on after
        // the failure.
        QVERIFY(!guarda([&] { executa(db, QStringLiteral("INSERT INTO t_unica VALUES (1)")); }));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(mostrado, QStringLiteral("Registro já cadastrado: a informação não pode se repetir (t_unica_pkey)."));
        QVERIFY(F_Erro->sMensagemTecnica.contains(QLatin1String("duplicate key")));
        QVERIFY(F_Erro->sMensagemTecnica.contains(QLatin1String("[SQLSTATE 23505]")));
        // The clipboard holds the displayed and the technical message, each under its own heading.
        // The comparison is exact, so the CRLF line ends and the blank line between the sections
        // count too.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("****** Mensagem Exibida ******\r\n") + mostrado +
                                                        QStringLiteral("\r\n\r\n****** Mensagem Técnica ******\r\n") +
                                                        F_Erro->sMensagemTecnica + QStringLiteral("\r\n"));
    }

    // A failure that arrives while the error dialog is on screen (a timer's or a
    // reader's handler runs inside its modal loop) is shown after it, not instead of it.
    void segundoErroComDialogoAberto()
    {
        const auto memo = [](QWidget* w) {
            return w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        };
        const auto ok = [](QWidget* w) {
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        };
        QStringList mostrados;
        QObject escopo;
        teste::quandoModal(
            QStringLiteral("F_Erro"),
            [&](QWidget* w) {
                // The second failure comes while the first dialog is still open. guarda returns
                // false at once without touching the memo, which is why the next line still reads
                // the first text. QVERIFY inside a lambda leaves only the lambda, not the test.
                QVERIFY(!guarda([] { throw Erro(QStringLiteral("Segunda falha")); }));
                mostrados << memo(w);
                ok(w);
                // Both showings use the same object name, so the second handler is set only after
                // OK was pressed on the first dialog; set earlier, it could meet the first dialog
                // again.
                teste::quandoModal(
                    QStringLiteral("F_Erro"),
                    [&](QWidget* w2) {
                        mostrados << memo(w2);
                        ok(w2);
                    },
                    &escopo, 2000);
            },
            &escopo);
        // This call returns only after both dialogs have been shown and closed, so the list can be
        // compared right away, without another wait.
        QVERIFY(!guarda([] { throw Erro(QStringLiteral("Primeira falha")); }));
        QCOMPARE(mostrados, (QStringList{"Primeira falha", "Segunda falha"}));
        QVERIFY(!F_Erro->isVisible());
    }

    // The technical copy keeps the server's whole message and the statement.
    void copiaTecnicaCompleta()
    {
        // The server puts 12 in place of the % sign. RAISE EXCEPTION without a code of its own
        // gives SQLSTATE P0001, and DETAIL, HINT and CONTEXT arrive as separate parts of the
        // error.
        const QString comando = QStringLiteral(
            "DO $$ BEGIN RAISE EXCEPTION 'Pallet % já encerrado!', 12 USING DETAIL = 'Encerrado por outra estação', "
            "HINT = 'Leia outro pallet'; END $$");
        QString mostrado;
        QObject escopo;
        teste::quandoModal(
            QStringLiteral("F_Erro"),
            [&](QWidget* w) {
                mostrado = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
                // Triggers the menu action itself, so its connection to the copy routine is tested
                // too; erroTraduzido calls the routine directly.
                w->findChild<QAction*>(QStringLiteral("Copiarinformaestcnicas1"))->trigger();
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
            },
            &escopo);
        QVERIFY(!guarda([&] { executa(Data_Base(), comando); }));
        // The operator sees the bare message; code, detail, hint and statement belong only to the
        // copy.
        QCOMPARE(mostrado, QStringLiteral("Pallet 12 já encerrado!"));
        const QString copia = QApplication::clipboard()->text();
        for (const QString& parte :
             {QStringLiteral("Pallet 12 já encerrado! [SQLSTATE P0001]"),
              QStringLiteral("DETAIL:  Encerrado por outra estação"), QStringLiteral("HINT:  Leia outro pallet"),
              QStringLiteral("CONTEXT:  PL/pgSQL function"), comando})
            QVERIFY2(copia.contains(parte), qPrintable(parte + QStringLiteral(" / ") + copia));
        QVERIFY(!copia.contains(QLatin1String("(P0001)")));
        // The pattern finds a line feed with some character other than a carriage return before
        // it, so line breaks taken from the server text must have become CRLF as well.
        QVERIFY(!copia.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
    }

    // Each row pairs a statement that must fail with the text expected for the operator. The first
    // two are rebuilt from the constraint or column name; the third, raised by a routine, passes
    // through unchanged.
    void mensagensDoBanco_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("foreign key")
            << "INSERT INTO tavro_pcp.parametros (codigo_empresa) VALUES (999)"
            << "A informação referenciada não está cadastrada (parametros_codigo_empresa_fkey).";
        QTest::newRow("not null") << "INSERT INTO tavro_fis.empresa (codigo_empresa) VALUES (5)"
                                  << "Campo obrigatório não informado (razao_social).";
        QTest::newRow("raised by a routine") << "DO $$ BEGIN RAISE EXCEPTION 'Pallet % já encerrado!', 12; END $$"
                                             << "Pallet 12 já encerrado!";
    }
    void mensagensDoBanco()
    {
        QFETCH(QString, comando);
        QFETCH(QString, esperada);
        QString texto;
        try {
            executa(Data_Base(), comando);
            // QFAIL records the failure and returns from the test; it is there for a statement
            // that unexpectedly succeeds.
            QFAIL("no error");
        } catch (...) {
            // std::current_exception() gives the exception only while it is being handled, so the
            // text is taken inside the catch block.
            texto = TF_Erro::TextoDe(std::current_exception());
        }
        // The server function is called directly, without a dialog. No transaction is open, so the
        // failed statement does not block this query on the same connection.
        QCOMPARE(primeiroValor(Data_Base(), QStringLiteral("SELECT tavro.pkg_erro__mensagem_erro(:t)"),
                               {{QStringLiteral("t"), texto}})
                     .toString(),
                 esperada);
    }

    void conexaoPerdida()
    {
        // No connection is cut here: the function just gets the text such a loss would produce,
        // with SQLSTATE 57P01, and must answer with the advice to reopen the screen.
        QCOMPARE(primeiroValor(
                     Data_Base(), QStringLiteral("SELECT tavro.pkg_erro__mensagem_erro(:t)"),
                     {{QStringLiteral("t"),
                       QStringLiteral("FATAL:  terminating connection due to administrator command [SQLSTATE 57P01]")}})
                     .toString(),
                 QStringLiteral("A conexão com o banco de dados foi perdida. Feche a tela e tente novamente."));
    }

    // A failing translation (here: the transaction is already aborted) shows the raw text.
    void traducaoFalhaMostraTextoOriginal()
    {
        QSqlDatabase db = Data_Base();
        // Inside a transaction, the division by zero makes PostgreSQL refuse further statements
        // until a rollback. The translation query on this connection then fails too, which is the
        // case wanted here.
        QVERIFY(db.transaction());
        teste::Roteiro r;
        QString mostrado;
        r.espera(QStringLiteral("F_Erro"), [&](QWidget* w) {
            mostrado = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
            return 1;
        });
        guarda([&] { executa(db, QStringLiteral("SELECT 1/0")); });
        // Rolled back before the checks, because a failed check returns from the test at once and
        // would leave the aborted transaction to the tests after it.
        db.rollback();
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(mostrado.contains(QLatin1String("division by zero")));
        QVERIFY(mostrado.contains(QLatin1String("[SQLSTATE 22012]")));
    }

    void abortSilencioso()
    {
        teste::Roteiro r; // any prompt would be a failure
        // false tells that the action did not finish, not that a message was shown: Abort gives
        // false in silence, while an action that ends normally gives true.
        QVERIFY(!guarda([] { throw Abort(); }));
        QVERIFY(guarda([] {}));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
    }

    void contabilizacaoInconsistente()
    {
        const QSqlDatabase adm = teste::conectarAdmin(QStringLiteral("adm"));
        const auto contar = [&](const char* tabela) {
            // A table name cannot be a bound parameter, so it is joined to the text; the callers
            // pass fixed names.
            return primeiroValor(adm, QStringLiteral("SELECT count(*) FROM tavro_fis.") + QLatin1String(tabela))
                .toInt();
        };
        // No inconsistency rows: nothing is shown, the clean-up runs all the same.
        {
            teste::Roteiro r;
            // The two messages in this test place 20100 and CTB_ONLINE differently, and both must
            // be recognised as accounting failures.
            guarda([] { throw Erro(QStringLiteral("ORA-20100: CTB_ONLINE falha na contabilização")); });
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        }
        executa(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_fis.erro_contabilizacao (codigo_empresa, chave, especie, documento, descricao_erro) "
                "VALUES (1, 'NF-1', 'NF', '1001', 'Conta contábil não encontrada'), "
                "(1, 'NF-2', 'NF', '1002', 'Centro de custo inativo')"));
        teste::Roteiro r;
        QString total;
        // Starts at -1 so that a step that never ran cannot pass for an empty grid.
        int linhas = -1;
        r.espera(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"), [&](QWidget* w) {
            total = w->findChild<QLabel*>(QStringLiteral("LblTotal"))->text();
            linhas = w->findChild<QTableView*>(QStringLiteral("cxGrid1"))->model()->rowCount();
            return 0;
        });
        guarda([] { throw Erro(QStringLiteral("erro 20100 (CTB_ONLINE): lançamento rejeitado")); });
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(linhas, 2);
        QCOMPARE(total, QStringLiteral("Total: 2"));
        // The two rows inserted above must be gone once the dialog has closed, even though the
        // step answered it with 0.
        QCOMPARE(contar("erro_contabilizacao"), 0);
        QCOMPARE(contar("inconsistencia_contabilizacao"), 0);
    }
};

QTEST_MAIN(TstFormas)
#include "tst_formas.moc"
