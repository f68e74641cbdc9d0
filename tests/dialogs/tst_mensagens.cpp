// Standard message dialog, operator message form, sounds and the login dialog.
#include "Banco.h"
#include "Modal.h"
#include "Roteiro.h"
#include "Som.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_MensagemPadrao.h"
#include "U_VerificaSenha.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Configuracao.h"

using namespace tavro;

// The tests share the role created in initTestCase and the sound history, which is emptied before
// each of them.
class TstMensagens : public QObject {
    Q_OBJECT
    QString m_usuario;

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
        // Roles belong to the whole PostgreSQL server and not to one database, so the process id
        // keeps runs side by side from creating the same name.
        m_usuario = QStringLiteral("SUPERVISOR_%1").arg(QCoreApplication::applicationPid());
        // The quotes keep the capitals of the role name, which PostgreSQL would otherwise fold to
        // lower case. The login test relies on a name in capitals with a password in small
        // letters.
        teste::sql(teste::conectarAdmin(QStringLiteral("adm")),
                   QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD 'segredo1'").arg(m_usuario));
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }
    // Qt Test calls this before each test function and before each data row, so a check of the
    // history sees only the sounds of its own case.
    void init() { som::limparHistorico(); }

    void mensagemPadrao()
    {
        teste::Roteiro r;
        QString texto;
        int fonte = 0;
        bool soOk = false;
        // isVisible() is true only while the dialog is on screen, so the labels and buttons are
        // read inside the step and compared after the call.
        r.espera(QStringLiteral("F_MensagemPadrao"), [&](QWidget* w) {
            texto = w->findChild<QLabel*>(QStringLiteral("lblMsg"))->text();
            fonte = w->findChild<QLabel*>(QStringLiteral("lblMsg"))->font().pointSize();
            soOk = w->findChild<QPushButton*>(QStringLiteral("btnOk"))->isVisible() &&
                   !w->findChild<QPushButton*>(QStringLiteral("btnSim"))->isVisible();
            return 1;
        });
        // The spaces around the text must be trimmed, the second argument becomes the font size in
        // points, and false as the third means no sound.
        ExibeMensagemPadrao(QStringLiteral("  Pallet encerrado.  "), 20, false);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(texto, QStringLiteral("Pallet encerrado."));
        QCOMPARE(fonte, 20);
        QVERIFY(soOk);
        QVERIFY(som::historico().isEmpty());
        // From here the sound flag is true. With no sound folder configured, the history records a
        // beep instead of a file path.
        r.espera(QStringLiteral("F_MensagemPadrao"), 1);
        ExibeMensagemPadrao(QStringLiteral("Erro"), 12, true);
        QCOMPARE(som::historico(), QStringList{"beep"}); // no sound file
    }

