// The weighing station's login worked through its real window: keys into the fields,
// Enter, the messages answered on screen. The module logs in as an operator role with
// its own rights rows; an administrator's connection plays the back office.
#include "Banco.h"
#include "Modal.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace tavro;

namespace {

const QString Senha = QStringLiteral("balanca7");
// What these tests open after a successful login instead of the station window.
const QString MensagemEstacaoIndisponivel = QStringLiteral("estação aberta");

// Polls for a visible top-level window that `aceita` takes and works it with `acao`
// (once). The returned timer may be deleted to stop waiting.
QPointer<QTimer> quandoAparecer(std::function<bool(QWidget*)> aceita, std::function<void(QWidget*)> acao)
{
    auto* t = new QTimer(qApp);
    auto relogio = std::make_shared<QElapsedTimer>();
    auto visto = std::make_shared<QPointer<QWidget>>();
    relogio->start();
    QObject::connect(t, &QTimer::timeout, t, [t, relogio, visto, aceita, acao] {
        if (relogio->elapsed() > 15000) {
            t->stop();
            t->deleteLater();
            return;
        }
        // A window is worked once it is seen on two ticks: a window that runs events
        // while it is being shown is in its own modal loop by the second one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && aceita(w)) {
                if (*visto != w) {
                    *visto = w;
                    return;
                }
                t->stop();
                acao(w);
                t->deleteLater();
                return;
            }
    });
    t->start(10);
    return t;
}

bool ehMensagem(QWidget* w)
{
    return qobject_cast<QMessageBox*>(w) || w->objectName() == QLatin1String("F_MensagemPadrao");
}

struct Mensagem {
    QString texto;
    int fonte = 0;
    QString linhas; // what the standard message dialog shows
};

// Answers the message with its OK button, clicked.
void responde(QWidget* w, Mensagem& m)
{
    if (auto* mb = qobject_cast<QMessageBox*>(w)) {
        m.texto = mb->text();
        QTest::mouseClick(mb->button(QMessageBox::Ok), Qt::LeftButton);
        return;
    }
    auto* rotulo = w->findChild<QLabel*>(QStringLiteral("lblMsg"));
    m.texto = w->property("textoMensagem").toString();
    m.linhas = rotulo->text();
    m.fonte = rotulo->font().pointSize();
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
}

// Types the password and Enter; the message that this raises is answered on screen
// and returned (empty text when none came).
Mensagem entra(TF_ImpressaoEtiquetasLogin& f, const QString& senha)
{
    Mensagem m;
    QPointer<QTimer> espera = quandoAparecer(ehMensagem, [&m](QWidget* w) { responde(w, m); });
    f.Edit2()->setFocus();
    QTest::keyClicks(f.Edit2(), senha);
    QTest::keyClick(f.Edit2(), Qt::Key_Return);
    delete espera.data();
    return m;
}

// Shows the login modally (a real modal loop) and works it with `passos` once it is
// on screen; what is still open afterwards is cancelled.
int mostra(TF_ImpressaoEtiquetasLogin& f, const std::function<void()>& passos)
{
    quandoAparecer([&f](QWidget* w) { return w == &f; },
                   [&f, passos](QWidget*) {
                       passos();
                       if (f.isVisible())
                           QTest::mouseClick(f.SpeedButton1(), Qt::LeftButton);
                   });
    return modal::exec(&f);
}

QStringList itens(const QComboBox* c)
{
    QStringList r;
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

} // namespace

class TstLogin : public QObject {
    Q_OBJECT
    QString m_operador;
    QSqlDatabase m_adm;

    // The administrator on the cluster's maintenance database (to change the test's own).
    static QSqlDatabase servidor()
    {
        if (QSqlDatabase::contains(QStringLiteral("servidor")))
            return QSqlDatabase::database(QStringLiteral("servidor"));
        const teste::Ambiente& a = teste::ambiente();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("servidor"));
        db.setHostName(a.host);
        db.setPort(a.porta);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(a.admin);
        db.setPassword(a.adminSenha);
        db.open();
        return db;
    }
    void adm(const QString& comando)
    {
        teste::sql(m_adm, comando.contains(QLatin1String("%1")) ? comando.arg(m_operador) : comando);
    }

