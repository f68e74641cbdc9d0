// The station's lots worked as the plant does: the operator logs in, starts production
// with F1, types the product; Alt+F9 opens the lot change (and, when his lot changes
// need a release, the release login first), answered while really on screen; the
// slaughter lots of a box are typed into their fields with Enter and the arrows and
// confirmed with F5; boxes come from the scale simulator over TCP.
#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "ImpressoraTeste.h"
#include "JanelaModal.h"
#include "Modal.h"
#include "NaEstacao.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasAlteraLote.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_LoginLiberacaoPesagemDesossa.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace tavro;

namespace {

// The operator's login password. It differs from the release password, so the release test can
// show whose password was accepted.
const QString Senha = QStringLiteral("balanca7");
const QString SenhaLiberacao = QStringLiteral("libera9");

using Simulador = teste::SimuladorBalanca;
using teste::alvo;

using Respondedor = teste::RespondedorMensagens;

// Types into a field the way a user would. In a line edit the old content is selected first, so
// the new text replaces it: typing 4 over 10 gives 4, not 104. Other widgets just receive the
// keys. With enter false the entry stays open, for callers that want the next key (F5, Down) or a
// focus change to finish it.
void digita(QWidget* campo, const QString& texto, bool enter = true)
{
    campo->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(campo))
        e->selectAll();
    QTest::keyClicks(campo, texto);
    if (enter)
        QTest::keyClick(campo, Qt::Key_Return);
}

// What the lot change dialog should do once it is on screen.
struct NoDialogo {
    // The defaults describe the plain case, a lot taken for the moment and confirmed with OK.
    // {lot, true} asks for the definitive change, and {lot, false, false} types the lot and then
    // cancels.
    explicit NoDialogo(const QString& l, bool def = false, bool confirma = true)
        : lote(l), definitivo(def), ok(confirma)
    {
    }
    QString lote;
    bool definitivo = false;
    bool ok = true;         // OK; false: leave the field with Enter, then Cancel
    QString descricaoVista; // the dialog's description after leaving the field
    // Proof that the dialog came up. Tests check it because an answer that was armed but not
    // needed would otherwise pass unnoticed; the release test also expects it to stay false when
    // the login is refused.
    bool visto = false;
    // May be left empty, so it is tested before the call; calling an empty std::function throws.
    std::function<void()> aberto; // runs while the dialog is open, before the answer
};

// Arms the answer to the lot change dialog and returns at once. Call it before altF9, because that
// key press comes back when the dialog has closed and nothing after it could answer. The handler
// keeps a reference to d, so d has to outlive the dialog; the tests declare it outside the station
// steps and read the results from it afterwards.
void trabalhaDialogo(NoDialogo& d, QObject* escopo)
{
    teste::quandoModal(
        QStringLiteral("F_ImpressaoEtiquetasAlteraLote"),
        [&d](QWidget* w) {
            auto* dlg = static_cast<TF_ImpressaoEtiquetasAlteraLote*>(w);
            d.visto = true;
            if (d.aberto)
                d.aberto();
            // Keys reach the field, and leaving it validates, only in the active window.
            dlg->activateWindow();
            (void)QTest::qWaitForWindowActive(dlg);
            // The Enter sent here leaves the lot field, which makes the dialog look the lot up.
            // The wait that follows gives the description up to 3 seconds to appear; running out
            // of time is not an error here, the test then sees an empty description.
            digita(dlg->Edit1, d.lote);
            (void)QTest::qWaitFor([dlg] { return !dlg->Label16->text().isEmpty(); }, 3000);
            // Copied while the dialog is still open, before the click that closes it.
            d.descricaoVista = dlg->Label16->text();
            if (d.definitivo)
                dlg->CheckBox1->setChecked(true);
            // SpeedButton2 is OK and SpeedButton1 is Cancel. Both paths come after the lot was
            // typed and looked up, so a cancel test proves that the lookup alone changes nothing.
            QTest::mouseClick(d.ok ? dlg->SpeedButton2() : dlg->SpeedButton1(), Qt::LeftButton);
        },
        escopo);
}

} // namespace

