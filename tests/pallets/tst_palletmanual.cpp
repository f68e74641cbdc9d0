// Manual allocation: addressed pallets, the transfer question, unreleased boxes, a
// full pallet closed through the pallet window, removal without a chosen pallet, and
// the printed list.
#include "Banco.h"
#include "Erros.h"
#include "JanelaModal.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "NumEdit.h"
#include "Roteiro.h"
#include "Som.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletManual.h"
#include "U_Rotinas.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tavro;

namespace {
using teste::etiqueta;
} // namespace

// The window under test is driven through its handlers while a teste::Roteiro answers the dialogs
// and prompts it raises, and the outcome is read back from the database. The slots run in
// declaration order and share that database: transferenciaERecusas puts box 0000100012 on pallet
// 960, and retirarSemPallet later takes it off, so moving or skipping one changes what the other
// finds.
class TstPalletManual : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // One pallet window serves all the slots as the owner passed to TF_PalletManual. It is created
    // after the module is up and has to go before modulo::LibExit().
    std::unique_ptr<TF_Pallet> janela;
    QTemporaryDir m_dir;

    // Asks the database through adm, so a check rests on the stored row and not on what the window
    // displays.
    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }
    // Opens the detail dialog of `m` for a process and reads one label in it; `passos`
    // lists the prompts expected after OK.
    void detalhe(TF_PalletManual& m, int tipo, const QString& caixa, const QList<QPair<QString, int>>& passos)
    {
        // Expectations are queued in the order the screen brings them: the detail dialog first,
        // then the prompts that follow its OK. The lambdas capture locals by reference, which
        // holds because the handler runs to its end inside guarda.
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PalletManualDetalhe"), [&](QWidget* w) {
            auto* d = static_cast<TF_PalletManualDetalhe*>(w);
            d->Edit1->setText(etiqueta(caixa));
            // SpeedButton3 reads the label typed in Edit1, and only then can SpeedButton2 confirm
            // it. The dialog's own result is returned as the answer to the script.
            d->SpeedButton3->click();
            d->SpeedButton2()->click();
            return d->result();
        });
        for (const auto& [texto, resposta] : passos)
            r.espera(texto, resposta);
        // The handlers are called directly, not through button clicks, so they run even when the
        // button is disabled. retirarSemPallet depends on that for SpeedButton12.
        guarda([&] {
            if (tipo == 0)
                m.SpeedButton10Click();
            else
                m.SpeedButton12Click();
        });
        // A failing QVERIFY2 returns from this helper only; the calling slot continues, though the
        // test is already marked as failed.
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm));
        // Pallet 960 starts empty, 961 holds box 0000100012, 962 has a warehouse address and 963
        // is of product 102 with its boxes up to 0000200012; box 0000100013 is unreleased. The
        // zero-padded numbers have equal width, so comparing them as text follows their numeric
        // order. The boxes are placed by plain UPDATEs, hence the final SELECT that brings the
        // pallets up to date.
        teste::sql(adm,
                   QStringLiteral(
                       "UPDATE tavro_pcp.parametros SET mensagem_automatica = 0, imp_etiqueta_montagem_pallet = 0;"
                       "INSERT INTO tavro_mat.endereco_almoxarifado VALUES (1, 'C01-R01-N1', 1, 1);"
                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, id_endereco_almoxarifado) "
                       "VALUES (960, 'N', 101, NULL), (961, 'N', 101, NULL), (962, 'N', 101, 1), (963, 'N', 102, NULL);"
                       "UPDATE tavro_pcp.lote_entrada SET id_pallet = 961 WHERE numero_caixa = '0000100012';"
                       "UPDATE tavro_pcp.lote_entrada SET liberado = 0 WHERE numero_caixa = '0000100013';"
                       "UPDATE tavro_pcp.lote_entrada SET id_pallet = 963 WHERE sequencial_produto = 102 AND "
                       "numero_caixa <= '0000200012';"
                       "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(id_pallet) FROM tavro_pcp.pallet"));
        janela = teste::janelaPallet();
    }
    void cleanupTestCase()
    {
        // The window is destroyed first, while the module it works with is still initialised.
        janela.reset();
        modulo::LibExit();
    }

    void palletInvalido()
    {
        TF_PalletManual m(janela.get());
        teste::Roteiro r;
        // No pallet has been typed yet, so the add handler stops at this message and no detail
        // dialog is scripted.
        r.espera(QStringLiteral("É necessário informar um Pallet válido para fazer a inclusão da etiqueta!"), 1);
        guarda([&] { m.SpeedButton10Click(); });
        r.espera(QStringLiteral("Pallet não localizado!"), 1); // an addressed pallet
        // Pallet 962 was inserted with id_endereco_almoxarifado = 1, and that address is what gets
        // it refused. The exit handler is called by hand because no focus change takes place here.
        m.NumEdit1->setValue(962);
        guarda([&] { m.NumEdit1Exit(); });
        // verificar() gives an empty text when the script was met, so this one check covers both
        // prompts.
        QCOMPARE(r.verificar(), QString());
        QVERIFY(m.Q_Pallet.isEmpty());
    }

    void transferenciaERecusas()
    {
        TF_PalletManual m(janela.get());
        m.NumEdit1->setValue(960);
        m.NumEdit1Exit();
        QCOMPARE(m.Q_Pallet.value(QStringLiteral("produto")).toString(),
                 QStringLiteral("00001001 - PICANHA BOVINA RESFRIADA"));
        // Pallet 960 has no boxes yet, so there is nothing to remove; the button becomes enabled
        // once the transfer below has added one.
        QVERIFY(!m.SpeedButton12->isEnabled());
        // initTestCase put this box on 961. Answering 1 accepts the transfer, after which it is
        // the single row listed for 960.
        detalhe(m, 0, QStringLiteral("0000100012"),
                {{QStringLiteral("Esta Etiqueta já pertence ao Pallet 961!    Deseja fazer a transferência?"), 1}});
        QCOMPARE(m.Q_LoteEntrada->rowCount(), 1);
        QCOMPARE(m.Q_LoteEntrada->registro(0).value(QStringLiteral("numero_caixa")).toString(),
                 QStringLiteral("0000100012"));
        QVERIFY(m.SpeedButton12->isEnabled());
        // A transfer changes two pallets, the one left and the one joined, so the weights are
        // checked across pallets and not just for 960.
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
        detalhe(m, 0, QStringLiteral("0000100012"), {{QStringLiteral("Esta Etiqueta já pertence a este Pallet !"), 1}});
        detalhe(m, 0, QStringLiteral("0000100013"),
                {{QStringLiteral("Esta etiqueta não está liberada no sistema."), 1}});
        // Pallet 960 was created for product 101, and this box is of another product.
        detalhe(m, 0, QStringLiteral("0000200014"),
                {{QStringLiteral("Não é possível inserir este produto neste pallet!"), 1}});
        detalhe(m, 0, QStringLiteral("0000100030"), {{QStringLiteral("Esta etiqueta está expedida no sistema !"), 1}});
        // None of the four refusals above may leave a row behind; the count is still the one box
        // transferred.
        QCOMPARE(m.Q_LoteEntrada->rowCount(), 1);

        // The printed list.
        const QString arquivo = m_dir.filePath(QStringLiteral("manual.pdf"));
        // Printed at this point because the list holds exactly one box, which is what the expected
        // "Quantidade Caixas: 1" counts.
        m.Relatorio().salvarPdf(arquivo);
        QProcess p;
        // The last argument "-" makes pdftotext write to standard output. The tool has to be on
        // the path: without it the output is empty and the first expected text is reported as
        // absent.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
        p.waitForFinished(30000);
        const QString texto = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* e :
             {"Pallet Manual", "Pallet: 960", "Quantidade Caixas: 1", "Número de Série", "0000100012", "Data Produção"})
            QVERIFY2(texto.contains(QString::fromUtf8(e)), e);
    }

    // A full pallet: the addition closes it through the pallet window; the box stays where it was.
    void palletCheio()
    {
        TF_PalletManual m(janela.get());
        m.NumEdit1->setValue(963);
        m.NumEdit1Exit();
        detalhe(m, 0, QStringLiteral("0000200013"), {{QStringLiteral("Pallet já concluído!"), 1}});
        // The refusal alone is not enough: the attempt must also have left the pallet's stored
        // situation at 'E'.
        QCOMPARE(valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = 963")).toString(),
                 QStringLiteral("E"));
        QVERIFY(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000200013'"))
                    .isNull());
    }

    // Removal needs no pallet in the window; F2 works although the button is disabled.
    void retirarSemPallet()
    {
        TF_PalletManual m(janela.get());
        QVERIFY(!m.SpeedButton12->isEnabled());
        // The window has no pallet number, so the 960 in the question comes from the box itself,
        // which transferenciaERecusas left there.
        detalhe(m, 1, QStringLiteral("0000100012"),
                {{QStringLiteral("Confirma a retirada da caixa do Pallet 960 ?"), 1}});
        QVERIFY(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100012'"))
                    .isNull());
        // The first removal set id_pallet to NULL, so a second reading of the same box takes the
        // branch for a box on no pallet.
        detalhe(m, 1, QStringLiteral("0000100012"), {{QStringLiteral("Esta caixa não pertence a nenhum pallet !"), 1}});
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
    }

    // Two pallet windows: once the newer one closes, the older one is the module's pallet
    // window again, and the box read in its manual allocation is decoded through it.
    void janelaMaisNovaFechada()
    {
        modulo::Ex_F_Pallet(false);
        // A QPointer turns null by itself when the window is deleted, which lets the test watch
        // the deletion without holding a dangling pointer.
        QPointer<TF_Pallet> nova = F_Pallet;
        QVERIFY(nova && nova != janela.get());
        nova->close();
        // QTRY_VERIFY keeps processing events while it waits, so a deletion that happens only
        // after close() has returned is still seen.
        QTRY_VERIFY(nova.isNull());
        QVERIFY(F_Pallet == janela.get());

        TF_PalletManual m(janela.get());
        // Key and mouse events below travel through real focus, so the window has to be top level,
        // shown and active before the dialog opens.
        m.setWindowFlag(Qt::Window);
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        QString lido;
        bool achada = false;
        QObject escopo;
        // Registered before the click on SpeedButton10, because that click does not return until
        // the modal dialog has closed. The results are carried out in lido and achada and checked
        // afterwards.
        teste::quandoModal(
            QStringLiteral("F_PalletManualDetalhe"),
            [&](QWidget* w) {
                auto* d = static_cast<TF_PalletManualDetalhe*>(w);
                d->Edit1->setFocus();
                QTest::keyClicks(d->Edit1, etiqueta(QStringLiteral("0000100012")));
                QTest::keyClick(d->Edit1, Qt::Key_Return);
                // After Return the field holds just the box number: the whole label text was
                // typed, and 0000100012 is what remains.
                lido = d->Edit1->text();
                achada = !d->Q_LoteEntrada.isEmpty();
                QTest::mouseClick(d->SpeedButton1(), Qt::LeftButton);
            },
            &escopo);
        m.NumEdit1->setValue(960);
        QTest::mouseClick(m.SpeedButton10, Qt::LeftButton); // add a box to pallet 960
        QCOMPARE(lido, QStringLiteral("0000100012"));
        QVERIFY(achada);
    }

    // The removal asks about the pallet the box was read on; a box that another station moved
    // while the question was up is refused and stays where it is.
    void retiradaDeCaixaMovidaDuranteAPergunta()
    {
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = 961 WHERE numero_caixa = '0000100016';"
                                  "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(961)"));
        // Taken before the question appears, since the package functions called from the other
        // connection identify the box by id_lote_entrada, not by its printed number.
        const QVariant caixa = valor(
            QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100016'"));
        QSqlDatabase outra = teste::conectar(QStringLiteral("estacaoManual"));
        TF_PalletManual m(janela.get());
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PalletManualDetalhe"), [&](QWidget* w) {
            auto* d = static_cast<TF_PalletManualDetalhe*>(w);
            d->Edit1->setText(etiqueta(QStringLiteral("0000100016")));
            d->SpeedButton3->click();
            d->SpeedButton2()->click();
            return d->result();
        });
        // The move runs inside the answer to the question, after the window has read pallet 961
        // and before it acts on the Yes. The box goes from 961 to 960 on the second connection.
        r.espera(QStringLiteral("Confirma a retirada da caixa do Pallet 961 ?"), [&](QWidget*) {
            executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:c, NULL)"),
                    {{QStringLiteral("c"), caixa}});
            executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(960, NULL, :c)"),
                    {{QStringLiteral("c"), caixa}});
            return 1; // Sim
        });
        r.espera(QStringLiteral("A caixa não está mais no Pallet 961"), 1);
        guarda([&] { m.SpeedButton12Click(); });
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        // 960 is where the other station put the box. A NULL would mean the removal ignored the
        // move, and 961 that the move never happened.
        QCOMPARE(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100016'"))
                     .toInt(),
                 960);
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
    }

    // A removal whose COMMIT fails is a failure: the error is shown, no success sound plays and
    // the box stays on its pallet.
    void retiradaComCommitQueFalha()
    {
        // A constraint trigger that is INITIALLY DEFERRED fires at COMMIT, so the removal's own
        // statement succeeds and only the commit raises. Its condition matches box 0000100017
        // losing its pallet and nothing else, and the box is placed on 961 before the trigger
        // exists.
        teste::sql(adm,
                   QStringLiteral(
                       "UPDATE tavro_pcp.lote_entrada SET id_pallet = 961 WHERE numero_caixa = '0000100017';"
                       "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(961);"
                       "CREATE FUNCTION tavro_pcp.teste_falha_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "  IF NEW.numero_caixa = '0000100017' AND NEW.id_pallet IS NULL THEN RAISE EXCEPTION 'falha no "
                       "commit simulada'; END IF;"
                       "  RETURN NULL; END $$;"
                       "CREATE CONSTRAINT TRIGGER teste_falha_commit AFTER UPDATE ON tavro_pcp.lote_entrada DEFERRABLE "
                       "INITIALLY DEFERRED "
                       "  FOR EACH ROW EXECUTE FUNCTION tavro_pcp.teste_falha_commit();"));
        // The success sound as a file of its own, told apart from the error sound (a beep).
        QTemporaryDir sons;
        // An empty file is enough, as only its name is looked for in the sound history.
        QFile(sons.filePath(QStringLiteral("Ok.wav"))).open(QIODevice::WriteOnly);
        {
            // The inner scope destroys the QSettings object, which writes the values to the file
            // before the window is used. The command `true` succeeds without playing anything.
            QSettings cfg(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            cfg.setValue(QStringLiteral("module/sound_folder"), sons.path());
            cfg.setValue(QStringLiteral("module/sound_command"), QStringLiteral("true"));
        }
        TF_PalletManual m(janela.get());
        QString mostrado;
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PalletManualDetalhe"), [&](QWidget* w) {
            auto* d = static_cast<TF_PalletManualDetalhe*>(w);
            d->Edit1->setText(etiqueta(QStringLiteral("0000100017")));
            d->SpeedButton3->click();
            som::limparHistorico(); // the reading's own sound
            d->SpeedButton2()->click();
            return d->result();
        });
        r.espera(QStringLiteral("Confirma a retirada da caixa do Pallet 961 ?"), 1);
        // The message is copied while the error dialog still exists; the check comes after it has
        // closed.
        r.espera(QStringLiteral("F_Erro"), [&](QWidget* w) {
            mostrado = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
            return 1;
        });
        guarda([&] { m.SpeedButton12Click(); });
        // Dropped ahead of the checks, because a failing check leaves the slot at once and the
        // trigger would stay in the shared database.
        teste::sql(adm, QStringLiteral("DROP TRIGGER teste_falha_commit ON tavro_pcp.lote_entrada; DROP FUNCTION "
                                       "tavro_pcp.teste_falha_commit()"));
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY2(mostrado.contains(QStringLiteral("falha no commit simulada")), qPrintable(mostrado));
        const QStringList tocados = som::historico();
        {
            QSettings cfg(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            cfg.remove(QStringLiteral("module/sound_folder"));
            cfg.remove(QStringLiteral("module/sound_command"));
        }
        QVERIFY2(!tocados.join(QLatin1Char(',')).contains(QStringLiteral("Ok.wav")),
                 qPrintable(tocados.join(QLatin1Char(','))));
        // The failed commit rolled the removal back, so the box is still on 961.
        QCOMPARE(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100017'"))
                     .toInt(),
                 961);
    }
};

// QTEST_MAIN supplies main(). The .moc included after it is needed because a class with Q_OBJECT
// is defined in a .cpp file.
QTEST_MAIN(TstPalletManual)
#include "tst_palletmanual.moc"
