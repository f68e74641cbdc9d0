// The module's life: hand-over of the host's connection, language, clock check,
// own connection from the settings, release.
#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Configuracao.h"
#include "Erros.h"
#include "JanelaModal.h"
#include "Modulo.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Pallet.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

using namespace tavro;
namespace modulo = tavro::modulo;

// Calls the exported functions of the module as a host program would, over one PostgreSQL
// connection, m_host, that stays open for the whole run. Cases that need a working module first
// hand m_host over with DBSync, then call an export and check the windows, messages or rows it
// leaves. Modal exports block their caller, so the handlers that watch and close their windows are
// registered before the call. Qt Test runs the slots in the order declared, and that order counts:
// a window left open by one case is allowed for by a later one, and the case that calls LibExit
// comes last and initialises again.
class TstModulo : public QObject {
    Q_OBJECT

    QSqlDatabase m_host;

    // Plays the host's part in the hand-over by writing one parameter row into its session table.
    // `ordem` goes to n_value, the order in which DBSync is expected to list the parameters.
    void gravarParametro(const QString& nome, const QString& valor, int ordem)
    {
        executa(m_host, QStringLiteral("INSERT INTO tavro.tavro_session (name, c_value, n_value) VALUES (:n, :c, :o)"),
                {{QStringLiteral("n"), nome}, {QStringLiteral("c"), valor}, {QStringLiteral("o"), ordem}});
    }
    // Only % is a wildcard in this LIKE pattern; the asterisks stand for themselves. A row named
    // OUTRO is therefore not counted, and neither is one with *BDE* further along its name.
    int linhasBDE(const QSqlDatabase& db)
    {
        return primeiroValor(db, QStringLiteral("SELECT count(*) FROM tavro.tavro_session WHERE name LIKE '*BDE*%'"))
            .toInt();
    }
    // Shifts the host session's clock against the local one by `minutos`.
    void deslocarRelogio(int minutos)
    {
        // The offset is worked out in minutes from the local zone each time, so a second call
        // replaces the first shift instead of adding to it. With a local zone of UTC-3 and
        // `minutos` = -240 this gives -180 - 240 = -420.
        const int local = QDateTime::currentDateTime().offsetFromUtc() / 60 + minutos;
        // The sign is written apart from the digits because integer division would lose it for
        // offsets under an hour: -30 / 60 is 0, yet the text must read -00:30. The -420 above
        // becomes -07:00.
        const QString fuso = QStringLiteral("%1%2:%3")
                                 .arg(QChar(local < 0 ? u'-' : u'+'))
                                 .arg(qAbs(local) / 60, 2, 10, QLatin1Char('0'))
                                 .arg(qAbs(local) % 60, 2, 10, QLatin1Char('0'));
        // SET takes no bound parameters in PostgreSQL, so the zone is put into the statement text.
        // It changes how this session shows the time, not the server's clock, and lasts until
        // cleanup() resets it.
        executa(m_host, QStringLiteral("SET TIME ZONE INTERVAL '%1' HOUR TO MINUTE").arg(fuso));
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        QVERIFY(modulo::inicializar());
        m_host = teste::conectar(QStringLiteral("host"));
    }
    // Qt Test calls this after each test function and each data row, failed ones included, so a
    // shifted zone does not reach the next case.
    void cleanup()
    {
        if (m_host.isOpen())
            executa(m_host, QStringLiteral("SET TIME ZONE DEFAULT"));
    }
    // Finds a module to release even after libExit(), because that case ends with a new
    // inicializar().
    void cleanupTestCase() { modulo::LibExit(); }

    void inicializacaoCriaObjetos()
    {
        QVERIFY(F_PesquisaGlobal && F_PesquisaGlobal2 && F_PesquisaGlobal5 && F_PesquisaGlobal5Report);
        QVERIFY(F_Erro && DataModule_Library);
        QVERIFY(modulo::inicializar()); // a second call creates nothing new
    }