private slots:
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("PESA"), Senha, m_adm);
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
        DefineAberturaEstacao(
            [](TF_ImpressaoEtiquetasLogin* login) { modal::informacao(MensagemEstacaoIndisponivel, login); });
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }
    void init()
    {
        adm(QStringLiteral(
            "UPDATE tavro_rh.funcionario SET imprimir_etiqueta_desossa = 1, imprimir_etiqueta_miudos = 1 "
            "WHERE username = '%1'"));
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET ativa = 1"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET producao_por_local = 0"));
        adm(QStringLiteral("UPDATE tavro_pcp.historico_horas_tabela_pcp SET data_fim = NULL"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.local_producao_usuario WHERE upper(usuario) = upper('%1')"));
    }

    // The user shown and checked is the session's login user, not the enabled role;
    // the operator only types the password. One login at a time.
    void operadorDaSessao()
    {
        QCOMPARE(primeiroValor(Data_Base(), QStringLiteral("SELECT current_user::text")).toString(),
                 QStringLiteral("tavro_role"));
        TF_ImpressaoEtiquetasLogin f;
        F_ImpressaoEtiquetasLogin = &f;
        QString usuario;
        bool somenteLeitura = false, focoNaSenha = false;
        int logins = 0;
        Mensagem m;
        const int r = mostra(f, [&] {
            usuario = f.Edit1()->text();
            somenteLeitura = f.Edit1()->isReadOnly();
            focoNaSenha = f.focusWidget() == f.Edit2();
            AbreLoginEstacao(); // the open login comes to the front, no second one
            for (QWidget* w : QApplication::topLevelWidgets())
                logins += qobject_cast<TF_ImpressaoEtiquetasLogin*>(w) != nullptr;
            m = entra(f, Senha.toUpper()); // typed in capitals, checked in lower case
        });
        F_ImpressaoEtiquetasLogin = nullptr;
        QCOMPARE(usuario, m_operador);
        QVERIFY(somenteLeitura);
        QVERIFY(focoNaSenha);
        QCOMPARE(logins, 1);
        QCOMPARE(m.texto, MensagemEstacaoIndisponivel);
        QCOMPARE(r, int(QDialog::Accepted));
        const ContextoEstacao& c = f.Contexto();
        QVERIFY(c.conectou);
        QCOMPARE(c.operador, m_operador);
        QCOMPARE(c.codigo_user,
                 primeiroValor(m_adm,
                               QStringLiteral("SELECT oid::bigint FROM pg_roles WHERE rolname = '%1'").arg(m_operador))
                     .toLongLong());
        QCOMPARE(c.tipoPermissaoEstorno, QStringLiteral("U"));
        QVERIFY(c.podeEstornarUltimaEtiqueta() && !c.podeEstornarQualquerEtiqueta());
        QCOMPARE(c.ID_Local_Producao, -1);
        QVERIFY(f.Edit2()->text().isEmpty());
    }

    // The line types the operator may label choose the lines listed; without any the
    // login refuses and stays open. The pallet window's working list (key 0) is kept.
    void direitos_data()
    {
        QTest::addColumn<QString>("direitos");
        QTest::addColumn<QStringList>("linhas");
        QTest::newRow("deboning and offal") << "imprimir_etiqueta_desossa = 1, imprimir_etiqueta_miudos = 1"
                                            << QStringList{"Desossa Bovinos", "Miúdos Bovinos"};
        QTest::newRow("deboning only") << "imprimir_etiqueta_desossa = 1, imprimir_etiqueta_miudos = 0"
                                       << QStringList{"Desossa Bovinos"};
        QTest::newRow("offal only") << "imprimir_etiqueta_desossa = 0, imprimir_etiqueta_miudos = 1"
                                    << QStringList{"Miúdos Bovinos"};
        QTest::newRow("carcass rail: no line of that type")
            << "imprimir_etiqueta_desossa = 0, imprimir_etiqueta_miudos = 0, imprimir_etiqueta_tendal = 1"
            << QStringList{};
        QTest::newRow("no rights") << "imprimir_etiqueta_desossa = 0, imprimir_etiqueta_miudos = 0" << QStringList{};
    }
    void direitos()
    {
        QFETCH(QString, direitos);
        QFETCH(QStringList, linhas);
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET ") + direitos + QStringLiteral(" WHERE username = '%1'"));
        LimpaClausulaIn(0);
        InsereClausulaIn(0, 4242.0); // a pallet of the pallet window's list
        TF_ImpressaoEtiquetasLogin f;
        QStringList vistas;
        Mensagem m;
        bool abertoDepois = false;
        const int r = mostra(f, [&] {
            vistas = itens(f.DBLookupComboBox2());
            m = entra(f, Senha);
            abertoDepois = f.isVisible();
        });
        QCOMPARE(vistas, linhas);
        QCOMPARE(m.texto,
                 linhas.isEmpty() ? TF_ImpressaoEtiquetasLogin::MensagemSemPermissao : MensagemEstacaoIndisponivel);
        QCOMPARE(abertoDepois, linhas.isEmpty());
        QCOMPARE(r, int(linhas.isEmpty() ? QDialog::Rejected : QDialog::Accepted));
        QCOMPARE(
            primeiroValor(Data_Base(), QStringLiteral("SELECT string_agg(numero::text, ',') FROM tavro.clausula_in "
                                                      "WHERE chave = 0"))
                .toString(),
            QStringLiteral("4242"));
        LimpaClausulaIn(0);
    }

    // The default line is preselected; a line with stages offers its manual-output
    // processes in order, a line without hides the choice. Keys in the lists.
    void linhasEProcessos()
    {
        TF_ImpressaoEtiquetasLogin f;
        QString linhaInicial, origemInicial, linhaDepois, origemDepois, origemVolta;
        bool processosInicial = true, processosDepois = false, processosVolta = true;
        QStringList listaProcessos;
        Mensagem m;
        const int r = mostra(f, [&] {
            linhaInicial = f.DBLookupComboBox2()->currentText();
            origemInicial = f.Contexto().v_origem;
            processosInicial = f.cmbProcessos()->isVisible() || f.lblProcessos()->isVisible();
            f.DBLookupComboBox2()->setFocus();
            QTest::keyClick(f.DBLookupComboBox2(), Qt::Key_Down);
            linhaDepois = f.DBLookupComboBox2()->currentText();
            origemDepois = f.Contexto().v_origem;
            processosDepois = f.cmbProcessos()->isVisible() && f.lblProcessos()->isVisible();
            listaProcessos = itens(f.cmbProcessos());
            QTest::keyClick(f.DBLookupComboBox2(), Qt::Key_Up);
            origemVolta = f.Contexto().v_origem;
            processosVolta = f.cmbProcessos()->isVisible();
            QTest::keyClick(f.DBLookupComboBox2(), Qt::Key_Down);
            f.cmbProcessos()->setFocus();
            QTest::keyClick(f.cmbProcessos(), Qt::Key_Down);
            m = entra(f, Senha);
        });
        QCOMPARE(linhaInicial, QStringLiteral("Desossa Bovinos"));
        QCOMPARE(origemInicial, QStringLiteral("D"));
        QVERIFY(!processosInicial);
        QCOMPARE(linhaDepois, QStringLiteral("Miúdos Bovinos"));
        QCOMPARE(origemDepois, QStringLiteral("M"));
        QVERIFY(processosDepois);
        QCOMPARE(listaProcessos, (QStringList{"Limpeza", "Embalagem"})); // automatic output weighing is not offered
        QCOMPARE(origemVolta, QStringLiteral("D"));
        QVERIFY(!processosVolta);
        QCOMPARE(m.texto, MensagemEstacaoIndisponivel);
        QCOMPARE(r, int(QDialog::Accepted));
        QCOMPARE(f.Contexto().idLinha(), 2);
        QCOMPARE(f.Contexto().idProcesso(), 2);
        QCOMPARE(f.Contexto().v_origem, QStringLiteral("M"));
    }

    // A default line that is not active is not listed: nothing is selected and the
    // line list stays on its first row.
    void linhaPadraoInativa()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET ativa = 0 WHERE id_linha_producao = 1"));
        TF_ImpressaoEtiquetasLogin f;
        int indice = 0;
        QStringList linhas;
        mostra(f, [&] {
            indice = f.DBLookupComboBox2()->currentIndex();
            linhas = itens(f.DBLookupComboBox2());
        });
        QCOMPARE(linhas, QStringList{QStringLiteral("Miúdos Bovinos")});
        QCOMPARE(indice, -1);
        QCOMPARE(f.Contexto().idLinha(), 2);
    }

    // The workstation's printer port is offered; the port typed is stored even when
    // the password is refused, and the login stays with the focus on the password.
    void portaGravadaComSenhaRecusada()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'COM2'"));
        TF_ImpressaoEtiquetasLogin f;
        QString portaInicial;
        Mensagem m;
        bool aberto = false, focoNaSenha = false;
        mostra(f, [&] {
            portaInicial = f.ComboBox1()->currentText();
            f.ComboBox1()->setFocus();
            f.ComboBox1()->lineEdit()->selectAll();
            QTest::keyClicks(f.ComboBox1()->lineEdit(), QStringLiteral("tcp://127.0.0.1:9101"));
            m = entra(f, QStringLiteral("errada"));
            aberto = f.isVisible();
            focoNaSenha = f.focusWidget() == f.Edit2();
        });
        QCOMPARE(portaInicial, QStringLiteral("COM2"));
        QCOMPARE(m.texto, TCF_Login::MensagemSenhaInvalida);
        QVERIFY(aberto);
        QVERIFY(focoNaSenha);
        QVERIFY(!f.Contexto().conectou);
        QCOMPARE(primeiroValor(m_adm, QStringLiteral("SELECT porta_impressora_1 FROM tavro_pcp.parametro_balanca"))
                     .toString(),
                 QStringLiteral("tcp://127.0.0.1:9101"));
    }

    // A wrong password is told as such; a server that does not take the check's
    // connection is not reported as a wrong password.
    void senhaOuServidor_data()
    {
        QTest::addColumn<QString>("senha");
        QTest::addColumn<bool>("servidorRecusa");
        QTest::addColumn<bool>("senhaErrada");
        QTest::newRow("wrong password") << "errada" << false << true;
        QTest::newRow("empty password") << "" << false << true;
        QTest::newRow("server takes no connections") << Senha << true << false;
    }
    void senhaOuServidor()
    {
        QFETCH(QString, senha);
        QFETCH(bool, servidorRecusa);
        QFETCH(bool, senhaErrada);
        const QString banco = teste::banco();
        if (servidorRecusa)
            teste::sql(servidor(), QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS false").arg(banco));
        TF_ImpressaoEtiquetasLogin f;
        Mensagem m;
        bool aberto = false, focoNaSenha = false;
        mostra(f, [&] {
            m = entra(f, senha);
            aberto = f.isVisible();
            focoNaSenha = f.focusWidget() == f.Edit2();
        });
        if (servidorRecusa)
            teste::sql(servidor(), QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS true").arg(banco));
        QVERIFY(aberto);
        QVERIFY(focoNaSenha);
        QVERIFY(!f.Contexto().conectou);
        if (senhaErrada) {
            QCOMPARE(m.texto, TCF_Login::MensagemSenhaInvalida);
        } else {
            QVERIFY2(m.texto.startsWith(TCF_Login::MensagemServidorInacessivel), qPrintable(m.texto));
            QVERIFY(!m.texto.contains(TCF_Login::MensagemSenhaInvalida));
        }
        QVERIFY(senha.isEmpty() || !m.texto.contains(senha, Qt::CaseInsensitive));
    }

    // Texts of failed connections: refused credentials against a server that could
    // not be reached or would not serve.
    void falhaDeAutenticacao_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("autenticacao");
        QTest::newRow("password") << "FATAL:  password authentication failed for user \"PESA\"" << true;
        QTest::newRow("role") << "FATAL:  role \"NINGUEM\" does not exist" << true;
        QTest::newRow("no login") << "FATAL:  role \"tavro_role\" is not permitted to log in" << true;
        QTest::newRow("hba") << "FATAL:  no pg_hba.conf entry for host \"10.0.0.5\", user \"X\"" << true;
        QTest::newRow("refused") << "could not connect to server: Connection refused" << false;
        QTest::newRow("timeout") << "timeout expired" << false;
        QTest::newRow("full") << "FATAL:  sorry, too many clients already" << false;
        QTest::newRow("database") << "FATAL:  database \"tavro\" does not exist" << false;
        QTest::newRow("closed") << "server closed the connection unexpectedly" << false;
    }
    void falhaDeAutenticacao()
    {
        QFETCH(QString, texto);
        QFETCH(bool, autenticacao);
        QCOMPARE(TCF_Login::FalhaDeAutenticacao(texto), autenticacao);
    }

    // A line without an active production order: the standard message at size 27,
    // and the login stays.
    void semOrdemAtiva()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.historico_horas_tabela_pcp SET data_fim = localtimestamp(0) "
                           "WHERE id_tabela_pcp = 7101"));
        TF_ImpressaoEtiquetasLogin f;
        Mensagem m;
        bool aberto = false;
        mostra(f, [&] {
            m = entra(f, Senha);
            aberto = f.isVisible();
        });
        QVERIFY(aberto);
        QCOMPARE(m.texto,
                 QStringLiteral("Não é possível iniciar a pesagem! \rNão existe Ordem de Produção ativa  para a "
                                "linha 1 - Desossa Bovinos !"));
        QCOMPARE(m.fonte, 27);
        // The carriage return is shown as a line break.
        QCOMPARE(m.linhas,
                 QStringLiteral("Não é possível iniciar a pesagem! \nNão existe Ordem de Produção ativa  para a "
                                "linha 1 - Desossa Bovinos !"));
    }

    // Companies working by production location: the operator's first location goes to
    // the context; without one the login says so and closes.
    void localDeProducao_data()
    {
        QTest::addColumn<bool>("temLocal");
        QTest::newRow("with a location") << true;
        QTest::newRow("without a location") << false;
    }
    void localDeProducao()
    {
        QFETCH(bool, temLocal);
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET producao_por_local = 1"));
        if (temLocal)
            adm(QStringLiteral(
                "INSERT INTO tavro_pcp.local_producao_usuario (id_parametros, id_local_producao, usuario) "
                "VALUES (1, 2, '%1'), (1, 1, lower('%1'))"));
        TF_ImpressaoEtiquetasLogin f;
        Mensagem m;
        const int r = mostra(f, [&] { m = entra(f, Senha); });
        if (temLocal) {
            QCOMPARE(m.texto, MensagemEstacaoIndisponivel);
            QCOMPARE(r, int(QDialog::Accepted));
            QCOMPARE(f.Contexto().ID_Local_Producao, 1);
            QCOMPARE(f.Contexto().localProducao, QStringLiteral("1 - Sala de Cortes"));
        } else {
            QCOMPARE(m.texto, QStringLiteral("Nenhhum \"Local de Produção\" cadastrado para o usuário ") + m_operador +
                                  QStringLiteral(".\n Informe o Local de Produção nos Parâmetros para continuar !"));
            QCOMPARE(r, int(QDialog::Rejected));
        }
        QVERIFY(f.Contexto().UsandoLocalProducao);
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
