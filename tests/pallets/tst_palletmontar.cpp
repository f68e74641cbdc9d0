// The assembly dialog: checks, lookups, the mixed-pallet login and the insertion.
#include "Banco.h"
#include "Modal.h"
#include "Modulo.h"
#include "NumEdit.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_PalletMontar.h"
#include "U_VerificaSenha.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>

using namespace tavro;

namespace {
// Finds a child by its type and object name. The result is null when nothing matches and callers
// use it unchecked, so renaming a widget in the dialog means changing the name here too.
template <typename T> T* achar(QWidget* w, const char* nome)
{
    return w->findChild<T*>(QLatin1String(nome));
}
// Types as a user would, key by key into the focused field. Taking the focus also makes the
// previously focused field lose it, which is what starts that field's lookup.
void digitar(QWidget* d, const char* campo, const QString& texto)
{
    auto* e = achar<TNumEdit>(d, campo);
    e->setFocus();
    QTest::keyClicks(e, texto);
}
} // namespace

// In each test executar() builds a fresh TF_PalletMontar, runs it modally while a script works its
// controls, and returns the pallet row it stored. The tests share one database. The last one
// changes the production parameters and does not restore them, so a test added after it would
// start from those values.
class TstPalletMontar : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // Login and database role of the employee that mistoPedeLoginUmaVez signs in with;
    // initTestCase creates both.
    QString m_supervisor;

    // Runs the dialog with a script; returns the new pallet's row (empty when none).
    // `mensagens`: the prompts the dialog's work brings, in order, with their answers.
    QSqlRecord executar(teste::Roteiro& r, const std::function<void(TF_PalletMontar*)>& acao, bool* aceito = nullptr,
                        const QList<std::pair<QString, int>>& mensagens = {})
    {
        TF_PalletMontar d;
        // acao works on the dialog while modal::exec is running and has to close it itself,
        // through SpeedButton2 or SpeedButton1, or exec never returns.
        r.espera(QStringLiteral("F_PalletMontar"), [&](QWidget*) {
            acao(&d);
            return 0;
        });
        // Queued after the dialog's own entry, because these prompts open on top of it while acao
        // is still running.
        for (const auto& [texto, resposta] : mensagens)
            r.espera(texto, resposta);
        const int resultado = modal::exec(&d);
        if (aceito)
            *aceito = resultado == QDialog::Accepted;
        // An empty record means that no pallet was made; callers tell the two cases apart with
        // isEmpty() or through `aceito`.
        if (resultado != QDialog::Accepted)
            return {};
        // The dialog leaves the new pallet's number in id_pallet, so the row is read by key and
        // pallets of the demo data cannot be mistaken for it.
        QSqlQuery q = executa(adm, QStringLiteral("SELECT * FROM tavro_pcp.pallet WHERE id_pallet = :p"),
                              {{QStringLiteral("p"), d.id_pallet}});
        return q.next() ? q.record() : QSqlRecord();
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        QVERIFY(modulo::inicializar());
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/10_empresa.sql"));
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/20_pallets.sql"));
        // PostgreSQL roles belong to the whole server and not to one database, so the process
        // number keeps test runs that share a server from colliding.
        m_supervisor = QStringLiteral("SUP_%1").arg(QCoreApplication::applicationPid());
        // arg() replaces both occurrences of %1, so the role and the employee's login are the same
        // name. The password is the one typed in mistoPedeLoginUmaVez.
        teste::sql(adm, QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD 'chave9';"
                                       "INSERT INTO tavro_rh.funcionario VALUES (9, 'Supervisor de teste', '%1', 1)")
                            .arg(m_supervisor));
    }
    void cleanupTestCase() { modulo::LibExit(); }

    void produtoObrigatorio()
    {
        teste::Roteiro r;
        // Starts as true so that the final check proves executar() really wrote a refusal.
        bool aceito = true;
        executar(r,
                 [](TF_PalletMontar* d) {
                     // The refused OK leaves the dialog open, so SpeedButton1 is needed to end it.
                     d->SpeedButton2()->click();
                     d->SpeedButton1()->click();
                 },
                 &aceito, {{QStringLiteral("É necessário informar o Produto!"), 1}});
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(!aceito);
    }

    void palletDeProdutoComCamaraETaras()
    {
        teste::Roteiro r;
        const QSqlRecord p = executar(r, [](TF_PalletMontar* d) {
            // The user types codes and the row stores keys: product 1002 becomes
            // sequencial_produto 102 and chamber 20 becomes id_camara 2. The decimal comma in
            // "25,5" is stored as 25.5.
            digitar(d, "nedtProduto", QStringLiteral("1002"));
            digitar(d, "nedtCamara", QStringLiteral("20"));
            digitar(d, "nedtTaraPallet", QStringLiteral("25,5"));
            // The description is already there because focus has moved on from the product field
            // to the ones after it.
            QCOMPARE(achar<QLabel>(d, "lblProduto")->text(), QStringLiteral("CONTRA FILE BOVINO RESFRIADO"));
            d->SpeedButton2()->click();
        });
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(p.value(QStringLiteral("tipo")).toString(), QStringLiteral("N"));
        QCOMPARE(p.value(QStringLiteral("sequencial_produto")).toInt(), 102);
        QCOMPARE(p.value(QStringLiteral("id_camara")).toInt(), 2);
        QCOMPARE(p.value(QStringLiteral("tara_pallet")).toDouble(), 25.5);
        QCOMPARE(p.value(QStringLiteral("situacao")).toString(), QStringLiteral("I"));
        QCOMPARE(p.value(QStringLiteral("origem")).toString(), QStringLiteral("E"));
        QCOMPARE(p.value(QStringLiteral("usuario_abertura")).toString(), teste::ambiente().app);
    }

    void clienteDiferenteDoContrato()
    {
        teste::Roteiro r;
        bool aceito = true;
        executar(r,
                 [](TF_PalletMontar* d) {
                     digitar(d, "nedtProduto", QStringLiteral("1001"));
                     achar<QCheckBox>(d, "cbCliente")->click();
                     digitar(d, "nedtCliente", QStringLiteral("10"));
                     achar<QCheckBox>(d, "cbContratoOV")->click();
                     // Contract 56 belongs to client 11 while client 10 was typed, so the two
                     // disagree. The complaint is expected twice, and the dialog must stay open
                     // after the second.
                     digitar(d, "nedContratoOV", QStringLiteral("56"));
                     d->SpeedButton2()->click();
                     // Cancels only if the refusal kept the dialog open. Had OK been accepted, it
                     // would be closed by now and `aceito` would show the error.
                     if (d->isVisible())
                         d->SpeedButton1()->click();
                 },
                 &aceito,
                 {{QStringLiteral("O Cliente do contrato (11) é diferente do cliente informado na Tela(10).\rInforme "
                                  "apenas 1 cliente!"),
                   1},
                  {QStringLiteral("O Cliente do contrato (11)"), 1}}); // again at OK
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY(!aceito);
    }

    void contratoSemCliente()
    {
        teste::Roteiro r;
        const QSqlRecord p = executar(r, [](TF_PalletMontar* d) {
            digitar(d, "nedtProduto", QStringLiteral("1001"));
            achar<QCheckBox>(d, "cbContratoOV")->click();
            digitar(d, "nedContratoOV", QStringLiteral("56"));
            d->SpeedButton2()->click();
        });
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(p.value(QStringLiteral("id_ordem_venda")).toInt(), 56);
        // Contract 56 has client 11, yet with the client box left unticked the pallet stores no
        // client: it is not copied over from the contract.
        QVERIFY(p.value(QStringLiteral("codigo_cliente")).isNull());
    }

    void camaraInexistente()
    {
        teste::Roteiro r;
        const QSqlRecord p = executar(r,
                                      [](TF_PalletMontar* d) {
                                          digitar(d, "nedtProduto", QStringLiteral("1001"));
                                          digitar(d, "nedtCamara", QStringLiteral("77"));
                                          achar<TNumEdit>(d, "nedtProduto")->setFocus(); // leaving the field
                                          // The unknown chamber is answered with a message and the
                                          // field goes back to 0, which is then stored as NULL and
                                          // does not block the pallet.
                                          QCOMPARE(achar<TNumEdit>(d, "nedtCamara")->Value(), 0.0);
                                          d->SpeedButton2()->click();
                                      },
                                      nullptr, {{QStringLiteral("Câmara de Origem Inexistente! "), 1}});
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        // Needed before the next check: value() on an empty record is null as well, so a pallet
        // that was never created would pass for one without a chamber.
        QVERIFY(!p.isEmpty());
        QVERIFY(p.value(QStringLiteral("id_camara")).isNull());
    }

    void mistoPedeLoginUmaVez()
    {
        teste::Roteiro r;
        int logins = 0;
        const QSqlRecord p = executar(r, [&](TF_PalletMontar* d) {
            // Registered inside the running dialog, right before the click that opens the login.
            // That click returns only after the login has closed, so validouPalletMisto can be
            // checked on the next line.
            r.espera(QStringLiteral("F_VerificaSenha"), [&](QWidget* w) {
                ++logins;
                auto* f = static_cast<TF_VerificaSenha*>(w);
                f->Usuario()->setText(m_supervisor);
                f->Senha()->setText(QStringLiteral("chave9"));
                f->SpeedButton2()->click();
                return 1;
            });
            achar<QRadioButton>(d, "rbMisto")->click();
            QVERIFY(d->validouPalletMisto);
            achar<QRadioButton>(d, "rbProduto")->click();
            // The successful login is remembered in validouPalletMisto, so going to rbProduto and
            // back does not ask again. The counter must end at 1.
            achar<QRadioButton>(d, "rbMisto")->click(); // no second login
            QVERIFY(!achar<TNumEdit>(d, "nedtProduto")->isEnabled());
            d->SpeedButton2()->click();
        });
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(logins, 1);
        QCOMPARE(p.value(QStringLiteral("tipo")).toString(), QStringLiteral("M"));
        // A mixed pallet has no single product; its field is disabled above and the column stays
        // NULL.
        QVERIFY(p.value(QStringLiteral("sequencial_produto")).isNull());
    }

    void desmontagemAutomaticaTravada()
    {
        // Set before executar() constructs the dialog, which shows the box already ticked.
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametros SET desmontar_pallet_comp_padrao = 'N', "
                                       "desmontar_pallet_ler_etq_exp = 1"));
        teste::Roteiro r;
        const QSqlRecord p = executar(
            r,
            [](TF_PalletMontar* d) {
                auto* c = achar<QCheckBox>(d, "cbDesmontaAut");
                QVERIFY(c->isChecked());
                // A real mouse click is sent, and the box must still be ticked afterwards: the
                // message refuses the change and the state is kept.
                QTest::mouseClick(c, Qt::LeftButton);
                QVERIFY(c->isChecked());
                digitar(d, "nedtProduto", QStringLiteral("1001"));
                d->SpeedButton2()->click();
            },
            nullptr, {{QStringLiteral("Operação não permitida! Nos parâmetros de produção"), int(QMessageBox::Ok)}});
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(p.value(QStringLiteral("desmontar_automatico")).toInt(), 1);
    }
};

QTEST_MAIN(TstPalletMontar)
#include "tst_palletmontar.moc"
