// The module-wide search dialog against a real table.
#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace tavro;

namespace {
// The quoted aliases keep accents and capitals and become the grid titles. ctid is PostgreSQL's
// physical row position; as ROWID it is the third column, index 2, which the dialog must hide.
const QString Sql = QStringLiteral(
    "SELECT codigo AS \"Código\", descricao AS \"Descrição\", ctid::text AS \"ROWID\" FROM tavro_ven.teste_pesquisa");

// Looks through all descendants and gives null when no child has both this name and this type. The
// callers use the result unchecked, so a renamed control stops the test there.
template <typename T> T* achar(QWidget* w, const char* nome)
{
    return w->findChild<T*>(QLatin1String(nome));
}

// Selects the old text first, because the dialog keeps the word of the previous call and typing
// would otherwise add to it. Return then starts the search.
void procurar(QWidget* d, const QString& palavra)
{
    auto* edit = achar<QLineEdit>(d, "Word_Search");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, palavra);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Shows whether a new search replaced the filter line or added one more.
int linhasWhere(const QStringList& l)
{
    return int(
        std::count_if(l.begin(), l.end(), [](const QString& s) { return s.startsWith(QLatin1String("WHERE")); }));
}
} // namespace

// One dialog object serves the whole class, so the word typed and the options chosen in one test
// are still there in the next.
class TstPesquisa : public QObject {
    Q_OBJECT
    TF_PesquisaGlobal5* p = nullptr;

    // Columns and operators count from 1, while the combo boxes count from 0: column 2 is
    // Descrição, at index 1. The 1 passed to Open makes Código the value returned.
    QVariant abrir(teste::Roteiro::Acao acao, pgStyle estilo = pgStyle::pgWordSearch, int coluna = 2, int operador = 1)
    {
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PesquisaGlobal5"), std::move(acao));
        const QVariant v = p->Open(Sql, 1, coluna, operador, estilo);
        const QString falhas = r.verificar();
        // QVERIFY2 returns without a value and cannot be used in a function that returns a
        // QVariant, so a script mismatch is written as a warning. Tests that must fail on it keep
        // their own Roteiro.
        if (!falhas.isEmpty())
            qWarning("%s", qPrintable(falhas));
        return v;
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
        p = new TF_PesquisaGlobal5;
        const QSqlDatabase adm = teste::conectarAdmin(QStringLiteral("adm"));
        teste::sql(adm, QStringLiteral("CREATE TABLE tavro_ven.teste_pesquisa (codigo integer, descricao text)"));
        // The table belongs to the admin connection, so the application's role needs this grant
        // before the dialog can read it.
        teste::sql(adm, QStringLiteral("GRANT SELECT ON tavro_ven.teste_pesquisa TO tavro_role"));
        // The rows serve particular cases: two descriptions share the start COX, one is the only
        // match for PIC, others contain a percent sign, an underscore or a quote, and the last has
        // no description.
        teste::sql(adm,
                   QStringLiteral("INSERT INTO tavro_ven.teste_pesquisa VALUES (1, 'COXA'), (2, 'COXÃO MOLE'), "
                                  "(3, 'PICANHA'), (4, 'PEITO 50% OFF'), (5, 'PEITO_X'), (6, 'O''HARA'), (7, NULL)"));
    }
    void cleanupTestCase()
    {
        delete p;
        delete F_Erro;
        delete DataModule_Library;
    }

    // Only PICANHA starts with the typed text, whatever its case. A single hit confirms the dialog
    // by itself, so code 3 comes back although the step returns 0.
    void umaLinhaConfirmaSozinha()
    {
        const QVariant v = abrir([](QWidget* d) {
            procurar(d, QStringLiteral("pic"));
            return 0;
        });
        QCOMPARE(v.toInt(), 3);
    }

