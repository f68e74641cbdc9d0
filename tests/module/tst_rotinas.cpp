// Shared database routines and text helpers, against the test database.
#include "Banco.h"
#include "Erros.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Rotinas.h"
#include "U_RotinasTela.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>

using namespace tavro;

// Checks the shared helpers in three groups: text functions through data tables, database routines
// against PostgreSQL, and the switching of controls on a small window. No host connection is
// handed over; a TDataModule_Library placed in the global pointer supplies the session behind
// Data_Base(). A separate administrator connection, adm, inserts the rows that the routines then
// read. The two companies inserted at the start serve several cases, which count on there being
// exactly two.
class TstRotinas : public QObject {
    Q_OBJECT

    static int contar(const QSqlDatabase& db, const QString& sql) { return primeiroValor(db, sql).toInt(); }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        // The database routines reach their connection through this global, so it must be set
        // before the first of them runs. The test owns the object and deletes it in
        // cleanupTestCase().
        DataModule_Library = new TDataModule_Library;
        teste::sql(teste::conectarAdmin(QStringLiteral("adm")),
                   QStringLiteral("INSERT INTO tavro_fis.empresa (codigo_empresa, razao_social) "
                                  "VALUES (1, 'Frigorífico Teste'), (2, 'Outra')"));
    }
    void cleanupTestCase()
    {
        delete DataModule_Library;
        // Cleared after the delete so that the global does not go on pointing at a destroyed
        // object.
        DataModule_Library = nullptr;
    }

    // The text is scanned once from left to right, and the search goes on after each match. In
    // "aaa" the first "aa" becomes "b" and the single "a" left over does not match, which gives
    // "ba".
    void substituiTexto_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("procurado");
        QTest::addColumn<QString>("novo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("no re-search") << "aaa"
                                      << "aa"
                                      << "b"
                                      << "ba";
        QTest::newRow("case-sensitive") << "Aa aa"
                                        << "aa"
                                        << "x"
                                        << "Aa x";
        // The inserted "aa" is not searched again; if it were, each replacement would bring new
        // matches and the work would never end.
        QTest::newRow("replacement holds the search") << "ab"
                                                      << "a"
                                                      << "aa"
                                                      << "aab";
        // An empty search text matches nothing, so the text comes back unchanged.
        QTest::newRow("empty search") << "abc"
                                      << ""
                                      << "x"
                                      << "abc";
    }
    void substituiTexto()
    {
        QFETCH(QString, texto);
        QFETCH(QString, procurado);
        QFETCH(QString, novo);
        QFETCH(QString, esperado);
        QCOMPARE(SubstituiTexto(texto, procurado, novo), esperado);
    }

    // The result is what follows the first equals sign, or the whole text when there is none, cut
    // to 22 characters in both cases. Later signs belong to the value: "a=b=c" gives "b=c".
    void valorAposIgual_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("after =") << "A=123"
                                 << "123";
        QTest::newRow("no =") << "ABC"
                              << "ABC";
        QTest::newRow("first = only") << "a=b=c"
                                      << "b=c";
        // There are 25 digits after the sign, and the last three are dropped.
        QTest::newRow("22 after =") << "K=1234567890123456789012345"
                                    << "1234567890123456789012";
        QTest::newRow("22 without =") << "12345678901234567890123456"
                                      << "1234567890123456789012";
    }
    void valorAposIgual()
    {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(ValorAposIgual(texto), esperado);
    }

    // Four hex digits make one UTF-16 unit, low byte first: 4100 is 0x0041, "A", and A903 is
    // 0x03A9.
    void hexParaTexto_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("ascii") << "41004200"
                               << "AB";
        QTest::newRow("non-latin") << "A903" << QString(QChar(0x03A9));
        // Nine digits split into 4100, 4200 and a lone 3; the incomplete group is dropped. In the
        // next row the two digits left over are dropped in the same way.
        QTest::newRow("odd digit ignored") << "410042003"
                                           << "AB";
        QTest::newRow("odd byte ignored") << "410042"
                                          << "A";
        QTest::newRow("lower case digits") << "e900" << QString(QChar(0x00E9));
        // Reading ends at the first group that is not hex. What was decoded before it is kept, and
        // the valid 4200 after it is not reached.
        QTest::newRow("stops at non-hex") << "4100zz4200"
                                          << "A";
        QTest::newRow("empty") << ""
                               << "";
    }
    void hexParaTexto()
    {
        QFETCH(QString, hex);
        QFETCH(QString, esperado);
        QCOMPARE(HexParaTexto(hex), esperado);
    }

    // A usable client name wins and is put in upper case; otherwise the machine name is used, in
    // upper case too. Blank names, names of three characters, the two fixed texts below and names
    // holding a question mark or a y with diaeresis are turned down.
    void nomeEstacao_data()
    {
        QTest::addColumn<QString>("clientName");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("client name") << "term-05"
                                     << "TERM-05";
        QTest::newRow("3 characters") << "abc"
                                      << "PC-LINHA1";
        QTest::newRow("empty") << "  "
                               << "PC-LINHA1";
        QTest::newRow("Console") << "Console"
                                 << "PC-LINHA1";
        QTest::newRow("MS Sans Serif") << "MS Sans Serif"
                                       << "PC-LINHA1";
        QTest::newRow("question mark") << "ab?cd"
                                       << "PC-LINHA1";
        // Five characters, so the length is no reason to refuse it; the last character is.
        QTest::newRow("y diaeresis") << QString(QStringLiteral("abcd") + QChar(0xFF)) << "PC-LINHA1";
    }
    void nomeEstacao()
    {
        QFETCH(QString, clientName);
        QFETCH(QString, esperado);
        QCOMPARE(tavro::nomeEstacao(clientName, QStringLiteral("pc-linha1")), esperado);
    }

    void nomeEstacaoAmbiente()
    {
        // Three characters are too few for a client name, so the machine's own name is expected
        // although the variable is set.
        qputenv("ClientName", "cli");
        QCOMPARE(NomeEstacao(), QSysInfo::machineHostName().toUpper());
        qputenv("ClientName", "remoto-7");
        QCOMPARE(NomeEstacao(), QStringLiteral("REMOTO-7"));
        // The variable belongs to the whole process, so it is removed for the cases that follow.
        qunsetenv("ClientName");
    }

    void alternaBlocosSQL()
    {
        const QString original =
            QStringLiteral("SELECT tmp.descricao FROM tavro_fis.empresa tmp WHERE tmp.codigo_empresa > :minimo "
                           "/*FILTRO(I)*/ AND tmp.codigo_empresa = :codigo /*FILTRO(F)*/ "
                           "/*DESCRICAO(I)*/ ORDER BY TMP.DESCRICAO /*DESCRICAO(F)*/");
        QString sql = original;
        // Switching off joins the two markers and the text between them into a single SQL comment,
        // with (R) at both ends. Colons inside are doubled, so that :codigo in the comment is not
        // taken for a placeholder that needs a value.
        AlternaBlocosSQL(sql, {QStringLiteral("FILTRO"), QStringLiteral("DESCRICAO")}, false);
        QVERIFY(sql.contains(QStringLiteral("/*DESCRICAO(R) ORDER BY TMP.DESCRICAO DESCRICAO(R)*/")));
        QVERIFY(sql.contains(QStringLiteral("/*FILTRO(R) AND tmp.codigo_empresa = ::codigo FILTRO(R)*/")));
        // Text outside the named blocks is left alone, so this parameter keeps its single colon.
        QVERIFY(sql.contains(QStringLiteral("> :minimo ")));

        AlternaBlocosSQL(sql, {QStringLiteral("FILTRO"), QStringLiteral("DESCRICAO")}, true);
        // Switching on must undo every change, down to the spaces and the single colons.
        QCOMPARE(sql, original);

        // A block whose end marker stands before its start is left alone.
        QString torto = QStringLiteral("x /*T(F)*/ y /*T(I)*/ z");
        AlternaBlocosSQL(torto, {QStringLiteral("T")}, false);
        QCOMPARE(torto, QStringLiteral("x /*T(F)*/ y /*T(I)*/ z"));
    }

    // The doubled colons inside a switched-off block are not taken for parameters,
    // and PostgreSQL casts survive the round trip.
    void alternaBlocosSQLExecuta()
    {
        // Holds a cast outside the block and a parameter with a cast inside it, the two forms that
        // doubling colons could confuse.
        QString sql = QStringLiteral("SELECT count(*)::int FROM tavro_fis.empresa WHERE codigo_empresa >= :minimo "
                                     "/*SO(I)*/ AND codigo_empresa = :codigo::int /*SO(F)*/");
        AlternaBlocosSQL(sql, {QStringLiteral("SO")}, false);
        // With the block off, only `minimo` is bound, and both companies have a code of at least
        // 1. With the block on again, `codigo` = 1 narrows the count to one.
        QCOMPARE(primeiroValor(Data_Base(), sql, {{QStringLiteral("minimo"), 1}}).toInt(), 2);
        AlternaBlocosSQL(sql, {QStringLiteral("SO")}, true);
        QCOMPARE(
            primeiroValor(Data_Base(), sql, {{QStringLiteral("minimo"), 1}, {QStringLiteral("codigo"), 1}}).toInt(), 1);
    }

    void substituiTextoSQL()
    {
        // The name appears on two lines, once alone and once before a column. Both are replaced in
        // place, and the line breaks stay.
        QString sql = QStringLiteral("SELECT a\nFROM x_tab\nWHERE x_tab.b = 1");
        SubstituiTextoSQL(sql, QStringLiteral("x_tab"), QStringLiteral("y"));
        QCOMPARE(sql, QStringLiteral("SELECT a\nFROM y\nWHERE y.b = 1"));
    }

    void empresaUsuarioHora()
    {
        QCOMPARE(EmpresaAtual().toInt(), 1); // DEFAULT COMPANY of the stored parameters
        QCOMPARE(UsuarioAtual(), teste::ambiente().app);
        // Allows a minute of difference between the clock of the server and that of the test
        // machine.
        QVERIFY(qAbs(DataHoraServidor().secsTo(QDateTime::currentDateTime())) < 60);
    }

    // The server's time now, also inside a transaction that began earlier.
    void dataHoraServidorNaTransacao()
    {
        QSqlDatabase db = Data_Base();
        // PostgreSQL's now() stands still at the start of a transaction, so a routine built on it
        // would give the same time twice here.
        QVERIFY(db.transaction());
        const QDateTime inicio = DataHoraServidor();
        executa(db, QStringLiteral("SELECT pg_sleep(1.2)"));
        const QDateTime depois = DataHoraServidor();
        QVERIFY(db.rollback());
        // secsTo() counts whole seconds and drops the rest, which is why the pause is a little
        // over one second.
        QVERIFY2(inicio.secsTo(depois) >= 1, qPrintable(inicio.toString() + QStringLiteral(" / ") + depois.toString()));
        QVERIFY(qAbs(depois.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // A session keeps its lists when it changes its time zone.
    void listaDaSessaoComOutroFuso()
    {
        // A connection of its own, so that the zone changes do not touch the session the other
        // cases work in.
        QSqlDatabase s = teste::conectar(QStringLiteral("sessao_fuso"));
        executa(s, QStringLiteral("INSERT INTO tavro.clausula_in (chave, numero) VALUES (7, 1)"));
        executa(s, QStringLiteral("SET TIME ZONE 'America/Sao_Paulo'"));
        QCOMPARE(contar(s, QStringLiteral("SELECT count(*) FROM tavro.clausula_in WHERE chave = 7")), 1);
        executa(s, QStringLiteral("SET TIME ZONE 'Asia/Kathmandu'"));
        QCOMPARE(contar(s, QStringLiteral("SELECT count(*) FROM tavro.clausula_in WHERE chave = 7")), 1);
        executa(s, QStringLiteral("DELETE FROM tavro.clausula_in"));
    }

    void nomeEmpresa()
    {
        // Zero and negative codes stand for all companies. An existing code gives the name in
        // upper case, accented letters included, and an unknown one gives an empty string, not an
        // error.
        QCOMPARE(NomeEmpresa(0), QStringLiteral("<Todas>"));
        QCOMPARE(NomeEmpresa(-3), QStringLiteral("<Todas>"));
        QCOMPARE(NomeEmpresa(1), QStringLiteral("FRIGORÍFICO TESTE"));
        QCOMPARE(NomeEmpresa(999), QString());
        QVERIFY(LogotipoEmpresa().isNull());
    }

    // The arguments are the table, the wanted column, the key column, an optional extra condition
    // and the key. The condition is added to the key: company 1 exists, but its name does not
    // begin with X, so the result is null.
    void buscaValor()
    {
        const QString tabela = QStringLiteral("tavro_fis.empresa");
        QCOMPARE(BuscaValor(tabela, QStringLiteral("razao_social"), QStringLiteral("codigo_empresa"), {}, 1).toString(),
                 QStringLiteral("Frigorífico Teste"));
        QVERIFY(BuscaValor(tabela, QStringLiteral("razao_social"), QStringLiteral("codigo_empresa"),
                           QStringLiteral("razao_social LIKE 'X%'"), 1)
                    .isNull());
        // The key is bound: a key that looks like SQL finds nothing and changes nothing.
        QVERIFY_THROWS_EXCEPTION(tavro::ErroBanco,
                                 BuscaValor(tabela, QStringLiteral("razao_social"), QStringLiteral("codigo_empresa"),
                                            {}, QStringLiteral("1 OR 1=1")));
        QVERIFY(BuscaValor(tabela, QStringLiteral("razao_social"), QStringLiteral("razao_social"), {},
                           QStringLiteral("x'; DELETE FROM tavro_fis.empresa; --"))
                    .isNull());
        QCOMPARE(contar(Data_Base(), QStringLiteral("SELECT count(*) FROM tavro_fis.empresa")), 2);
    }

    void buscaConfiguracao()
    {
        // A configuration table without a row gives null, not an error; the same call finds the
        // value once the row is there.
        QVERIFY(BuscaConfiguracao(QStringLiteral("ctb_online")).isNull());
        teste::sql(teste::conectarAdmin(QStringLiteral("adm")),
                   QStringLiteral("INSERT INTO tavro.config_tavro (id_config, ctb_online) VALUES (1, 'S')"));
        QCOMPARE(BuscaConfiguracao(QStringLiteral("ctb_online")).toString(), QStringLiteral("S"));
    }

    void proximoSequencial()
    {
        // The spaces around the name are dropped: the next call, without them, continues the same
        // sequence at a + 1.
        const double a = ProximoSequencial(QStringLiteral(" tavro_ven.seq_layout_exp "));
        QCOMPARE(ProximoSequencial(QStringLiteral("tavro_ven.seq_layout_exp")), a + 1);

        // A missing sequence gives its own message and leaves the caller's transaction usable.
        QSqlDatabase db = Data_Base();
        // In PostgreSQL a failed statement blocks the rest of its transaction until a rollback.
        // The successful call before the commit therefore shows that a missing sequence does not
        // leave it in that state.
        QVERIFY(db.transaction());
        try {
            ProximoSequencial(QStringLiteral("tavro_ven.seq_nao_existe"));
            QFAIL("no error");
        } catch (const tavro::Erro& e) {
            QCOMPARE(e.mensagem(), QStringLiteral("Sequence tavro_ven.seq_nao_existe não existe!"));
        }
        try {
            ProximoSequencial(QStringLiteral("tavro_fis.empresa")); // a table, not a sequence
            QFAIL("no error");
        } catch (const tavro::Erro& e) {
            QCOMPARE(e.mensagem(), QStringLiteral("Sequence tavro_fis.empresa não existe!"));
        }
        // a + 2 also shows that the two refused calls used up no number.
        QCOMPARE(ProximoSequencial(QStringLiteral("tavro_ven.seq_layout_exp")), a + 2);
        QVERIFY(db.commit());
    }

    void clausulaIn()
    {
        // Removes whatever an earlier use left under key 5, since the rows are compared as a
        // complete list.
        LimpaClausulaIn(5);
        InsereClausulaIn(5, 12);
        InsereClausulaIn(5, 2.5);
        // An unsigned char has to be stored as the number 7, not as a character.
        InsereClausulaIn(5, QVariant::fromValue<uchar>(7));
        InsereClausulaIn(5, QDate(2026, 3, 1));
        InsereClausulaIn(5, QStringLiteral("texto ' com aspas"));
        // This is 2^53 + 1. Passed through a double it would come back as 9007199254740992, so the
        // exact digits show that it stays an integer.
        InsereClausulaIn(5, qlonglong(9007199254740993)); // beyond a double's exact integers
        // A list adds one row for each element, and the empty list on the next line adds none.
        InsereClausulaIn(5, QList<qint64>{4, 9007199254740995});
        InsereClausulaIn(5, QList<qint64>{});
        // A boolean and an invalid variant have no column to go to and are refused with a message
        // instead of being stored as something else.
        for (const QVariant& invalido : {QVariant(true), QVariant()}) {
            try {
                InsereClausulaIn(5, invalido);
                QFAIL("accepted");
            } catch (const tavro::Erro& e) {
                QCOMPARE(e.mensagem(), QStringLiteral("Tipo de dado inválido!"));
            }
        }
        // The number is read as text so that the test itself does not round it. Sorting still uses
        // the numeric column, which puts 12 after 7; rows without a number come last, the dated
        // one before the text.
        QSqlQuery q = executa(Data_Base(),
                              QStringLiteral("SELECT CAST(numero AS text) AS n, data, caracter FROM tavro.clausula_in "
                                             "WHERE chave = 5 ORDER BY numero NULLS LAST, data"));
        QStringList linhas;
        // Each row is written as number|date|text, and the empty places show that just one of the
        // three columns is filled.
        while (q.next())
            linhas << QStringLiteral("%1|%2|%3")
                          .arg(q.value(0).isNull() ? QString() : q.value(0).toString(),
                               q.value(1).toDate().toString(Qt::ISODate), q.value(2).toString());
        QCOMPARE(linhas, (QStringList{"2.5||", "4||", "7||", "12||", "9007199254740993||", "9007199254740995||",
                                      "|2026-03-01|", "||texto ' com aspas"}));
        LimpaClausulaIn(5);
        QCOMPARE(contar(Data_Base(), QStringLiteral("SELECT count(*) FROM tavro.clausula_in WHERE chave = 5")), 0);
    }

    // Each session sees only its own rows; a new session never sees rows of a dead one.
    void tabelasDeSessaoPrivadas()
    {
        QSqlDatabase a = teste::conectar(QStringLiteral("sessao_a"));
        QSqlDatabase b = teste::conectar(QStringLiteral("sessao_b"));
        // Both sessions use key 0, so the different counts come from the session alone and not
        // from the key.
        executa(a, QStringLiteral("INSERT INTO tavro.clausula_in (chave, numero) VALUES (0, 1), (0, 2)"));
        executa(a, QStringLiteral(
                       "INSERT INTO tavro.tavro_session (name, c_value, n_value) VALUES ('*BDE*PASSWORD', 's', 1)"));
        executa(b, QStringLiteral("INSERT INTO tavro.clausula_in (chave, numero) VALUES (0, 3)"));
        QCOMPARE(contar(a, QStringLiteral("SELECT count(*) FROM tavro.clausula_in")), 2);
        QCOMPARE(contar(b, QStringLiteral("SELECT count(*) FROM tavro.clausula_in")), 1);
        QCOMPARE(contar(b, QStringLiteral("SELECT count(*) FROM tavro.tavro_session")), 0);
        // b cannot delete a's rows nor read the storage behind the views.
        executa(b, QStringLiteral("DELETE FROM tavro.clausula_in"));
        QCOMPARE(contar(a, QStringLiteral("SELECT count(*) FROM tavro.clausula_in")), 2);
        QVERIFY_THROWS_EXCEPTION(tavro::ErroBanco,
                                 executa(b, QStringLiteral("SELECT * FROM tavro_sessao.tavro_session")));

        a.close();
        QSqlDatabase::removeDatabase(QStringLiteral("sessao_a"));
        // Opened after `a` has closed, with nothing yet purged by this test; the new session must
        // start empty all the same.
        QSqlDatabase c = teste::conectar(QStringLiteral("sessao_c"));
        QCOMPARE(contar(c, QStringLiteral("SELECT count(*) FROM tavro.clausula_in")), 0);
        QCOMPARE(contar(c, QStringLiteral("SELECT count(*) FROM tavro.tavro_session")), 0);
        // The rows of the session that ended are purged.
        const auto restantes = [] {
            // Purges and counts through the administrator, who can read the storage behind the
            // views.
            const QSqlDatabase adm = teste::conectarAdmin(QStringLiteral("adm"));
            executa(adm, QStringLiteral("SELECT tavro.purge_dead_sessions()"));
            return contar(adm, QStringLiteral("SELECT count(*) FROM tavro_sessao.tavro_session"));
        };
        // The server may take a moment to end the process of a closed connection, so the purge is
        // repeated with each try until no row is left.
        QTRY_COMPARE(restantes(), 0);
    }

    void layouts()
    {
        teste::sql(teste::conectarAdmin(QStringLiteral("adm")),
                   QStringLiteral("INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo) "
                                  "VALUES (10, 'Ativo', 1), (11, 'Inativo', 0)"));
        // An inactive layout and one that does not exist both give 0, so the result cannot tell
        // them apart.
        QCOMPARE(LayoutAtivo(10), 1.0);
        QCOMPARE(LayoutAtivo(11), 0.0);
        QCOMPARE(LayoutAtivo(12), 0.0);
        // Recording a use fills data_utilizacao, which the insert above did not set.
        RegistraUsoLayout(Data_Base(), 10);
        QVERIFY(
            !primeiroValor(Data_Base(),
                           QStringLiteral("SELECT data_utilizacao FROM tavro_ven.layout_exp WHERE id_layout_exp = 10"))
                 .isNull());
    }

    void habilitaControles()
    {
        QWidget w;
        auto* edit = new QLineEdit(&w);
        auto* grupo = new QGroupBox(&w);
        auto* dentro = new QLineEdit(grupo);
        auto* check = new QCheckBox(grupo);
        auto* botao = new QPushButton(&w);
        HabilitaControles(&w, false);
        // Line edits are made read-only but stay enabled, so their text can still be selected and
        // copied; the button, the check box and the group box are disabled.
        QVERIFY(edit->isReadOnly() && edit->isEnabled());
        // Reached inside the group box, so the switch goes down through nested widgets. Only
        // read-only is checked here, because Qt disables the children of a disabled group box
        // along with it.
        QVERIFY(dentro->isReadOnly());
        QVERIFY(!check->isEnabled() && !botao->isEnabled() && !grupo->isEnabled());
        HabilitaControles(&w, true);
        QVERIFY(!edit->isReadOnly() && !dentro->isReadOnly() && check->isEnabled() && botao->isEnabled());
    }
};

QTEST_MAIN(TstRotinas)
#include "tst_rotinas.moc"
