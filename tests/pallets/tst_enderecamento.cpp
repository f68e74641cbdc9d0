// Pallet addressing: readings refused before an address, malformed or unknown pallets,
// a batch re-applied on every reading, collective and blocked addresses, taking out,
// and two sessions filling the last position of an address.
#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "NumEdit.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_ConsultaEtiqueta.h"
#include "U_Datamodule_Library.h"
#include "U_EnderecamentoCaixaTransferencia.h"
#include "U_EnderecamentoPallet.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletManual.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <thread>

using namespace tavro;

// The tests share one database and build on each other in the order they are declared. Pallets
// left at address 102 by loteNumEnderecoLivre are used by saida, the box moved by
// transferenciaDeCamara is looked up in consultaEtiqueta, and the addresses 111 and 112 added by
// leituraNaoReaplicaOLote serve the blocking tests. Moving a test, or running one alone, can
// change its result.
class TstEnderecamento : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // Parent of the windows under test. Each test creates and drops its own window, while this one
    // lives from initTestCase to cleanupTestCase.
    std::unique_ptr<TF_Pallet> janela;

    // Runs on the administration connection, so the checks see what is stored in the database and
    // not what a window believes it has written.
    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }
    // Null when the pallet stands at no address. The tests ask isNull() for that case, because
    // toInt() would turn it into 0.
    QVariant enderecoDo(int pallet)
    {
        return valor(
            QStringLiteral("SELECT id_endereco_almoxarifado FROM tavro_pcp.pallet WHERE id_pallet = %1").arg(pallet));
    }
    // Opens a fresh addressing window, with no address and an empty batch. The caller owns it;
    // when it is destroyed it leaves the children of its parent, so it is not deleted twice.
    std::unique_ptr<TF_EnderecamentoPallet> abrir()
    {
        auto e = std::make_unique<TF_EnderecamentoPallet>(janela.get());
        // With a parent and without this flag the widget would be embedded in the parent instead
        // of being a window of its own. It must come before show(), because changing the flag
        // hides a widget that is already visible.
        e->setWindowFlag(Qt::Window);
        e->show();
        (void)QTest::qWaitForWindowExposed(e.get());
        return e;
    }
    // A keyboard reader: the reading typed into the reader field and Enter.
    void digitar(TF_EnderecamentoPallet* e, const QString& texto)
    {
        // The field is cleared first, or the new reading would be typed behind whatever an earlier
        // one left there.
        e->EdtCodBar->setFocus();
        e->EdtCodBar->clear();
        QTest::keyClicks(e->EdtCodBar, texto);
        QTest::keyClick(e->EdtCodBar, Qt::Key_Return);
    }
    // Types a value into a numeric field (its old text replaced), leaving the focus there.
    static void teclar(TNumEdit* campo, const QString& texto)
    {
        campo->setFocus();
        campo->selectAll();
        QTest::keyClicks(campo, texto);
    }
    void endereco(TF_EnderecamentoPallet* e, int busca)
    {
        // Setting the value from code moves no focus, so the exit handler has to be called by
        // hand. The number is the "busca" of the address, which in all the rows added here equals
        // its id.
        e->nEdtEndereco->setValue(busca);
        guarda([e] { e->edtEnderecoExit(); });
    }
    // A reading that shows one message containing `trecho` and writes nothing.
    void recusa(TF_EnderecamentoPallet* e, const QString& leitura, const QString& trecho)
    {
        // A snapshot of every pallet with its address, such as "976:0,977:0,978:103". The coalesce
        // is needed because joining a null gives null and string_agg skips nulls, so pallets
        // without an address would drop out of the comparison.
        const QString antes =
            valor(QStringLiteral("SELECT string_agg(id_pallet || ':' || coalesce(id_endereco_almoxarifado, 0), ',' "
                                 "ORDER BY id_pallet) FROM tavro_pcp.pallet"))
                .toString();
        teste::Roteiro r;
        // The message is matched by a part of its text, so a caller can pass just the end of a
        // long message.
        r.espera(trecho, 1);
        guarda([&] { e->ComDataPacketLeitorPacket(leitura); });
        // A failed check here leaves only this helper and the calling test goes on, so the reading
        // is put in the message to tell which call failed.
        QVERIFY2(r.verificar().isEmpty(), qPrintable(leitura + QStringLiteral(": ") + r.verificar()));
        // Comparing all pallets, not only the one read, also catches a refused reading that moves
        // some other pallet.
        QCOMPARE(
            valor(QStringLiteral("SELECT string_agg(id_pallet || ':' || coalesce(id_endereco_almoxarifado, 0), ',' "
                                 "ORDER BY id_pallet) FROM tavro_pcp.pallet"))
                .toString(),
            antes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm));
        // Address 101 is single and free, 102 is of the free type, 103 is collective with two
        // positions that pallets 978 and 979 already fill, and 104 is blocked. The block needs
        // both the situation 'B' and a history row, as the reason in the message comes from that
        // row. Pallets 970 to 975 are in situation 'C' and can be put away; 976 is open ('A') and
        // 977 is ended ('E').
        teste::sql(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_mat.almoxarifado VALUES (1, 'Expedição', 1);"
                "INSERT INTO tavro_mat.motivo_bloqueio_endereco VALUES (1, 'Manutenção do piso');"
                "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, "
                "busca, "
                "  codigo_almoxarifado, tipo_endereco, numero_posicoes, situacao) VALUES "
                "  (101, 'C01-U1', 1, 0, 101, 1, 'U', NULL, 'L'), (102, 'C01-LIVRE', 1, 0, 102, 1, 'L', NULL, 'L'),"
                "  (103, 'C01-COL', 1, 0, 103, 1, 'C', 2, 'L'), (104, 'C01-U2', 1, 0, 104, 1, 'U', NULL, 'B');"
                "INSERT INTO tavro_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, tipo, "
                "id_motivo_bloqueio_endereco) "
                "  VALUES (104, 'B', 1);"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) "
                "  SELECT n, 'N', 101, 'C' FROM generate_series(970, 975) n;"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) VALUES (976, 'N', 101, "
                "'A'), (977, 'N', 101, 'E');"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao, "
                "id_endereco_almoxarifado) "
                "  VALUES (978, 'N', 101, 'C', 103), (979, 'N', 101, 'C', 103);"));
        janela = teste::janelaPallet();
    }
    void cleanupTestCase()
    {
        // The window is released before the module shuts down. Left to the destructor of the test
        // object, it would still be alive during LibExit.
        janela.reset();
        modulo::LibExit();
    }

    // Each reading breaks one rule and must give its own message, write nothing and keep out of
    // the batch. An address is set as soon as its absence has been tested, since without one the
    // later readings would all be refused for that reason.
    void leiturasRecusadas()
    {
        auto e = abrir();
        recusa(e.get(), QStringLiteral("P970"),
               QStringLiteral("É necessário informar o Endereço antes de realizar a leitura do Pallet."));
        endereco(e.get(), 102);
        QCOMPARE(e->V_ID_ENDERECO, 102.0);
        recusa(e.get(), QStringLiteral("X12"), QStringLiteral("A 1° posição deve ser \"P\" e foi lido \"X\""));
        recusa(e.get(), QStringLiteral("P12A"), QStringLiteral("O N° do Pallet lido \"12A\" deve ser numérico!"));
        recusa(e.get(), QStringLiteral("P99999"), QStringLiteral("Pallet \"99999\" não encontrado!"));
        recusa(e.get(), QStringLiteral("P"), QStringLiteral("O N° do Pallet lido \"\" deve ser numérico!"));
        // Twenty digits do not fit an integer. The number must be refused as not numeric before it
        // is used as a pallet number, and only the end of the message is compared.
        recusa(e.get(), QStringLiteral("P99999999999999999999"), QStringLiteral("deve ser numérico!"));
        // A sign is refused too, so only plain digits count as a pallet number.
        recusa(e.get(), QStringLiteral("P-5"), QStringLiteral("O N° do Pallet lido \"-5\" deve ser numérico!"));
        // Address labels with a huge or no number find no address: the address is cleared.
        for (const char* rotulo : {"E99999999999999999999", "E"}) {
            // An address is put in use again on each pass, otherwise the zero checked at the end
            // would show nothing.
            endereco(e.get(), 102);
            teste::Roteiro r;
            r.espera(QString(), 1); // any message: "não encontrado" for a number, none for an empty label
            guarda([&] { e->ComDataPacketLeitorPacket(QString::fromLatin1(rotulo)); });
            // A number too large must end as an ordinary message or as no message, not as a
            // database error window. The script result is not checked here because the two labels
            // differ in whether they show a message.
            QVERIFY(!r.vistos().contains(QStringLiteral("F_Erro")));
            QCOMPARE(e->V_ID_ENDERECO, 0.0);
        }
        // The address labels above left no address in use. Without this line pallets 976 and 977
        // would be refused for the missing address and not for their situation.
        endereco(e.get(), 102);
        recusa(e.get(), QStringLiteral("P976"),
               QStringLiteral("Operação não permitida! O Pallet \"976\" está \"ABERTO\" !"));
        recusa(e.get(), QStringLiteral("P977"),
               QStringLiteral("Operação não permitida! O Pallet \"977\" está \"ENCERRADO\" !"));
        // None of the refused readings may have entered the batch, even those made with a good
        // address in use.
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 0);
    }

    // A free address is never full; every reading puts the whole batch away again.
    void loteNumEnderecoLivre()
    {
        // The pallets put away here stay at address 102 after the test, and the taking-out test
        // starts from them.
        auto e = abrir();
        endereco(e.get(), 102);
        for (int p = 970; p <= 972; ++p) {
            // No dialog is scripted, so each of the three readings is expected to go through
            // without a message.
            teste::Roteiro r;
            e->ComDataPacketLeitorPacket(QStringLiteral("P%1").arg(p));
            QCOMPARE(r.verificar(), QString());
            QCOMPARE(enderecoDo(p).toInt(), 102);
        }
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 3);
        // The batch is kept as a ready-made list for SQL, in reading order and separated by a
        // comma and a space, so its exact text matters.
        QCOMPARE(e->clausula_in, QStringLiteral("970, 971, 972"));
        QCOMPARE(e->Q_EnderecamentoPallet->registro(0).value(QStringLiteral("endereco")).toString(),
                 QStringLiteral("102 - C01-LIVRE"));
        // Leaving the address unchanged keeps the batch; a new address starts a new one.
        endereco(e.get(), 102);
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 3);
        // Address 101 is only entered and receives no pallet. It has to stay empty until the last
        // test, where two sessions compete for its single position.
        endereco(e.get(), 101);
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 0);
    }

    // A refused address must also clear the field, so that the number of an address the window did
    // not accept does not stay in view.
    void enderecosRecusados()
    {
        auto e = abrir();
        teste::Roteiro r;
        // The "2 Pallets" appear twice with different meanings: the capacity from numero_posicoes,
        // then the count of pallets 978 and 979. The lines of the message are separated by \r.
        r.espera(QStringLiteral(
                     "OPERAÇÃO NÃO PERMITIDA!\rEndereço Almoxarifado é do tipo Coletivo com Capacidade para 2 Pallets\r"
                     "e já existe(m) 2 Pallets endereçados."),
                 1);
        endereco(e.get(), 103);
        QCOMPARE(e->nEdtEndereco->Value(), 0.0);
        r.espera(QStringLiteral(
                     "Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: \"Manutenção do piso\" !"),
                 QMessageBox::Ok);
        endereco(e.get(), 104);
        // Address 999 exists in no table, so this is the refusal for an unknown number, in
        // contrast to the two addresses above that exist but cannot be used.
        r.espera(QStringLiteral("Endereço não encontrado ou não disponível!"), 1);
        endereco(e.get(), 999);
        // One script covers the three refusals and is checked once, after the last of them.
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(e->V_ID_ENDERECO, 0.0);
    }

    // Saída: address labels are ignored, pallets leave their address without one named.
    void saida()
    {
        // Starts from pallets 970, 971 and 972 at address 102, as left by loteNumEnderecoLivre.
        auto e = abrir();
        e->setOperacao(u'S');
        teste::Roteiro r;
        // With the operation 'S' this label must neither raise a message nor become the address of
        // the readings that follow.
        e->ComDataPacketLeitorPacket(QStringLiteral("E101"));
        e->ComDataPacketLeitorPacket(QStringLiteral("P970"));
        e->ComDataPacketLeitorPacket(QStringLiteral("P971"));
        QCOMPARE(r.verificar(), QString());
        // The address is emptied, not replaced: no address has been named, and 101 from the
        // ignored label must not appear either.
        QVERIFY(enderecoDo(970).isNull());
        QVERIFY(enderecoDo(971).isNull());
        QCOMPARE(enderecoDo(972).toInt(), 102);
        // The address still counts as occupied because 972 is there. Taking out two of its three
        // pallets must not set alocado to 0.
        QCOMPARE(valor(QStringLiteral(
                           "SELECT alocado FROM tavro_mat.endereco_almoxarifado WHERE id_endereco_almoxarifado = 102"))
                     .toInt(),
                 1);
    }

    // Chamber transfer: the list, a stale list, equal chambers, a mixing refusal after
    // earlier boxes moved, and a move without destination address.
    // Each search button opens the search with its own column and operator preset.
    void presetsDaPesquisa_data()
    {
        // The columns are the window to open, the object name of its button, and the texts that
        // the two combo boxes of the search must show. Object names are matched with their case:
        // b_Camara belongs to the addressing window and b_camara to the transfer window.
        QTest::addColumn<QString>("tela");
        QTest::addColumn<QString>("botao");
        QTest::addColumn<QString>("coluna");
        QTest::addColumn<QString>("operador");
        QTest::newRow("manual allocation: pallets") << "manual"
                                                    << "SpeedButton1"
                                                    << "Descrição"
                                                    << "Contendo";
        QTest::newRow("addressing: chambers") << "enderecamento"
                                              << "b_Camara"
                                              << "Código"
                                              << "Iniciado";
        QTest::newRow("addressing: addresses") << "enderecamento"
                                               << "b_endereco"
                                               << "Descrição"
                                               << "Iniciado";
        QTest::newRow("transfer: origin chamber") << "transferencia"
                                                  << "b_camara"
                                                  << "Descrição"
                                                  << "Contendo";
        QTest::newRow("transfer: destination chamber") << "transferencia"
                                                       << "btnCamaraDestino"
                                                       << "Descrição"
                                                       << "Contendo";
        QTest::newRow("transfer: origin address") << "transferencia"
                                                  << "btnEnderecoOrigem"
                                                  << "Descrição"
                                                  << "Contendo";
        QTest::newRow("transfer: destination address") << "transferencia"
                                                       << "btnEnderecoDestino"
                                                       << "Descrição"
                                                       << "Contendo";
    }
    void presetsDaPesquisa()
    {
        QFETCH(QString, tela);
        QFETCH(QString, botao);
        QFETCH(QString, coluna);
        QFETCH(QString, operador);
        // Held as a plain QWidget because the three windows have different classes and the rest of
        // the test needs only their common base.
        std::unique_ptr<QWidget> w;
        if (tela == QLatin1String("manual")) {
            w = std::make_unique<TF_PalletManual>(janela.get());
        } else if (tela == QLatin1String("enderecamento")) {
            w = std::make_unique<TF_EnderecamentoPallet>(janela.get());
        } else {
            // Both chambers are filled in before the buttons are tried, as two of the four
            // transfer rows search for addresses, which lie inside a chamber. Equal chambers do no
            // harm here because no transfer is started.
            auto t = std::make_unique<TF_EnderecamentoCaixaTransferencia>(janela.get());
            t->EditOrigem->setValue(10);
            t->EditDestino->setValue(10);
            w = std::move(t);
        }
        w->setWindowFlag(Qt::Window);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QString vistaColuna, vistoOperador;
        teste::Roteiro r;
        // The presets are read while the search is open and copied out, since the dialog is gone
        // once the click returns. Answering Rejected closes it without a choice, so the window
        // behind it takes over nothing.
        r.espera(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            vistaColuna = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText();
            vistoOperador = d->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->currentText();
            return int(QDialog::Rejected);
        });
        // Looked up by the base class of Qt buttons, so that the same line finds a push button as
        // well as a tool button.
        auto* b = w->findChild<QAbstractButton*>(botao);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        // Compared outside the handler, where a failure ends the test itself and not just the
        // lambda.
        QCOMPARE(vistaColuna, coluna);
        QCOMPARE(vistoOperador, operador);
    }

    void transferenciaDeCamara()
    {
        // The fields of the window take the chamber's code, while the tables hold its id: code 10
        // is id 1 and code 20 is id 2. Five boxes are placed in chamber 1, one of them at address
        // 102. Address 201 refuses to mix products and already holds box 0000100026, so it accepts
        // only boxes of that product.
        teste::sql(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, "
                "busca, "
                "  codigo_almoxarifado, tipo_endereco, permite_misturar_produtos) VALUES (201, 'C02-PICANHA', 2, 0, "
                "201, 1, 'L', 0);"
                "UPDATE tavro_pcp.lote_entrada SET id_camara = 1 WHERE numero_caixa IN ('0000100025', '0000200020', "
                "'0000200021', '0000200022');"
                "UPDATE tavro_pcp.lote_entrada SET id_camara = 1, id_endereco_almoxarifado = 102 WHERE numero_caixa = "
                "'0000200023';"
                "UPDATE tavro_pcp.lote_entrada SET id_camara = 2, id_endereco_almoxarifado = 201 WHERE numero_caixa = "
                "'0000100026';"
                "INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara, id_endereco_almoxarifado) "
                "  SELECT id_lote_entrada, 2, 201 FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100026';"));
        TF_EnderecamentoCaixaTransferencia t(janela.get());
        t.EditOrigem->setValue(10);
        t.btnLocalizarClick();
        QCOMPARE(t.Q_Caixas->rowCount(), 5); // with and without address
        // With an origin address given, the list narrows to the one box that stands there,
        // 0000200023.
        t.edtEnderecoOrigem->setValue(102);
        t.btnLocalizarClick();
        QCOMPARE(t.Q_Caixas->rowCount(), 1);
        teste::Roteiro r;
        // The origin address is changed after the search, so the list on screen no longer fits the
        // filter. The button must ask for a new search instead of moving boxes chosen under the
        // old one.
        r.espera(QStringLiteral("Atenção Atualize as caixas, clicando em Localizar!"), QMessageBox::Ok);
        t.edtEnderecoOrigem->setValue(0);
        t.edtEnderecoOrigemExit();
        guarda([&] { t.SpeedButton1Click(); });
        t.btnLocalizarClick();
        t.EditDestino->setValue(10);
        t.EditDestinoExit();
        // The question comes first and the refusal of equal chambers only after the answer, so the
        // two have to be scripted in this order.
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        r.espera(QStringLiteral("A Câmara de Origem não pode ser igual a de Destino! "), QMessageBox::Ok);
        guarda([&] { t.SpeedButton1Click(); });
        // To the one-product address of chamber 20: the picanha box goes, the first contra filé stops the run.
        t.EditDestino->setValue(20);
        t.EditDestinoExit();
        t.edtEnderecoDestino->setValue(201);
        guarda([&] { t.edtEnderecoDestinoExit(); });
        // The field holds the number typed and this variable the id found for it. It is set by the
        // exit handler, which is why that is called first.
        QCOMPARE(t.v_IdEnderecoDestino, 201.0);
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        // The message names the product already at the address, not the one that was refused.
        r.espera(QStringLiteral("Caixas/Peças do Produto 1001 - PICANHA BOVINA RESFRIADA endereçadas neste endereço"),
                 1);
        guarda([&] { t.SpeedButton1Click(); });
        QCOMPARE(r.verificar(), QString());
        // The box moved before the refusal keeps its new place: a mixing refusal stops the run but
        // does not undo it.
        QCOMPARE(valor(QStringLiteral("SELECT id_camara || '/' || id_endereco_almoxarifado FROM tavro_pcp.lote_entrada "
                                      "WHERE numero_caixa = '0000100025'"))
                     .toString(),
                 QStringLiteral("2/201"));
        // Of the five boxes one has gone, and the other four are where they were, including those
        // that come after the refused one in the list.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_camara = 1")).toInt(), 4);
        QCOMPARE(t.Q_Caixas->rowCount(), 4); // the list was refreshed
        // Without a destination address (the chamber's one-product addresses still count, so
        // the address now allows mixing): the rest moves with no address.
        teste::sql(adm, QStringLiteral("UPDATE tavro_mat.endereco_almoxarifado SET permite_misturar_produtos = 1 WHERE "
                                       "id_endereco_almoxarifado = 201"));
        // Zero stands for no address. The exit handler has to run again, because
        // v_IdEnderecoDestino still holds 201 from the attempt above.
        t.edtEnderecoDestino->setValue(0);
        t.edtEnderecoDestinoExit();
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        guarda([&] { t.SpeedButton1Click(); });
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_camara = 2 AND "
                                      "id_endereco_almoxarifado IS NULL"))
                     .toInt(),
                 4);
        // One open history row for each box now in chamber 2: the one inserted for 0000100026, the
        // one of 0000100025 from the first run, and the four just moved, 1 + 1 + 4 = 6.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.enderecamento_caixa WHERE data_saida IS NULL"))
                     .toInt(),
                 6);
        QCOMPARE(t.Q_Caixas->rowCount(), 0);
    }

    // Label inquiry: a reversed box, a shipped and invoiced box, typed codes and the
    // address label.
    void consultaEtiqueta()
    {
        // Box 0000777001 exists only in the table of reversed boxes, so an inquiry that looked
        // only at lote_entrada would not find it. Box 0000100030 gets a shipping at 07:00 and an
        // invoice at 09:00 on the same day, which fixes the order of its rows.
        teste::sql(adm,
                   QStringLiteral("INSERT INTO tavro_pcp.motivo_estorno VALUES (3, 'Peso errado');"
                                  "INSERT INTO tavro_pcp.lote_entrada_estorno (id_lote_entrada, numero_caixa, "
                                  "data_producao, sequencial_produto, peso, "
                                  "  data_estorno, usuario_estorno, id_motivo_estorno) "
                                  "  VALUES (99001, '0000777001', DATE '2026-12-10', 101, 19.5, TIMESTAMP '2026-12-11 "
                                  "08:00', 'SUPERVISOR', 3);"
                                  "INSERT INTO tavro_ven.pedido VALUES (700, 10, 'Venda');"
                                  "INSERT INTO tavro_pcp.expedicao_caixa (id_lote_entrada, id_pedido, data, usuario) "
                                  "  SELECT id_lote_entrada, 700, TIMESTAMP '2026-12-15 07:00', 'OPERADOR' FROM "
                                  "tavro_pcp.lote_entrada WHERE numero_caixa = '0000100030';"
                                  "INSERT INTO tavro_fis.nota_fiscal (numero, serie, id_pedido, data_criacao) VALUES "
                                  "(1234, '1', 700, TIMESTAMP '2026-12-15 09:00');"));
        TF_ConsultaEtiqueta c(janela.get());
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QVERIFY(c.cbCodBarManual->isChecked() && !c.cbCodBarManual->isEnabled()); // a keyboard station
        // The reversed box: found from the reversed-box table, newest history row first, in red.
        c.edtCodBar->setText(QStringLiteral("0000777001261210019500"));
        // The label joins the box number, the production date and the weight: 0000777001, then
        // 261210 for 2026-12-10, then 019500 for 19.5 kg. Leaving the field takes it apart, and
        // only the first ten digits are searched.
        c.edtCodBarExit();
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("0000777001"));
        QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("operacao")).toString(),
                 QStringLiteral("Estorno Produção"));
        // The line joins the number of the reason with its description, which is looked up in
        // motivo_estorno.
        QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("linha_2")).toString(),
                 QStringLiteral("Motivo: 3 - Peso errado"));
        QCOMPARE(c.pnlStatus->text(), QStringLiteral("Estornada"));
        QCOMPARE(c.pnlStatus->property("cor").toInt(), 1);
        // Shipped and invoiced: "Vendida" in grey, with the shipping and the invoice rows.
        c.edtCodBar->setText(QStringLiteral("0000100030261214018250"));
        c.edtCodBarExit();
        QStringList ops;
        for (int i = 0; i < c.Q_Operacoes->rowCount(); ++i)
            ops << c.Q_Operacoes->registro(i).value(QStringLiteral("operacao")).toString();
        // The whole list is compared, so the production row at the bottom and the absence of any
        // other operation are checked too.
        QCOMPARE(ops, (QStringList{"Faturamento", "Expedição", "Produção"}));
        // Row 2 is the oldest, and the sequence is counted from there upwards.
        QCOMPARE(c.Q_Operacoes->registro(2).value(QStringLiteral("sequencia_operacao")).toInt(), 1);
        QCOMPARE(c.pnlStatus->text(), QStringLiteral("Vendida"));
        QCOMPARE(c.pnlStatus->property("cor").toInt(), 2);
        QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("linha_1")).toString(),
                 QStringLiteral("Nota Fiscal: 1234 Série: 1"));
        // A typed box number has no layout of its length; F9 takes the text as it stands.
        teste::Roteiro r;
        // Leaving the field expects a complete label of 22 digits like the two above; ten digits
        // fit none, so the reading is refused.
        r.espera(QStringLiteral("Código de barra inválido !"), 1);
        c.edtCodBar->setText(QStringLiteral("0000100004"));
        c.edtCodBarExit();
        QCOMPARE(r.verificar(), QString());
        // The text is set once more, so the search does not depend on what the refused reading
        // left in the field.
        c.edtCodBar->setText(QStringLiteral("0000100004"));
        c.btnLocalizarClick();
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("0000100004"));
        // Without address the label is empty and does nothing; a box at an address shows its movements.
        QVERIFY(c.lblEndereco->text().isEmpty());
        // No dialog is scripted at this point, so clicking the empty label must open none.
        c.lblEnderecoClick();
        c.edtCodBar->setText(QStringLiteral("0000100025"));
        c.btnLocalizarClick();
        // The box stands at this address because transferenciaDeCamara moved it there earlier.
        QCOMPARE(c.lblEndereco->text(), QStringLiteral("C02-PICANHA"));
        r.espera(QStringLiteral("F_ConsultaEtiquetaEnderecamento"), [](QWidget* w) {
            return static_cast<TF_ConsultaEtiquetaEnderecamento*>(w)->Q_Enderecamento->rowCount();
        });
        c.lblEnderecoClick();
        QCOMPARE(r.verificar(), QString());
        // Having an address does not bring any traceability: the same box still has no details to
        // show.
        r.espera(QStringLiteral("Etiqueta informada não possui detalhes!"), QMessageBox::Ok);
        c.B_DetalhesEtiquetaClick();
        QCOMPARE(r.verificar(), QString());
    }

    // A long transfer keeps the window's event loop turning and the progress moving; a database
    // error at its last box rolls every box back and shows the error.
    void transferenciaLonga()
    {
        // Large enough for the run to take noticeable time and for many boxes to be handled before
        // the failing one.
        const int n = 2000;
        // The boxes get the ids 500001 to 502000, and the trigger raises its error for the last of
        // them alone. By then the others have been handled, so the counts below show whether they
        // are really rolled back.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                       "sequencial_produto, peso, id_camara) "
                       "SELECT 500000 + g, lpad((5000000 + g)::text, 10, '0'), DATE '2026-12-14', 101, 20, 1 "
                       "  FROM generate_series(1, %1) g;"
                       "CREATE FUNCTION tavro_pcp.teste_falha_caixa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "  IF NEW.id_lote_entrada = 500000 + %1 THEN RAISE EXCEPTION 'falha de rede simulada'; END IF;"
                       "  RETURN NEW; END $$;"
                       "CREATE TRIGGER teste_falha BEFORE UPDATE ON tavro_pcp.lote_entrada FOR EACH ROW "
                       "  EXECUTE FUNCTION tavro_pcp.teste_falha_caixa();")
                       .arg(n));
        // Both counts are taken before the run and compared afterwards, so the test does not rely
        // on how many boxes earlier tests left in the chamber.
        const QString naOrigem = QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_camara = 1");
        const QString historico = QStringLiteral("SELECT count(*) FROM tavro_pcp.enderecamento_caixa");
        const int antes = valor(naOrigem).toInt(), historicoAntes = valor(historico).toInt();
        TF_EnderecamentoCaixaTransferencia t(janela.get());
        t.EditOrigem->setValue(10);
        t.btnLocalizarClick();
        QCOMPARE(t.Q_Caixas->rowCount(), antes);
        t.EditDestino->setValue(20);
        t.EditDestinoExit();
        int voltas = 0, maiorProgresso = 0;
        // A timer fires only when events are processed. Its ticks during the click therefore show
        // that the transfer lets the event loop run, and would stop if it blocked the window's
        // thread.
        QTimer relogio;
        connect(&relogio, &QTimer::timeout, [&] {
            ++voltas;
            // The highest value is kept because the bar is back at 0 when the run ends, so reading
            // it afterwards would show no progress.
            maiorProgresso = std::max(maiorProgresso, t.pgrTranferencia->value());
        });
        // Started before the click, which returns only after the transfer and its dialogs are
        // over.
        relogio.start(5);
        teste::Roteiro r;
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        r.espera(QStringLiteral("F_Erro"), 1);
        guarda([&] { t.SpeedButton1Click(); });
        // Stopped before the checks. The ticks alone would not prove enough, as they also come
        // while a dialog is open, so the check below asks for progress beyond the first step too.
        relogio.stop();
        QCOMPARE(r.verificar(), QString());
        // The loop turned while boxes were moving (the bar starts at 1 and falls to 0 at the end).
        QVERIFY2(voltas >= 2 && maiorProgresso > 1,
                 qPrintable(QStringLiteral("%1 %2").arg(voltas).arg(maiorProgresso)));
        // The count in the origin chamber and the number of history rows must both be unchanged,
        // since a box and its history have to be rolled back together.
        QCOMPARE(valor(naOrigem).toInt(), antes);
        QCOMPARE(valor(historico).toInt(), historicoAntes);
        QCOMPARE(t.pgrTranferencia->value(), 0);
        // Without the fault every box moves.
        teste::sql(
            adm,
            QStringLiteral(
                "DROP TRIGGER teste_falha ON tavro_pcp.lote_entrada; DROP FUNCTION tavro_pcp.teste_falha_caixa()"));
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        // The failed run must leave the window ready to use: the same button moves everything now,
        // with the chambers already filled in.
        guarda([&] { t.SpeedButton1Click(); });
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(naOrigem).toInt(), 0);
        // Each box moved adds one history row, so the total grows by exactly the number of boxes
        // that were in the origin chamber.
        QCOMPARE(valor(historico).toInt(), historicoAntes + antes);
    }

    // A database error while the batch is put away again: the whole run is rolled back, the
    // error is shown with "Operação cancelada!", the pallet just read leaves the batch.
    void erroNoMeioDoLote()
    {
        // The trigger fails only when pallet 981 is given an address. Pallet 980 can be put away
        // normally, and taking an address away raises no error.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) VALUES (980, 'N', "
                       "101, 'C'), (981, 'N', 101, 'C');"
                       "CREATE FUNCTION tavro_pcp.teste_falha_pallet() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "  IF NEW.id_pallet = 981 AND NEW.id_endereco_almoxarifado IS NOT NULL THEN RAISE EXCEPTION "
                       "'falha de disco simulada'; END IF;"
                       "  RETURN NEW; END $$;"
                       "CREATE TRIGGER teste_falha BEFORE UPDATE ON tavro_pcp.pallet FOR EACH ROW EXECUTE FUNCTION "
                       "tavro_pcp.teste_falha_pallet();"));
        auto e = abrir();
        endereco(e.get(), 102);
        // The first reading has to succeed, so that the batch already holds a pallet when the
        // second one fails.
        e->ComDataPacketLeitorPacket(QStringLiteral("P980"));
        QCOMPARE(enderecoDo(980).toInt(), 102);
        // Pallet 980 is moved away by another station: the failing run must not put it back.
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = NULL WHERE id_pallet = 980"));
        QString erro;
        teste::Roteiro r;
        // The text is gathered from every multi-line field of the error window, so the test does
        // not depend on which of them shows which part.
        r.espera(QStringLiteral("F_Erro"), [&erro](QWidget* w) {
            for (auto* t : w->findChildren<QPlainTextEdit*>())
                erro += t->toPlainText();
            return 1;
        });
        guarda([&] { e->ComDataPacketLeitorPacket(QStringLiteral("P981")); });
        QCOMPARE(r.verificar(), QString());
        // Both parts are needed: the database's own message tells the cause, and "Operação
        // cancelada!" tells the operator that the reading was not applied.
        QVERIFY2(erro.contains(QStringLiteral("falha de disco simulada")) &&
                     erro.contains(QStringLiteral("Operação cancelada!")),
                 qPrintable(erro));
        // Pallet 980 was in the batch at address 102 but has since been taken out elsewhere. It
        // must still be without an address, whatever the failed reading did before it was rolled
        // back.
        QVERIFY(enderecoDo(980).isNull());
        QVERIFY(enderecoDo(981).isNull());
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 0);
        // If 981 stayed in the list, the window would go on treating a pallet that was not put
        // away as part of the batch.
        QVERIFY(!e->clausula_in.contains(QStringLiteral("981")));
        // Later tests put other pallets away through the same table, so the trigger and its
        // function are removed here.
        teste::sql(adm,
                   QStringLiteral(
                       "DROP TRIGGER teste_falha ON tavro_pcp.pallet; DROP FUNCTION tavro_pcp.teste_falha_pallet()"));
    }

    // Each reading applies to the pallet just read: pallets of the batch that another station
    // took out or moved meanwhile stay where that station left them.
    void leituraNaoReaplicaOLote()
    {
        // The addresses 111 and 112 and the pallets 990 to 999 are used by the following tests as
        // well, each test reading pallets of its own.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, "
                                       "descricao, id_camara, alocado, busca, "
                                       "  codigo_almoxarifado, tipo_endereco) VALUES (111, 'C01-LIVRE2', 1, 0, 111, 1, "
                                       "'L'), (112, 'C01-LIVRE3', 1, 0, 112, 1, 'L');"
                                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) "
                                       "  SELECT n, 'N', 101, 'C' FROM generate_series(990, 999) n;"));
        auto e = abrir();
        // An address label is the letter E followed by the number, typed and confirmed like a
        // pallet label. It replaces filling in the address field.
        digitar(e.get(), QStringLiteral("E111"));
        QCOMPARE(e->V_ID_ENDERECO, 111.0);
        teste::Roteiro r;
        digitar(e.get(), QStringLiteral("P990"));
        digitar(e.get(), QStringLiteral("P991"));
        QCOMPARE(enderecoDo(990).toInt(), 111);
        QCOMPARE(enderecoDo(991).toInt(), 111);
        // A second connection plays the other station. Its changes reach the database without the
        // window being told.
        QSqlDatabase outra = teste::conectar(QStringLiteral("outraEstacao"));
        // Pallet 990 is taken out and 991 is moved to address 112, while the window still has both
        // in its batch under 111.
        executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__desalocar_pallet(990)"));
        executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(991, 112, 1)"));
        // If a reading applied its address to the whole batch, this one would bring 990 and 991
        // back to 111. Only 992 may go there.
        digitar(e.get(), QStringLiteral("P992"));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(enderecoDo(992).toInt(), 111);
        QVERIFY(enderecoDo(990).isNull());
        QCOMPARE(enderecoDo(991).toInt(), 112);
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 3); // the grid shows where each one is now
    }

    // A blocked address is refused on every path: a refused address leaves none in use, and an
    // address blocked after the window took it is refused by the allocation itself.
    void enderecoBloqueadoNaoRecebePallet()
    {
        // An address that works is put in use first. The refusal of 104 then has something to
        // clear, and 111 must not stay in use behind it.
        auto e = abrir();
        digitar(e.get(), QStringLiteral("E111"));
        digitar(e.get(), QStringLiteral("P993"));
        QCOMPARE(enderecoDo(993).toInt(), 111);
        teste::Roteiro r;
        r.espera(QStringLiteral("bloqueado pelo Motivo: \"Manutenção do piso\" !"), QMessageBox::Ok);
        digitar(e.get(), QStringLiteral("E104"));
        QCOMPARE(e->nEdtEndereco->Value(), 0.0);
        QCOMPARE(e->V_ID_ENDERECO, 0.0);
        // Had 111 survived the refusal, pallet 994 would go there without a word although the
        // operator had just read another address.
        r.espera(QStringLiteral("É necessário informar o Endereço antes de realizar a leitura do Pallet."), 1);
        digitar(e.get(), QStringLiteral("P994"));
        QCOMPARE(r.verificar(), QString());
        QVERIFY(enderecoDo(994).isNull());
        // Another station blocks the address after this window took it.
        digitar(e.get(), QStringLiteral("E112"));
        QCOMPARE(e->V_ID_ENDERECO, 112.0);
        // The window has already accepted 112, so its own check is past. Only the allocation in
        // the database can still notice the block.
        teste::sql(adm,
                   QStringLiteral(
                       "UPDATE tavro_mat.endereco_almoxarifado SET situacao = 'B' WHERE id_endereco_almoxarifado = 112;"
                       "INSERT INTO tavro_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, tipo, "
                       "id_motivo_bloqueio_endereco) "
                       "  VALUES (112, 'B', 1);"));
        // The same wording as the window's own check, but answered with 1 instead of Ok, as the
        // refusal now comes from the allocation and is shown as another kind of message.
        r.espera(QStringLiteral(
                     "Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: \"Manutenção do piso\" !"),
                 1);
        digitar(e.get(), QStringLiteral("P995"));
        QCOMPARE(r.verificar(), QString());
        QVERIFY(enderecoDo(995).isNull());
        // The refused pallet must not stay in the batch either, not just be left without an
        // address.
        QVERIFY(!e->clausula_in.contains(QStringLiteral("995")));
        // Only the situation goes back to 'L'. The history row with the reason stays, and the next
        // test counts on it for its message.
        teste::sql(
            adm, QStringLiteral(
                     "UPDATE tavro_mat.endereco_almoxarifado SET situacao = 'L' WHERE id_endereco_almoxarifado = 112"));
    }

    // An address chosen in the search goes through the block check before it is taken: one
    // blocked at another station while the search was open is refused and leaves none in use.
    void enderecoDaPesquisaBloqueado()
    {
        auto e = abrir();
        e->activateWindow();
        // Activation is given by the window system some time after it is asked for, so the test
        // waits until the window is really active.
        QTRY_COMPARE(QApplication::activeWindow(), e.get());
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            auto* palavra = d->findChild<QLineEdit*>(QStringLiteral("Word_Search"));
            // The search is filled in like a user would do it, and the text typed fits only
            // address 112.
            palavra->setFocus();
            QTest::keyClicks(palavra, QStringLiteral("C01-LIVRE3"));
            QTest::keyClick(palavra, Qt::Key_Return);
            // The block comes after the search has listed the address and before it is confirmed,
            // so the choice is made from a row that is no longer up to date. The reason in the
            // message comes from the history row of the previous test.
            teste::sql(
                adm,
                QStringLiteral(
                    "UPDATE tavro_mat.endereco_almoxarifado SET situacao = 'B' WHERE id_endereco_almoxarifado = 112"));
            static_cast<TF_PesquisaGlobal5*>(d)->B_OKClick();
            return int(QDialog::Accepted);
        });
        r.espera(QStringLiteral("bloqueado pelo Motivo: \"Manutenção do piso\" !"), QMessageBox::Ok);
        // The click returns only after the search and the refusal have been answered, which is why
        // both are scripted before it.
        QTest::mouseClick(e->b_endereco, Qt::LeftButton);
        QCOMPARE(e->V_ID_ENDERECO, 0.0);
        QCOMPARE(e->nEdtEndereco->Value(), 0.0);
        // A pallet read after the refusal must meet the same message as in a window where no
        // address was ever given.
        r.espera(QStringLiteral("É necessário informar o Endereço"), 1);
        digitar(e.get(), QStringLiteral("P997"));
        QCOMPARE(r.verificar(), QString());
        QVERIFY(enderecoDo(997).isNull());
        teste::sql(
            adm, QStringLiteral(
                     "UPDATE tavro_mat.endereco_almoxarifado SET situacao = 'L' WHERE id_endereco_almoxarifado = 112"));
    }

    // The allocation routine itself refuses what no window may do, from any station.
    void alocacaoRecusadaPelaRotina_data()
    {
        // Each row breaks one rule and keeps the other values valid. Pallet 977 goes to the open
        // address 102, for example, and address 111 is free but lies in chamber 1 while the call
        // names chamber 2.
        QTest::addColumn<int>("pallet");
        QTest::addColumn<int>("endereco");
        QTest::addColumn<int>("camara");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("blocked address") << 996 << 104 << 1 << "bloqueado pelo Motivo: \"Manutenção do piso\"";
        QTest::newRow("closed pallet") << 977 << 102 << 1 << "O Pallet \"977\" está \"ENCERRADO\"";
        QTest::newRow("address of another chamber") << 996 << 111 << 2 << "não pertence à Câmara informada";
        QTest::newRow("full collective address") << 996 << 103 << 1 << "Capacidade para 2 Pallets";
    }
    void alocacaoRecusadaPelaRotina()
    {
        QFETCH(int, pallet);
        QFETCH(int, endereco);
        QFETCH(int, camara);
        QFETCH(QString, trecho);
        // Taken before the call and compared after it, so the test needs no fixed expectation for
        // where the pallet stands.
        const QVariant antes = enderecoDo(pallet);
        const QString nome = QStringLiteral("estacaoRotina");
        // The test runs once per row, and the connection stays registered under its name after the
        // first run, so it is reused instead of being opened again.
        QSqlDatabase outra = QSqlDatabase::contains(nome) ? QSqlDatabase::database(nome) : teste::conectar(nome);
        QString erro, codigo;
        // The exception is caught here because the routine is called directly, with no window to
        // show it. If the call succeeds, the text stays empty and the check for the message fails.
        try {
            executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(:p, :e, :c)"),
                    {{QStringLiteral("p"), pallet}, {QStringLiteral("e"), endereco}, {QStringLiteral("c"), camara}});
        } catch (const ErroBanco& f) {
            erro = f.mensagem();
            codigo = f.codigo();
        }
        QVERIFY2(erro.contains(trecho), qPrintable(erro));
        // The code separates a refusal by rule from an ordinary database error. The text alone
        // would not show whether a window presents it as a message or as an error.
        QCOMPARE(codigo, QStringLiteral("TV001")); // a refusal, shown as a message
        QCOMPARE(enderecoDo(pallet), antes);
    }

    // Chambers named by label: a blocked address is never proposed, the same chamber again
    // keeps the address in use, a chamber without a free address leaves none, and the market
    // checked is the one of the address in use, however it was chosen.
    void trocaDeCamara()
    {
        // In chamber 3 the blocked address 301 comes first by description, before 302 and 303. The
        // only address of chamber 4 is occupied. Address 113 is kept for market 2 while pallet
        // 1001 is meant for market 1, and pallet 1002 has no market at all.
        teste::sql(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao, numero_camara, codigo_empresa) "
                "VALUES "
                "  (3, 30, 'Câmara 03 - Túnel', 3, 1), (4, 40, 'Câmara 04 - Cheia', 4, 1);"
                "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, "
                "busca, "
                "  codigo_almoxarifado, tipo_endereco, situacao, id_destino_abate) VALUES "
                "  (301, 'A-BLOQUEADO', 3, 0, 301, 1, 'U', 'B', NULL), (302, 'B-LIVRE', 3, 0, 302, 1, 'L', 'L', NULL),"
                "  (303, 'C-LIVRE', 3, 0, 303, 1, 'L', 'L', NULL), (401, 'D-OCUPADO', 4, 1, 401, 1, 'U', 'L', NULL),"
                "  (113, 'C01-UE', 1, 0, 113, 1, 'L', 'L', 2);"
                "INSERT INTO tavro_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, tipo, "
                "id_motivo_bloqueio_endereco) "
                "  VALUES (301, 'B', 1);"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao, id_destino_abate) VALUES "
                "  (1001, 'N', 101, 'C', 1), (1002, 'N', 101, 'C', NULL);"
                "UPDATE tavro_pcp.parametros SET informa_camara_enderecamento = 1 WHERE codigo_empresa = 1;"));
        // The setting that asks for the chamber is on only while this window opens. It is switched
        // off at once so that later tests are not affected, and the chamber labels must go on
        // working in this window.
        auto e = abrir();
        teste::sql(adm,
                   QStringLiteral(
                       "UPDATE tavro_pcp.parametros SET informa_camara_enderecamento = 0 WHERE codigo_empresa = 1"));
        teste::Roteiro r;
        digitar(e.get(), QStringLiteral("C3"));
        // The label carries 3, while the field shows the chamber's code, 30.
        QCOMPARE(e->nEdtCamara->Value(), 30.0);
        QCOMPARE(e->V_ID_ENDERECO, 302.0); // not the blocked one, first by description
        // A proposal can be replaced by reading another address. The rest of the test shows that
        // this choice is respected.
        digitar(e.get(), QStringLiteral("E303"));
        QCOMPARE(e->V_ID_ENDERECO, 303.0);
        digitar(e.get(), QStringLiteral("P1002"));
        QCOMPARE(enderecoDo(1002).toInt(), 303);
        digitar(e.get(), QStringLiteral("C3")); // the same chamber again
        // Proposing anew would bring back 302 and send the next pallets to another place than the
        // operator chose.
        QCOMPARE(e->V_ID_ENDERECO, 303.0);
        QCOMPARE(e->nEdtEndereco->Value(), 303.0);
        // The address of the former chamber must be dropped even though nothing can take its
        // place, or pallet 1001 would go to chamber 3 while the window shows chamber 4.
        digitar(e.get(), QStringLiteral("C4")); // no free address there
        QCOMPARE(e->V_ID_ENDERECO, 0.0);
        QCOMPARE(e->nEdtEndereco->Value(), 0.0);
        r.espera(QStringLiteral("É necessário informar o Endereço"), 1);
        digitar(e.get(), QStringLiteral("P1001"));
        QCOMPARE(r.verificar(), QString());
        QVERIFY(enderecoDo(1001).isNull());
        // An address kept for another market, then a chamber's proposed address kept for none.
        digitar(e.get(), QStringLiteral("C1"));
        // The chamber label before this one proposes an address of its own, so 113 is read
        // explicitly to get the one kept for market 2.
        digitar(e.get(), QStringLiteral("E113"));
        QCOMPARE(e->V_ID_ENDERECO, 113.0);
        // Pallet 1001 is for market 1 and the address for market 2, so the pallet is refused.
        r.espera(QStringLiteral("difere do Mercado de Destino do Endereço."), 1);
        digitar(e.get(), QStringLiteral("P1001"));
        QCOMPARE(r.verificar(), QString());
        QVERIFY(enderecoDo(1001).isNull());
        digitar(e.get(), QStringLiteral("C3"));
        QCOMPARE(e->V_ID_ENDERECO, 302.0);
        // The same pallet is accepted now, because 302 is kept for no market. If the check still
        // used the market of 113, which was in use before, this reading would be refused again.
        digitar(e.get(), QStringLiteral("P1001"));
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(enderecoDo(1001).toInt(), 302);
    }

    // Chamber transfer by keyboard and mouse: a destination typed and not left is the one
    // taken, and a new destination chamber drops the old chamber's address.
    void transferenciaComDestinoDigitado()
    {
        // Address 202 lies in chamber 2 (code 20) and the boxes start in chamber 6 (code 60). The
        // final destination is chamber 5 (code 50), for which no address is created. The transfer
        // to chamber 50 is used again by the tests that follow.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao, "
                                       "numero_camara, codigo_empresa) VALUES "
                                       "  (5, 50, 'Câmara 05 - Destino', 5, 1), (6, 60, 'Câmara 06 - Origem', 6, 1);"
                                       "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, "
                                       "descricao, id_camara, alocado, busca, "
                                       "  codigo_almoxarifado, tipo_endereco) VALUES (202, 'C02-X', 2, 0, 202, 1, "
                                       "'L'), (601, 'C06-A', 6, 0, 601, 1, 'L');"
                                       "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                       "data_producao, sequencial_produto, peso, id_camara) "
                                       "  SELECT 600000 + g, lpad((6000000 + g)::text, 10, '0'), DATE '2026-12-14', "
                                       "101, 20, 6 FROM generate_series(1, 3) g;"));
        TF_EnderecamentoCaixaTransferencia t(janela.get());
        t.setWindowFlag(Qt::Window);
        t.show();
        t.activateWindow();
        // Leaving a field by Tab or by a click depends on keyboard focus, which needs an active
        // window. The other transfer tests call the exit handlers directly and can do without it.
        QTRY_COMPARE(QApplication::activeWindow(), &t);
        teclar(t.EditOrigem, QStringLiteral("60"));
        QTest::mouseClick(t.btnLocalizar, Qt::LeftButton);
        QCOMPARE(t.Q_Caixas->rowCount(), 3);
        teclar(t.EditDestino, QStringLiteral("20"));
        // Tab runs the exit handler, so chamber 20 is really taken before its address is typed.
        QTest::keyClick(t.EditDestino, Qt::Key_Tab);
        teclar(t.edtEnderecoDestino, QStringLiteral("202"));
        QTest::keyClick(t.edtEnderecoDestino, Qt::Key_Tab);
        QCOMPARE(t.v_IdEnderecoDestino, 202.0);
        // The field is not left by Tab this time, so when the button is clicked the window may
        // still hold chamber 20 and address 202 from before.
        teclar(t.EditDestino, QStringLiteral("50")); // and straight to the button
        teste::Roteiro r;
        // The question has to name the chamber that was typed last. Otherwise the operator would
        // confirm one destination and the boxes would go to another.
        r.espera(QStringLiteral("serão transferidas para a Câmara 50 - Câmara 05 - Destino! Deseja continuar?"),
                 QMessageBox::Yes);
        QTest::mouseClick(t.SpeedButton1, Qt::LeftButton);
        QCOMPARE(r.verificar(), QString());
        // DISTINCT folds the three boxes into a single text when they agree, so "5/0" means that
        // all of them are in chamber 5 without an address. Any trace of 202 would show up here.
        QCOMPARE(valor(QStringLiteral(
                           "SELECT string_agg(DISTINCT id_camara || '/' || coalesce(id_endereco_almoxarifado, 0), ',') "
                           "FROM tavro_pcp.lote_entrada WHERE id_lote_entrada BETWEEN 600001 AND 600003"))
                     .toString(),
                 QStringLiteral("5/0"));
    }

    // A box shipped at another station after the list was made: the move routine refuses
    // it under its lock, the run moves nothing and the list is made again.
    void transferenciaComCaixaExpedidaNoMeio()
    {
        // The three boxes 700001 to 700003 start in chamber 7. The destination, chamber 50, comes
        // from the previous test.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao, "
                                       "numero_camara, codigo_empresa) VALUES "
                                       "  (7, 70, 'Câmara 07', 7, 1);"
                                       "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, "
                                       "descricao, id_camara, alocado, busca, "
                                       "  codigo_almoxarifado, tipo_endereco) VALUES (701, 'C07-A', 7, 0, 701, 1, 'L');"
                                       "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                       "data_producao, sequencial_produto, peso, id_camara) "
                                       "  SELECT 700000 + g, lpad((7000000 + g)::text, 10, '0'), DATE '2026-12-14', "
                                       "101, 20, 7 FROM generate_series(1, 3) g;"));
        TF_EnderecamentoCaixaTransferencia t(janela.get());
        t.setWindowFlag(Qt::Window);
        t.show();
        t.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &t);
        teclar(t.EditOrigem, QStringLiteral("70"));
        QTest::mouseClick(t.btnLocalizar, Qt::LeftButton);
        QCOMPARE(t.Q_Caixas->rowCount(), 3);
        teclar(t.EditDestino, QStringLiteral("50"));
        QTest::keyClick(t.EditDestino, Qt::Key_Tab);
        // Done after the search, so the list still shows the box as movable and only the database
        // knows that it has been shipped.
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pcp.lote_entrada SET expedido = 1 WHERE id_lote_entrada = 700003"));
        teste::Roteiro r;
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        r.espera(QStringLiteral("A caixa 0007000003 foi expedida e não pode ser transferida."), 1);
        QTest::mouseClick(t.SpeedButton1, Qt::LeftButton);
        QCOMPARE(r.verificar(), QString());
        // The shipped box is the one with the highest id, and the two before it must stay as well:
        // the run is undone as a whole.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_camara = 7")).toInt(), 3);
        // The shipped box is still in chamber 7 but is no longer offered, so two boxes remain and
        // a new attempt can succeed.
        QCOMPARE(t.Q_Caixas->rowCount(), 2); // the list was made again
    }

    // A box that changed at another station after the list was made, far into a long list
    // (past the first part the server moves): the whole run is refused with that box's
    // message, nothing moves and no history row is written.
    void transferenciaRecusadaPorUmaCaixa_data()
    {
        // The first column is a piece of SQL that goes straight into the SET of an UPDATE, and the
        // second is the message expected for box 801500.
        QTest::addColumn<QString>("mudanca");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("shipped") << "expedido = 1"
                                 << "A caixa 0008001500 foi expedida e não pode ser transferida.";
        QTest::newRow("cancelled") << "cancelado = 1"
                                   << "A caixa 0008001500 foi cancelada e não pode ser transferida.";
        QTest::newRow("moved away") << "id_camara = 2"
                                    << "A caixa 0008001500 não está mais na Câmara de Origem: foi movida por outra "
                                       "estação.";
    }
    void transferenciaRecusadaPorUmaCaixa()
    {
        QFETCH(QString, mudanca);
        QFETCH(QString, mensagem);
        // This runs once for each data row, so old boxes are deleted and chambers that already
        // exist are skipped. Every box gets a production date of its own, one day after the box
        // before, which gives the list a definite order.
        teste::sql(adm,
                   QStringLiteral("INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao, "
                                  "numero_camara, codigo_empresa) VALUES (8, 80, 'Câmara 08', 8, 1), (5, 50, 'Câmara "
                                  "05 - Destino', 5, 1) "
                                  "ON CONFLICT DO NOTHING;"
                                  "DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada BETWEEN 800001 AND "
                                  "801600;"
                                  "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, "
                                  "data_producao, sequencial_produto, peso, id_camara) "
                                  "  SELECT 800000 + g, lpad((8000000 + g)::text, 10, '0'), DATE '2020-01-01' + g, "
                                  "101, 20, 8 FROM generate_series(1, 1600) g;"));
        const QString historico = QStringLiteral("SELECT count(*) FROM tavro_pcp.enderecamento_caixa");
        const int historicoAntes = valor(historico).toInt();
        TF_EnderecamentoCaixaTransferencia t(janela.get());
        t.EditOrigem->setValue(80);
        t.btnLocalizarClick();
        QCOMPARE(t.Q_Caixas->rowCount(), 1600);
        // Index 1499 is the 1500th row. This confirms that the box about to change lies deep in
        // the list, which is the point of the test; with another order it could be met at the very
        // start.
        QCOMPARE(t.Q_Caixas->registro(1499).value(QStringLiteral("numero_caixa")).toString(),
                 QStringLiteral("0008001500"));
        t.EditDestino->setValue(50);
        t.EditDestinoExit();
        // Changed behind the window's back: the list was loaded before and still shows the box as
        // it was.
        teste::sql(adm,
                   QStringLiteral("UPDATE tavro_pcp.lote_entrada SET %1 WHERE id_lote_entrada = 801500").arg(mudanca));
        teste::Roteiro r;
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        // The second part of the message tells the operator that the boxes ahead of this one did
        // not move either.
        r.espera(mensagem + QStringLiteral("\rNenhuma caixa foi transferida."), 1);
        guarda([&] { t.SpeedButton1Click(); });
        QCOMPARE(r.verificar(), QString());
        // Counts the boxes that are no longer in chamber 8. When the change itself moved the box
        // away, that one is expected; in the other two cases there must be none. IS DISTINCT FROM
        // also counts a box whose chamber became null, which a plain <> would miss.
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada BETWEEN "
                                      "800001 AND 801600 AND id_camara IS DISTINCT FROM 8"))
                     .toInt(),
                 mudanca.startsWith(QLatin1String("id_camara")) ? 1 : 0);
        QCOMPARE(valor(historico).toInt(), historicoAntes);
        QCOMPARE(t.pgrTranferencia->value(), 0);
        // Sixteen hundred boxes are removed again so that they do not stay in chamber 8 after the
        // test.
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada BETWEEN 800001 AND "
                                       "801600"));
    }

    // The routine for a list writes for every box what the routine for one box writes:
    // the box's chamber and address, its open history row closed and a new one opened.
    void transferenciaDaListaIgualAPorCaixa()
    {
        // Two like groups of boxes in chamber 1: loose, at address 102 with an open history
        // row, and one already in chamber 1 with a closed row only.
        QString preparo;
        // In each group, boxes 1 and 2 are in chamber 1 without an address, 3 and 4 are there at
        // address 102, and 5 and 6 have the address but no chamber. Box 1 has a closed history
        // row, box 2 has none, and 3 to 6 have an open one, so the routines meet every mix of
        // place and history.
        for (int base : {810000, 820000})
            preparo += QStringLiteral(
                           "DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada BETWEEN %1 + 1 AND %1 + 6;"
                           "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                           "  sequencial_produto, peso, id_camara, id_endereco_almoxarifado) "
                           "  SELECT %1 + g, lpad((%1 * 10 + g)::text, 10, '0'), DATE '2026-12-14', 101, 20, "
                           "  CASE WHEN g <= 4 THEN 1 END, CASE WHEN g > 2 THEN 102 END FROM generate_series(1, 6) g;"
                           "INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara, "
                           "  id_endereco_almoxarifado, data_saida) "
                           "  SELECT %1 + g, 1, 102, CASE WHEN g = 1 THEN localtimestamp(0) END "
                           "    FROM generate_series(1, 6) g WHERE g = 1 OR g > 2;")
                           .arg(base);
        teste::sql(adm, preparo);
        // The first group goes through the routine for one box, six calls in a row. What it leaves
        // behind is the model for the second group.
        for (int g = 1; g <= 6; ++g)
            executa(adm, QStringLiteral("SELECT tavro_pcp.pkg_enderecamento_caixa__transferir_caixa_camara_end(2, %1, "
                                        "NULL, 1)")
                             .arg(810000 + g));
        // The list routine answers with the number of boxes moved and the product that stopped it,
        // if any. The coalesce turns a missing product into "-", as joining a null would make the
        // whole text null.
        QCOMPARE(valor(QStringLiteral("SELECT caixas_transferidas || '/' || coalesce(mistura_codigo_produto, '-') FROM "
                                      "tavro_pcp.pkg_enderecamento_caixa__transferir_caixas_camara_end(2, "
                                      "ARRAY[820001, 820002, 820003, 820004, 820005, 820006]::bigint[], NULL, 1)"))
                     .toString(),
                 QStringLiteral("6/-"));
        // Writes the state of one group as a single text. The base is taken off the ids, so 810003
        // and 820003 both appear as box 3 and the groups can be compared. The history dates are
        // reduced to whether they are filled in, because the two runs happen at different moments.
        const auto escrito = [this](int base) {
            return valor(
                       QStringLiteral(
                           "SELECT string_agg(x, ' ' ORDER BY x) FROM ("
                           "  SELECT 'caixa ' || (id_lote_entrada - %1) || ':' || coalesce(id_camara, 0) || '/' || "
                           "         coalesce(id_endereco_almoxarifado, 0) AS x FROM tavro_pcp.lote_entrada "
                           "   WHERE id_lote_entrada BETWEEN %1 + 1 AND %1 + 6 "
                           "  UNION ALL "
                           "  SELECT 'hist ' || (id_lote_entrada - %1) || ':' || coalesce(id_camara, 0) || '/' || "
                           "         coalesce(id_endereco_almoxarifado, 0) || '/' || "
                           "         (data_saida IS NULL) || '/' || usuario || '/' || "
                           "         (data_entrada IS NOT NULL) "
                           "    FROM tavro_pcp.enderecamento_caixa WHERE id_lote_entrada BETWEEN %1 + 1 AND %1 + 6) t")
                           .arg(base))
                .toString();
        };
        // Makes sure that the first group really moved, here box 3 to chamber 2 without an
        // address. Two groups that both stayed put would also be equal.
        QVERIFY(escrito(810000).contains(QLatin1String("caixa 3:2/0")));
        QCOMPARE(escrito(820000), escrito(810000));
        // The new history rows follow the order of the list.
        QCOMPARE(valor(QStringLiteral("SELECT string_agg((id_lote_entrada - 820000)::text, ',' ORDER BY "
                                      "id_enderecamento_caixa) FROM tavro_pcp.enderecamento_caixa "
                                      "WHERE id_lote_entrada BETWEEN 820001 AND 820006 AND data_saida IS NULL"))
                     .toString(),
                 QStringLiteral("1,2,3,4,5,6"));
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada BETWEEN 810001 AND "
                                       "810006 OR id_lote_entrada BETWEEN 820001 AND 820006"));
    }

    // Two stations put a pallet on the last position of a single address at once.
    void ultimaPosicaoConcorrente()
    {
        // Address 101 is single and still empty at this point. Session A holds its change in an
        // open transaction while session B tries to put another pallet in the same place.
        QSqlDatabase a = teste::conectar(QStringLiteral("sessaoA"));
        QVERIFY(a.transaction());
        executa(a, QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(973, 101, 1)"));
        // A starting value that does not contain the expected text, so the test fails if the
        // thread never gets as far as its call.
        QString erroB = QStringLiteral("not run");
        std::thread b([&] {
            {
                // A Qt database connection may be used only in the thread that opened it, so
                // session B connects inside its own thread.
                QSqlDatabase db = teste::conectar(QStringLiteral("sessaoB"));
                try {
                    executa(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(974, 101, 1)"));
                    // Success empties the text, which then fails the check below: B must not get
                    // the position.
                    erroB.clear();
                } catch (const Erro& e) {
                    // The error has to be caught here, because an exception that leaves the
                    // function of a thread ends the program.
                    erroB = e.mensagem();
                }
            }
            // The inner block has closed by now, so no QSqlDatabase object refers to the
            // connection any more. Removing it earlier would bring a warning that it is still in
            // use.
            QSqlDatabase::removeDatabase(QStringLiteral("sessaoB"));
        });
        // Gives B time to reach its call while A has not committed. Without the pause A could
        // finish first and the two would not compete at all.
        QTest::qWait(300);
        // The commit must come before the join. B may be waiting for A's transaction to end, and
        // joining first would leave both waiting for each other.
        QVERIFY(a.commit());
        b.join();
        QVERIFY2(erroB.contains(QStringLiteral("tipo Único")), qPrintable(erroB));
        // The count also covers the case where B reports the refusal but has written its pallet
        // all the same.
        QCOMPARE(
            valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.pallet WHERE id_endereco_almoxarifado = 101")).toInt(),
            1);
    }
};

QTEST_MAIN(TstEnderecamento)
#include "tst_enderecamento.moc"