    void pesquisaRepetidaEOrdem()
    {
        QStringList depoisDaSegunda, depoisDoTitulo;
        QStringList colunas;
        bool rowidOculto = false;
        const QVariant v = abrir([&](QWidget* d) {
            auto* grade = achar<QTableView>(d, "DBGrid1");
            auto* combo = achar<QComboBox>(d, "ComboBox1");
            for (int i = 0; i < combo->count(); ++i)
                colunas << combo->itemText(i);
            rowidOculto = grade->isColumnHidden(2);
            // Both words find COXA and COXÃO MOLE. With two hits the dialog stays open, so the
            // second search runs on top of the first.
            procurar(d, QStringLiteral("cox"));
            procurar(d, QStringLiteral("co"));
            depoisDaSegunda = p->Linhas();
            // The click is aimed at the header's viewport, 5 pixels inside the second section, to
            // sort by description.
            QTest::mouseClick(grade->horizontalHeader()->viewport(), Qt::LeftButton, {},
                              QPoint(grade->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
            depoisDoTitulo = p->Linhas();
            grade->setFocus();
            grade->setCurrentIndex(grade->model()->index(1, 0));
            QTest::keyClick(grade, Qt::Key_Return);
            return 0;
        });
        // The hidden ROWID column must not be offered as a search column either.
        QCOMPARE(colunas, (QStringList{"Código", "Descrição"}));
        QVERIFY(rowidOculto);
        QCOMPARE(linhasWhere(depoisDaSegunda), 1);
        // The column is cast to text and raised to capitals, so the search ignores case and also
        // works on columns that are not text. The typed word appears only as a bound parameter.
        QCOMPARE(depoisDaSegunda.filter(QRegularExpression(QStringLiteral("^WHERE"))).first(),
                 QStringLiteral("WHERE Upper(CAST(\"Descrição\" AS text)) LIKE :valor_pesquisa"));
        // Sorting keeps the filter of the last search and puts its ORDER BY after it.
        QCOMPARE(linhasWhere(depoisDoTitulo), 1);
        QCOMPARE(depoisDoTitulo.last(), QStringLiteral("ORDER BY \"Descrição\""));
        QCOMPARE(v.toInt(), 2); // second row by description: COXA, COXÃO MOLE
    }

    void valoresDigitadosNaoMudamOComando_data()
    {
        QTest::addColumn<int>("operador");
        QTest::addColumn<QString>("palavra");
        QTest::addColumn<int>("linhas");
        QTest::newRow("quote") << 3 << "o'hara" << 1;
        // The typed % and _ go on working as LIKE wildcards. In the next row, the _ stands for any
        // one character, so PEITO_ finds both PEITO 50% OFF and PEITO_X.
        QTest::newRow("percent keeps LIKE meaning") << 3 << "50%" << 1;
        QTest::newRow("underscore keeps LIKE meaning") << 1 << "PEITO_" << 2;
        QTest::newRow("injection attempt") << 4 << "x' OR '1'='1" << 0;
        QTest::newRow("outside Latin-1") << 3 << QString::fromUtf8("Ωmega 🐂") << 0;
        QTest::newRow("very long") << 3 << QString(5000, QLatin1Char('z')) << 0;
    }
    void valoresDigitadosNaoMudamOComando()
    {
        QFETCH(int, operador);
        QFETCH(QString, palavra);
        QFETCH(int, linhas);
        int achadas = -1;
        QStringList comando;
        abrir(
            [&](QWidget* d) {
                auto* edit = achar<QLineEdit>(d, "Word_Search");
                // The text is set directly and the button clicked, because QTest::keyClicks sends
                // Latin-1 characters only and one row goes beyond them.
                edit->setText(palavra);
                achar<QToolButton>(d, "B_Localiza")->click();
                achadas = p->Query()->rowCount();
                comando = p->Linhas();
                return 0;
            },
            pgStyle::pgWordSearch, 2, operador);
        QCOMPARE(achadas, linhas);
        // Whatever was typed, the command lines must not contain it: the value travels apart from
        // the statement.
        QVERIFY(!comando.join(QLatin1Char(' ')).contains(palavra));
    }

    void erroNaPesquisaMantemODialogo()
    {
        teste::Roteiro r;
        bool aberto = false;
        int linhas = -1;
        r.espera(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            achar<QRadioButton>(d, "RadioIdentico")->setChecked(true);
            // With the equal operator on Código, the server cannot compare abc with a number and
            // raises an error. Its dialog opens on top of the search, so that step is queued
            // second.
            procurar(d, QStringLiteral("abc")); // "=" on the numeric column
            aberto = d->isVisible();
            linhas = p->Query()->rowCount();
            // Puts the option back, since the same dialog object goes on to the next tests.
            achar<QRadioButton>(d, "RadioMaiuscula")->setChecked(true);
            return 0; // cancel
        });
        r.espera(QStringLiteral("F_Erro"), [](QWidget*) { return 1; });
        const QVariant v = p->Open(Sql, 1, 1, 4, pgStyle::pgWordSearch);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(aberto);
        // After the failed search the grid is empty, the dialog is still open, and cancelling it
        // gives a null value.
        QCOMPARE(linhas, 0);
        QVERIFY(v.isNull());
    }

    void listaSimples()
    {
        bool painel = true;
        QStringList antes, depois;
        const QVariant v = abrir(
            [&](QWidget* d) {
                painel = achar<QWidget>(d, "Panel1")->isVisible();
                antes = p->Linhas();
                // In the simple list the search panel is hidden, so F3 must leave the command as
                // it was. Return on the grid then confirms the current row.
                QTest::keyClick(d, Qt::Key_F3);
                depois = p->Linhas();
                QTest::keyClick(achar<QTableView>(d, "DBGrid1"), Qt::Key_Return);
                return 0;
            },
            pgStyle::pgSingle);
        QVERIFY(!painel);
        QCOMPARE(depois, antes);
        QVERIFY(!v.isNull());
    }

    void palavraGuardadaEntreChamadas()
    {
        // The word is only set, never searched, and the dialog is left with 0; it must still come
        // back on the next call, selected so that typing replaces it.
        abrir([](QWidget* d) {
            achar<QLineEdit>(d, "Word_Search")->setText(QStringLiteral("PEI"));
            return 0;
        });
        QString selecionado;
        int coluna = -1, operador = -1;
        int todas = -1;
        abrir(
            [&](QWidget* d) {
                selecionado = achar<QLineEdit>(d, "Word_Search")->selectedText();
                coluna = achar<QComboBox>(d, "ComboBox1")->currentIndex();
                operador = achar<QComboBox>(d, "ComboBox2")->currentIndex();
                achar<QLineEdit>(d, "Word_Search")->clear();
                QTest::keyClick(d, Qt::Key_F3); // empty word: "Iniciado" finds every non-null value
                todas = p->Query()->rowCount();
                return 0;
            },
            pgStyle::pgWordSearch, 1, 3);
        QCOMPARE(selecionado, QStringLiteral("PEI"));
        QCOMPARE(coluna, 0);
        QCOMPARE(operador, 2);
        // The column searched is Código, which has no nulls, so the row without a description
        // counts too and all seven are found.
        QCOMPARE(todas, 7);
    }

    // Date columns are shown and searched as dd/MM/yyyy (with the time only when there
    // is one): a typed date compares with what the grid shows, or as a date.
    void colunaDeData_data()
    {
        QTest::addColumn<int>("coluna");
        QTest::addColumn<int>("operador");
        QTest::addColumn<QString>("palavra");
        QTest::addColumn<int>("codigo");
        // Each case matches exactly one of the three rows, so the search confirms by itself and
        // the code returned tells which row it was.
        QTest::newRow("date starts with") << 2 << 1 << "14/12" << 1;
        QTest::newRow("date equal") << 2 << 4 << "05/01/2026" << 2;
        // Read day first, this is 1 February, and only 5 January comes before it. Read month first
        // it would be 2 January, with no row before it.
        QTest::newRow("date before") << 2 << 5 << "1/2/2026" << 2;
        QTest::newRow("date-time starts with") << 3 << 1 << "14/12/2026 08:3" << 1;
        QTest::newRow("date-time containing") << 3 << 3 << "/01/" << 2;
        // Operator 2 looks at the end of the text. Only the midnight row ends in the year, because
        // the other two show a time after it.
        QTest::newRow("midnight shows no time") << 3 << 2 << "/2026" << 2;
        // A day typed without a time matches the whole day: the row at 08:30 counts as equal to
        // 14/12/2026.
        QTest::newRow("date-time on a day") << 3 << 4 << "14/12/2026" << 1;
        QTest::newRow("date-time after a time") << 3 << 7 << "14/12/2026 08:00" << 1;
    }
    void colunaDeData()
    {
        QFETCH(int, coluna);
        QFETCH(int, operador);
        QFETCH(QString, palavra);
        QFETCH(int, codigo);
        const QString sql =
            QStringLiteral("SELECT v.c AS \"Código\", v.d AS \"Data\", v.h AS \"Abertura\" FROM (VALUES "
                           "(1, DATE '2026-12-14', TIMESTAMP '2026-12-14 08:30:00'), (2, DATE '2026-01-05', TIMESTAMP "
                           "'2026-01-05 00:00:00'), "
                           "(3, DATE '2026-03-14', TIMESTAMP '2026-03-14 17:45:10')) v(c, d, h)");
        QStringList mostrado;
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            auto* grade = achar<QTableView>(d, "DBGrid1");
            // The model holds the raw date values, so the text is asked of the grid's delegate,
            // which formats what the user sees. It is read before the search narrows the rows.
            for (int c = 1; c <= 2; ++c)
                mostrado << static_cast<QStyledItemDelegate*>(grade->itemDelegate())
                                ->displayText(grade->model()->index(0, c).data(), QLocale());
            procurar(d, palavra);
            return 0;
        });
        const QVariant v = p->Open(sql, 1, coluna, operador, pgStyle::pgWordSearch);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(mostrado, (QStringList{"14/12/2026", "14/12/2026 08:30:00"}));
        QCOMPARE(v.toInt(), codigo);
    }

    void dataInvalidaAvisa()
    {
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            // The text has the form of a date, but February has no day 31. The message must appear
            // instead of a query error, and no value is returned.
            procurar(d, QStringLiteral("31/02/2026"));
            return 0;
        });
        r.espera(QStringLiteral("Data inválida!"), QMessageBox::Ok);
        const QVariant v = p->Open(QStringLiteral("SELECT 1 AS \"Código\", DATE '2026-12-14' AS \"Data\""), 1, 2, 4,
                                   pgStyle::pgWordSearch);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(v.isNull());
    }

    void cancelarDevolveNulo()
    {
        // Esc closes the dialog before the 1 returned by the step can confirm it, so the result is
        // null.
        QVERIFY(abrir([](QWidget* d) {
                    QTest::keyClick(achar<QTableView>(d, "DBGrid1"), Qt::Key_Escape);
                    return 1;
                }).isNull());
    }
};

QTEST_MAIN(TstPesquisa)
#include "tst_pesquisa.moc"