    void dbsyncCopiaParametros()
    {
        // Long enough to show that a parameter's value is not cut short on its way to the module.
        const QString longo(4000, QLatin1Char('x'));
        // Written with order 2 before the row with order 1, so the expected list shows sorting by
        // n_value and not by insertion.
        gravarParametro(QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("X"), 2);
        gravarParametro(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
        gravarParametro(QStringLiteral("*BDE*EXTRA*BDE*"), longo, 3);
        gravarParametro(QStringLiteral("*BDE*VAZIO"), QString(), 4);
        gravarParametro(QStringLiteral("OUTRO"), QStringLiteral("fica"), 0);
        // Begun after the inserts, so the rollback further down undoes what DBSync did and leaves
        // the parameter rows themselves in place.
        QVERIFY(m_host.transaction());

        modulo::DBSync(&m_host);

        // Each row becomes NAME=value without its *BDE* markers. *BDE*EXTRA*BDE* carries one at
        // both ends and gives EXTRA; the null value gives VAZIO= with nothing after the sign.
        QCOMPARE(DataModule_Library->Params(),
                 (QStringList{"LANGUAGE=3", "SERVER NAME=X", "EXTRA=" + longo, "VAZIO="}));
        QCOMPARE(DataModule_Library->Idioma(), 3);
        // Statements of the module run in the host's session and transaction.
        QCOMPARE(primeiroValor(Data_Base(), QStringLiteral("SELECT pg_backend_pid()")),
                 primeiroValor(m_host, QStringLiteral("SELECT pg_backend_pid()")));
        // The deletion is already visible inside the open transaction, and it is limited to the
        // *BDE* rows: OUTRO must still hold its value.
        QCOMPARE(linhasBDE(m_host), 0);
        QCOMPARE(primeiroValor(m_host, QStringLiteral("SELECT c_value FROM tavro.tavro_session WHERE name = 'OUTRO'"))
                     .toString(),
                 QStringLiteral("fica"));
        // The module did not commit the deletion: the host's rollback brings the rows back.
        QVERIFY(m_host.rollback());
        QCOMPARE(linhasBDE(m_host), 4);
        // Session rows live as long as the connection, and m_host serves the later cases too, so
        // they are cleared here; otherwise the next hand-over would read them.
        executa(m_host, QStringLiteral("DELETE FROM tavro.tavro_session"));
    }

    // A usable number is taken even with spaces around it; text, an empty value, 9 or no row at
    // all give language 1. The value "-" is a mark for the test itself and means that no row is
    // written.
    void dbsyncIdioma_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("idioma");
        QTest::newRow("English") << "3" << 3;
        QTest::newRow("Spanish") << " 2 " << 2;
        QTest::newRow("not a number") << "abc" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("out of range") << "9" << 1;
        QTest::newRow("missing") << "-" << 1;
    }
    void dbsyncIdioma()
    {
        QFETCH(QString, valor);
        QFETCH(int, idioma);
        // Starts from a language other than 1, so the rows that expect 1 show that DBSync sets the
        // default instead of keeping the earlier choice.
        DataModule_Library->setIdioma(2);
        if (valor != QLatin1String("-"))
            gravarParametro(QStringLiteral("*BDE*LANGUAGE"), valor, 1);
        modulo::DBSync(&m_host);
        QCOMPARE(DataModule_Library->Idioma(), idioma);
        QCOMPARE(linhasBDE(m_host), 0);
        // The data row before this one handed over LANGUAGE=9. An empty list shows that a
        // hand-over replaces the former parameters even when the host sends none.
        if (valor == QLatin1String("-"))
            QVERIFY(DataModule_Library->Params().isEmpty());
    }

