// Pallet addressing: readings refused before an address, malformed or unknown pallets,
// a batch re-applied on every reading, collective and blocked addresses, taking out,
// and two sessions filling the last position of an address.
#include "Banco.h"
#include "Erros.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "NumEdit.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_ConsultaEtiqueta.h"
#include "U_EnderecamentoCaixaTransferencia.h"
#include "U_EnderecamentoPallet.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletManual.h"
#include "U_Rotinas.h"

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
#include <thread>

using namespace tavro;

class TstEnderecamento : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    std::unique_ptr<TF_Pallet> janela;

    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }
    QVariant enderecoDo(int pallet) { return valor(QStringLiteral("SELECT id_endereco_almoxarifado FROM tavro_pcp.pallet WHERE id_pallet = %1").arg(pallet)); }
    std::unique_ptr<TF_EnderecamentoPallet> abrir()
    {
        auto e = std::make_unique<TF_EnderecamentoPallet>(janela.get());
        e->setWindowFlag(Qt::Window);
        e->show();
        (void)QTest::qWaitForWindowExposed(e.get());
        return e;
    }
    void endereco(TF_EnderecamentoPallet* e, int busca)
    {
        e->nEdtEndereco->setValue(busca);
        guarda([e] { e->edtEnderecoExit(); });
    }
    // A reading that shows one message containing `trecho` and writes nothing.
    void recusa(TF_EnderecamentoPallet* e, const QString& leitura, const QString& trecho)
    {
        const QString antes = valor(QStringLiteral("SELECT string_agg(id_pallet || ':' || coalesce(id_endereco_almoxarifado, 0), ',' "
                                                   "ORDER BY id_pallet) FROM tavro_pcp.pallet")).toString();
        teste::Roteiro r;
        r.espera(trecho, 1);
        guarda([&] { e->ComDataPacketLeitorPacket(leitura); });
        QVERIFY2(r.verificar().isEmpty(), qPrintable(leitura + QStringLiteral(": ") + r.verificar()));
        QCOMPARE(valor(QStringLiteral("SELECT string_agg(id_pallet || ':' || coalesce(id_endereco_almoxarifado, 0), ',' "
                                      "ORDER BY id_pallet) FROM tavro_pcp.pallet")).toString(),
                 antes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm));
        teste::sql(adm, QStringLiteral(
                            "INSERT INTO tavro_mat.almoxarifado VALUES (1, 'Expedição', 1);"
                            "INSERT INTO tavro_mat.motivo_bloqueio_endereco VALUES (1, 'Manutenção do piso');"
                            "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, busca, "
                            "  codigo_almoxarifado, tipo_endereco, numero_posicoes, situacao) VALUES "
                            "  (101, 'C01-U1', 1, 0, 101, 1, 'U', NULL, 'L'), (102, 'C01-LIVRE', 1, 0, 102, 1, 'L', NULL, 'L'),"
                            "  (103, 'C01-COL', 1, 0, 103, 1, 'C', 2, 'L'), (104, 'C01-U2', 1, 0, 104, 1, 'U', NULL, 'B');"
                            "INSERT INTO tavro_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, tipo, id_motivo_bloqueio_endereco) "
                            "  VALUES (104, 'B', 1);"
                            "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) "
                            "  SELECT n, 'N', 101, 'C' FROM generate_series(970, 975) n;"
                            "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) VALUES (976, 'N', 101, 'A'), (977, 'N', 101, 'E');"
                            "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao, id_endereco_almoxarifado) "
                            "  VALUES (978, 'N', 101, 'C', 103), (979, 'N', 101, 'C', 103);"));
        janela = teste::janelaPallet();
    }
    void cleanupTestCase()
    {
        janela.reset();
        modulo::LibExit();
    }

    void leiturasRecusadas()
    {
        auto e = abrir();
        recusa(e.get(), QStringLiteral("P970"), QStringLiteral("É necessário informar o Endereço antes de realizar a leitura do Pallet."));
        endereco(e.get(), 102);
        QCOMPARE(e->V_ID_ENDERECO, 102.0);
        recusa(e.get(), QStringLiteral("X12"), QStringLiteral("A 1° posição deve ser \"P\" e foi lido \"X\""));
        recusa(e.get(), QStringLiteral("P12A"), QStringLiteral("O N° do Pallet lido \"12A\" deve ser numérico!"));
        recusa(e.get(), QStringLiteral("P99999"), QStringLiteral("Pallet \"99999\" não encontrado!"));
        recusa(e.get(), QStringLiteral("P"), QStringLiteral("O N° do Pallet lido \"\" deve ser numérico!"));
        recusa(e.get(), QStringLiteral("P99999999999999999999"), QStringLiteral("deve ser numérico!"));
        recusa(e.get(), QStringLiteral("P-5"), QStringLiteral("O N° do Pallet lido \"-5\" deve ser numérico!"));
        // Address labels with a huge or no number find no address: the address is cleared.
        for (const char* rotulo : {"E99999999999999999999", "E"}) {
            endereco(e.get(), 102);
            teste::Roteiro r;
            r.espera(QString(), 1); // any message: "não encontrado" for a number, none for an empty label
            guarda([&] { e->ComDataPacketLeitorPacket(QString::fromLatin1(rotulo)); });
            QVERIFY(!r.vistos().contains(QStringLiteral("F_Erro")));
            QCOMPARE(e->V_ID_ENDERECO, 0.0);
        }
        endereco(e.get(), 102);
        recusa(e.get(), QStringLiteral("P976"), QStringLiteral("Operação não permitida! O Pallet \"976\" está \"ABERTO\" !"));
        recusa(e.get(), QStringLiteral("P977"), QStringLiteral("Operação não permitida! O Pallet \"977\" está \"ENCERRADO\" !"));
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 0);
    }

    // A free address is never full; every reading puts the whole batch away again.
    void loteNumEnderecoLivre()
    {
        auto e = abrir();
        endereco(e.get(), 102);
        for (int p = 970; p <= 972; ++p) {
            teste::Roteiro r;
            e->ComDataPacketLeitorPacket(QStringLiteral("P%1").arg(p));
            QCOMPARE(r.verificar(), QString());
            QCOMPARE(enderecoDo(p).toInt(), 102);
        }
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 3);
        QCOMPARE(e->clausula_in, QStringLiteral("970, 971, 972"));
        QCOMPARE(e->Q_EnderecamentoPallet->registro(0).value(QStringLiteral("endereco")).toString(), QStringLiteral("102 - C01-LIVRE"));
        // Leaving the address unchanged keeps the batch; a new address starts a new one.
        endereco(e.get(), 102);
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 3);
        endereco(e.get(), 101);
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 0);
    }

    void enderecosRecusados()
    {
        auto e = abrir();
        teste::Roteiro r;
        r.espera(QStringLiteral("OPERAÇÃO NÃO PERMITIDA!\rEndereço Almoxarifado é do tipo Coletivo com Capacidade para 2 Pallets\r"
                                "e já existe(m) 2 Pallets endereçados."),
                 1);
        endereco(e.get(), 103);
        QCOMPARE(e->nEdtEndereco->Value(), 0.0);
        r.espera(QStringLiteral("Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: \"Manutenção do piso\" !"),
                 QMessageBox::Ok);
        endereco(e.get(), 104);
        r.espera(QStringLiteral("Endereço não encontrado ou não disponível!"), 1);
        endereco(e.get(), 999);
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(e->V_ID_ENDERECO, 0.0);
    }

    // Saída: address labels are ignored, pallets leave their address without one named.
    void saida()
    {
        auto e = abrir();
        e->setOperacao(u'S');
        teste::Roteiro r;
        e->ComDataPacketLeitorPacket(QStringLiteral("E101"));
        e->ComDataPacketLeitorPacket(QStringLiteral("P970"));
        e->ComDataPacketLeitorPacket(QStringLiteral("P971"));
        QCOMPARE(r.verificar(), QString());
        QVERIFY(enderecoDo(970).isNull());
        QVERIFY(enderecoDo(971).isNull());
        QCOMPARE(enderecoDo(972).toInt(), 102);
        QCOMPARE(valor(QStringLiteral("SELECT alocado FROM tavro_mat.endereco_almoxarifado WHERE id_endereco_almoxarifado = 102")).toInt(), 1);
    }

    // Chamber transfer: the list, a stale list, equal chambers, a mixing refusal after
    // earlier boxes moved, and a move without destination address.
    // Each search button opens the search with its own column and operator preset.
    void presetsDaPesquisa_data()
    {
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
        std::unique_ptr<QWidget> w;
        if (tela == QLatin1String("manual")) {
            w = std::make_unique<TF_PalletManual>(janela.get());
        } else if (tela == QLatin1String("enderecamento")) {
            w = std::make_unique<TF_EnderecamentoPallet>(janela.get());
        } else {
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
        r.espera(QStringLiteral("F_PesquisaGlobal5"), [&](QWidget* d) {
            vistaColuna = d->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText();
            vistoOperador = d->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->currentText();
            return int(QDialog::Rejected);
        });
        auto* b = w->findChild<QAbstractButton*>(botao);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(vistaColuna, coluna);
        QCOMPARE(vistoOperador, operador);
    }

    void transferenciaDeCamara()
    {
        teste::sql(adm, QStringLiteral(
                            "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, busca, "
                            "  codigo_almoxarifado, tipo_endereco, permite_misturar_produtos) VALUES (201, 'C02-PICANHA', 2, 0, 201, 1, 'L', 0);"
                            "UPDATE tavro_pcp.lote_entrada SET id_camara = 1 WHERE numero_caixa IN ('0000100025', '0000200020', '0000200021', '0000200022');"
                            "UPDATE tavro_pcp.lote_entrada SET id_camara = 1, id_endereco_almoxarifado = 102 WHERE numero_caixa = '0000200023';"
                            "UPDATE tavro_pcp.lote_entrada SET id_camara = 2, id_endereco_almoxarifado = 201 WHERE numero_caixa = '0000100026';"
                            "INSERT INTO tavro_pcp.enderecamento_caixa (id_lote_entrada, id_camara, id_endereco_almoxarifado) "
                            "  SELECT id_lote_entrada, 2, 201 FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100026';"));
        TF_EnderecamentoCaixaTransferencia t(janela.get());
        t.EditOrigem->setValue(10);
        t.btnLocalizarClick();
        QCOMPARE(t.Q_Caixas->rowCount(), 5); // with and without address
        t.edtEnderecoOrigem->setValue(102);
        t.btnLocalizarClick();
        QCOMPARE(t.Q_Caixas->rowCount(), 1);
        teste::Roteiro r;
        r.espera(QStringLiteral("Atenção Atualize as caixas, clicando em Localizar!"), QMessageBox::Ok);
        t.edtEnderecoOrigem->setValue(0);
        t.edtEnderecoOrigemExit();
        guarda([&] { t.SpeedButton1Click(); });
        t.btnLocalizarClick();
        t.EditDestino->setValue(10);
        t.EditDestinoExit();
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        r.espera(QStringLiteral("A Câmara de Origem não pode ser igual a de Destino! "), QMessageBox::Ok);
        guarda([&] { t.SpeedButton1Click(); });
        // To the one-product address of chamber 20: the picanha box goes, the first contra filé stops the run.
        t.EditDestino->setValue(20);
        t.EditDestinoExit();
        t.edtEnderecoDestino->setValue(201);
        guarda([&] { t.edtEnderecoDestinoExit(); });
        QCOMPARE(t.v_IdEnderecoDestino, 201.0);
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        r.espera(QStringLiteral("Caixas/Peças do Produto 1001 - PICANHA BOVINA RESFRIADA endereçadas neste endereço"), 1);
        guarda([&] { t.SpeedButton1Click(); });
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT id_camara || '/' || id_endereco_almoxarifado FROM tavro_pcp.lote_entrada "
                                      "WHERE numero_caixa = '0000100025'")).toString(),
                 QStringLiteral("2/201"));
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_camara = 1")).toInt(), 4);
        QCOMPARE(t.Q_Caixas->rowCount(), 4); // the list was refreshed
        // Without a destination address (the chamber's one-product addresses still count, so
        // the address now allows mixing): the rest moves with no address.
        teste::sql(adm, QStringLiteral("UPDATE tavro_mat.endereco_almoxarifado SET permite_misturar_produtos = 1 WHERE id_endereco_almoxarifado = 201"));
        t.edtEnderecoDestino->setValue(0);
        t.edtEnderecoDestinoExit();
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        guarda([&] { t.SpeedButton1Click(); });
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_camara = 2 AND id_endereco_almoxarifado IS NULL")).toInt(), 4);
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.enderecamento_caixa WHERE data_saida IS NULL")).toInt(), 6);
        QCOMPARE(t.Q_Caixas->rowCount(), 0);
    }

    // Label inquiry: a reversed box, a shipped and invoiced box, typed codes and the
    // address label.
    void consultaEtiqueta()
    {
        teste::sql(adm, QStringLiteral(
                            "INSERT INTO tavro_pcp.motivo_estorno VALUES (3, 'Peso errado');"
                            "INSERT INTO tavro_pcp.lote_entrada_estorno (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, "
                            "  data_estorno, usuario_estorno, id_motivo_estorno) "
                            "  VALUES (99001, '0000777001', DATE '2026-12-10', 101, 19.5, TIMESTAMP '2026-12-11 08:00', 'SUPERVISOR', 3);"
                            "INSERT INTO tavro_ven.pedido VALUES (700, 10, 'Venda');"
                            "INSERT INTO tavro_pcp.expedicao_caixa (id_lote_entrada, id_pedido, data, usuario) "
                            "  SELECT id_lote_entrada, 700, TIMESTAMP '2026-12-15 07:00', 'OPERADOR' FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000100030';"
                            "INSERT INTO tavro_fis.nota_fiscal (numero, serie, id_pedido, data_criacao) VALUES (1234, '1', 700, TIMESTAMP '2026-12-15 09:00');"));
        TF_ConsultaEtiqueta c(janela.get());
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QVERIFY(c.cbCodBarManual->isChecked() && !c.cbCodBarManual->isEnabled()); // a keyboard station
        // The reversed box: found from the reversed-box table, newest history row first, in red.
        c.edtCodBar->setText(QStringLiteral("0000777001261210019500"));
        c.edtCodBarExit();
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("0000777001"));
        QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("operacao")).toString(), QStringLiteral("Estorno Produção"));
        QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("linha_2")).toString(), QStringLiteral("Motivo: 3 - Peso errado"));
        QCOMPARE(c.pnlStatus->text(), QStringLiteral("Estornada"));
        QCOMPARE(c.pnlStatus->property("cor").toInt(), 1);
        // Shipped and invoiced: "Vendida" in grey, with the shipping and the invoice rows.
        c.edtCodBar->setText(QStringLiteral("0000100030261214018250"));
        c.edtCodBarExit();
        QStringList ops;
        for (int i = 0; i < c.Q_Operacoes->rowCount(); ++i)
            ops << c.Q_Operacoes->registro(i).value(QStringLiteral("operacao")).toString();
        QCOMPARE(ops, (QStringList{"Faturamento", "Expedição", "Produção"}));
        QCOMPARE(c.Q_Operacoes->registro(2).value(QStringLiteral("sequencia_operacao")).toInt(), 1);
        QCOMPARE(c.pnlStatus->text(), QStringLiteral("Vendida"));
        QCOMPARE(c.pnlStatus->property("cor").toInt(), 2);
        QCOMPARE(c.Q_Operacoes->registro(0).value(QStringLiteral("linha_1")).toString(), QStringLiteral("Nota Fiscal: 1234 Série: 1"));
        // A typed box number has no layout of its length; F9 takes the text as it stands.
        teste::Roteiro r;
        r.espera(QStringLiteral("Código de barra inválido !"), 1);
        c.edtCodBar->setText(QStringLiteral("0000100004"));
        c.edtCodBarExit();
        QCOMPARE(r.verificar(), QString());
        c.edtCodBar->setText(QStringLiteral("0000100004"));
        c.btnLocalizarClick();
        QCOMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("0000100004"));
        // Without address the label is empty and does nothing; a box at an address shows its movements.
        QVERIFY(c.lblEndereco->text().isEmpty());
        c.lblEnderecoClick();
        c.edtCodBar->setText(QStringLiteral("0000100025"));
        c.btnLocalizarClick();
        QCOMPARE(c.lblEndereco->text(), QStringLiteral("C02-PICANHA"));
        r.espera(QStringLiteral("F_ConsultaEtiquetaEnderecamento"), [](QWidget* w) {
            return static_cast<TF_ConsultaEtiquetaEnderecamento*>(w)->Q_Enderecamento->rowCount();
        });
        c.lblEnderecoClick();
        QCOMPARE(r.verificar(), QString());
        r.espera(QStringLiteral("Etiqueta informada não possui detalhes!"), QMessageBox::Ok);
        c.B_DetalhesEtiquetaClick();
        QCOMPARE(r.verificar(), QString());
    }

    // A long transfer keeps the window's event loop turning and the progress moving; a database
    // error at its last box rolls every box back and shows the error.
    void transferenciaLonga()
    {
        const int n = 2000;
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso, id_camara) "
                                       "SELECT 500000 + g, lpad((5000000 + g)::text, 10, '0'), DATE '2026-12-14', 101, 20, 1 "
                                       "  FROM generate_series(1, %1) g;"
                                       "CREATE FUNCTION tavro_pcp.teste_falha_caixa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                       "  IF NEW.id_lote_entrada = 500000 + %1 THEN RAISE EXCEPTION 'falha de rede simulada'; END IF;"
                                       "  RETURN NEW; END $$;"
                                       "CREATE TRIGGER teste_falha BEFORE UPDATE ON tavro_pcp.lote_entrada FOR EACH ROW "
                                       "  EXECUTE FUNCTION tavro_pcp.teste_falha_caixa();")
                                 .arg(n));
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
        QTimer relogio;
        connect(&relogio, &QTimer::timeout, [&] {
            ++voltas;
            maiorProgresso = std::max(maiorProgresso, t.pgrTranferencia->value());
        });
        relogio.start(5);
        teste::Roteiro r;
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        r.espera(QStringLiteral("F_Erro"), 1);
        guarda([&] { t.SpeedButton1Click(); });
        relogio.stop();
        QCOMPARE(r.verificar(), QString());
        // The loop turned while boxes were moving (the bar starts at 1 and falls to 0 at the end).
        QVERIFY2(voltas >= 2 && maiorProgresso > 1, qPrintable(QStringLiteral("%1 %2").arg(voltas).arg(maiorProgresso)));
        QCOMPARE(valor(naOrigem).toInt(), antes);
        QCOMPARE(valor(historico).toInt(), historicoAntes);
        QCOMPARE(t.pgrTranferencia->value(), 0);
        // Without the fault every box moves.
        teste::sql(adm, QStringLiteral("DROP TRIGGER teste_falha ON tavro_pcp.lote_entrada; DROP FUNCTION tavro_pcp.teste_falha_caixa()"));
        r.espera(QStringLiteral("Deseja continuar?"), QMessageBox::Yes);
        guarda([&] { t.SpeedButton1Click(); });
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(valor(naOrigem).toInt(), 0);
        QCOMPARE(valor(historico).toInt(), historicoAntes + antes);
    }

    // A database error while the batch is put away again: the whole run is rolled back, the
    // error is shown with "Operação cancelada!", the pallet just read leaves the batch.
    void erroNoMeioDoLote()
    {
        teste::sql(adm, QStringLiteral(
                            "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) VALUES (980, 'N', 101, 'C'), (981, 'N', 101, 'C');"
                            "CREATE FUNCTION tavro_pcp.teste_falha_pallet() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                            "  IF NEW.id_pallet = 981 AND NEW.id_endereco_almoxarifado IS NOT NULL THEN RAISE EXCEPTION 'falha de disco simulada'; END IF;"
                            "  RETURN NEW; END $$;"
                            "CREATE TRIGGER teste_falha BEFORE UPDATE ON tavro_pcp.pallet FOR EACH ROW EXECUTE FUNCTION tavro_pcp.teste_falha_pallet();"));
        auto e = abrir();
        endereco(e.get(), 102);
        e->ComDataPacketLeitorPacket(QStringLiteral("P980"));
        QCOMPARE(enderecoDo(980).toInt(), 102);
        // Pallet 980 is moved away by another station: the failing run must not put it back.
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = NULL WHERE id_pallet = 980"));
        QString erro;
        teste::Roteiro r;
        r.espera(QStringLiteral("F_Erro"), [&erro](QWidget* w) {
            for (auto* t : w->findChildren<QPlainTextEdit*>())
                erro += t->toPlainText();
            return 1;
        });
        guarda([&] { e->ComDataPacketLeitorPacket(QStringLiteral("P981")); });
        QCOMPARE(r.verificar(), QString());
        QVERIFY2(erro.contains(QStringLiteral("falha de disco simulada")) && erro.contains(QStringLiteral("Operação cancelada!")), qPrintable(erro));
        QVERIFY(enderecoDo(980).isNull());
        QVERIFY(enderecoDo(981).isNull());
        QCOMPARE(e->Q_EnderecamentoPallet->rowCount(), 0);
        QVERIFY(!e->clausula_in.contains(QStringLiteral("981")));
        teste::sql(adm, QStringLiteral("DROP TRIGGER teste_falha ON tavro_pcp.pallet; DROP FUNCTION tavro_pcp.teste_falha_pallet()"));
    }

    // Two stations put a pallet on the last position of a single address at once.
    void ultimaPosicaoConcorrente()
    {
        QSqlDatabase a = teste::conectar(QStringLiteral("sessaoA"));
        QVERIFY(a.transaction());
        executa(a, QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(973, 101, 1)"));
        QString erroB = QStringLiteral("not run");
        std::thread b([&] {
            {
                QSqlDatabase db = teste::conectar(QStringLiteral("sessaoB"));
                try {
                    executa(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__alocar_pallet(974, 101, 1)"));
                    erroB.clear();
                } catch (const Erro& e) {
                    erroB = e.mensagem();
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("sessaoB"));
        });
        QTest::qWait(300);
        QVERIFY(a.commit());
        b.join();
        QVERIFY2(erroB.contains(QStringLiteral("tipo Único")), qPrintable(erroB));
        QCOMPARE(valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.pallet WHERE id_endereco_almoxarifado = 101")).toInt(), 1);
    }
};

QTEST_MAIN(TstEnderecamento)
#include "tst_enderecamento.moc"
