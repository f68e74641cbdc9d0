// The station's product entry, worked as the plant does: the operator logs in, starts
// production with F1 and names the product by typing it, by a keyboard reader that
// types a GTIN-13 and Enter, or by a serial reader on a pseudo-terminal; the station's
// messages are answered on screen, in their own modal loops.
#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "JanelaModal.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "NaEstacao.h"
#include "Pty.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSerialPort>
#include <QSettings>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>

using namespace tavro;

namespace {

// The same constant goes to estacaoDeTeste in initTestCase and to teste::naEstacao for every
// login, so the operator's password is changed here and nowhere else.
const QString Senha = QStringLiteral("produto5");
using Simulador = teste::SimuladorBalanca;
using Respondedor = teste::RespondedorMensagens;
using teste::alvo;

// Picanha (1001), contra filé (1002) and their GTIN-13 codes in the demo.
const QString GtinPicanha = QStringLiteral("7891234510013");
const QString GtinContraFile = QStringLiteral("7891234510020");

// Types a code as an operator would and ends it with Return. The field is cleared first because
// several tests enter a second product in the same session: without it the new digits would be
// added to the code still shown. Keys go straight to Edit2, with no delay between them.
void digitaProduto(TF_ImpressaoEtiquetas& e, const QString& codigo)
{
    e.Edit2->setFocus();
    e.Edit2->clear();
    QTest::keyClicks(e.Edit2, codigo);
    QTest::keyClick(e.Edit2, Qt::Key_Return);
}

// A keyboard reader: the code's digits and Enter, `intervalo` ms before each key.
void leTeclado(TF_ImpressaoEtiquetas& e, const QString& codigo, int intervalo)
{
    // Unlike digitaProduto, nothing is cleared here. A second reading therefore arrives while the
    // field still holds what the station left there, as it does in mesmoGTINDuasVezes, and the
    // station has to cope with that.
    e.Edit2->setFocus();
    QTest::keyClicks(e.Edit2, codigo, Qt::NoModifier, intervalo);
    QTest::keyClick(e.Edit2, Qt::Key_Return, Qt::NoModifier, intervalo);
}

// The pieces typed after F3; the operator then goes back to the product (F2).
void digitaPecas(TF_ImpressaoEtiquetas& e, const QString& pecas)
{
    // alvo(e) is evaluated again for each key, since F3 and F2 move the operator about the window.
    // selectAll makes the typed digits replace the current number: over a 2, typing 7 must give 7
    // and not 27. The final F2 matters as much as the digits, because leaving the pieces field is
    // what pecasComIntervalo relies on to get the number checked.
    QTest::keyClick(alvo(e), Qt::Key_F3);
    e.AdrockSpinEdit1->selectAll();
    QTest::keyClicks(alvo(e), pecas);
    QTest::keyClick(alvo(e), Qt::Key_F2);
}

} // namespace

// Each test prepares database rows, starts a scale simulator and a message responder, and then
// works the station window inside the callback given to naEstacao. The callback copies what it
// sees into locals of the test, and the checks run after it returns: the window is used only
// inside the callback, and a failed check there would leave the lambda but not the test. Rows that
// init does not reset are put back between the callback and the checks.
class TstEstacaoProduto : public QObject {
    Q_OBJECT
    QString m_operador;
    // Filled by estacaoDeTeste in initTestCase, then used for the statements the tests run beside
    // the station. It must be set before adm, leitor or barcode is called.
    QSqlDatabase m_adm;

    // Takes the statement as finished text, so it suits fixed SQL. Where a value comes from the
    // test data, the tests call executa with named parameters instead.
    void adm(const QString& comando) { teste::sql(m_adm, comando); }

    // Writes the simulator's port to the database before the station runs, so that the station
    // looks for its scale where this test's simulator listens. The simulator is a local of the
    // test and outlives the call. Inside the class the plain name finds this member, so the helper
    // of the same name needs its teste:: prefix.
    void naEstacao(Simulador& balanca, const std::function<void(TF_ImpressaoEtiquetas&)>& passos)
    {
        teste::balancaDaEstacao(m_adm, balanca.porta);
        teste::naEstacao(Senha, passos);
    }

    // The workstation's reader: keyboard ("T"), or serial ("S") on `dispositivo`.
    void leitor(const QString& tipo, const QString& dispositivo = {})
    {
        // The port name COM9 joins two places: the database row tells the station to use COM9, and
        // this setting says which device stands behind it. That lets a pseudo-terminal, whose path
        // may differ from run to run, be used under a fixed name. The temporary QSettings is
        // destroyed at the end of the statement, which writes the value out before the station
        // starts.
        QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
            .setValue(QStringLiteral("serial/COM9"), dispositivo);
        // Removes a PORT.INI left in the module's local folder by an earlier station, so that each
        // choice of reader starts without it. The result is ignored because the file may well not
        // exist.
        QFile::remove(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")));
        // Only this workstation's row changes, found by NomeEstacao(). The port is filled in for a
        // serial reader only; the keyboard reader gets an empty one.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = :t, porta_leitor = :p "
                               "WHERE estacao = :e"),
                {{QStringLiteral("t"), tipo},
                 {QStringLiteral("p"), tipo == QLatin1String("S") ? QStringLiteral("COM9") : QString()},
                 {QStringLiteral("e"), NomeEstacao()}});
    }

    void barcode(bool ligado)
    {
        adm(ligado ? QStringLiteral("UPDATE tavro_pcp.linha_producao SET identifica_produto_produzir = 'B'"
                                    " WHERE id_linha_producao = 1")
                   : QStringLiteral("UPDATE tavro_pcp.linha_producao SET identifica_produto_produzir = NULL"
                                    " WHERE id_linha_producao = 1"));
    }

