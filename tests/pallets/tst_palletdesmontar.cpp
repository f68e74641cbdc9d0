// Taking pallets apart and boxes off their pallet: the readers' refusals, addressed
// pallets, the box dialog in removal mode, and two sessions moving one box at once.
#include "Banco.h"
#include "Erros.h"
#include "LeitorSerial.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "Pty.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletDesmontar.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSerialPort>
#include <QSettings>
#include <QSqlError>
#include <QTest>
#include <QToolButton>
#include <thread>

using namespace tavro;

// The slots share one planted database, one administration connection and one pallet window, and
// they run in the order they are declared. Each case builds on the rows that initTestCase plants
// or adds its own: 950 is taken apart by keyboard, 951 stays addressed, 952 loses boxes one at a
// time and 953 receives one. Dialog behaviour is driven through scripted answers, while the
// outcome is read back by SQL through the administration connection. Changing the pallet of a
// planted box can therefore upset a later slot.
class TstPalletDesmontar : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // Parent of the dialogs built directly in the tests and the entry point for those opened by
    // its buttons; it has to outlive them.
    std::unique_ptr<TF_Pallet> janela;

    // Reads through the administration connection, so a change made by another session shows up
    // here once that session has committed it.
    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }

private slots:
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm));
        // Order matters inside this script: the address exists before pallet 951 refers to it, and
        // the pallets exist before boxes point at them. The boxes are attached with plain updates
        // rather than the package routines, so the last statement runs atualiza_situacao for each
        // pallet afterwards. The result is three boxes on 950, one on 951, two on 952 and none on
        // 953.
        teste::sql(
            adm,
            QStringLiteral(
                "UPDATE tavro_pcp.parametros SET mensagem_automatica = 0;"
                "INSERT INTO tavro_mat.endereco_almoxarifado VALUES (1, 'C01-R01-N1', 1, 1);"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, id_endereco_almoxarifado) "
                "VALUES (950, 'N', 101, NULL), (951, 'N', 101, 1), (952, 'N', 101, NULL), (953, 'N', 101, NULL);"
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 950 WHERE numero_caixa IN ('0000100005', '0000100006', "
                "'0000100007');"
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 951 WHERE numero_caixa = '0000100008';"
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 952 WHERE numero_caixa IN ('0000100009', '0000100010');"
                "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(id_pallet) FROM tavro_pcp.pallet"));
        janela = teste::janelaPallet();
    }
    void cleanupTestCase()
    {
        // The window goes first, while the module it works with is still initialised.
        janela.reset();
        modulo::LibExit();
    }

    void leiturasRecusadas_data()
    {
        QTest::addColumn<QString>("leitura");
        QTest::addColumn<QString>("mensagem");
        // The reading goes straight to the packet handler, so the upper-casing that the edit field
        // does for typed text does not apply and the small p is refused.
        QTest::newRow("lower-case p from the serial reader")
            << "p950"
            << "Código de Barras de Pallet Inválido! Formato Aceito P999999!";
        QTest::newRow("box label") << "0000100005261214018250"
                                   << "Código de Barras de Pallet Inválido!";
        QTest::newRow("unknown pallet") << "P99999"
                                        << "Pallet não cadastrado !";
        // The leading capital P is enough to get past the format message; the rest is not a
        // number, and the reading ends as an unknown pallet instead.
        QTest::newRow("letters") << "PABC'; --"
                                 << "Pallet não cadastrado !";
        // Pallet 951 was planted at address 1, so it exists and is found, yet must be refused
        // before anything can be confirmed.
        QTest::newRow("addressed pallet") << "P951"
                                          << "Operação não permitida! É necessário desfazer o Endereçamento do Pallet!";
    }
    void leiturasRecusadas()
    {
        QFETCH(QString, leitura);
        QFETCH(QString, mensagem);
        TF_PalletDesmontar d(janela.get());
        teste::Roteiro r;
        // The expected prompt is registered before the reading is delivered, because the message
        // comes up during that call and needs its answer waiting.
        r.espera(mensagem, 1);
        d.ComDataPacketLeitorPacket(leitura);
        QCOMPARE(r.verificar(), QString());
        // A refused reading must leave the confirm button disabled, so that there is nothing to
        // take apart by mistake.
        QVERIFY(!d.SpeedButton2()->isEnabled());
    }

    // Whatever a reader sends: a message or silence, never a crash or a changed row.
    void leiturasQuaisquer()
    {
        // Snapshot of which pallet each box is on, as one ordered string: box 7 on pallet 950 and
        // box 8 on none would give "7:950,8:0". Without the coalesce, a box with no pallet would
        // turn its whole entry into NULL, string_agg would skip it, and a change to that box could
        // go unnoticed.
        const QString antes =
            valor(QStringLiteral("SELECT string_agg(id_lote_entrada || ':' || coalesce(id_pallet, 0), ',' "
                                 "ORDER BY id_lote_entrada) FROM tavro_pcp.lote_entrada"))
                .toString();
        // The list mixes empty and blank text, a bare prefix, numbers too long for any integer
        // type, a sign, an exponent, SQL quotes, and non-ASCII text with an embedded NUL. The 22
        // quotes have the length of a real box label, and the last entry is a well-formed label of
        // a box that sits on pallet 952, so a valid reading must change nothing either.
        const QStringList leituras{QString(),
                                   QStringLiteral(" "),
                                   QStringLiteral("P"),
                                   QString(10000, u'9'),
                                   QStringLiteral("P") + QString(40, u'9'),
                                   QStringLiteral("P-1"),
                                   QStringLiteral("P1e5"),
                                   QStringLiteral("'; DELETE FROM tavro_pcp.pallet; --"),
                                   QStringLiteral("çãõ€\u0000\t"),
                                   QString(22, u'\''),
                                   QStringLiteral("0000100009261214018250")};
        for (const QString& l : leituras) {
            teste::Roteiro r; // prompts are answered "no" and ignored here
            TF_PalletDesmontar d(janela.get());
            // This call is not wrapped in guarda, unlike the two below, so an exception leaving
            // the handler would fail the test.
            d.ComDataPacketLeitorPacket(l);
            TF_PalletConsulta c(janela.get());
            guarda([&] { c.ComDataPacket2Packet(l); });
            // The same text goes in a second time as typed input, since the packet handler and the
            // search button are separate ways into the dialog.
            c.Edit1->setText(l);
            guarda([&] { c.SpeedButton1Click(); });
        }
        QCOMPARE(valor(QStringLiteral("SELECT string_agg(id_lote_entrada || ':' || coalesce(id_pallet, 0), ',' "
                                      "ORDER BY id_lote_entrada) FROM tavro_pcp.lote_entrada"))
                     .toString(),
                 antes);
    }

    // The keyboard edit turns "p950" into P950; confirming releases every box.
    void desmontarPeloTeclado()
    {
        teste::Roteiro r;
        // The lambda runs while B_DesmontarClick, called further down, has the dialog open.
        // QCOMPARE cannot be used inside it because it returns no value, so a failed check returns
        // 0 before the confirm click. The boxes then stay on 950 and the count after the dialog
        // exposes it.
        r.espera(QStringLiteral("F_PalletDesmontar"), [](QWidget* w) {
            auto* d = static_cast<TF_PalletDesmontar*>(w);
            d->EdtCodBar->setFocus();
            QTest::keyClicks(d->EdtCodBar, QStringLiteral("p950"));
            if (d->EdtCodBar->text() != QLatin1String("P950"))
                return 0;
            QTest::keyClick(d->EdtCodBar, Qt::Key_Return);
            // Three rows for the three boxes planted on 950; only with the pallet loaded may the
            // confirm button be enabled.
            if (d->Q_Pallet_Item->rowCount() != 3 || !d->SpeedButton2()->isEnabled())
                return 0;
            d->SpeedButton2()->click();
            return d->result();
        });
        janela->B_DesmontarClick();
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_pallet = 950")).toInt(), 0);
        // Taking a pallet apart keeps its row: a deleted pallet would give an empty value here
        // instead of E.
        QCOMPARE(valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = 950")).toString(),
                 QStringLiteral("E"));
    }

    // The routine fails (the pallet went away meanwhile): the error is shown, the dialog closes.
    void desmontarQueFalha()
    {
        // The pallet has no boxes and belongs to this case alone, so deleting it halfway disturbs
        // no other slot.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto) VALUES (954, 'N', 101)"));
        teste::Roteiro r;
        // Starts at a value that is neither Accepted nor Rejected, so a script that never ran
        // cannot pass the last comparison.
        int resultado = -1;
        r.espera(QStringLiteral("F_PalletDesmontar"), [this, &resultado](QWidget* w) {
            auto* d = static_cast<TF_PalletDesmontar*>(w);
            d->ComDataPacketLeitorPacket(QStringLiteral("P954"));
            // The deletion has to fall between the reading and the confirmation: earlier, the
            // reading itself would be refused as an unknown pallet and the routine's failure would
            // not be reached.
            teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.pallet WHERE id_pallet = 954"));
            guarda([d] { d->SpeedButton2Click(); });
            resultado = d->result();
            return resultado;
        });
        r.espera(QStringLiteral("F_Erro"), 1);
        janela->B_DesmontarClick();
        QCOMPARE(r.verificar(), QString());
        // The dialog closes as Accepted even though the routine failed, so for a caller that
        // result means the dialog is finished, not that the pallet was taken apart.
        QCOMPARE(resultado, int(QDialog::Accepted));
    }

    // The first block drives a dialog built here, with removal mode set by hand, to check both
    // refusals. The second goes through the window's own button, which has to put the dialog into
    // removal mode itself, and removes box 0000100009 from pallet 952.
    void retirarCaixa()
    {
        const auto ler = [](TF_PalletConsulta* c, const QString& texto) {
            c->Edit1->setText(texto);
            c->SpeedButton1->click();
        };
        {
            // A shipped box is not found; a box without pallet cannot be removed.
            TF_PalletConsulta c(janela.get());
            c.retirar = true;
            teste::Roteiro r;
            r.espera(QStringLiteral("Caixa não localizada !"), 1);
            ler(&c, QStringLiteral("0000100030261214018250"));
            QVERIFY(!c.SpeedButton4->isEnabled());
            r.espera(QStringLiteral("Esta caixa não pertence a nenhum pallet !"), 1);
            ler(&c, QStringLiteral("0000100020261214018250"));
            // A box without a pallet is still found, so the button becomes enabled; the refusal
            // comes only when the removal is confirmed.
            QVERIFY(c.SpeedButton4->isEnabled());
            c.SpeedButton4->click();
            QCOMPARE(r.verificar(), QString());
        }
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PalletConsulta"), [](QWidget* w) {
            auto* c = static_cast<TF_PalletConsulta*>(w);
            c->Edit1->setText(QStringLiteral("0000100009261214018250"));
            c->SpeedButton1->click();
            c->SpeedButton4->click();
            return 1;
        });
        r.espera(QStringLiteral("Caixa retirada do Pallet !"), 1);
        janela->findChild<QAbstractButton*>(QStringLiteral("B_Retirar"))->setEnabled(true);
        janela->B_RetirarClick();
        QCOMPARE(r.verificar(), QString());
        // The column must be NULL, not merely different from 952: the box is free to go onto any
        // pallet again.
        QVERIFY(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100009'"))
                    .isNull());
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
    }

    // The box dialog with a serial reader, also after being minimised: a reading arrives through the
    // port and the box leaves its pallet.
    void leitorSerialDaRetirada()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        // Maps the name COM9 to one end of the pseudo-terminal pair. The settings object is a
        // temporary, so it is destroyed at the end of the statement and the value is written to
        // the file before the dialog opens.
        QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
            .setValue(QStringLiteral("serial/COM9"), pty.a());
        // PORT.INI keeps ports remembered from earlier use; starting without it stops an old
        // choice from entering this case.
        QFile::remove(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")));
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = 952 WHERE numero_caixa = '0000100011';"
                                  "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(952)"));
        // Only the row of this station is switched to a serial reader on COM9. It must be done
        // before the dialog is shown, which is when the port is expected to be open.
        executa(adm,
                QStringLiteral(
                    "UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = 'S', porta_leitor = :p WHERE estacao = :e"),
                {{QStringLiteral("p"), QStringLiteral("COM9")}, {QStringLiteral("e"), NomeEstacao()}});
        {
            TF_PalletConsulta c(janela.get());
            c.setWindowFlag(Qt::Window);
            c.retirar = true;
            c.show();
            QVERIFY(QTest::qWaitForWindowExposed(&c));
            QVERIFY(c.ComPort2->aberto());
            // Minimised and restored, the window still reads.
            c.showMinimized();
            QTest::qWait(50);
            c.showNormal();
            QVERIFY(QTest::qWaitForWindowExposed(&c));
            QVERIFY(c.ComPort2->aberto());
            // The test holds the other end of the pair and plays the reader: what it writes here
            // arrives at the dialog's port.
            QSerialPort outra(pty.b());
            QVERIFY(outra.open(QIODevice::ReadWrite));
            outra.write(QByteArrayLiteral("0000100011261214018250\r\n"));
            outra.flush();
            // The bytes arrive through the event loop, so the comparison is retried until they do.
            // The first ten characters of the label are the box number, here 0000100011.
            QTRY_COMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(),
                         QStringLiteral("0000100011"));
            teste::Roteiro r;
            r.espera(QStringLiteral("Caixa retirada do Pallet !"), 1);
            c.SpeedButton4->click();
            QCOMPARE(r.verificar(), QString());
            // Confirming the removal releases the port while the dialog object still exists, so
            // another window can open it.
            QVERIFY(!c.ComPort2->aberto());
        }
        // Later slots open the same dialog on this station, and the terminal pair behind COM9 ends
        // with this one.
        executa(adm, QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = 'T' WHERE estacao = :e"),
                {{QStringLiteral("e"), NomeEstacao()}});
        QVERIFY(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100011'"))
                    .isNull());
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
    }

    // Removal confirms against the pallet the dialog showed: a box that another station moved
    // to another pallet meanwhile is refused and stays where it is.
    void retiradaDeCaixaMovida()
    {
        // Pallet 955 starts with the box and 956 starts empty, so the final pallet number tells
        // whether the move by the other station survived.
        teste::sql(adm,
                   QStringLiteral("INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto) VALUES (955, "
                                  "'N', 101), (956, 'N', 101);"
                                  "UPDATE tavro_pcp.lote_entrada SET id_pallet = 955 WHERE numero_caixa = '0000100014';"
                                  "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(955)"));
        const QVariant caixa = valor(
            QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100014'"));
        TF_PalletConsulta c(janela.get());
        c.setWindowFlag(Qt::Window);
        c.retirar = true;
        c.show();
        c.activateWindow();
        // The dialog confirms by key, and Qt delivers shortcuts only to the active window, so
        // typing waits for the activation.
        QTRY_COMPARE(QApplication::activeWindow(), &c);
        c.Edit1->setFocus();
        QTest::keyClicks(c.Edit1, QStringLiteral("0000100014261214018250"));
        QTest::keyClick(c.Edit1, Qt::Key_Return);
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("id_pallet")).toInt(), 955);
        // A second connection plays the other station. The dialog has already loaded the box with
        // pallet 955, and from here on what it shows is out of date.
        QSqlDatabase outra = teste::conectar(QStringLiteral("estacaoRetirada"));
        executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:c, NULL)"),
                {{QStringLiteral("c"), caixa}});
        executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(956, NULL, :c)"),
                {{QStringLiteral("c"), caixa}});
        teste::Roteiro r;
        r.espera(QStringLiteral(
                     "A caixa não está mais no Pallet 955: foi movida por outra estação. Leia a etiqueta novamente."),
                 1);
        QTest::keyClick(&c, Qt::Key_F5);
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100014'"))
                     .toInt(),
                 956);
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
    }

    // Taking apart one of the pallets of a collective address leaves the address occupied
    // while another pallet stands there.
    void desmontarMantemEnderecoOcupado()
    {
        // Address 5 has three positions and is marked occupied, with pallets 957 and 958 both
        // standing on it.
        teste::sql(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, "
                "  tipo_endereco, numero_posicoes) VALUES (5, 'C01-COLETIVO', 1, 1, 'C', 3);"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, id_endereco_almoxarifado) "
                "  VALUES (957, 'N', 101, 5), (958, 'N', 101, 5);"));
        const QString alocado =
            QStringLiteral("SELECT alocado FROM tavro_mat.endereco_almoxarifado WHERE id_endereco_almoxarifado = 5");
        QSqlDatabase outra = teste::conectar(QStringLiteral("estacaoDesmontar"));
        // The dialog turns away an addressed pallet, so the routine is called directly. With 957
        // gone, 958 still holds the address and alocado stays 1; after 958 goes too, it drops to
        // 0.
        executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__desmontar_pallet(957, 0)"));
        QCOMPARE(valor(alocado).toInt(), 1);
        QCOMPARE(valor(QStringLiteral("SELECT id_endereco_almoxarifado FROM tavro_pcp.pallet WHERE id_pallet = 958"))
                     .toInt(),
                 5);
        executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__desmontar_pallet(958, 0)"));
        QCOMPARE(valor(alocado).toInt(), 0);
    }

    // One session takes the box off pallet 952 while another puts it on pallet 953:
    // the second waits for the first and then finds the box free.
    void duasSessoesNaMesmaCaixa()
    {
        QSqlDatabase a = teste::conectar(QStringLiteral("sessaoA"));
        const QVariant caixa = valor(
            QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100010'"));
        // The explicit transaction keeps the box locked after the removal below, until the commit;
        // with autocommit the second session would have nothing to wait for.
        QVERIFY(a.transaction());
        executa(a, QStringLiteral("SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:c, NULL)"),
                {{QStringLiteral("c"), caixa}});
        // The thread replaces this text only when its call ends: empty for success, the message
        // for a refusal. While it still reads "not run", the call has not returned.
        QString erroB = QStringLiteral("not run");
        std::thread b([&] {
            {
                // Qt allows a connection to be used only in the thread that created it, so the
                // session is opened in here. The inner block destroys the handle before
                // removeDatabase, which needs the connection to be no longer in use.
                QSqlDatabase db = teste::conectar(QStringLiteral("sessaoB"));
                try {
                    executa(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(953, NULL, :c)"),
                            {{QStringLiteral("c"), caixa}});
                    erroB.clear();
                } catch (const Erro& e) {
                    erroB = e.mensagem();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("sessaoB"));
        });
        // Gives the second session time to connect and reach the locked box before its state is
        // checked.
        QTest::qWait(300);
        QCOMPARE(erroB, QStringLiteral("not run")); // still waiting for the box
        QVERIFY(a.commit());
        // Joining comes before the result is read, so the thread has finished writing it and its
        // change is committed.
        b.join();
        QCOMPARE(erroB, QString());
        QCOMPARE(valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100010'"))
                     .toInt(),
                 953);
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
        // Removing it twice at once: the second session gets a clear refusal.
        QVERIFY(a.transaction());
        // The box is now on pallet 953. This session takes it off and holds the lock while the
        // other tries the same removal.
        executa(a, QStringLiteral("SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:c, NULL)"),
                {{QStringLiteral("c"), caixa}});
        std::thread b2([&] {
            {
                QSqlDatabase db = teste::conectar(QStringLiteral("sessaoC"));
                try {
                    executa(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:c, NULL)"),
                            {{QStringLiteral("c"), caixa}});
                    erroB.clear();
                } catch (const Erro& e) {
                    erroB = e.mensagem();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("sessaoC"));
        });
        QTest::qWait(300);
        QVERIFY(a.commit());
        b2.join();
        // Either wording counts as a clear refusal. An empty text, meaning that both removals
        // succeeded, fails this check.
        QVERIFY2(erroB.contains(QStringLiteral("outro pallet")) || erroB.contains(QStringLiteral("não pertence")),
                 qPrintable(erroB));
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
    }
};

QTEST_MAIN(TstPalletDesmontar)
#include "tst_palletdesmontar.moc"