    void somDaPasta()
    {
        QTemporaryDir pasta;
        QFile f(pasta.filePath(QStringLiteral("Erro.wav")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content need not be playable: the command configured below is the Unix program true,
        // which ignores its arguments and plays nothing. What counts is that the file exists.
        f.write("RIFF");
        f.close();
        {
            // QSettings writes pending changes when it is destroyed, so the block ends before the
            // first sound and the values are in the file by then.
            QSettings s(caminhoConfiguracao(), QSettings::IniFormat);
            s.setValue(QStringLiteral("module/sound_folder"), pasta.path());
            s.setValue(QStringLiteral("module/sound_command"), QStringLiteral("true"));
        }
        // Erro.wav exists, so its path goes into the history; the next call finds no file of its
        // own and falls back to the beep.
        som::erro();
        som::ok(); // no Ok.wav there
        QCOMPARE(som::historico(), (QStringList{pasta.filePath(QStringLiteral("Erro.wav")), "beep"}));
        // Removing the group takes both keys with it, so the tests that follow hear the plain beep
        // again, as mensagemOperador expects.
        QSettings(caminhoConfiguracao(), QSettings::IniFormat).remove(QStringLiteral("module"));
    }

    // resultado is the form's own answer and modal is Qt's dialog result. Esc on a question gives
    // 7 and Rejected, Sim gives 6 and Accepted, and the OK of a notice gives 1 and Accepted.
    void mensagemOperador_data()
    {
        QTest::addColumn<bool>("pergunta");
        QTest::addColumn<QString>("botao");
        QTest::addColumn<bool>("montagem");
        QTest::addColumn<int>("resultado");
        QTest::addColumn<int>("modal");
        QTest::newRow("Esc on a question") << true << "Esc" << true << 7 << int(QDialog::Rejected);
        QTest::newRow("Sim") << true << "SpeedButton2" << false << 6 << int(QDialog::Accepted);
        QTest::newRow("OK of a notice") << false << "SpeedButton1" << true << 1 << int(QDialog::Accepted);
    }
    void mensagemOperador()
    {
        QFETCH(bool, pergunta);
        QFETCH(QString, botao);
        QFETCH(bool, montagem);
        QFETCH(int, resultado);
        QFETCH(int, modal);
        QWidget dono;
        TF_ImpressaoEtiquetasMensagem* m = MensagemOperador(&dono);
        // A second call, even with another parent, hands back the form that already exists.
        QCOMPARE(MensagemOperador(nullptr), m); // one instance for the module
        int reinicios = 0;
        // The global callback holds a reference to the local counter, so it must be cleared before
        // this function returns.
        ReiniciaLeituraPallet = [&] { ++reinicios; };
        m->montagem_pallet = montagem;
        teste::Roteiro r;
        bool botoesCertos = false;
        r.espera(QStringLiteral("F_ImpressaoEtiquetasMensagem"), [&](QWidget* w) {
            // A notice shows only the first of the three buttons and a question only the other
            // two, so the first one must differ from pergunta while the others equal it.
            botoesCertos = m->SpeedButton1()->isVisible() != pergunta && m->SpeedButton2()->isVisible() == pergunta &&
                           m->SpeedButton3()->isVisible() == pergunta;
            if (botao == QLatin1String("Esc"))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->findChild<QPushButton*>(botao)->click();
            // The step has already answered the form itself, by key or by click, so it gives -1
            // and not a button's code.
            return -1;
        });
        const int r1 = m->Mostrar({}, QStringLiteral("Caixa já está em outro pallet!"), pergunta);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(botoesCertos);
        QCOMPARE(r1, resultado);
        QCOMPARE(m->resultado, resultado);
        QCOMPARE(m->result(), modal);
        // The pallet reading restarts once when montagem_pallet is set, whatever the answer: the
        // Esc row and the OK row both expect 1, the Sim row 0.
        QCOMPARE(reinicios, montagem ? 1 : 0);
        QCOMPARE(som::historico(), QStringList{"beep"});
        ReiniciaLeituraPallet = nullptr;
        // Deleting the form must clear the global pointer, so the next data row gets a new form
        // and not a dangling one.
        delete m;
        QVERIFY(F_ImpressaoEtiquetasMensagem.isNull());
    }

    // Each case: user typed, password typed, key that confirms; whether it connects.
    void verificaSenha_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<bool>("conecta");
        // The role was created with the password segredo1, so this mixed-case entry connects only
        // if it is lowered before it is sent.
        QTest::newRow("password in capitals reaches the server in lower case") << "supervisor"
                                                                               << "SeGrEdO1" << true;
        QTest::newRow("wrong password") << "supervisor"
                                        << "errada" << false;
        QTest::newRow("unknown user") << "ninguem"
                                      << "segredo1" << false;
        QTest::newRow("empty password never uses another secret") << "app"
                                                                  << "" << false;
    }
    void verificaSenha()
    {
        QFETCH(QString, usuario);
        QFETCH(QString, senha);
        QFETCH(bool, conecta);
        // The names in the data rows stand for values known only at run time: supervisor becomes
        // the role with the process id, in small letters, and app the configured user. ninguem is
        // typed as it is.
        if (usuario == QLatin1String("supervisor"))
            usuario = m_usuario.toLower();
        else if (usuario == QLatin1String("app"))
            usuario = teste::ambiente().app;
        TF_VerificaSenha f;
        QCOMPARE(f.Usuario()->text(), teste::ambiente().app); // the session's user
        teste::Roteiro r;
        QString usuarioFinal;
        r.espera(QStringLiteral("F_VerificaSenha"), [&](QWidget*) {
            f.Usuario()->clear();
            f.Usuario()->setFocus();
            QTest::keyClicks(f.Usuario(), usuario);
            QTest::keyClick(f.Usuario(), Qt::Key_Return); // to the password
            QTest::keyClicks(f.Senha(), senha);
            QTest::keyClick(f.Senha(), Qt::Key_Escape); // Esc also tries to log in
            usuarioFinal = f.Usuario()->text();
            if (f.isVisible())
                f.SpeedButton1()->click();
            return 0;
        });
        // Queued after the form's own step and before exec, because the failure message opens
        // while that step is still running.
        if (!conecta)
            r.espera(TF_VerificaSenha::MensagemFalha, QMessageBox::Ok);
        modal::exec(&f);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(f.Conectou, conecta);
        // The role name is in capitals on the server but typed in small letters, so the field must
        // have raised it. The session's own user is left out of this check.
        if (usuario != teste::ambiente().app)
            QCOMPARE(usuarioFinal, usuario.toUpper());
        // No prompt may show the password in any mix of case, since the form changes its case. An
        // empty password is skipped because every string contains the empty one.
        for (const QString& visto : r.vistos())
            QVERIFY(senha.isEmpty() || !visto.contains(senha, Qt::CaseInsensitive));
    }
};

QTEST_MAIN(TstMensagens)
#include "tst_mensagens.moc"
