// Second copies of box labels from the pallet window (F8), worked on screen in their own
// modal loops: the login, the right, the label-entry dialog, the limit and the printer.
// No station window is created for it.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "JanelasModais.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "RespondedorMensagens.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_Pallet.h"
#include "U_Rotinas.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;

namespace {
using teste::achar;
// The same text goes into CREATE ROLE and into the login answer. It is pasted between single
// quotes in the SQL, so it must not contain one.
const QString Senha = QStringLiteral("copia3");
} // namespace

// The tests share one box, one printer and one window, and Qt Test runs them in declaration order.
// semDireito needs the operator still without the right, which copiaRepetidaELimite then grants
// for good.
class TstPalletSegundaVia : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    QString operador;
    std::unique_ptr<teste::ImpressoraTeste> impressora;
    std::unique_ptr<TF_Pallet> janela;
    qint64 id = 0;
    const QString numero = QStringLiteral("8800000001");

    // Binds the shared box id as :id, so each query passed in must use that placeholder and
    // initTestCase must have stored the id first.
    QVariant valor(const QString& sql) { return primeiroValor(adm, sql, {{QStringLiteral("id"), id}}); }
    int copias()
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.segunda_via WHERE id_lote_entrada = :id")).toInt();
    }
    // A NULL mark also reads as 0 here, because toInt() turns a null value into 0.
    int marca()
    {
        return valor(QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"))
            .toInt();
    }
    // F8 with the login and, when asked, the label and reason; the texts shown.
    QStringList copia(const QString& motivo, bool dialogo = true)
    {
        // Both responders have to exist before the key press: F8 enters modal loops, and nothing
        // further down in this function runs until those windows are answered.
        teste::RespondedorMensagens r;
        teste::JanelasModais j;
        j.quando(QStringLiteral("F_VerificaSenha"), teste::senha(operador, Senha));
        if (dialogo)
            j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), teste::informa(numero, motivo));
        janela->activateWindow();
        (void)QTest::qWaitForWindowActive(janela.get());
        // The key handler and its modal loops run inside this call, but a print run can outlast
        // it, hence the wait for the running count to drop to zero.
        QTest::keyClick(janela.get(), Qt::Key_F8);
        (void)QTest::qWaitFor([] { return TGeraEtiquetaTesteira::RunsEmAndamento() == 0; }, 15000);
        // Keeps the event loop turning a little longer, so that a message queued as the run ended
        // can still reach the responder.
        QTest::qWait(100);
        // A window that never came is returned as a text of its own, so a caller comparing the
        // list sees its name in the failure output.
        if (!j.feito())
            return {QStringLiteral("janelas que não vieram: ") + j.passos.front().nome};
        return r.textos;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm, true));
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/60_estacao.sql"));
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/75_estacao_pesagem.sql"));
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/74_motivos_segunda_via.sql"));
        // PostgreSQL roles belong to the whole server, not to one database, so the process id
        // keeps parallel runs apart: process 4321 creates COP_4321.
        operador = QStringLiteral("COP_%1").arg(QCoreApplication::applicationPid());
        // The role and the employee row are tied by the same username. The right to second copies
        // is not set here, and semDireito depends on that.
        teste::sql(adm, QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2';"
                                       "INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username)"
                                       " VALUES (97, 'Copiador', '%1')")
                            .arg(operador, Senha));
        // A limit of 2 is reached in the last test by one real copy plus one row inserted by hand.
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametros SET quantidade_segunda_via = 2"));
        // The sequence picks the id, so RETURNING hands it back for the queries that follow.
        id = primeiroValor(adm,
                           QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                                          " sequencial_produto, peso, producao, id_tabela_pcp, id_item_tabela_pcp,"
                                          " id_linha_producao, nome_terminal, data_etiqueta, data_producao,"
                                          " codigo_empresa) VALUES (nextval('tavro_pcp.sq_lote_entrada'), :n, 101,"
                                          " 18.5, 1, 7101, 710101, 1, 'OUTRA', localtimestamp(0), current_date, 1)"
                                          " RETURNING id_lote_entrada"),
                           {{QStringLiteral("n"), numero}})
                 .toLongLong();
        // One printer serves all the tests and its count keeps growing, so the expected totals run
        // 0, 1, 2 across them.
        impressora = std::make_unique<teste::ImpressoraTeste>();
        janela = teste::janelaPallet();
    }
    void cleanupTestCase()
    {
        // Left to the test object's destructor, the window would be destroyed only after LibExit,
        // so it is released first.
        janela.reset();
        modulo::LibExit();
    }

    // No right: the message, no dialog, nothing printed.
    void semDireito()
    {
        // A working port is chosen although nothing should print: a job that slipped through would
        // then show up in recebidos().
        achar<QComboBox>(janela.get(), "ComboBox1")->setCurrentText(impressora->porta());
        const QStringList textos = copia(QStringLiteral("1"), false);
        QCOMPARE(textos.size(), 1);
        QVERIFY2(
            textos.front().startsWith(QStringLiteral("Usuário sem permissão para emitir segunda via de etiqueta!")),
            qPrintable(textos.front()));
        QCOMPARE(impressora->recebidos(), 0);
        QCOMPARE(copias(), 0);
        QVERIFY(!F_ImpressaoEtiquetas);
    }

    // The printer down: no copy row and the mark as it was; the retry prints the bytes of
    // the box's layout and writes one row with the reason and the station; with the limit
    // reached by a box already copied nothing prints and the limit is shown.
    void copiaRepetidaELimite()
    {
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_rh.funcionario SET permite_impressao_2_via = 1 WHERE username = '%1'")
                       .arg(operador));
        // What the box's layout prints for this box.
        QByteArray esperado;
        {
            TEtiqueta etq;
            etq.imprimeTesteira = true;
            etq.qtdEtiquetas = 1;
            etq.portaImpressora = impressora->porta();
            etq.idLayoutImpressao = 502;
            etq.numeroCaixa = numero;
            // The spy is attached as soon as CriarEtq returns the object, before the event loop
            // runs again in wait().
            QSignalSpy fim(TGeraEtiquetaTesteira::CriarEtq(etq, false), &TGeraEtiquetaTesteira::terminou);
            QVERIFY(fim.wait(10000));
            // The end of the run and the arrival of the bytes at the printer are separate events,
            // so each gets its own wait.
            QVERIFY(QTest::qWaitFor([&] { return impressora->recebidos() >= 1; }, 10000));
            const QByteArrayList jobs = impressora->esperar(1);
            QCOMPARE(jobs.size(), 1);
            esperado = jobs.front();
        }
        // No test printer listens on this port, so the connection fails and the copy must leave
        // the database untouched.
        achar<QComboBox>(janela.get(), "ComboBox1")->setCurrentText(QStringLiteral("tcp://127.0.0.1:1"));
        const QStringList falha = copia(QStringLiteral("2"));
        QVERIFY2(!falha.isEmpty(), "the failed print is reported");
        QCOMPARE(copias(), 0);
        QCOMPARE(marca(), 0);
        QVERIFY(!F_ImpressaoEtiquetas);

        achar<QComboBox>(janela.get(), "ComboBox1")->setCurrentText(impressora->porta());
        const QStringList ok = copia(QStringLiteral("3"));
        QVERIFY2(ok.isEmpty(), qPrintable(ok.join(QLatin1Char('|'))));
        // Job 1 was the reference print and the failed attempt delivered nothing, so the copy is
        // job 2.
        QVERIFY(QTest::qWaitFor([&] { return impressora->recebidos() >= 2; }, 10000));
        const QByteArrayList jobs = impressora->esperar(2);
        QCOMPARE(jobs.size(), 2);
        QCOMPARE(jobs.back(), esperado);
        QCOMPARE(copias(), 1);
        QCOMPARE(marca(), 1);
        // Each attempt gives another reason, so 3 proves the row comes from the retry and not from
        // the failed try with 2. In SQL, || yields NULL if either side is NULL, so both columns
        // must be filled.
        QCOMPARE(valor(QStringLiteral("SELECT id_motivo_segunda_via || '/' || estacao FROM tavro_pcp.segunda_via"
                                      " WHERE id_lote_entrada = :id"))
                     .toString(),
                 QStringLiteral("3/") + NomeEstacao());

        // The second row carries another station, X, so the limit is reached only if copies are
        // counted per box: 1 + 1 = 2.
        teste::sql(
            adm,
            QStringLiteral("INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, estacao) VALUES (%1, 'X')").arg(id));
        const QStringList limite = copia(QStringLiteral("1"));
        QCOMPARE(limite, QStringList{QStringLiteral("A quantidade permitida de 2° Via para etiqueta \"") + numero +
                                     QStringLiteral("\" foi atingida. Limite: 2")});
        // There is no event to wait for when nothing should print, so a late job gets a short time
        // to arrive before the count is checked.
        QTest::qWait(200);
        QCOMPARE(impressora->recebidos(), 2);
        QCOMPARE(copias(), 2);
    }
};

QTEST_MAIN(TstPalletSegundaVia)
#include "tst_pallet_segundavia.moc"