private slots:
    // The order counts: estacaoDeTeste fills m_adm, which the two statements after it need. The
    // data module and the two forms are the program's own globals, created once here and shared by
    // all the tests until cleanupTestCase.
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("PRD"), Senha, m_adm);
        teste::modeloBalancaGenerica(m_adm);
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET imprimir_etiqueta_tendal = 1 WHERE id_funcionario = 90"));
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
        F_PesquisaGlobal5 = new TF_PesquisaGlobal5;
    }
    // Deletes in the reverse order of creation, so the data module outlives the two forms.
    void cleanupTestCase()
    {
        delete F_PesquisaGlobal5;
        F_PesquisaGlobal5 = nullptr;
        delete F_Erro;
        delete DataModule_Library;
    }
    // Qt Test calls this before each test and before each row of its data, so a row starts from
    // the same settings even if the one before stopped at a failed check. It does not cover
    // everything: the lot's description, the origin of the product line, the container settings,
    // the abate destination and the flag that turns piece control off are put back by the tests
    // that change them. A new test that touches another column must reset it here or restore it
    // itself.
    void init()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET tipo_processo = 'D', permite_selecionar_op = 0,"
                           " localiza_op_said_prod_codbarra = 0, identifica_produto_produzir = NULL,"
                           " informar_qtde_pecas = 1, permite_alt_dt_impres_sd_prd = 0, codigo_fabrica = '7'"
                           " WHERE id_linha_producao = 1"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET utiliza_controle_producao = 0, hora_inicio_dia = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 0"));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET origem = 'P', valida_qtde_peca = 0"
                           " WHERE id_parametro_lote = 1501"));
        // Several expected values come from this statement. The 2 pieces per package are what a
        // new entry is expected to load, as in mesmoGTINDuasVezes, and the upper limit of 30 is
        // what loteSemDescricao finds before the limits are emptied. Changing a number here means
        // changing those checks too.
        adm(QStringLiteral("UPDATE tavro_ven.produto SET peso_bruto = 19, limite_minimo_peso = 1,"
                           " limite_maximo_peso = 30, qtd_minima_pecas = 0, qtd_maxima_pecas = 0,"
                           " quantidade_embalagem = 2 WHERE sequencial_produto IN (101, 102)"));
        // The tests that block or release material mark their rows with the reason 'teste' and do
        // not remove them. They are deleted here before the next test, and other rows of the
        // history are left alone.
        adm(QStringLiteral("DELETE FROM tavro_mat.historico_bloqueio_material WHERE motivo = 'teste'"));
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET permite_alterar_data_impressa = 0"));
        // Back to the keyboard reader, which also covers a serial test that returned early, before
        // its own call to leitor.
        leitor(QStringLiteral("T"));
    }

    // The keyboard reader under barcode identification: a GTIN typed with its Enter
    // within 200 ms of its first digit enters the product; one that takes longer is
    // cleared as it goes, and what is left is no GTIN the station knows.
    void leitorTeclado_data()
    {
        QTest::addColumn<int>("intervalo");
        QTest::addColumn<QString>("produto");
        QTest::addColumn<QString>("mensagem");
        // The interval decides the row. From the first of the 13 digits to Enter there are at
        // least 13 gaps, so 40 ms each makes 520 ms or more, far beyond the 200 ms allowed, while
        // 5 ms leaves room for a slow machine. An interval near the limit would make the result
        // depend on the load.
        QTest::newRow("within 200 ms") << 5 << "1001"
                                       << "";
        QTest::newRow("beyond 200 ms") << 40 << ""
                                       << "Produto não localizado. Verifique o código GTIN-13 informado.";
    }
    void leitorTeclado()
    {
        QFETCH(int, intervalo);
        QFETCH(QString, produto);
        QFETCH(QString, mensagem);
        barcode(true);
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QString campo, detalhe;
        bool pronto = false;
        // The wait after the reading ends on the outcome the row expects: a message if it has one,
        // otherwise a product ready. Its result is dropped on purpose, because a timeout shows up
        // in the comparisons below, where the texts and values tell more than a bare failure.
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            leTeclado(e, GtinPicanha, intervalo);
            (void)QTest::qWaitFor([&] { return !mensagem.isEmpty() ? !r.textos.isEmpty() : e.ProdutoPronto(); }, 3000);
            QTest::qWait(300); // the reader's timer would have run out meanwhile
            campo = e.Edit2->text();
            detalhe = e.DetalhesProduto().value(QStringLiteral("codigo_produto")).toString();
            pronto = e.ProdutoPronto();
        });
        // Joining all the texts checks their number as well as their wording. A second message
        // would give "first|second" and fail, and a row that expects no message fails on any text
        // at all.
        QCOMPARE(r.textos.join(QLatin1Char('|')), mensagem);
        // After a good reading the field no longer shows the GTIN but the product's own code:
        // 7891234510013 typed, 1001 left.
        QCOMPARE(campo, produto);
        QCOMPARE(pronto, !produto.isEmpty());
        if (!produto.isEmpty())
            QCOMPARE(detalhe, produto);
    }

    // The same GTIN read again with the same order item is not a new entry: the pieces
    // the operator set and the lot stay. Another GTIN is a new entry.
    void mesmoGTINDuasVezes()
    {
        barcode(true);
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        // The counts start at -1, which none of the checks accepts, so a callback that stops early
        // cannot pass for a good result.
        int pecasAntes = -1, pecasDepois = -1, pecasOutro = -1;
        QString loteAntes, loteDepois, produtoOutro;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            leTeclado(e, GtinPicanha, 2);
            // On failure this returns from the lambda only. The test goes on to its checks with
            // the starting values, and pecasAntes is then still -1.
            QVERIFY(QTest::qWaitFor([&] { return e.ProdutoPronto(); }, 3000));
            // The number 7 is neither the 2 a new entry loads at first nor the 5 it would load
            // after the update below, so the value read later tells a kept number from a reloaded
            // one.
            digitaPecas(e, QStringLiteral("7"));
            QTest::qWait(100);
            pecasAntes = e.AdrockSpinEdit1->value();
            loteAntes = e.Label22->text();
            // What a new entry would load is different now.
            adm(QStringLiteral("UPDATE tavro_ven.produto SET quantidade_embalagem = 5 WHERE sequencial_produto = 101"));
            // If this second reading were treated as a new entry, the pieces would become 5. The
            // update touched product 101 only, so the third reading, of product 102, is still
            // expected to load 2.
            leTeclado(e, GtinPicanha, 2);
            // A fixed wait, because nothing is supposed to happen: there is no change to wait for,
            // only time for a wrong one to show.
            QTest::qWait(300);
            pecasDepois = e.AdrockSpinEdit1->value();
            loteDepois = e.Label22->text();
            leTeclado(e, GtinContraFile, 2);
            QTest::qWait(300);
            produtoOutro = e.Edit2->text();
            pecasOutro = e.AdrockSpinEdit1->value();
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(pecasAntes, 7);
        QCOMPARE(pecasDepois, 7);
        // Checked before the comparison, since two empty labels would also be equal and prove
        // nothing about the lot being kept.
        QVERIFY(!loteAntes.isEmpty());
        QCOMPARE(loteDepois, loteAntes);
        QCOMPARE(produtoOutro, QStringLiteral("1002"));
        QCOMPARE(pecasOutro, 2);
    }

    // Weight limits of a 20 kg product without limits of its own: 70 % and 170 %; on a
    // carcass-rail line 90 % and 190 %.
    void limitesDePeso_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<double>("minimo");
        QTest::addColumn<double>("maximo");
        // Worked from the 20 kg of the product: 20 x 0.70 = 14 and 20 x 1.70 = 34. The row below
        // uses the other pair, 20 x 0.90 = 18 and 20 x 1.90 = 38.
        QTest::newRow("deboning") << "D" << 14.0 << 34.0;
        QTest::newRow("carcass rail") << "T" << 18.0 << 38.0;
    }
    void limitesDePeso()
    {
        QFETCH(QString, tipo);
        QFETCH(double, minimo);
        QFETCH(double, maximo);
        // Both limits must be 0 here for the percentages to apply. With the 1 and 30 that init
        // sets, the product would have limits of its own.
        adm(QStringLiteral("UPDATE tavro_ven.produto SET peso_bruto = 20, limite_minimo_peso = 0,"
                           " limite_maximo_peso = 0 WHERE sequencial_produto = 102"));
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.linha_producao SET tipo_processo = :t WHERE id_linha_producao = 1"),
                {{QStringLiteral("t"), tipo}});
        // Both rows run with this origin, and only the line's process type differs between them.
        // The deboning row therefore also shows that the origin alone does not bring in the
        // carcass-rail percentages.
        adm(QStringLiteral("UPDATE tavro_ven.linha SET origem = 'T' WHERE sequencial_linha ="
                           " (SELECT sequencial_linha FROM tavro_ven.produto WHERE sequencial_produto = 102)"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        double pesoMinimo = 0, pesoMaximo = 0;
        bool pronto = false;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1002"));
            QTest::qWait(100);
            pronto = e.ProdutoPronto();
            pesoMinimo = e.peso_minimo;
            pesoMaximo = e.peso_maximo;
        });
        // Restored before the checks, because a failed check returns from the function at once and
        // init does not reset this column.
        adm(QStringLiteral("UPDATE tavro_ven.linha SET origem = NULL WHERE sequencial_linha ="
                           " (SELECT sequencial_linha FROM tavro_ven.produto WHERE sequencial_produto = 102)"));
        QVERIFY(pronto);
        QCOMPARE(pesoMinimo, minimo);
        QCOMPARE(pesoMaximo, maximo);
    }

    // Pieces of an order item that asks 10 to 12, under a lot that validates pieces:
    // out of the range the operator is told and stays in the field; 0 is accepted; a
    // negative number is never a box.
    void pecasComIntervalo_data()
    {
        QTest::addColumn<QString>("pecas");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<int>("valor");
        QTest::addColumn<bool>("focoNasPecas");
        const QString fora =
            QStringLiteral("A quantidade de peças informada está fora do intervalo configurado em Programação de "
                           "Produção - Detalhes Programação de Produção - Aba - Produtos a Produzir (10 a 12) !");
        // The refused rows differ in what they leave behind. 13 stays in the field as typed, while
        // -1 ends as 0, and in both the focus is kept there. For accepted numbers the focus has to
        // be somewhere else.
        QTest::newRow("13 refused") << "13" << fora << 13 << true;
        QTest::newRow("12 accepted") << "12"
                                     << "" << 12 << false;
        QTest::newRow("0 accepted") << "0"
                                    << "" << 0 << false;
        QTest::newRow("-1 refused") << "-1"
                                    << "Quantidade de peças inválida! Informe um valor igual ou maior que zero." << 0
                                    << true;
    }
    void pecasComIntervalo()
    {
        QFETCH(QString, pecas);
        QFETCH(QString, mensagem);
        QFETCH(int, valor);
        QFETCH(bool, focoNasPecas);
        adm(QStringLiteral("UPDATE tavro_ven.produto SET qtd_minima_pecas = 10, qtd_maxima_pecas = 12"
                           " WHERE sequencial_produto = 101"));
        // The range on the product is not enough for this test: init leaves the lot's piece
        // validation off, so it is turned on here before the station opens.
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET valida_qtde_peca = 1 WHERE id_parametro_lote = 1501"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        int lido = -1;
        bool foco = false;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1001"));
            // The F2 at the end of digitaPecas leaves the field and so brings the check about. A
            // row with a message then waits up to 3 seconds for it. A row without one spends the
            // whole 500 ms watching for a message that must not come.
            digitaPecas(e, pecas);
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, mensagem.isEmpty() ? 500 : 3000);
            QTest::qWait(100);
            // No window manager here: the station is active again as the operator's click would make it.
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            // Read only after the window has been activated again: a widget reports focus only
            // while its window is the active one, so a message just closed could otherwise make a
            // kept focus look lost.
            lido = e.AdrockSpinEdit1->value();
            foco = e.AdrockSpinEdit1->hasFocus();
        });
        QCOMPARE(r.textos.join(QLatin1Char('|')), mensagem);
        QCOMPARE(lido, valor);
        QCOMPARE(foco, focoNasPecas);
    }

    // Codes typed into the product field besides a product code: an internal label, a QR
    // code carrying it, a portioned-product label (its pieces and date fixed), and
    // portioned labels that cannot be decoded.
    void entradaPorCodigo_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("produto"); // empty: no product
        QTest::addColumn<int>("pecas");
        QTest::addColumn<QString>("mensagem");
        // Today's date, as eight digits, completes the portioned labels. The label must be built
        // at run time because its date is later compared with the current day.
        const QString hoje = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        const QString invalido = QStringLiteral("Código de Barras de Porcionados inválido!");
        QTest::newRow("internal label") << "1000000001000010010001"
                                        << "1001" << 2 << "";
        QTest::newRow("QR code") << "ABC=1000000001000010010001&X"
                                 << "1001" << 2 << "";
        // The fixed part has 24 characters and the date 8, so a whole label has 32. The row
        // expects 12 pieces, not the 2 that init gives each package, which shows that the number
        // comes from the label.
        QTest::newRow("portioned label") << "F00001002020450019600012" + hoje << "1002" << 12 << "";
        // Each of the refused labels breaks one thing and keeps the rest right. Here left(31)
        // drops the last digit of the year.
        QTest::newRow("portioned label of 31 characters")
            << ("F00001002020450019600012" + hoje).left(31) << "" << 0 << invalido;
        // The length is right, 24 + 8 = 32, and every character after the F is a digit, but
        // 31022024 would be 31 February, a day that does not exist.
        QTest::newRow("portioned label of 31/02") << "F0000100202045001960001231022024"
                                                  << "" << 0 << invalido;
        // Again 32 characters with a valid date, but one digit of the fixed part is replaced by
        // the letter A.
        QTest::newRow("portioned label with letters") << "F00001002020A50019600012" + hoje << "" << 0 << invalido;
    }
    void entradaPorCodigo()
    {
        QFETCH(QString, codigo);
        QFETCH(QString, produto);
        QFETCH(int, pecas);
        QFETCH(QString, mensagem);
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QString detalhe;
        int lidas = -1;
        // The flags start at the opposite of what a portioned label must produce, so the checks
        // pass only with values read from the window.
        bool pronto = false, pecasSomenteLeitura = false, dataHabilitada = true, dataFixa = false;
        QDate data;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, codigo);
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, mensagem.isEmpty() ? 200 : 3000);
            pronto = e.ProdutoPronto();
            detalhe = e.DetalhesProduto().value(QStringLiteral("codigo_produto")).toString();
            lidas = e.AdrockSpinEdit1->value();
            pecasSomenteLeitura = e.AdrockSpinEdit1->isReadOnly();
            dataHabilitada = e.AdrockDateTimeEdit1->isEnabled();
            dataFixa = e.cbDataFixa->isChecked();
            data = e.AdrockDateTimeEdit1->date();
        });
        QCOMPARE(r.textos.join(QLatin1Char('|')), mensagem);
        QCOMPARE(pronto, !produto.isEmpty());
        QCOMPARE(detalhe, produto);
        // For a refused code the message and the missing product are the whole result; the pieces
        // and the date are not compared.
        if (produto.isEmpty())
            return;
        QCOMPARE(lidas, pecas);
        // Refused labels also begin with F, but they have already returned above, so only the
        // valid portioned label gets here. Its pieces are read-only, the date field is disabled,
        // and the fixed-date box is ticked.
        if (codigo.startsWith(QLatin1Char('F'))) {
            QVERIFY(pecasSomenteLeitura);
            QVERIFY(!dataHabilitada);
            QVERIFY(dataFixa);
            QCOMPARE(data, QDate::currentDate());
        }
    }

    // A lot without description: the operator is told, and the station is left without a
    // product (nothing of the product before stays: limits, record).
    void loteSemDescricao()
    {
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        bool prontoAntes = false, prontoDepois = true;
        double maximoAntes = 0, maximoDepois = -1;
        QString descricaoDepois;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            // A good product goes in first, so that there are limits and a record to lose. Without
            // it, the empty state found at the end could simply be the one the station started in.
            digitaProduto(e, QStringLiteral("1002"));
            prontoAntes = e.ProdutoPronto();
            maximoAntes = e.peso_maximo;
            // The description is removed while the station is open, between two entries, so the
            // second entry has to read the lot again to notice it.
            adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET descricao = NULL WHERE id_parametro_lote = 1501"));
            digitaProduto(e, QStringLiteral("1001"));
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 3000);
            prontoDepois = e.ProdutoPronto();
            maximoDepois = e.peso_maximo;
            descricaoDepois = e.Label5->text();
        });
        // Lot 1501 also serves the other tests and init does not touch its description, so the
        // text is put back before any check can end the test.
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET descricao = 'Lote do dia - desossa'"
                           " WHERE id_parametro_lote = 1501"));
        QVERIFY(prontoAntes);
        QCOMPARE(maximoAntes, 30.0);
        QCOMPARE(r.textos.join(QLatin1Char('|')),
                 QStringLiteral("Parametro Lote Inválido!\rVerifique se a Descrição esta informada no Lote: 1501"));
        QVERIFY(!prontoDepois);
        QCOMPARE(maximoDepois, 0.0);
        QVERIFY(descricaoDepois.isEmpty());
    }

    // The product search lists the products of the line's active orders that have a
    // barcode and whose material is not blocked; the one chosen is entered.
    void pesquisaDeProduto_data()
    {
        QTest::addColumn<bool>("bloqueado");
        QTest::addColumn<QStringList>("listados");
        QTest::addColumn<QString>("entrado");
        // The product chosen is the second code in order, so accepting the dialog without moving
        // the selection is less likely to give the expected result by chance.
        QTest::newRow("released") << false << QStringList{QStringLiteral("1001"), QStringLiteral("1002")} << "1002";
        QTest::newRow("material blocked") << true << QStringList{} << "";
    }
    void pesquisaDeProduto()
    {
        QFETCH(bool, bloqueado);
        QFETCH(QStringList, listados);
        QFETCH(QString, entrado);
        // One blocked material is expected to empty the whole list, so both products depend on
        // material 1. The row inserted here is removed by the next init.
        if (bloqueado)
            adm(QStringLiteral("INSERT INTO tavro_mat.historico_bloqueio_material (codigo_material, tipo, motivo)"
                               " VALUES (1, 'B', 'teste')"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QStringList vistos;
        QString campo;
        bool pronto = false;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            // Registered before the click that opens the search, because that click does not
            // return until the dialog has closed. The handler works inside the dialog's own loop
            // and has to close it on both paths; otherwise the test would stay there.
            teste::quandoModal(
                QStringLiteral("F_PesquisaGlobal5"),
                [&](QWidget* p) {
                    auto* pesquisa = static_cast<TF_PesquisaGlobal5*>(p);
                    auto* grade = p->findChild<QTableView*>(QStringLiteral("DBGrid1"));
                    // Goes through every row, collecting the codes in column 0 and making the
                    // wanted one current as it passes. The current row is what B_OK then takes.
                    for (int i = 0; i < pesquisa->Query()->rowCount(); ++i) {
                        vistos << pesquisa->Query()->index(i, 0).data().toString();
                        if (vistos.back() == entrado)
                            grade->setCurrentIndex(pesquisa->Query()->index(i, 0));
                    }
                    if (entrado.isEmpty())
                        QTest::mouseClick(p->findChild<QToolButton*>(QStringLiteral("B_Cancela")), Qt::LeftButton);
                    else
                        QTest::mouseClick(p->findChild<QToolButton*>(QStringLiteral("B_OK")), Qt::LeftButton);
                },
                &e);
            QTest::mouseClick(e.SpeedButton1, Qt::LeftButton);
            QTest::qWait(100);
            campo = e.Edit2->text();
            pronto = e.ProdutoPronto();
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        // The test is about which products are listed and not about their order, so the codes are
        // sorted before being compared with the sorted expectation.
        vistos.sort();
        QCOMPARE(vistos, listados);
        QCOMPARE(campo, entrado);
        QCOMPARE(pronto, !entrado.isEmpty());
    }

    // A product hung on rods in an industrial container: the container panel shows, the
    // container of the product's newest box of the day on the line is suggested with its
    // rods (the first container by code without one), and the tare counts container and
    // rods; rods typed and Enter count again.
    void recipienteIndustrial_data()
    {
        QTest::addColumn<bool>("caixaDoDia");
        QTest::addColumn<QString>("recipiente");
        QTest::addColumn<int>("varas");
        QTest::addColumn<double>("taraSugerida");
        QTest::newRow("no box today") << false << "Carrinho inox" << 0 << 12.5;
        // The 9.7 already includes the 3 suggested rods at 0.5 each, that is 1.5, so the container
        // itself accounts for 8.2. In the row above there are no rods and 12.5 is the container
        // alone.
        QTest::newRow("box today: its container and rods") << true << "Gaiola plástica" << 3 << 9.7;
    }
    void recipienteIndustrial()
    {
        QFETCH(bool, caixaDoDia);
        QFETCH(QString, recipiente);
        QFETCH(int, varas);
        QFETCH(double, taraSugerida);
        adm(QStringLiteral("UPDATE tavro_ven.produto SET utiliza_recipiente_industrial = 1, tara_vara = 0.5"
                           " WHERE sequencial_produto = 102"));
        // The box is of today, of product 102 and of order 7101, and it carries container 2 with 3
        // rods. These are the values the station is expected to suggest. Its fixed number lets it
        // be deleted afterwards.
        if (caixaDoDia)
            adm(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto,"
                               " peso, id_tabela_pcp, id_item_tabela_pcp, data_producao, id_recipiente_industrial,"
                               " qtde_vara) VALUES (nextval('tavro_pcp.sq_lote_entrada'), 'RECIPIENTE1', 102, 10,"
                               " 7101, 710102, current_date, 2, 3)"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        bool painel = false, botaoTara = false;
        QString escolhido;
        int sugeridas = -1;
        double sugerida = 0, taraComVaras = 0, varasTara = 0, taraTotal = 0, taraAntes = 0;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1002"));
            painel = e.pnlRecipienteIndustrial->isVisible();
            botaoTara = e.B_Tara->isEnabled();
            escolhido = e.cmbRecipienteIndustrial->currentText();
            sugeridas = e.edtVaras->value();
            sugerida = e.vTaraTotalRecipiente;
            // Taken after the product is entered and before the rods are typed, as the base for
            // the difference checked at the end.
            taraAntes = e.p_tara;
            e.edtVaras->setFocus();
            // The selection makes the typed 5 replace the suggested number. In the row with 3 rods
            // it could otherwise become a two-digit number.
            e.edtVaras->selectAll();
            QTest::keyClicks(e.edtVaras, QStringLiteral("5"));
            QTest::keyClick(e.edtVaras, Qt::Key_Return);
            QTest::qWait(50);
            taraComVaras = e.vTaraTotalRecipiente;
            varasTara = e.vTaraTotalVara;
            taraTotal = e.p_tara;
        });
        // Cleaned up before the checks, for the box as well as for the container settings of
        // product 102, which init does not reset. In the row without a box the delete simply finds
        // nothing.
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE numero_caixa = 'RECIPIENTE1'"));
        adm(QStringLiteral("UPDATE tavro_ven.produto SET utiliza_recipiente_industrial = 0, tara_vara = 0"
                           " WHERE sequencial_produto = 102"));
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(painel);
        QVERIFY(botaoTara);
        QCOMPARE(escolhido, recipiente);
        QCOMPARE(sugeridas, varas);
        QCOMPARE(sugerida, taraSugerida);
        QCOMPARE(varasTara, 2.5);
        // The suggested rods are taken out and the 5 typed ones put in: 12.5 - 0 + 2.5 = 15.0 in
        // the first row and 9.7 - 1.5 + 2.5 = 10.7 in the second. The last check compares only the
        // change in the box's tare, 2.5 or 1.0, so other parts of that tare do not matter, and it
        // rounds to three decimals to keep floating-point noise out.
        QCOMPARE(taraComVaras, taraSugerida - varas * 0.5 + 2.5);
        // The tare of the box moves with the container's.
        QCOMPARE(std::round((taraTotal - taraAntes) * 1000), std::round((taraComVaras - sugerida) * 1000));
    }

    // An order item whose destination demands piece traceability shows the piece
    // balance of the item: the pieces produced of the product (here 2 boxes of 3); a line
    // that turns the control off shows none.
    void rastreabilidadeDePecas_data()
    {
        QTest::addColumn<int>("desativada");
        QTest::newRow("destination demands it") << 0;
        QTest::newRow("line turns it off") << 1;
    }
    void rastreabilidadeDePecas()
    {
        QFETCH(int, desativada);
        adm(QStringLiteral("UPDATE tavro_pec.destino_abate SET mercado_interno = 1, utiliza_controle_peca = 1"
                           " WHERE id_destino_abate = 1"));
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET operacao = 'P' WHERE id_tabela_pcp = 7101"));
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.linha_producao SET desativar_controle_pc_produz = :d"
                               " WHERE id_linha_producao = 1"),
                {{QStringLiteral("d"), desativada}});
        // generate_series makes two boxes, RASTREIO1 and RASTREIO2, of 3 pieces each on the same
        // order item, which gives the 2 x 3 = 6 pieces expected below. The common prefix is what
        // the later delete looks for.
        adm(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto,"
                           " peso, id_tabela_pcp, id_item_tabela_pcp, producao, quantidade)"
                           " SELECT nextval('tavro_pcp.sq_lote_entrada'), 'RASTREIO' || g, 101, 10, 7101, 710101, 1, 3"
                           "   FROM generate_series(1, 2) g"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        bool visivel = false, controle = false;
        double produzidas = -1;
        QString mostradas;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1001"));
            visivel = e.gbRastreabilidadePc->isVisible();
            controle = e.utilizaControlePC;
            produzidas = e.RastreabilidadePecas().produzidas;
            mostradas = e.lblPcProduzidas->text();
        });
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET desativar_controle_pc_produz = 0"
                           " WHERE id_linha_producao = 1"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE numero_caixa LIKE 'RASTREIO%'"));
        adm(QStringLiteral("UPDATE tavro_pec.destino_abate SET mercado_interno = 0, utiliza_controle_peca = 0"
                           " WHERE id_destino_abate = 1"));
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(visivel, desativada == 0);
        QCOMPARE(controle, desativada == 0);
        // With the control turned off, it is enough that the panel is hidden and the flag is
        // false; the numbers behind it are not compared. With it on, the count is checked both as
        // a value and as the text shown, which has two decimals.
        if (desativada == 0) {
            QCOMPARE(produzidas, 6.0);
            QCOMPARE(mostradas, QStringLiteral("6.00"));
        }
    }

    // A print date later than today is refused when the operator leaves the field: the
    // date goes back to the server's.
    void dataFuturaRecusada()
    {
        // Both the line and the employee are given permission to change the date, since init takes
        // it from both. The check on habilitada confirms that the field really opened, without
        // which the refusal would prove nothing.
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET permite_alt_dt_impres_sd_prd = 1"
                           " WHERE id_linha_producao = 1"));
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET permite_alterar_data_impressa = 1"
                           " WHERE id_funcionario = 90"));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        bool habilitada = false;
        QDate depois, hoje;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            digitaProduto(e, QStringLiteral("1001"));
            habilitada = e.AdrockDateTimeEdit1->isEnabled();
            // The day is taken from the server and not from the workstation, because it is the
            // server's date that the field must return to.
            hoje = DataHoraServidor().date();
            e.AdrockDateTimeEdit1->setFocus();
            // Setting the date by program does not leave the field. The focus set before it and
            // the F2 after it make the operator's exit, and it is on that exit that the date is
            // refused.
            e.AdrockDateTimeEdit1->setDate(hoje.addDays(1));
            QTest::keyClick(alvo(e), Qt::Key_F2);
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 3000);
            depois = e.AdrockDateTimeEdit1->date();
        });
        QVERIFY(habilitada);
        QCOMPARE(r.textos.join(QLatin1Char('|')), QStringLiteral(" Data Não Pode Ser Maior Que A Atual !"));
        QCOMPARE(depois, hoje);
    }

    // A product whose material is blocked is refused and the station has no product;
    // once the material is released the same code enters it.
    void materialBloqueadoDepoisLiberado()
    {
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        bool prontoBloqueado = true, prontoLiberado = false;
        QString descricaoBloqueado, descricaoLiberado;
        QStringList textosBloqueado;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            // Entered before the block exists, so that the refusal of 1001 has a product to clear
            // away.
            digitaProduto(e, QStringLiteral("1002"));
            adm(QStringLiteral("INSERT INTO tavro_mat.historico_bloqueio_material (codigo_material, tipo, motivo)"
                               " VALUES (1, 'B', 'teste')"));
            digitaProduto(e, QStringLiteral("1001"));
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 3000);
            // A copy of the messages so far. Comparing it with the full list at the end shows that
            // the entry after the release brought no further message.
            textosBloqueado = r.textos;
            prontoBloqueado = e.ProdutoPronto();
            descricaoBloqueado = e.Label5->text();
            // The release is a second row of the history, and the row with 'B' stays. The product
            // must therefore be accepted although an earlier block is still on record.
            adm(QStringLiteral("INSERT INTO tavro_mat.historico_bloqueio_material (codigo_material, tipo, motivo)"
                               " VALUES (1, 'L', 'teste')"));
            digitaProduto(e, QStringLiteral("1001"));
            QTest::qWait(100);
            prontoLiberado = e.ProdutoPronto();
            descricaoLiberado = e.Label5->text();
        });
        QCOMPARE(textosBloqueado, QStringList{QStringLiteral("O Produto informado está bloqueado. Verifique!")});
        QCOMPARE(r.textos, textosBloqueado);
        QVERIFY(!prontoBloqueado);
        QVERIFY(descricaoBloqueado.isEmpty());
        QVERIFY(prontoLiberado);
        QVERIFY(!descricaoLiberado.isEmpty());
    }

    // A message that comes up while a code is typed in the product field takes the focus:
    // the entry does not run inside it; it runs when the operator leaves the field.
    void saidaDuranteMensagem()
    {
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        // Stops the responder from answering, so that the message stays open until the test itself
        // clicks OK.
        r.responder = false;
        bool prontoNaMensagem = true, prontoDepois = true, prontoAoSair = false;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            QTest::keyClick(alvo(e), Qt::Key_F1);
            e.Edit2->setFocus();
            QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
            // Queued before the message is shown, because modal::aviso does not return until it is
            // answered; the timer then fires inside the message's own loop. The lambda waits for
            // the message, gives the station 200 ms in which a wrong entry could happen, notes the
            // state, and closes the message. The locals it captures by reference are still alive,
            // as aviso is waiting for that click.
            QTimer::singleShot(0, [&] {
                (void)QTest::qWaitFor([&] { return r.aberta() != nullptr; }, 3000);
                QTest::qWait(200);
                prontoNaMensagem = e.ProdutoPronto();
                if (QMessageBox* m = r.aberta())
                    QTest::mouseClick(m->button(QMessageBox::Ok), Qt::LeftButton);
            });
            modal::aviso(QStringLiteral("Pergunta da estação"), &e);
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            QTest::qWait(100);
            // The message is gone and the station is active again, but the operator has not left
            // the field, so there must still be no product.
            prontoDepois = e.ProdutoPronto();
            // Moving the focus to the pieces is the operator's exit from the product field. No
            // Return was typed, so this alone has to start the entry.
            e.AdrockSpinEdit1->setFocus(Qt::TabFocusReason);
            prontoAoSair = QTest::qWaitFor([&] { return e.ProdutoPronto(); }, 3000);
        });
        QVERIFY(!prontoNaMensagem);
        QVERIFY(!prontoDepois);
        QVERIFY(prontoAoSair);
    }

    // Readings of the serial reader: a product code, an internal label, a QR code carrying
    // it; a reading that names no product is refused with the order search's message.
    void leituraSerial_data()
    {
        QTest::addColumn<QByteArray>("leitura");
        QTest::addColumn<QString>("produto");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("product code") << QByteArray("1002") << "1002"
                                      << "";
        QTest::newRow("internal label") << QByteArray("1000000001000010010001") << "1001"
                                        << "";
        QTest::newRow("QR code") << QByteArray("ABC=1000000001000010010001&X") << "1001"
                                 << "";
        QTest::newRow("no product") << QByteArray("XYZ") << ""
                                    << "Não existe Ordem de Produção ativa para o Produto XYZ!";
    }
    void leituraSerial()
    {
        QFETCH(QByteArray, leitura);
        QFETCH(QString, produto);
        QFETCH(QString, mensagem);
        // One end of the pair is configured as the station's reader and the other is opened by the
        // test, which plays the reader by writing to it. The pair is declared before the station
        // runs so that it lasts the whole session.
        teste::ParPty pty;
        QVERIFY(pty.ok());
        leitor(QStringLiteral("S"), pty.a());
        QSerialPort outro(pty.b());
        QVERIFY(outro.open(QIODevice::ReadWrite));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        QString detalhe;
        bool pronto = false;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            auto* porta = e.findChild<LeitorSerial*>(QStringLiteral("ComPortLeitor"));
            // Nothing is written until the station has its port open, so that the reading cannot
            // arrive before there is anyone to receive it.
            QVERIFY(porta && QTest::qWaitFor([&] { return porta->aberto(); }, 2000));
            QTest::keyClick(alvo(e), Qt::Key_F1);
            // The reading is sent with a carriage return and a line feed at its end, as the other
            // serial test does too. The data rows hold only the code itself.
            outro.write(leitura + "\r\n");
            outro.flush();
            (void)QTest::qWaitFor([&] { return !mensagem.isEmpty() ? !r.textos.isEmpty() : e.ProdutoPronto(); }, 3000);
            pronto = e.ProdutoPronto();
            detalhe = e.DetalhesProduto().value(QStringLiteral("codigo_produto")).toString();
        });
        // The keyboard reader comes back before the checks, so the workstation is no longer set to
        // a pseudo-terminal that closes with this test.
        leitor(QStringLiteral("T"));
        QCOMPARE(r.textos.join(QLatin1Char('|')), mensagem);
        QCOMPARE(pronto, !produto.isEmpty());
        if (pronto)
            QCOMPARE(detalhe, produto);
    }

    // A serial-reader packet that arrives while a message is on screen is not processed
    // inside it: it waits, and the product is entered once the message is answered.
    void leituraDuranteMensagem()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        leitor(QStringLiteral("S"), pty.a());
        QSerialPort outro(pty.b());
        QVERIFY(outro.open(QIODevice::ReadWrite));
        Simulador balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        Respondedor r;
        r.responder = false;
        QString naMensagem, depois;
        int pendentes = -1;
        bool aberta = false;
        naEstacao(balanca, [&](TF_ImpressaoEtiquetas& e) {
            auto* porta = e.findChild<LeitorSerial*>(QStringLiteral("ComPortLeitor"));
            QVERIFY(porta && QTest::qWaitFor([&] { return porta->aberto(); }, 2000));
            QTest::keyClick(alvo(e), Qt::Key_F1);
            outro.write("1001\r\n");
            outro.flush();
            // Both conditions are needed: the first product must be completely entered before the
            // message opens, because the test then expects to find 1001 still in the field.
            QVERIFY(
                QTest::qWaitFor([&] { return e.ProdutoPronto() && e.Edit2->text() == QLatin1String("1001"); }, 3000));
            QTimer::singleShot(0, [&] {
                // The message is up in its own loop: the reader reads another product.
                (void)QTest::qWaitFor([&] { return r.aberta() != nullptr; }, 3000);
                aberta = r.aberta() != nullptr;
                // Written from inside the message's loop, so the packet reaches the station while
                // the message is open. The 400 ms that follow give it time to arrive and, if the
                // station did not hold it back, to be processed.
                outro.write("1002\r\n");
                outro.flush();
                QTest::qWait(400);
                naMensagem = e.Edit2->text();
                pendentes = e.LeiturasPendentes();
                if (QMessageBox* m = r.aberta())
                    QTest::mouseClick(m->button(QMessageBox::Ok), Qt::LeftButton);
            });
            modal::aviso(QStringLiteral("Pergunta da estação"), &e);
            (void)QTest::qWaitFor([&] { return e.Edit2->text() == QLatin1String("1002") && e.ProdutoPronto(); }, 3000);
            depois = e.DetalhesProduto().value(QStringLiteral("codigo_produto")).toString();
        });
        QVERIFY(aberta);
        QCOMPARE(naMensagem, QStringLiteral("1001"));
        // Exactly one reading is waiting. Together with the unchanged field, this shows that the
        // packet had arrived and was held, and was not merely late.
        QCOMPARE(pendentes, 1);
        QCOMPARE(depois, QStringLiteral("1002"));
        leitor(QStringLiteral("T"));
    }
};

// Supplies main() with the application object the widgets need and runs the private slots. The
// .moc file is included below because the class with Q_OBJECT is defined in this source and not in
// a header.
QTEST_MAIN(TstEstacaoProduto)
#include "tst_estacao_produto.moc"