// Each test drives a real station window against the test database. init puts orders, items,
// rights, printer and scale back to a known state; the test then arms its dialog answers, runs its
// steps inside naEstacao and copies what it saw into locals. The checks follow once the station is
// done, against those locals and against rows read through the administrator connection. Boxes of
// earlier tests remain in the table, so a test tells its own by m_ultimaCaixa.
class TstEstacaoLote : public QObject {
    Q_OBJECT
    QString m_operador, m_semDireito, m_supervisor;
    // Prepares and reads back data, and also plays the other workstation that changes an item
    // while the station is busy.
    QSqlDatabase m_adm;
    std::unique_ptr<teste::ImpressoraTeste> m_impressora;
    std::unique_ptr<Simulador> m_balanca;
    // Highest box id before the test. With 12 here, box 13 is the first one that belongs to the
    // test.
    qint64 m_ultimaCaixa = 0;

    // Runs a command on the administrator connection. Values given in binds fill named
    // placeholders such as :u; without binds the text is run as it stands.
    void adm(const QString& comando, const QVariantMap& binds = {})
    {
        if (binds.isEmpty())
            teste::sql(m_adm, comando);
        else
            executa(m_adm, comando, binds);
    }
    // Counts the boxes recorded since init, so each test starts from 0 whatever earlier tests left
    // in the table.
    int caixas()
    {
        return primeiroValor(m_adm,
                             QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m"),
                             {{QStringLiteral("m"), m_ultimaCaixa}})
            .toInt();
    }
    // Reads the lot stored on the order item, as text so it compares directly with the labels.
    // This tells a definitive change, written to the item, from one that exists just on the
    // station's screen.
    QString loteDoItem(int item)
    {
        return primeiroValor(m_adm,
                             QStringLiteral("SELECT id_parametro_lote::text FROM tavro_pcp.item_tabela_pcp"
                                            " WHERE id_item_tabela_pcp = :i"),
                             {{QStringLiteral("i"), item}})
            .toString();
    }
    // Brings the station to the point where a product is loaded. The checkbox is clicked only when
    // ticked, since a click on an unticked one would turn automatic weighing on and boxes could
    // then be issued without F5.
    static void produzindo(TF_ImpressaoEtiquetas& e, const QString& produto)
    {
        if (e.CheckBox2->isChecked())
            QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
        QTest::keyClick(alvo(e), Qt::Key_F1);
        digita(e.Edit2, produto);
    }
    // Empties the scale before loading it, because the station has to be ready for a new weighing
    // before it takes the next weight as another box. The result of the wait is ignored on purpose
    // of the callers' own checks: if the station is not ready, the missing box shows up there.
    void poeCaixa(TF_ImpressaoEtiquetas& e, const QByteArray& peso)
    {
        m_balanca->comando("p 0.000");
        (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
        m_balanca->comando(("estabiliza " + peso + " 4").constData());
    }
    // A box weighed and confirmed with F5; true once it is recorded.
    bool emiteCaixa(TF_ImpressaoEtiquetas& e, const QByteArray& peso)
    {
        // Taken before the weight is put on, so the final wait looks for exactly one more box:
        // from 0 it must become 1, and 2 would fail as well.
        const int antes = caixas();
        poeCaixa(e, peso);
        if (!QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000))
            return false;
        // Pressed once the print button is enabled. Earlier the key would find no weight ready to
        // confirm.
        QTest::keyClick(alvo(e), Qt::Key_F5);
        // Both conditions are needed: the row must be in the database and no issue may still be
        // running, or the next step would start in the middle of this one.
        return QTest::qWaitFor([&] { return caixas() == antes + 1 && e.EmissoesPendentes() == 0; }, 8000);
    }
    // Alt+F9; when the dialogs it opened are gone the station is the active window again
    // (no window manager here to give it back).
    static void altF9(TF_ImpressaoEtiquetas& e)
    {
        // Any dialog this opens runs inside the key press, so its answers must be armed
        // beforehand. When the call returns, the station can be read at once.
        QTest::keyClick(alvo(e), Qt::Key_F9, Qt::AltModifier);
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
    }