    // A null pointer and a connection that was registered but never opened are both refused with
    // an exception.
    void dbsyncSemConexao()
    {
        QVERIFY_THROWS_EXCEPTION(tavro::Erro, modulo::DBSync(nullptr));
        QSqlDatabase fechada = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("fechada"));
        QVERIFY_THROWS_EXCEPTION(tavro::Erro, modulo::DBSync(&fechada));
        // The module is usable again after a good hand-over.
        modulo::DBSync(&m_host);
        // Needs a working session to answer, so it shows that the two refusals left no lasting
        // mark once m_host was handed over.
        QCOMPARE(EmpresaAtual().toInt(), 1);
    }

    // The limit is three hours in either direction, the limit itself included and measured to the
    // millisecond. From 10:00, a difference of 10,800,000 ms reaches 13:00 and passes; 10,800,001
    // ms does not.
    void relogio_data()
    {
        QTest::addColumn<qint64>("diferencaMs");
        QTest::addColumn<bool>("confere");
        QTest::newRow("12:59 vs 10:00") << qint64(2 * 3600 + 59 * 60) * 1000 << true;
        QTest::newRow("13:01 vs 10:00") << qint64(3 * 3600 + 60) * 1000 << false;
        QTest::newRow("exactly 3 h ahead") << qint64(3 * 3600) * 1000 << true;
        QTest::newRow("exactly 3 h behind") << -qint64(3 * 3600) * 1000 << true;
        QTest::newRow("3 h and 1 ms ahead") << qint64(3 * 3600) * 1000 + 1 << false;
        QTest::newRow("3 h and 1 s behind") << -qint64(3 * 3600 + 1) * 1000 << false;
    }
    void relogio()
    {
        QFETCH(qint64, diferencaMs);
        QFETCH(bool, confere);
        // A fixed moment keeps the result independent of the clock of the machine that runs the
        // test.
        const QDateTime servidor(QDate(2026, 5, 4), QTime(10, 0));
        QCOMPARE(modulo::RelogioConfere(servidor, servidor.addMSecs(diferencaMs)), confere);
    }

    void exFPalletModal()
    {
        modulo::DBSync(&m_host);
        bool visivel = false;
        {
            teste::Roteiro r;
            // Registered before the export is called, because Ex_F_Pallet(true) does not return
            // until the window's modal loop ends. What the handler sees is kept in `visivel` and
            // checked afterwards.
            r.espera(QStringLiteral("F_Pallet"), [&](QWidget* w) {
                visivel = w->isVisible() && w->windowTitle() == QStringLiteral("Manutenção Pallet");
                return 0;
            });
            modulo::Ex_F_Pallet(true);
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        }
        QVERIFY(visivel);
        QVERIFY(F_Pallet.isNull()); // destroyed after the modal run
    }

    // Minimising the modal pallet window (the window system hides it) neither ends its
    // modal loop nor destroys it; closing it does.
    void minimizarJanelaModal()
    {
        modulo::DBSync(&m_host);
        bool voltou = false, vivaMinimizada = false, laco = false;
        QObject escopo;
        teste::quandoModal(
            QStringLiteral("F_Pallet"),
            [&](QWidget* w) {
                w->setWindowState(Qt::WindowMinimized);
                // The window is the timer's context, so the call is dropped if the window dies
                // first. `w` is captured by value because the handler's parameter is gone when the
                // timer fires; the other captures are locals of this function, still alive while
                // Ex_F_Pallet blocks.
                QTimer::singleShot(300, w, [&, w] {
                    vivaMinimizada = w->isMinimized();
                    // `voltou` turns true only after the export returns. If minimising had ended
                    // the modal loop, either it would already be true here or another widget, or
                    // none, would be the active modal one.
                    laco = !voltou && QApplication::activeModalWidget() == w;
                    // Restored first, so that the click on B_Sair reaches a window that is shown
                    // again.
                    w->setWindowState(Qt::WindowNoState);
                    QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("B_Sair")), Qt::LeftButton);
                });
            },
            &escopo);
        modulo::Ex_F_Pallet(true);
        voltou = true;
        QVERIFY(vivaMinimizada);
        QVERIFY(laco);
        QVERIFY(F_Pallet.isNull());
    }

    // The session lists belong to the session, whatever time zone it sets: the host's
    // parameters reach the module after SET TIME ZONE.
    void dbsyncComOutroFuso()
    {
        gravarParametro(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
        // Changed after the row is written: the parameter is stored under one zone and has to be
        // found under another.
        executa(m_host, QStringLiteral("SET TIME ZONE 'Asia/Kathmandu'"));
        // Set to 1 so that the 3 checked below can only come from the parameter row.
        DataModule_Library->setIdioma(1);
        modulo::DBSync(&m_host);
        QCOMPARE(DataModule_Library->Idioma(), 3);
        QCOMPARE(linhasBDE(m_host), 0);
    }

    // After a failed hand-over the module refuses to open the pallet window and opens no
    // connection of its own, until a hand-over succeeds.
    void dbsyncFalhoRecusaPallet_data()
    {
        QTest::addColumn<bool>("aberta");
        QTest::newRow("closed connection") << false;
        QTest::newRow("session table unreadable") << true;
    }
    void dbsyncFalhoRecusaPallet()
    {
        QFETCH(bool, aberta);
        // Two kinds of failure: a connection that was never opened, and an open one whose session
        // cannot read the parameter table.
        QSqlDatabase ruim = aberta ? teste::conectar(QStringLiteral("sem_papel"), false)
                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("fechada2"));
        // A good hand-over comes first, so the failed one has to take a working connection away
        // from the module, not merely fail to provide one.
        modulo::DBSync(&m_host);
        teste::Roteiro r; // no prompt may appear
        QVERIFY_THROWS_EXCEPTION(tavro::Erro, modulo::DBSync(&ruim));
        const int janelas = QApplication::topLevelWidgets().size();
        // A pallet window may still exist from elsewhere, so the refusal is checked by comparison:
        // the same F_Pallet and the same number of top-level widgets as before.
        const QPointer<TF_Pallet> anterior = F_Pallet;
        try {
            modulo::Ex_F_Pallet(false);
            QFAIL("the pallet window opened");
        } catch (const tavro::Erro& e) {
            QCOMPARE(e.mensagem(), TDataModule_Library::MensagemSemSincronizacao);
        }
        QCOMPARE(QApplication::topLevelWidgets().size(), janelas);
        QVERIFY(F_Pallet == anterior);
        try {
            // A module that was never given a connection opens one from its settings at this call,
            // as conexaoPropria() shows. After a failed hand-over it must raise the message
            // instead.
            EmpresaAtual();
            QFAIL("the module opened a connection of its own");
        } catch (const tavro::Erro& e) {
            QCOMPARE(e.mensagem(), TDataModule_Library::MensagemSemSincronizacao);
        }
        QVERIFY(!DataModule_Library->Conectado());
        QVERIFY2(r.vistos().isEmpty(), qPrintable(r.vistos().join(QLatin1Char(','))));
        modulo::DBSync(&m_host);
        QCOMPARE(EmpresaAtual().toInt(), 1);
        // Equal backend process numbers prove that the module is back in the host's own session
        // and not in a second one.
        QCOMPARE(primeiroValor(Data_Base(), QStringLiteral("SELECT pg_backend_pid()")),
                 primeiroValor(m_host, QStringLiteral("SELECT pg_backend_pid()")));
    }

    void exFPalletRelogioDiferente()
    {
        modulo::DBSync(&m_host);
        // Four hours behind the local clock, past the three-hour limit, so the warning is due and
        // the window is not.
        deslocarRelogio(-(4 * 60));
        {
            teste::Roteiro r;
            r.espera(modulo::MensagemRelogio, QMessageBox::Ok);
            modulo::Ex_F_Pallet(true);
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        }
        QVERIFY(F_Pallet.isNull());
        // Two hours off still opens the window.
        deslocarRelogio(2 * 60);
        teste::Roteiro r;
        r.espera(QStringLiteral("F_Pallet"), [](QWidget*) { return 0; });
        modulo::Ex_F_Pallet(true);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
    }

    // A workstation dedicated to the station: the export opens the station's login in its
    // own modal loop and returns once the operator closes it with Esc.
    void exFImpressaoEtiquetas()
    {
        modulo::DBSync(&m_host);
        bool viu = false, porCima = false;
        QObject escopo;
        teste::quandoModal(
            QStringLiteral("F_ImpressaoEtiquetasLogin"),
            [&](QWidget* login) {
                viu = true;
                // Noted before Esc is sent, since the login is gone once the key has been handled.
                porCima = QApplication::activeModalWidget() == login && login->windowTitle() == QLatin1String("Login");
                QWidget* foco = QApplication::focusWidget();
                // The key goes to the focused widget when that belongs to the login, as a real key
                // press would, and to the window itself when nothing in it has the focus.
                QTest::keyClick(foco && foco->window() == login ? foco : login, Qt::Key_Escape);
            },
            &escopo);
        modulo::Ex_F_ImpressaoEtiquetas();
        QVERIFY(viu);
        QVERIFY(porCima);
        QVERIFY(F_ImpressaoEtiquetasLogin.isNull());
    }

    // The station refuses a clock three hours off as the modal pallet window does: the
    // warning, answered by a click, and no login.
    void exFImpressaoEtiquetasRelogioDiferente()
    {
        modulo::DBSync(&m_host);
        deslocarRelogio(-(4 * 60));
        QString aviso;
        bool login = false;
        QObject escopo;
        teste::quandoModal(
            QStringLiteral("MessageBox"),
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box)
                    return;
                aviso = box->text();
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            },
            &escopo);
        // No login is expected. This handler records one that opens all the same and closes it,
        // since its modal loop would otherwise hold the test.
        teste::quandoModal(
            QStringLiteral("F_ImpressaoEtiquetasLogin"),
            [&](QWidget* w) {
                login = true;
                w->close();
            },
            &escopo, 2000);
        modulo::Ex_F_ImpressaoEtiquetas();
        QCOMPARE(aviso, modulo::MensagemRelogio);
        // Lets pending events run for a moment, so a login that opens late would still be noticed.
        QTest::qWait(100);
        QVERIFY(!login);
        QVERIFY(F_ImpressaoEtiquetasLogin.isNull());
    }

    void exFPalletNaoModal()
    {
        modulo::DBSync(&m_host);
        // Five hours is past the limit, yet the non-modal call is expected to open its window
        // without the warning that the modal call gives.
        deslocarRelogio(5 * 60);
        teste::Roteiro r; // no prompt may appear
        modulo::Ex_F_Pallet(false);
        QPointer<TF_Pallet> primeira = F_Pallet;
        QVERIFY(primeira && primeira->isVisible());
        modulo::Ex_F_Pallet(false);
        // Each non-modal call creates another window and F_Pallet moves on to the newest, while
        // the first stays open and is followed through `primeira`.
        QVERIFY(F_Pallet && F_Pallet != primeira);
        QVERIFY(r.vistos().isEmpty());
        // The administrator's window of the shared dialogs opens from the pallet window.
        primeira->findChild<QAction*>(QStringLiteral("Diagnostico1"))->trigger();
        QPointer<QWidget> diagnostico;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_Diagnostico") && w->isVisible())
                diagnostico = w;
        QVERIFY(diagnostico);
        // From it, the scale's frame monitor.
        QTest::mouseClick(diagnostico->findChild<QPushButton*>(QStringLiteral("B_MonitorBalanca")), Qt::LeftButton);
        QPointer<QWidget> monitor;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_MonitorBalanca") && w->isVisible())
                monitor = w;
        QVERIFY(monitor);
        monitor->close();
        primeira->close();
        // The window is destroyed through the event loop some time after close(), hence the
        // repeated check. The second pallet window stays open after this case.
        QTRY_VERIFY(primeira.isNull());
    }

    void exFPalletBancoFora()
    {
        // Uses a connection of its own, because the session is about to be killed and m_host is
        // still needed by later cases.
        QSqlDatabase host2 = teste::conectar(QStringLiteral("host2"));
        modulo::DBSync(&host2);
        const QVariant pid = primeiroValor(host2, QStringLiteral("SELECT pg_backend_pid()"));
        // Ended from an administrator's session. The client learns of it only when it next sends a
        // statement, so the module still believes it is connected when Ex_F_Pallet starts.
        executa(teste::conectarAdmin(QStringLiteral("adm")), QStringLiteral("SELECT pg_terminate_backend(:p)"),
                {{QStringLiteral("p"), pid}});
        const int janelas = QApplication::topLevelWidgets().size();
        const QPointer<TF_Pallet> aberta = F_Pallet; // a window left open by an earlier test
        QVERIFY_THROWS_EXCEPTION(tavro::ErroBanco, modulo::Ex_F_Pallet(true));
        QVERIFY(F_Pallet == aberta); // the new window is gone: F_Pallet names the one still open
        QCOMPARE(QApplication::topLevelWidgets().size(), janelas);
        // The module is still attached to the dead session of host2, so it is given a live one
        // again.
        modulo::DBSync(&m_host);
    }

    // A statement kept prepared on a connection that was lost: the failure closes the
    // connection; once it is opened again (a new session) the statement is prepared anew.
    void consultaAposNovaSessao()
    {
        QSqlDatabase db = teste::conectar(QStringLiteral("consulta_sessao"));
        tavro::Consulta consulta(QStringLiteral("SELECT CAST(:x AS integer) + 1"));
        QSqlQuery& q = consulta.abrir(db, {{QStringLiteral("x"), 1}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        const QVariant pid = primeiroValor(db, QStringLiteral("SELECT pg_backend_pid()"));
        executa(teste::conectarAdmin(QStringLiteral("adm")), QStringLiteral("SELECT pg_terminate_backend(:p)"),
                {{QStringLiteral("p"), pid}});
        // This statement is the first to meet the killed session; its failure is what closes `db`.
        QVERIFY_THROWS_EXCEPTION(tavro::ErroBanco, consulta.abrir(db, {{QStringLiteral("x"), 2}}));
        QVERIFY(!db.isOpen());
        QVERIFY(db.open());
        // Prepared statements belong to one server session, so the name kept from the first
        // abrir() means nothing to the new one. The same object must prepare again and then give 2
        // + 1 = 3.
        QSqlQuery& r = consulta.abrir(db, {{QStringLiteral("x"), 2}});
        QVERIFY(r.next());
        QCOMPARE(r.value(0).toInt(), 3);
    }

    // Without DBSync the module opens its own connection from the settings and
    // prepares the session with DEFAULT COMPANY (1 when missing).
    void conexaoPropria_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<int>("esperada");
        QTest::newRow("7") << "7" << 7;
        QTest::newRow("missing") << "" << 1;
        QTest::newRow("not a number") << "x" << 1;
    }
    void conexaoPropria()
    {
        QFETCH(QString, empresa);
        QFETCH(int, esperada);
        {
            // The block ends the life of the QSettings object, which writes its pending changes on
            // destruction, before the module reads the file. An empty `empresa` removes the key
            // instead of storing an empty value.
            QSettings s(caminhoConfiguracao(), QSettings::IniFormat);
            if (empresa.isEmpty())
                s.remove(QStringLiteral("database/default_company"));
            else
                s.setValue(QStringLiteral("database/default_company"), empresa);
        }
        TDataModule_Library* anterior = DataModule_Library;
        // A fresh data module has had no hand-over, so the first routine that needs the database
        // makes it connect by itself.
        TDataModule_Library proprio;
        DataModule_Library = &proprio;
        const int e = EmpresaAtual().toInt();
        const QString papel = primeiroValor(Data_Base(), QStringLiteral("SELECT current_user")).toString();
        const bool conectado = proprio.Conectado() && !proprio.Anexado();
        // Put back before the checks: a failing QCOMPARE returns at once and would leave the
        // global pointing at a local object that no longer exists.
        DataModule_Library = anterior;
        QCOMPARE(e, esperada);
        QCOMPARE(papel, QStringLiteral("tavro_role"));
        QVERIFY(conectado);
    }

    void conexaoPropriaFalha()
    {
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // changed server to the file before the connection is tried.
        QSettings(caminhoConfiguracao(), QSettings::IniFormat)
            .setValue(QStringLiteral("database/server"), QStringLiteral("127.0.0.1:1/nada"));
        TDataModule_Library* anterior = DataModule_Library;
        TDataModule_Library proprio;
        DataModule_Library = &proprio;
        bool falhou = false;
        try {
            EmpresaAtual();
        } catch (const tavro::ErroBanco&) {
            falhou = true;
        }
        DataModule_Library = anterior;
        // Restores the usable settings before the check, so that even a failure here does not
        // leave later cases with the wrong server.
        teste::configurarModulo();
        QVERIFY(falhou);
    }

    void libExit()
    {
        modulo::DBSync(&m_host);
        // Leaves a window open on purpose: LibExit has to destroy it as well, which `janela` shows
        // by turning null.
        modulo::Ex_F_Pallet(false);
        QPointer<TF_Pallet> janela = F_Pallet;
        modulo::LibExit();
        QVERIFY(!F_PesquisaGlobal && !F_PesquisaGlobal2 && !F_PesquisaGlobal5 && !F_PesquisaGlobal5Report);
        QVERIFY(!F_Erro && !DataModule_Library);
        QVERIFY(janela.isNull());
        QVERIFY(m_host.isOpen()); // the host's connection is never closed by the module
        QCOMPARE(primeiroValor(m_host, QStringLiteral("SELECT 1")).toInt(), 1);
        // Shows that the module can start again after its release, and gives cleanupTestCase()
        // something to release.
        QVERIFY(modulo::inicializar());
    }
};

QTEST_MAIN(TstModulo)
#include "tst_modulo.moc"