    // Logs in with the operator's password and hands the steps the open station together with the
    // message collector. The collector is not cleared here, so a later check for no messages
    // covers whatever r already held when the steps began.
    void naEstacao(const std::function<void(TF_ImpressaoEtiquetas&, Respondedor&)>& passos, Respondedor& r)
    {
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) { passos(e, r); });
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        // Database roles belong to the whole PostgreSQL server, not to one database, so the
        // process id keeps runs side by side apart: process 4242 uses LOT_4242, CONF_4242 and
        // SUP_4242. The names are upper case, which is why CREATE ROLE quotes them; unquoted they
        // would be folded to lower case.
        const qint64 pid = QCoreApplication::applicationPid();
        m_operador = QStringLiteral("LOT_%1").arg(pid);
        m_semDireito = QStringLiteral("CONF_%1").arg(pid);
        m_supervisor = QStringLiteral("SUP_%1").arg(pid);
        m_adm = teste::conectarAdmin(QStringLiteral("adm"));
        teste::plantaDemoComOperador(m_adm, m_operador, Senha);
        // Two more users with passwords: one without the lot right, one with it.
        for (const QString& u : {m_semDireito, m_supervisor})
            teste::sql(m_adm,
                       QStringLiteral("CREATE ROLE \"%1\" LOGIN NOINHERIT PASSWORD '%2'").arg(u, SenhaLiberacao));
        // The two differ in the lot right alone, 0 for the first and 1 for the second, so the
        // release test can trace a refusal to that right. The operator's own row is set by user
        // name in init.
        adm(QStringLiteral(
                "INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username,"
                " permite_alterar_lote_imp_eqta) VALUES (91, 'Conferente', :a, 0), (92, 'Supervisor', :b, 1)"),
            {{QStringLiteral("a"), m_semDireito}, {QStringLiteral("b"), m_supervisor}});
        teste::modeloBalancaGenerica(m_adm);
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
        // The lot search opened with F3 uses this global form, so it has to exist before a station
        // opens it.
        F_PesquisaGlobal5 = new TF_PesquisaGlobal5;
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of creation, so the data module is the last to go.
        delete F_PesquisaGlobal5;
        F_PesquisaGlobal5 = nullptr;
        delete F_Erro;
        delete DataModule_Library;
    }
    void init()
    {
        // coalesce gives 0 for an empty table, and the id > :m condition then takes in every box.
        m_ultimaCaixa = primeiroValor(m_adm, QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) FROM "
                                                            "tavro_pcp.lote_entrada"))
                            .toLongLong();
        m_impressora = std::make_unique<teste::ImpressoraTeste>();
        {
            // Kept in its own block because the QSettings destructor writes pending changes to the
            // file. The station opened later has to find the port of this test's printer there.
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
        }
        // Ties the station to the printer/PRN entry just written; the two names must stay the
        // same.
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN'"));
        // Undoes what earlier tests did to the items, such as a pause, a definitive lot or the RC
        // lot. Items of order 7101 go back to lot 1501 and the others to 1502, and the expected
        // values below rely on this.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', id_parametro_lote ="
                           " CASE WHEN id_tabela_pcp = 7101 THEN 1501 ELSE 1502 END"));
        // Off by default, so no slaughter lot panel gets in the way of a weighing. The slaughter
        // lot tests turn it on for order 7101 alone.
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET lote_abate_etiqueta = 0"));
        // Default rights: the operator may change lots without a release login, so Alt+F9 goes
        // straight to the dialog. The release test overrides the second flag.
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET permite_alterar_lote_imp_eqta = 1,"
                           " solicita_senha_altera_lote = 0 WHERE username = :u"),
            {{QStringLiteral("u"), m_operador}});
        // Comes before the scale's configuration because the port to store is known once the
        // simulator exists. If it reports an error, the failed check makes Qt Test skip the test
        // function.
        m_balanca = std::make_unique<Simulador>();
        QVERIFY2(m_balanca->erro.isEmpty(), qPrintable(m_balanca->erro));
        teste::balancaDaEstacao(m_adm, m_balanca->porta);
        // Starts from an empty scale, so no weight is waiting when the station connects.
        m_balanca->comando("p 0.000");
    }
    void cleanup() { m_balanca.reset(); }

    // Cancel after the lot field was left (and its lot found) changes nothing at the station.
    void cancelaNaoMuda()
    {
        Respondedor r;
        // Takes a lot that exists and differs from the item's 1501, so an unwanted change would
        // show.
        NoDialogo d{QStringLiteral("1504"), false, false};
        QString antes, depois, descricao, botao;
        double parametro = 0;
        bool temporario = true;
        // The steps only collect values. QVERIFY and QCOMPARE leave the function they stand in by
        // return, which inside the lambda would end the steps and not the test.
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, QStringLiteral("1001"));
                antes = e.Label22->text();
                trabalhaDialogo(d, &e);
                altF9(e);
                depois = e.Label22->text();
                descricao = e.Label16->text();
                botao = e.B_Lote->text();
                parametro = e.parametro_lote;
                temporario = e.LoteTemporario();
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(d.visto);
        // Shows that lot 1504 had really been found before Cancel; without this the test would
        // pass even if the dialog had ignored the typed number.
        QCOMPARE(d.descricaoVista, QStringLiteral("Lote avulso - sobras da desossa"));
        QCOMPARE(antes, QStringLiteral("1501"));
        QCOMPARE(depois, QStringLiteral("1501"));
        QCOMPARE(descricao, QStringLiteral("Lote do dia - desossa"));
        QCOMPARE(botao, QStringLiteral("<Alt+F9>&Lote"));
        QCOMPARE(parametro, 1501.0);
        QVERIFY(!temporario);
    }

    // A lot for the moment (red, "<F9>&Voltar Lote") stays through a new product entry and
    // goes to the boxes; Alt+F9 again goes back to the automatic lot.
    void loteTemporarioEVolta()
    {
        Respondedor r;
        NoDialogo d{QStringLiteral("1504")};
        QString temporario, botaoTemporario, estilo, aposProduto, voltou, botaoVolta;
        bool valida = true, emitiu = false, continuaTemporario = true;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, QStringLiteral("1001"));
                trabalhaDialogo(d, &e);
                altF9(e);
                temporario = e.Label22->text();
                botaoTemporario = e.B_Lote->text();
                estilo = e.Label22->styleSheet();
                valida = e.validaPesoMinimoMaximo;
                // Entering the product again is the moment when the item's own lot, 1501, could
                // replace the temporary one. The label must still read 1504 afterwards.
                digita(e.Edit2, QStringLiteral("1001"));
                aposProduto = e.Label22->text();
                emitiu = emiteCaixa(e, "7.500");
                // No dialog answer is armed this time, since with a temporary lot active the key
                // is expected to go back without asking.
                altF9(e); // the button again: back to the automatic lot
                voltou = e.Label22->text();
                botaoVolta = e.B_Lote->text();
                continuaTemporario = e.LoteTemporario();
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(temporario, QStringLiteral("1504"));
        QCOMPARE(botaoTemporario, QStringLiteral("<F9>&Voltar Lote"));
        QVERIFY2(estilo.contains(QLatin1String("#ff0000")), qPrintable(estilo));
        // While the temporary lot is active the station must have its minimum and maximum weight
        // check switched off.
        QVERIFY(!valida);
        QCOMPARE(aposProduto, QStringLiteral("1504"));
        QVERIFY(emitiu);
        // The box carries 1504, the lot in force when it was issued, even though the station has
        // since gone back to 1501.
        QCOMPARE(primeiroValor(m_adm,
                               QStringLiteral("SELECT id_parametro_lote::text FROM tavro_pcp.lote_entrada"
                                              " WHERE id_lote_entrada > :m"),
                               {{QStringLiteral("m"), m_ultimaCaixa}})
                     .toString(),
                 QStringLiteral("1504"));
        QCOMPARE(voltou, QStringLiteral("1501"));
        QCOMPARE(botaoVolta, QStringLiteral("<F9>&Lote"));
        QVERIFY(!continuaTemporario);
        // The item keeps its lot throughout: a temporary change reaches the boxes but not the
        // order.
        QCOMPARE(loteDoItem(710101), QStringLiteral("1501"));
    }

    // F3 in the lot field searches the lots of the line's origin and the operation that
    // the operator may use; the one chosen is checked and, with OK, taken.
    void pesquisaDeLotes()
    {
        Respondedor r;
        QStringList listados;
        QString escolhido, descricao, lote;
        bool temporario = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, QStringLiteral("1001"));
                // Two dialogs are nested here, so the answers are nested too. The search's answer
                // is armed inside the lot dialog's, before F3 is pressed, because F3 does not
                // return until the search has closed.
                teste::quandoModal(
                    QStringLiteral("F_ImpressaoEtiquetasAlteraLote"),
                    [&](QWidget* w) {
                        auto* dlg = static_cast<TF_ImpressaoEtiquetasAlteraLote*>(w);
                        teste::quandoModal(
                            QStringLiteral("F_PesquisaGlobal5"),
                            [&](QWidget* p) {
                                auto* pesquisa = static_cast<TF_PesquisaGlobal5*>(p);
                                auto* grade = p->findChild<QTableView*>(QStringLiteral("DBGrid1"));
                                // Goes through all rows, not just to the match, since the complete
                                // list is checked later. The row with 1503 becomes the current one
                                // on the way, and B_OK then takes it.
                                for (int i = 0; i < pesquisa->Query()->rowCount(); ++i) {
                                    listados << pesquisa->Query()->index(i, 0).data().toString();
                                    if (listados.back() == QLatin1String("1503"))
                                        grade->setCurrentIndex(pesquisa->Query()->index(i, 0));
                                }
                                QTest::mouseClick(p->findChild<QToolButton*>(QStringLiteral("B_OK")), Qt::LeftButton);
                            },
                            dlg);
                        dlg->Edit1->setFocus();
                        QTest::keyClick(dlg->Edit1, Qt::Key_F3);
                        // Read after the search has closed and before OK, so it shows what the
                        // search put into the dialog.
                        escolhido = dlg->Edit1->text();
                        descricao = dlg->Label16->text();
                        QTest::mouseClick(dlg->SpeedButton2(), Qt::LeftButton);
                    },
                    &e);
                altF9(e);
                lote = e.Label22->text();
                temporario = e.LoteTemporario();
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        listados.sort();
        // Sorted first, so the test does not depend on the order of the search. Lots 1502 and
        // 1506, used by items elsewhere in these tests, must not be offered. The extra parentheses
        // keep the commas of the list from being read as macro arguments.
        QCOMPARE(listados, (QStringList{QStringLiteral("1501"), QStringLiteral("1503"), QStringLiteral("1504")}));
        QCOMPARE(escolhido, QStringLiteral("1503"));
        QCOMPARE(descricao, QStringLiteral("Lote genérico - desossa"));
        QCOMPARE(lote, QStringLiteral("1503"));
        QVERIFY(temporario);
    }

    // "Alterar Definitivo": refused before an order is located (the lot changes for the
    // moment only); with the order, only the item being produced takes the lot; an item
    // paused at another workstation while the dialog is open takes nothing, and the
    // station finds its order again.
    void loteDefinitivo_data()
    {
        // An empty produto stands for production started without a product, and so without an
        // order. loteEscolhido tells whether the station ends up on 1504; item1 and item2 are the
        // lots stored afterwards on items 710101 and 710102.
        QTest::addColumn<QString>("produto");
        QTest::addColumn<bool>("pausaItem");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("loteEscolhido");
        QTest::addColumn<QString>("item1");
        QTest::addColumn<QString>("item2");
        QTest::newRow("no order yet") << QString() << false
                                      << "O Lote não pode ser definitivo porque ainda não foi localizada a Ordem "
                                         "de Produção!"
                                      << true << "1501"
                                      << "1501";
        // The second item staying at 1501 is the point of this row: the definitive change must not
        // spread to the whole order.
        QTest::newRow("the order item") << "1001" << false << QString() << true << "1504"
                                        << "1501";
        QTest::newRow("item paused meanwhile")
            << "1001" << true
            << "O Lote não pode ser definitivo: o item da Ordem de Produção foi alterado, pausado ou concluído em "
               "outra estação! A Ordem de Produção foi localizada novamente."
            << false << "1501"
            << "1501";
    }
    void loteDefinitivo()
    {
        QFETCH(QString, produto);
        QFETCH(bool, pausaItem);
        QFETCH(QString, mensagem);
        QFETCH(bool, loteEscolhido);
        QFETCH(QString, item1);
        QFETCH(QString, item2);
        Respondedor r;
        NoDialogo d{QStringLiteral("1504"), true};
        if (pausaItem)
            d.aberto = [this] {
                // Runs while the dialog is open, after the station has loaded the item and before
                // OK is clicked. The station's picture of the item is therefore out of date at the
                // moment it tries to save the lot.
                adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'P'"
                                   " WHERE id_item_tabela_pcp = 710101"));
            };
        QString lote;
        bool temporario = true;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                if (produto.isEmpty())
                    QTest::keyClick(alvo(e), Qt::Key_F1);
                else
                    produzindo(e, produto);
                trabalhaDialogo(d, &e);
                altF9(e);
                lote = e.Label22->text();
                temporario = e.LoteTemporario();
            },
            r);
        QVERIFY(d.visto);
        if (mensagem.isEmpty())
            QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        else
            QCOMPARE(r.textos.value(0), mensagem);
        // Compares two truth values, so one check serves both outcomes: 1504 taken in the first
        // two rows, not taken in the third.
        QCOMPARE(lote == QLatin1String("1504"), loteEscolhido);
        // Expected in all three rows, including the first, where the lot is taken although the
        // item keeps its own.
        QVERIFY(!temporario);
        QCOMPARE(loteDoItem(710101), item1);
        QCOMPARE(loteDoItem(710102), item2);
    }

    // The reclassification flag follows the lot loaded: an order item in an "RC" lot,
    // then a product in a production lot.
    void reclassificacaoSegueOLote()
    {
        // Product 1002 leads to this item, so loading it brings in lot 1506. Product 1001 still
        // has 1501, which lets the test see the flag both set and cleared within one session.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET id_parametro_lote = 1506"
                           " WHERE id_item_tabela_pcp = 710102"));
        Respondedor r;
        QString loteRC, loteNormal;
        bool rc = false, normal = true;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, QStringLiteral("1002"));
                loteRC = e.Label22->text();
                rc = e.reclassifica;
                digita(e.Edit2, QStringLiteral("1001"));
                loteNormal = e.Label22->text();
                normal = e.reclassifica;
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(loteRC, QStringLiteral("1506"));
        QVERIFY(rc);
        QCOMPARE(loteNormal, QStringLiteral("1501"));
        QVERIFY(!normal);
    }

    // With the password asked for lot changes: a wrong password, or the right password of
    // a user without the lot right, changes nothing; an entitled user opens the change.
    void liberacao_data()
    {
        // quem picks the user and senhaCerta the password. Both refusals leave the dialog closed,
        // but only the missing right is expected to produce a message.
        QTest::addColumn<int>("quem"); // 0 the operator, 1 without the right, 2 with it
        QTest::addColumn<bool>("senhaCerta");
        QTest::addColumn<bool>("abreDialogo");
        QTest::addColumn<bool>("mensagemDeDireito");
        QTest::newRow("wrong password") << 0 << false << false << false;
        QTest::newRow("user without the right") << 1 << true << false << true;
        QTest::newRow("entitled user") << 2 << true << true << false;
    }
    void liberacao()
    {
        QFETCH(int, quem);
        QFETCH(bool, senhaCerta);
        QFETCH(bool, abreDialogo);
        QFETCH(bool, mensagemDeDireito);
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET solicita_senha_altera_lote = 1 WHERE username = :u"),
            {{QStringLiteral("u"), m_operador}});
        const QString usuario = quem == 0 ? m_operador : quem == 1 ? m_semDireito : m_supervisor;
        // The operator logs in with a password of his own, the other two share the release
        // password. In the first row senhaCerta is false, so the wrong text is sent whoever the
        // user is.
        const QString senha = senhaCerta ? (quem == 0 ? Senha : SenhaLiberacao) : QStringLiteral("errada1");
        Respondedor r;
        NoDialogo d{QStringLiteral("1504"), false, false};
        QString preenchido, lote;
        bool loginVisto = false, conexaoFica = true;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, QStringLiteral("1001"));
                // Both answers are armed before Alt+F9, as the login and the lot dialog follow
                // each other within that one key press. When the login is refused the second is
                // not used and d.visto stays false.
                teste::quandoModal(
                    QStringLiteral("F_LoginLiberacaoPesagemDesossa"),
                    [&](QWidget* w) {
                        auto* l = static_cast<TF_LoginLiberacaoPesagemDesossa*>(w);
                        loginVisto = true;
                        // Read before it is overwritten: the login must come up with the station's
                        // operator already filled in.
                        preenchido = l->Edit1->text();
                        digita(l->Edit1, usuario, false);
                        l->Edit2->setFocus();
                        QTest::keyClicks(l->Edit2, senha);
                        QTest::keyClick(l->Edit2, Qt::Key_Return);
                    },
                    &e);
                trabalhaDialogo(d, &e);
                altF9(e);
                lote = e.Label22->text();
                // The release login checks the password through a database connection of its own,
                // which must be gone again afterwards, whether the login succeeded or not.
                conexaoFica = !QSqlDatabase::connectionNames().filter(QStringLiteral("Liberacao")).isEmpty();
            },
            r);
        QVERIFY(loginVisto);
        QCOMPARE(preenchido, m_operador);
        QCOMPARE(d.visto, abreDialogo);
        QCOMPARE(r.textos, mensagemDeDireito ? QStringList{QStringLiteral("O usuário \"%1\" não possui permissão "
                                                                          "para alterar o lote!")
                                                               .arg(usuario)}
                                             : QStringList());
        // Holds for the entitled user too, because d cancels the dialog. The row tests who gets
        // in, not the change itself.
        QCOMPARE(lote, QStringLiteral("1501"));
        QVERIFY(!conexaoFica);
    }

    // Slaughter lots typed with Enter and the arrows: two rows (1 with 10 pieces, 2 with
    // 3), the first edited to 4; the pieces are the sum after every edit; F5 confirms and
    // the box records its slaughter lots.
    void lotesAbateSomaEEmissao()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET lote_abate_etiqueta = 1 WHERE id_tabela_pcp = 7101"));
        Respondedor r;
        bool painel = false, focoNoLote = false, suspensa = false, semConfirmar = true, emitiu = false;
        int somaInicial = -1, somaEditada = -1, somaConfirmada = -1, linhas = -1;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, QStringLiteral("1001"));
                painel = e.pnlLoteAbate->isVisible();
                focoNoLote = QApplication::focusWidget() == e.dbeNumeroLote;
                // Weighing must be held back while the slaughter lots are still to be entered.
                suspensa = !e.PesagemAtiva();
                digita(e.dbeNumeroLote, QStringLiteral("1"));
                digita(e.dbeQuantidadePecas, QStringLiteral("10"));
                digita(e.dbeNumeroLote, QStringLiteral("2"));
                digita(e.dbeQuantidadePecas, QStringLiteral("3"));
                // Read with a third, still empty row open: 10 + 3 = 13, so the empty row adds
                // nothing.
                somaInicial = e.AdrockSpinEdit1->value();
                QTest::keyClick(e.dbeNumeroLote, Qt::Key_Up); // the empty new row goes
                // The first Up left the cursor on the second row; this one reaches the first, and
                // Right moves on to its pieces.
                QTest::keyClick(alvo(e), Qt::Key_Up);
                QTest::keyClick(alvo(e), Qt::Key_Right);
                digita(e.dbeQuantidadePecas, QStringLiteral("4"), false);
                // Leaving the row with Down stores the edit without Enter, and the sum must follow
                // at once: 4 + 3 = 7.
                QTest::keyClick(e.dbeQuantidadePecas, Qt::Key_Down);
                somaEditada = e.AdrockSpinEdit1->value();
                // The sum is already right at this point, yet the lots still count as unconfirmed;
                // that takes F5.
                semConfirmar = !e.LotesAbateConfirmados();
                QTest::keyClick(alvo(e), Qt::Key_F5);
                somaConfirmada = e.AdrockSpinEdit1->value();
                // Two rows remain, so the empty one that Up removed was not kept.
                linhas = int(e.LotesAbate().size());
                emitiu = emiteCaixa(e, "7.500");
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(painel);
        QVERIFY(focoNoLote);
        QVERIFY(suspensa);
        QCOMPARE(somaInicial, 13);
        QCOMPARE(somaEditada, 7);
        QVERIFY(semConfirmar);
        QCOMPARE(somaConfirmada, 7);
        QCOMPARE(linhas, 2);
        QVERIFY(emitiu);
        // The numbers typed, 1 and 2, are not the stored ids: the box refers to slaughter lots 781
        // and 782. The ORDER BY makes the joined text the same on every run.
        QCOMPARE(primeiroValor(m_adm,
                               QStringLiteral("SELECT string_agg(a.id_lote_abate || ':' || a.quantidade_peca::int, ','"
                                              " ORDER BY a.id_lote_abate) FROM tavro_pcp.lote_entrada_lote_abate a"
                                              " WHERE a.id_lote_entrada > :m"),
                               {{QStringLiteral("m"), m_ultimaCaixa}})
                     .toString(),
                 QStringLiteral("781:4,782:3"));
    }

    // Rows the confirmation refuses, each with its message; nothing is confirmed and a
    // weighed box is not issued.
    void lotesAbateRecusados_data()
    {
        QTest::addColumn<QString>("lote");
        QTest::addColumn<QString>("pecas");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("not in the order's raw material") << "9"
                                                         << "5"
                                                         << "Lote de Abate 9 não informado na Matéria-Prima da OP!";
        QTest::newRow("pieces without a lot") << ""
                                              << "5"
                                              << "É necessário Informar Lote Abate e a Quantidade de Peças!";
        QTest::newRow("a lot without pieces") << "2"
                                              << "0"
                                              << "É necessário Informar a Quantidade de Peças!";
    }
    void lotesAbateRecusados()
    {
        QFETCH(QString, lote);
        QFETCH(QString, pecas);
        QFETCH(QString, mensagem);
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET lote_abate_etiqueta = 1 WHERE id_tabela_pcp = 7101"));
        Respondedor r;
        bool confirmados = true, emitiu = true;
        QStringList aposConfirmar;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, QStringLiteral("1001"));
                // The rows suggested from the last box of the product go first.
                while (!e.LotesAbate().empty())
                    QTest::keyClick(e.dbeNumeroLote, Qt::Key_Delete, Qt::ControlModifier);
                // For the row without a lot the field is left untouched, which is the case being
                // tested.
                if (!lote.isEmpty())
                    digita(e.dbeNumeroLote, lote, false);
                // No Enter, so F5 meets a row that is still being edited and has to check it as
                // well.
                digita(e.dbeQuantidadePecas, pecas, false);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                // A copy, because the second F5 may add to resp.textos. Its size is also the mark
                // the later wait uses to notice a new message.
                aposConfirmar = resp.textos;
                confirmados = e.LotesAbateConfirmados();
                // The print button with F5 again (the lot button still has it): no box.
                e.b_confirmaLote->setEnabled(false);
                poeCaixa(e, "7.500");
                QTest::qWait(400);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return resp.textos.size() > aposConfirmar.size(); }, 3000);
                // Read after the wait for a further message, so a box issued in the meantime would
                // be counted.
                emitiu = caixas() > 0;
            },
            r);
        // Compares the whole list, so a second message from the same confirmation would fail too.
        QCOMPARE(aposConfirmar, QStringList{mensagem});
        QVERIFY(!confirmados);
        QVERIFY(!emitiu);
    }

    // Automatic weighing: a box that settles on the scale while the lot dialog is open
    // is shown and issues nothing.
    void pesoComDialogoAberto()
    {
        Respondedor r;
        // Cancelled, so the dialog leaves the lot alone and the weight is the one thing that
        // happens meanwhile.
        NoDialogo d{QStringLiteral("1504"), false, false};
        QString mostrado;
        int durante = -1, depois = -1;
        bool suspensa = false, retomada = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                // Turns automatic weighing on, the opposite of what produzindo does, which is why
                // that helper is not used. The single click relies on the box being unticked when
                // the station opens.
                QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
                QTest::keyClick(alvo(e), Qt::Key_F1);
                digita(e.Edit2, QStringLiteral("1001"));
                (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
                // Runs inside altF9 below, while the dialog is up. The locals it refers to are
                // declared outside and still exist then.
                d.aberto = [&] {
                    suspensa = !e.PesagemAtiva();
                    m_balanca->comando("estabiliza 7.500 4");
                    (void)QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("7.500"); }, 5000);
                    QTest::qWait(400); // several stable readings while the dialog is open
                    mostrado = e.lblPesoBruto->text();
                    durante = caixas();
                    // The box is taken off before the dialog closes. Otherwise the weight would
                    // still be there when weighing resumes, and a box issued then would be a
                    // proper one.
                    m_balanca->comando("p 0.000");
                    (void)QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("0.000"); }, 5000);
                };
                trabalhaDialogo(d, &e);
                altF9(e);
                retomada = e.PesagemAtiva();
                // Leaves time for a late issue, so that depois also catches a box started just
                // after the dialog closed.
                QTest::qWait(200);
                depois = caixas();
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(d.visto);
        QVERIFY(suspensa);
        QCOMPARE(mostrado, QStringLiteral("7.500"));
        QCOMPARE(durante, 0);
        QCOMPARE(depois, 0);
        QVERIFY(retomada);
    }
};

// Supplies main with the application object that the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstEstacaoLote)
#include "tst_estacao_lote.moc"
