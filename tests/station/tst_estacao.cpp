// The weighing station worked as the plant does: the operator logs in with his password
// and Enter, the station opens in its own modal loop, the scale simulator sends frames
// over TCP or a pseudo-terminal, keys go to the focused control, and the station's
// messages are answered on screen.
#include "Banco.h"
#include "ImpressoraTeste.h"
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
#include "U_VerificaSenha.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

using namespace tavro;
using namespace tavro::estacao;
using tavro::balanca::Marca;

namespace {

const QString Senha = QStringLiteral("balanca7");

using Simulador = teste::SimuladorBalanca;
using teste::alvo;

using Respondedor = teste::RespondedorMensagens;

bool aceso(const QLabel* led)
{
    return led->property("aceso").toBool();
}

} // namespace

class TstEstacao : public QObject {
    Q_OBJECT
    QString m_operador;
    QSqlDatabase m_adm;
    std::unique_ptr<teste::ImpressoraTeste> m_impressora;
    qint64 m_ultimaCaixa = 0; // boxes of a test are those after this one

    // Boxes recorded by the current test, and their net weights in order.
    int caixas()
    {
        return primeiroValor(m_adm,
                             QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m"),
                             {{QStringLiteral("m"), m_ultimaCaixa}})
            .toInt();
    }
    QString pesos()
    {
        return primeiroValor(
                   m_adm,
                   QStringLiteral("SELECT string_agg(to_char(peso, 'FM990.000'), ',' ORDER BY id_lote_entrada)"
                                  " FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m"),
                   {{QStringLiteral("m"), m_ultimaCaixa}})
            .toString();
    }
    // The product typed into the product field and Enter.
    static void digitaProduto(TF_ImpressaoEtiquetas& e, const QString& codigo)
    {
        e.Edit2->setFocus();
        e.Edit2->clear();
        QTest::keyClicks(e.Edit2, codigo);
        QTest::keyClick(e.Edit2, Qt::Key_Return);
    }
    // Production started with F1, automatic weighing as asked, the product typed.
    static void produzindo(TF_ImpressaoEtiquetas& e, bool automatica, const QString& produto)
    {
        if (e.CheckBox2->isChecked() != automatica)
            QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
        QTest::keyClick(alvo(e), Qt::Key_F1);
        digitaProduto(e, produto);
    }
    // The scale emptied (the weighing armed), then a box settling on `peso` kg.
    static void poeCaixa(Simulador& balanca, TF_ImpressaoEtiquetas& e, const QByteArray& peso)
    {
        balanca.comando("p 0.000");
        // The station saw the plate empty (not only armed by the weighing before).
        (void)QTest::qWaitFor([&] { return e.NovaPesagem() && e.lblPesoBruto->text() == QLatin1String("0.000"); },
                              5000);
        balanca.comando(("estabiliza " + peso + " 4").constData());
    }

    // Picanha as an automatic standard-weight product for the test's operator, until the
    // guard goes.
    auto pesoPadraoAutomatico()
    {
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 1 WHERE username = '%1'"));
        adm(QStringLiteral("UPDATE tavro_ven.produto SET permite_peso_padrao = 1, tipo_peso_padrao = 'A'"
                           " WHERE codigo_produto = '1001'"));
        return qScopeGuard([this] {
            adm(QStringLiteral("UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 0 WHERE username = '%1'"));
            adm(QStringLiteral("UPDATE tavro_ven.produto SET permite_peso_padrao = 0, tipo_peso_padrao = NULL"
                               " WHERE codigo_produto = '1001'"));
        });
    }

    void adm(const QString& comando)
    {
        teste::sql(m_adm, comando.contains(QLatin1String("%1")) ? comando.arg(m_operador) : comando);
    }

    // A scale item of this workstation reading the simulator (a serial one through the
    // port name COMnn that the workstation's settings map to the pseudo-terminal).
    // The network scale as the workstation's default scale, its plate empty.
    bool balancaVazia(Simulador& rede)
    {
        if (!rede.erro.isEmpty())
            return false;
        balanca(12, rede, 1);
        rede.comando("p 0.000");
        return true;
    }
    void balanca(int item, const Simulador& s, int padrao)
    {
        const QString porta = QStringLiteral("COM%1").arg(item);
        if (s.pty) {
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("serial/") + porta, s.pty->b());
        }
        executa(m_adm,
                QStringLiteral(
                    "INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
                    " id_balanca, padrao, porta, comunicacao, ip, ip_porta, inicio_string, posicoes_peso,"
                    " posicoes_estab, tamanho_string, numero_decimais, caracter_estab, caracter_zerada,"
                    " utiliza_estabilizacao_balanca, bits_segundos, bits_dados, bits_parada, fim_string)"
                    " VALUES (:item, 1, 1, :padrao, :porta, :comunicacao, :ip, :ip_porta, 2, :peso, :estab, 7, 3,"
                    " 'S', 'M', 1, 9600, 8, 1, :fim)"),
                {{QStringLiteral("item"), item},
                 {QStringLiteral("peso"), s.pty ? 3 : 1},
                 {QStringLiteral("estab"), s.pty ? 10 : 8},
                 {QStringLiteral("fim"), s.pty ? QVariant(13) : QVariant(QMetaType::fromType<int>())},
                 {QStringLiteral("padrao"), padrao},
                 {QStringLiteral("porta"), s.pty ? porta : QVariant(QMetaType::fromType<QString>())},
                 {QStringLiteral("comunicacao"), s.pty ? QStringLiteral("S") : QStringLiteral("I")},
                 {QStringLiteral("ip"), s.pty ? QVariant(QMetaType::fromType<QString>()) : QStringLiteral("127.0.0.1")},
                 {QStringLiteral("ip_porta"), s.pty ? QVariant(QMetaType::fromType<int>()) : QVariant(int(s.porta))}});
    }

    // Logs in through the login window (password and Enter) and works the station with
    // `passos` once its set-up ran; then leaves it with its exit button.
    void naEstacao(const std::function<void(TF_ImpressaoEtiquetas&, Respondedor&)>& passos, Respondedor& r)
    {
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) { passos(e, r); });
    }

private slots:
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("EST"), Senha, m_adm);
        teste::modeloBalancaGenerica(m_adm);
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }
    void init()
    {
        m_ultimaCaixa = primeiroValor(m_adm, QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) FROM "
                                                            "tavro_pcp.lote_entrada"))
                            .toLongLong();
        m_impressora = std::make_unique<teste::ImpressoraTeste>();
        {
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
        }
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN'"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 400,"
                           " tolerancia = 5"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET valida_peso = 1, retorno_materia_prima = 0"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET producao = 10"));
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET codigo_fabrica = '7'"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 0"));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
    }

    // The station on its default network scale: set-up, live weights, the weighing
    // armed by F1, a stable box accepted, garbage and a pulled link turning the
    // confirmation off, and the link coming back. The pallet window's list is kept.
    void balancaDeRede()
    {
        Simulador rede(true), serial(false);
        QVERIFY2(rede.erro.isEmpty(), qPrintable(rede.erro));
        QVERIFY2(serial.erro.isEmpty(), qPrintable(serial.erro));
        balanca(11, serial, 0);
        balanca(12, rede, 1);
        LimpaClausulaIn(0);
        InsereClausulaIn(0, 4242.0);
        rede.comando("p 12.345");

        Respondedor r;
        QString titulo, origem, tipo, usuario, escolhida, especie;
        int balancas = 0, portas = 0;
        bool producaoAntes = false, producaoDepois = true, ativa = false;
        bool ligada = false, pesoVisto = false, ledParado = true, aceitou = false;
        bool semPesoComLixo = false, apagouNaQueda = false, voltou = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                titulo = e.windowTitle();
                origem = e.Origem;
                tipo = e.Label15->text();
                usuario = e.Label14->text();
                escolhida = e.cmbBalanca->currentText();
                balancas = e.cmbBalanca->count();
                portas = int(e.ListaDeBalanca().size());
                especie = e.v_especieMovimento;
                producaoAntes = e.B_Producao->isEnabled();
                ligada = QTest::qWaitFor([&] { return aceso(e.StatusBalanca); }, 5000);
                pesoVisto = QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("12.345"); }, 5000);
                ledParado = !aceso(e.LedConfirma) && !e.BitBtn3->isEnabled(); // production not started

                QTest::keyClick(alvo(e), Qt::Key_F1);
                ativa = e.PesagemAtiva();
                producaoDepois = e.B_Producao->isEnabled();
                digitaProduto(e, QStringLiteral("1001")); // the light is for a box of a product
                poeCaixa(rede, e, "7.500");
                aceitou = QTest::qWaitFor([&] { return aceso(e.LedConfirma) && e.BitBtn3->isEnabled(); }, 5000) &&
                          e.PesoGravarGramas() == 6650;

                rede.comando("lixo");
                semPesoComLixo = QTest::qWaitFor(
                    [&] { return !aceso(e.LedConfirma) && e.lblPesoBruto->text() == QLatin1String("-----"); }, 5000);
                rede.comando("p 7.500");
                (void)QTest::qWaitFor([&] { return aceso(e.LedConfirma); }, 5000);
                rede.comando("cair");
                apagouNaQueda =
                    QTest::qWaitFor([&] { return !aceso(e.LedConfirma) && !e.BitBtn3->isEnabled(); }, 2500) &&
                    QTest::qWaitFor([&] { return !aceso(e.StatusBalanca); }, 1500);
                rede.comando("voltar");
                rede.comando("p 2.000");
                voltou = QTest::qWaitFor(
                    [&] { return aceso(e.StatusBalanca) && e.lblPesoBruto->text() == QLatin1String("2.000"); }, 10000);
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(titulo, QStringLiteral("Saída da Produção"));
        QCOMPARE(origem, QStringLiteral("P"));
        QCOMPARE(tipo, QStringLiteral("Desossa"));
        QCOMPARE(usuario, m_operador);
        QVERIFY2(escolhida.contains(QStringLiteral("127.0.0.1")), qPrintable(escolhida)); // the default scale first
        QCOMPARE(balancas, 2);
        QCOMPARE(portas, 2);
        QCOMPARE(especie, QStringLiteral("PRD"));
        QVERIFY(producaoAntes);
        QVERIFY(ligada);
        QVERIFY(pesoVisto);
        QVERIFY(ledParado);
        QVERIFY(ativa);
        QVERIFY(!producaoDepois);
        QVERIFY(aceitou);
        QVERIFY(semPesoComLixo);
        QVERIFY(apagouNaQueda);
        QVERIFY(voltou);
        QVERIFY(!F_ImpressaoEtiquetas);
        QCOMPARE(
            primeiroValor(Data_Base(), QStringLiteral("SELECT string_agg(numero::text, ',') FROM tavro.clausula_in "
                                                      "WHERE chave = 0"))
                .toString(),
            QStringLiteral("4242"));
        LimpaClausulaIn(0);
    }

    // The serial scale chosen with the keyboard in the scale list; a weight that arrives
    // while a question is open only updates the display.
    void balancaSerialEQuestaoAberta()
    {
        Simulador rede(true), serial(false);
        QVERIFY2(rede.erro.isEmpty() && serial.erro.isEmpty(), qPrintable(rede.erro + serial.erro));
        balanca(11, serial, 0);
        balanca(12, rede, 1);
        serial.comando("p 3.000");
        Respondedor r;
        bool serialLigada = false, pesoSerial = false, armouNaQuestao = true, mostrouNaQuestao = false;
        qint64 gravarAntes = -1, gravarNaQuestao = -2;
        bool aceitaDepois = false;
        QString escolhida;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                e.cmbBalanca->setFocus();
                QTest::keyClick(e.cmbBalanca, Qt::Key_Down);
                escolhida = e.cmbBalanca->currentText();
                serialLigada = QTest::qWaitFor([&] { return aceso(e.StatusBalanca); }, 5000);
                pesoSerial = QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("3.000"); }, 5000);
                QTest::keyClick(alvo(e), Qt::Key_F1);
                digitaProduto(e, QStringLiteral("1001")); // the light is for a box of a product
                (void)QTest::qWaitFor([&] { return !e.NovaPesagem() && aceso(e.StatusBalanca); }, 1000);

                // A question on screen (F10: the second copy asks for a password): the scale
                // is emptied and a new box settles meanwhile.
                gravarAntes = e.PesoGravarGramas();
                resp.responder = false;
                QTimer::singleShot(0, &e, [&] {
                    const auto senha = [] {
                        QWidget* m = QApplication::activeModalWidget();
                        return m && m->objectName() == QLatin1String("F_VerificaSenha") ? m : nullptr;
                    };
                    (void)QTest::qWaitFor([&] { return senha() != nullptr; }, 5000);
                    serial.comando("p 0.000");
                    QTest::qWait(400);
                    serial.comando("p 5.000");
                    mostrouNaQuestao =
                        QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("5.000"); }, 5000);
                    armouNaQuestao = e.NovaPesagem() || aceso(e.LedConfirma);
                    gravarNaQuestao = e.PesoGravarGramas();
                    if (QWidget* m = senha())
                        QTest::mouseClick(static_cast<TF_VerificaSenha*>(m)->SpeedButton1(), Qt::LeftButton);
                });
                QTest::keyClick(alvo(e), Qt::Key_F10);
                resp.responder = true;
                QTest::qWait(300);
                const bool acesoSemEsvaziar = aceso(e.LedConfirma);
                serial.comando("p 0.000");
                (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
                serial.comando("p 5.000");
                aceitaDepois = !acesoSemEsvaziar && QTest::qWaitFor([&] { return aceso(e.LedConfirma); }, 5000);
            },
            r);
        QVERIFY2(escolhida.contains(QStringLiteral("COM11")), qPrintable(escolhida));
        QVERIFY(serialLigada);
        QVERIFY(pesoSerial);
        QVERIFY(mostrouNaQuestao);
        QVERIFY(!armouNaQuestao);
        QCOMPARE(gravarAntes, 3000);
        QCOMPARE(gravarNaQuestao, gravarAntes); // the weight a question is about stays
        QVERIFY(aceitaDepois);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
    }

    // Set-up failures: the message, and whether the set-up went on.
    void falhasDoSetup_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("interrompe");
        QTest::addColumn<bool>("producao");
        QTest::newRow("no production movement type")
            << "UPDATE tavro_pcp.parametros SET producao = NULL" << TF_ImpressaoEtiquetas::MensagemSemEspecieProducao
            << true << false;
        QTest::newRow("no scale") << "" << TF_ImpressaoEtiquetas::MensagemSemBalanca << false << false;
        QTest::newRow("factory code missing") << "UPDATE tavro_pcp.linha_producao SET codigo_fabrica = NULL;"
                                                 " UPDATE tavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 1"
                                              << TF_ImpressaoEtiquetas::MensagemSemCodigoFabrica << true << true;
    }
    void falhasDoSetup()
    {
        QFETCH(QString, comando);
        QFETCH(QString, mensagem);
        QFETCH(bool, interrompe);
        QFETCH(bool, producao);
        Simulador rede(true);
        QVERIFY2(rede.erro.isEmpty(), qPrintable(rede.erro));
        if (producao)
            balanca(12, rede, 1);
        if (!comando.isEmpty())
            adm(comando);
        Respondedor r;
        bool interrompido = false, botao = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                interrompido = e.SetupInterrompido();
                botao = e.B_Producao->isEnabled();
            },
            r);
        QCOMPARE(r.textos.value(0), mensagem);
        QCOMPARE(interrompido, interrompe);
        if (mensagem != TF_ImpressaoEtiquetas::MensagemSemCodigoFabrica)
            QVERIFY(!botao); // no weighing without parameters or scales
    }

    // Another line of the same company keeps the scale connections; the texts follow
    // the line type; the same line chosen again keeps the order list.
    void trocaDeLinha()
    {
        Simulador rede(true);
        QVERIFY2(rede.erro.isEmpty(), qPrintable(rede.erro));
        balanca(12, rede, 1);
        Respondedor r;
        QString tipo, origem;
        bool mesmaBalanca = false, processoVisivel = false, listaMantida = false, listaEsvaziada = false;
        QString operacaoDepois;
        int linha = 0;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                (void)QTest::qWaitFor([&] { return aceso(e.StatusBalanca); }, 5000);
                auto* antes = e.BalancaAtual();
                InsereClausulaIn(9, 7101.0);
                e.DBLookupComboBox2->setFocus();
                QTest::keyClick(e.DBLookupComboBox2, Qt::Key_Down); // Miúdos Bovinos
                tipo = e.Label15->text();
                origem = e.Origem;
                linha = e.Contexto().idLinha();
                processoVisivel = e.pnlProcesso->isVisible();
                mesmaBalanca = e.BalancaAtual() == antes && antes != nullptr;
                listaEsvaziada = primeiroValor(Data_Base(), QStringLiteral("SELECT count(*) FROM tavro.clausula_in "
                                                                           "WHERE chave = 9"))
                                     .toInt() == 0;
                InsereClausulaIn(9, 7102.0);
                // The same line picked again in the open list.
                e.Operacao = QStringLiteral("XX"); // the line change resets it
                e.DBLookupComboBox2->showPopup();
                QTest::keyClick(e.DBLookupComboBox2->view(), Qt::Key_Return);
                operacaoDepois = e.Operacao;
                listaMantida = primeiroValor(Data_Base(), QStringLiteral("SELECT count(*) FROM tavro.clausula_in "
                                                                         "WHERE chave = 9"))
                                   .toInt() == 1;
            },
            r);
        QCOMPARE(tipo, QStringLiteral("Miúdos"));
        QCOMPARE(origem, QStringLiteral("M"));
        QCOMPARE(linha, 2);
        QVERIFY(processoVisivel);
        QVERIFY(mesmaBalanca);
        QVERIFY(listaEsvaziada);
        QVERIFY(listaMantida);
        QCOMPARE(operacaoDepois, QStringLiteral("PR")); // the pick did run the line change
        LimpaClausulaIn(9);
    }

    // Keys: F2 takes the focus to the product once production started; a product read
    // into the field ends in Enter and is answered in one line.
    void teclas()
    {
        Simulador rede(true);
        QVERIFY2(rede.erro.isEmpty(), qPrintable(rede.erro));
        balanca(12, rede, 1);
        Respondedor r;
        bool focoAntes = true, focoDepois = false;
        QString produto;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                e.cmbBalanca->setFocus();
                QTest::keyClick(e.cmbBalanca, Qt::Key_F2);
                focoAntes = e.Edit2->hasFocus(); // product entry is off before production
                QTest::keyClick(e.cmbBalanca, Qt::Key_F1);
                e.cmbBalanca->setFocus();
                QTest::keyClick(e.cmbBalanca, Qt::Key_F2);
                focoDepois = e.Edit2->hasFocus();
                QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
                QTest::keyClick(e.Edit2, Qt::Key_Return);
                produto = e.Label5->text();
            },
            r);
        QVERIFY(!focoAntes);
        QVERIFY(focoDepois);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(produto, QStringLiteral("PICANHA BOVINA RESFRIADA"));
    }

    // Automatic weighing issues one label per box put on the scale: a box left on it gives
    // nothing more, the next box (after the scale was emptied) one again. Each box records
    // the accepted net weight and the frame that produced it.
    void pesagemAutomatica()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        Respondedor r;
        int primeira = 0, parada = 0, segunda = 0;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, true, QStringLiteral("1001"));
                poeCaixa(rede, e, "7.500");
                (void)QTest::qWaitFor([&] { return caixas() == 1 && m_impressora->recebidos() == 1; }, 8000);
                primeira = caixas();
                QTest::qWait(1500); // the box stays on the scale: 30-odd stable readings
                parada = caixas();
                poeCaixa(rede, e, "8.250");
                (void)QTest::qWaitFor([&] { return caixas() == 2 && m_impressora->recebidos() == 2; }, 8000);
                QTest::qWait(500);
                segunda = caixas();
                (void)QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0; }, 5000);
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(primeira, 1);
        QCOMPARE(parada, 1);
        QCOMPARE(segunda, 2);
        // Net = reading less the carton (0.850); the line does not take pieces, so no
        // per-piece wrapping.
        QCOMPARE(pesos(), QStringLiteral("6.650,7.400"));
        // What produced each weight is kept with its box.
        QCOMPARE(
            primeiroValor(
                m_adm,
                QStringLiteral("SELECT string_agg(p.origem || '/' || p.marca || '/' || p.estabilidade || '/'"
                               " || to_char(p.peso_bruto, 'FM990.000') || '/' || (length(p.quadro) > 20)::text"
                               " || '/' || (p.porta LIKE '127.0.0.1:%')::text, ',' ORDER BY l.id_lote_entrada)"
                               " FROM tavro_pcp.lote_entrada l"
                               " JOIN tavro_pcp.lote_entrada_pesagem p ON p.id_lote_entrada = l.id_lote_entrada"
                               " WHERE l.id_lote_entrada > :m"),
                {{QStringLiteral("m"), m_ultimaCaixa}})
                .toString(),
            QStringLiteral("BALANCA/GENERICA/CARACTERE/7.500/true/true,BALANCA/GENERICA/CARACTERE/8.250/true/true"));
        const QByteArrayList impressos = m_impressora->esperar(2);
        QCOMPARE(impressos.size(), 2);
        QVERIFY2(impressos.at(0).contains("6,650"), impressos.at(0).constData());
    }

    // The checks of a confirmation pressed with F5: each refusal says why, records
    // nothing, and the station stays ready.
    void verificacoesDaConfirmacao_data()
    {
        QTest::addColumn<QString>("produto");
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<int>("diasAtras");
        QTest::addColumn<QString>("peso");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("acende");    // a weighed box lights the confirmation
        QTest::addColumn<QString>("depois"); // what F5 says when pressed again for the same weighing
        QTest::newRow("issued") << "1001"
                                << "" << 0 << "7.500"
                                << "" << true << MensagemCaixaNaoNova;
        // Found out at the entry: the entry is turned off and nothing can be confirmed (the
        // code typed disarmed the weighing, and a refused entry does not arm it again).
        QTest::newRow("no order for the product")
            << "2001"
            << "" << 0 << "7.500"
            << "Não existe Ordem de Produção ativa para o Produto 2001!" << false << "";
        QTest::newRow("item concluded at another workstation")
            << "1001"
            << "UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 710101" << 0 << "7.500"
            << "Item já concluído!" << true << "";
        QTest::newRow("print date outside the window")
            << "1001"
            << "" << 3 << "7.500"
            << QStringLiteral("Data de Impressão não permitida! \nSão válidas apenas datas entre %1 e %2 conforme "
                              "limite de 2 dias configurado nos parametros de produção, aba Pesagem Desossa!")
                   .arg(QDate::currentDate().addDays(-2).toString(QStringLiteral("dd/MM/yyyy")),
                        QDate::currentDate().addDays(2).toString(QStringLiteral("dd/MM/yyyy")))
            << true << "";
        // The light stays off for a box F5 would refuse; F5 says why.
        QTest::newRow("net weight not positive")
            << "1001"
            << "UPDATE tavro_pcp.parametro_lote SET valida_peso = 0" << 0 << "0.600"
            << "Peso Líquido inválido!\rVerifique o peso para não ser negativo" << false
            << "Peso Líquido inválido!\rVerifique o peso para não ser negativo";
    }
    void verificacoesDaConfirmacao()
    {
        QFETCH(QString, produto);
        QFETCH(QString, preparo);
        QFETCH(int, diasAtras);
        QFETCH(QString, peso);
        QFETCH(QString, mensagem);
        QFETCH(bool, acende);
        QFETCH(QString, depois);
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        Respondedor r;
        bool pronta = false, confirmou = false, desligou = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                if (e.CheckBox2->isChecked())
                    QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
                QTest::keyClick(alvo(e), Qt::Key_F1);
                // The lot's weight check is read with the product; the item's state at confirmation.
                const bool antes = preparo.contains(QLatin1String("parametro_lote"));
                if (antes)
                    adm(preparo);
                digitaProduto(e, produto);
                if (!antes && !preparo.isEmpty())
                    adm(preparo);
                if (diasAtras > 0)
                    e.AdrockDateTimeEdit1->setDate(QDate::currentDate().addDays(-diasAtras));
                (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
                rede.comando(("estabiliza " + peso.toLatin1() + " 4").constData());
                pronta = QTest::qWaitFor([&] { return e.BitBtn3->isEnabled() && aceso(e.LedConfirma); },
                                         acende ? 5000 : 1000);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                desligou = !e.BitBtn3->isEnabled() || !resp.textos.isEmpty();
                if (mensagem.isEmpty())
                    confirmou = QTest::qWaitFor([&] { return caixas() == 1 && e.EmissoesPendentes() == 0; }, 8000);
                else
                    confirmou = QTest::qWaitFor([&] { return resp.textos.size() == 1; }, 5000);
                // A key pressed again for the same weighing issues nothing more.
                e.activateWindow();
                (void)QTest::qWaitForWindowActive(&e);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                QTest::qWait(300);
            },
            r);
        QCOMPARE(pronta, acende);
        QVERIFY(desligou);
        QVERIFY(confirmou);
        QStringList esperados{mensagem, depois};
        esperados.removeAll(QString());
        // A refused box still on the scale may light again: the key then refuses it again;
        // pressed before the scale's next reading, it says the station waits for one (or,
        // production stopped by the refusal, that production must be started).
        const QStringList outraVez{mensagem, QStringLiteral("Aguarde o peso estável da caixa na balança."),
                                   QStringLiteral("Inicie a produção <F1> antes de confirmar a pesagem.")};
        if (depois.isEmpty() && !mensagem.isEmpty() && r.textos.size() == 2 && outraVez.contains(r.textos.at(1)))
            r.textos.removeLast();
        QCOMPARE(r.textos.join(QLatin1Char('|')), esperados.join(QLatin1Char('|')));
        QCOMPARE(caixas(), mensagem.isEmpty() ? 1 : 0);
    }

    // A print-protocol scale weighs when asked: frames nobody asked for are only shown;
    // F5 sends the read command and the answer issues one label, whatever follows it.
    void protocoloDeImpressao()
    {
        Simulador rede(true);
        QVERIFY2(rede.erro.isEmpty(), qPrintable(rede.erro));
        balanca(12, rede, 1);
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET protocolo_captura_peso = 1,"
                           " comando_leitura_balanca = 5 WHERE id_parametro_balanca_item = 12"));
        rede.comando("silencio");
        Respondedor r;
        bool aguardando = false, mostrou = false;
        int antes = -1, depois = -1;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                QTest::keyClick(alvo(e), Qt::Key_F1);
                digitaProduto(e, QStringLiteral("1001"));
                aguardando = e.lblPesoBruto->text() == QLatin1String("Aguardando pesagem...") && e.BitBtn3->isEnabled();
                rede.comando("p 5.000");
                mostrou = QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("5.000"); }, 5000);
                QTest::qWait(500);
                antes = caixas();
                rede.comando("silencio");
                QTest::qWait(300);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                rede.comando("p 7.500");
                (void)QTest::qWaitFor([&] { return caixas() == 1; }, 5000);
                QTest::qWait(1000); // frames keep coming: none of them was asked for
                depois = caixas();
                (void)QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0; }, 5000);
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(aguardando);
        QVERIFY(mostrou);
        QCOMPARE(antes, 0);
        QCOMPARE(depois, 1);
        QCOMPARE(pesos(), QStringLiteral("6.650"));
    }

    // The printer is down: the box is undone, the station says so and weighs the next
    // box, which prints once the printer is back.
    void falhaDaImpressora()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        {
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), QStringLiteral("tcp://127.0.0.1:1"));
        }
        Respondedor r;
        QString situacao;
        int semImpressora = -1, depois = -1;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, true, QStringLiteral("1001"));
                poeCaixa(rede, e, "7.500");
                (void)QTest::qWaitFor([&] { return !resp.textos.isEmpty() && e.EmissoesPendentes() == 0; }, 15000);
                situacao = e.lblUltimaEmissao->text();
                semImpressora = caixas();
                {
                    QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
                    c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
                }
                poeCaixa(rede, e, "8.250");
                (void)QTest::qWaitFor([&] { return caixas() == 1 && e.EmissoesPendentes() == 0; }, 8000);
                depois = caixas();
            },
            r);
        QVERIFY2(!r.textos.isEmpty() && r.textos.front().contains(QStringLiteral("PRN")),
                 qPrintable(r.textos.join('|')));
        QCOMPARE(semImpressora, 0);
        QVERIFY2(situacao.startsWith(QStringLiteral("Etiqueta não emitida")), qPrintable(situacao));
        QCOMPARE(depois, 1);
        QCOMPARE(pesos(), QStringLiteral("7.400"));
        QCOMPARE(m_impressora->esperar(1).size(), 1);
    }

    // Per-piece return labels: 4 pieces weighed together give 4 boxes of one piece whose
    // weights add up to the weighed net exactly.
    void etiquetasPorPeca()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        adm(QStringLiteral("INSERT INTO tavro_pcp.tipo_peca (id_tipo_peca, descricao) VALUES (77, 'Retorno')"
                           " ON CONFLICT DO NOTHING"));
        adm(QStringLiteral("INSERT INTO tavro_pcp.parametros_produto_retorno (id_parametros_produto_retorno,"
                           " id_parametros, sequencial_produto, id_tipo_peca, retorno_mp_etiqueta_por_peca)"
                           " VALUES (77, 1, 101, 77, 1) ON CONFLICT DO NOTHING"));
        adm(QStringLiteral(
            "UPDATE tavro_pcp.parametro_lote SET retorno_materia_prima = 1 WHERE id_parametro_lote = 1501"));
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET informar_qtde_pecas = 1 WHERE id_linha_producao = 1"));
        Respondedor r;
        double tara = 0;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, false, QStringLiteral("1001"));
                QTest::keyClick(alvo(e), Qt::Key_F3);
                e.AdrockSpinEdit1->selectAll();
                QTest::keyClicks(alvo(e), QStringLiteral("4"));
                e.Atualiza_Tara(); // the pieces' wrapping (4 x 0.010) joins the carton
                tara = e.p_tara;
                poeCaixa(rede, e, "10.891");
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return caixas() == 4 && e.EmissoesPendentes() == 0; }, 10000);
            },
            r);
        adm(QStringLiteral("UPDATE tavro_pcp.linha_producao SET informar_qtde_pecas = 0 WHERE id_linha_producao = 1"));
        adm(QStringLiteral(
            "DELETE FROM tavro_pcp.parametros_produto_retorno WHERE id_parametros_produto_retorno = 77"));
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(tara, 0.89);
        QCOMPARE(caixas(), 4);
        QCOMPARE(primeiroValor(m_adm,
                               QStringLiteral("SELECT to_char(sum(peso), 'FM990.000') || '/' || max(quantidade)::int"
                                              " FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m"),
                               {{QStringLiteral("m"), m_ultimaCaixa}})
                     .toString(),
                 QStringLiteral("10.001/1"));
    }

    // The item closes with the box that reaches its target, on a confirmation pressed by
    // hand; the next box is refused.
    void itemFechaNoAlvo()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        // 10 kg more than the item's boxes of earlier tests hold.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp i SET tolerancia = 0, quantidade_produzir = 10 +"
                           " (SELECT coalesce(sum(l.peso), 0) FROM tavro_pcp.lote_entrada l"
                           "   WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp AND l.producao = 1)"
                           " WHERE id_item_tabela_pcp = 710101"));
        const auto situacao = [this] {
            return primeiroValor(m_adm, QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp"
                                                       " WHERE id_item_tabela_pcp = 710101"))
                .toString();
        };
        Respondedor r;
        QStringList situacoes;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, false, QStringLiteral("1001"));
                for (int i = 1; i <= 3; ++i) {
                    poeCaixa(rede, e, "7.500");
                    (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                    QTest::keyClick(alvo(e), Qt::Key_F5);
                    (void)QTest::qWaitFor(
                        [&] { return (caixas() == i || !resp.textos.isEmpty()) && e.EmissoesPendentes() == 0; }, 8000);
                    situacoes << situacao();
                }
            },
            r);
        QCOMPARE(situacoes.join(QLatin1Char(',')), QStringLiteral("A,C,C"));
        QCOMPARE(caixas(), 2);
        QCOMPARE(r.textos.size(), 1); // the third box: its item is concluded
    }

    // A variable standard weight: the weighed net must lie in the product's band; inside
    // it the label carries the nominal weight and the box keeps the real one.
    void pesoPadraoVariavel_data()
    {
        QTest::addColumn<QString>("bruto");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("caixa");
        QTest::newRow("below the band") << "1.799"
                                        << "Peso Líquido Inválido\rDeve estar entre 0,950 Kg e 1,050 Kg !"
                                        << "";
        QTest::newRow("inside the band") << "1.880"
                                         << ""
                                         << "1.000/1.030";
    }
    void pesoPadraoVariavel()
    {
        QFETCH(QString, bruto);
        QFETCH(QString, mensagem);
        QFETCH(QString, caixa);
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 1 WHERE username = '%1'"));
        adm(QStringLiteral("UPDATE tavro_ven.produto SET permite_peso_padrao = 1, tipo_peso_padrao = 'V',"
                           " peso_liquido = 1, variacao_peso_padrao_minimo = 0.05, variacao_peso_padrao_maximo = 0.05"
                           " WHERE codigo_produto = '1002'"));
        Respondedor r;
        bool variavel = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, false, QStringLiteral("1002"));
                variavel = e.cbPesoPadraoVariavel->isChecked() && !e.CheckBox5->isChecked();
                (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
                rede.comando(("estabiliza " + bruto.toLatin1() + " 4").constData());
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor(
                    [&] { return (caixas() == 1 || !resp.textos.isEmpty()) && e.EmissoesPendentes() == 0; }, 8000);
            },
            r);
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 0 WHERE username = '%1'"));
        adm(QStringLiteral("UPDATE tavro_ven.produto SET permite_peso_padrao = 0, tipo_peso_padrao = NULL,"
                           " peso_liquido = 18 WHERE codigo_produto = '1002'"));
        QVERIFY(variavel);
        QCOMPARE(r.textos.join(QLatin1Char('|')), mensagem);
        QCOMPARE(primeiroValor(m_adm,
                               QStringLiteral("SELECT to_char(peso, 'FM990.000') || '/' ||"
                                              " to_char(peso_padrao_real, 'FM990.000')"
                                              " FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m"),
                               {{QStringLiteral("m"), m_ultimaCaixa}})
                     .toString(),
                 caixa);
    }

    // The database connection is lost while a box waits for its confirmation: nothing of
    // it is recorded, the operator is told, and the next box is recorded on a new session.
    void bancoPerdidoNaConfirmacao()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        Respondedor r;
        int perdida = -1, depois = -1;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, false, QStringLiteral("1001"));
                poeCaixa(rede, e, "7.500");
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                adm(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'"));
                (void)QTest::qWaitFor(
                    [&] {
                        return primeiroValor(m_adm,
                                             QStringLiteral("SELECT count(*) FROM pg_stat_activity"
                                                            " WHERE usename = :u"),
                                             {{QStringLiteral("u"), m_operador}})
                                   .toInt() == 0;
                    },
                    5000);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return !resp.textos.isEmpty(); }, 5000);
                perdida = caixas();
                poeCaixa(rede, e, "8.250");
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                // No window manager here: the station is active again as the operator's click makes it.
                e.activateWindow();
                (void)QTest::qWaitForWindowActive(&e);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return caixas() == 1 && e.EmissoesPendentes() == 0; }, 8000);
                depois = caixas();
            },
            r);
        QCOMPARE(r.textos.size(), 1);
        QVERIFY2(r.textos.front().startsWith(QStringLiteral("ERRO: ")), qPrintable(r.textos.front()));
        QCOMPARE(perdida, 0);
        QCOMPARE(depois, 1);
        QCOMPARE(pesos(), QStringLiteral("7.400"));
    }

    // The scale switch of a station that reads a weight file deletes the file when it
    // is turned on; anything but a regular file stays. With a product entered, a file
    // the scale writes is read (a Lider scale's line) and removed once read; one that
    // stays is read once, and again when it changes.
    void chaveDaBalanca_data()
    {
        QTest::addColumn<bool>("ligacaoSimbolica");
        QTest::newRow("regular file") << false;
        QTest::newRow("symbolic link") << true;
    }
    void chaveDaBalanca()
    {
        QFETCH(bool, ligacaoSimbolica);
        QTemporaryDir dir;
        const QString alvo = dir.filePath(QStringLiteral("alvo.txt"));
        const QString arquivo = dir.filePath(QStringLiteral("peso.txt"));
        QFile f(ligacaoSimbolica ? alvo : arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0012.345\n");
        f.close();
        if (ligacaoSimbolica)
            QVERIFY(QFile::link(alvo, arquivo));
        executa(m_adm, QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = :a"),
                {{QStringLiteral("a"), arquivo}});
        Simulador rede(true);
        balanca(12, rede, 1);
        adm(QStringLiteral("INSERT INTO tavro_pcp.balanca (id_balanca, nome_modelo_balanca, rotina) "
                           "VALUES (2, 'LIDER', 'M') ON CONFLICT DO NOTHING"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_balanca = 2"));
        Respondedor r;
        bool visivel = false, ligado = false, semArquivo = false, lido = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                visivel = e.b_Liga->isVisible();
                QTest::mouseClick(e.b_Liga, Qt::LeftButton);
                ligado = e.Timer2->isActive();
                if (ligacaoSimbolica) {
                    // A file that stays (a link) is one reading, not one per tick: once
                    // read, nothing new comes until the writer writes there again.
                    produzindo(e, false, QStringLiteral("1001"));
                    const auto mostra = [&](const char* peso) {
                        return QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String(peso); }, 6000);
                    };
                    semArquivo = mostra("12.345") && QTest::qWaitFor(
                                                         [&] {
                                                             return e.lblSituacaoBalanca->text() ==
                                                                    QStringLiteral("Arquivo de peso desatualizado.");
                                                         },
                                                         6000);
                    QFile t(alvo);
                    if (t.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                        t.write("0015.250\n");
                        t.close();
                    }
                    lido = mostra("15.250");
                    return;
                }
                produzindo(e, false, QStringLiteral("1001"));
                semArquivo = QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("-----"); }, 3000);
                // The weighing writes its file through a temporary name.
                QFile t(arquivo + QStringLiteral(".tmp"));
                if (t.open(QIODevice::WriteOnly)) {
                    t.write("0015.250\r\n");
                    t.close();
                    QFile::rename(t.fileName(), arquivo);
                }
                lido = QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("15.250"); }, 3000) &&
                       QTest::qWaitFor([&] { return !QFileInfo::exists(arquivo); }, 3000);
            },
            r);
        QVERIFY(semArquivo);
        QVERIFY(lido);
        QVERIFY(visivel);
        QVERIFY(ligado);
        QCOMPARE(QFileInfo::exists(arquivo), ligacaoSimbolica); // the new file was read; the link stayed
        QCOMPARE(QFileInfo(arquivo).isSymLink(), ligacaoSimbolica);
        QVERIFY(QFileInfo::exists(alvo) == ligacaoSimbolica);
    }

    // A station made and freed without being shown (a window that only lends its rules)
    // touches no device and no list.
    void criadaSemEfeitos()
    {
        Simulador serial(false);
        balanca(11, serial, 1);
        LimpaClausulaIn(9);
        InsereClausulaIn(9, 7101.0);
        TF_ImpressaoEtiquetasLogin login;
        {
            TF_ImpressaoEtiquetas e(&login);
            QVERIFY(e.ListaDeBalanca().empty());
            QVERIFY(!e.BalancaAtual());
        }
        QCOMPARE(primeiroValor(Data_Base(), QStringLiteral("SELECT count(*) FROM tavro.clausula_in WHERE chave = 9"))
                     .toInt(),
                 1);
        LimpaClausulaIn(9);
    }

    // The confirmation light is on only for a box the confirm key records: a weight
    // outside the product's range, a station without a product or production, a box not
    // yet steady keeps it off, and F5 then says why and records nothing.
    void luzSoParaOQueRegistra_data()
    {
        QTest::addColumn<QString>("produto");
        QTest::addColumn<QString>("peso");
        QTest::addColumn<bool>("producao"); // F1 pressed first
        QTest::addColumn<int>("leiturasAteEstavel");
        QTest::addColumn<QString>("mensagem");
        const QString faixa = QStringLiteral("Peso inválido!\rDeve estar entre 1.000 Kg e 30.000 Kg");
        QTest::newRow("above the maximum") << "1001"
                                           << "31.000" << true << 4 << faixa;
        QTest::newRow("below the minimum") << "1001"
                                           << "1.500" << true << 4 << faixa;
        QTest::newRow("no product loaded") << ""
                                           << "7.500" << true << 4 << "Informe o Produto!";
        QTest::newRow("production not started")
            << ""
            << "7.500" << false << 4 << "Inicie a produção <F1> antes de confirmar a pesagem.";
        QTest::newRow("box not steady") << "1001"
                                        << "7.500" << true << 1000 << "Aguarde o peso estável da caixa na balança.";
    }
    void luzSoParaOQueRegistra()
    {
        QFETCH(QString, produto);
        QFETCH(QString, peso);
        QFETCH(bool, producao);
        QFETCH(int, leiturasAteEstavel);
        QFETCH(QString, mensagem);
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        const QString situacao =
            leiturasAteEstavel < 1000 ? QStringLiteral("Peso estável") : QStringLiteral("Peso instável");
        Respondedor r;
        bool visto = false, apagada = false, disse = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                if (e.CheckBox2->isChecked())
                    QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
                if (producao)
                    QTest::keyClick(alvo(e), Qt::Key_F1);
                if (!produto.isEmpty())
                    digitaProduto(e, produto);
                const QByteArray caixa = "estabiliza " + peso.toLatin1() + ' ' + QByteArray::number(leiturasAteEstavel);
                if (producao) {
                    rede.comando("p 0.000");
                    (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
                }
                rede.comando(caixa.constData());
                // (A box settling shows what the plate reads meanwhile, not its weight.)
                visto = QTest::qWaitFor(
                    [&] {
                        return (leiturasAteEstavel >= 1000 || e.lblPesoBruto->text() == peso) &&
                               e.lblSituacaoBalanca->text() == situacao;
                    },
                    5000);
                if (!visto)
                    qWarning() << "shown" << e.lblPesoBruto->text() << e.lblSituacaoBalanca->text() << resp.textos;
                QTest::qWait(300); // more stable readings of the same box
                apagada = !aceso(e.LedConfirma) && !e.BitBtn3->isEnabled();
                QTest::keyClick(alvo(e), Qt::Key_F5);
                disse = QTest::qWaitFor([&] { return resp.textos.size() == 1; }, 5000);
                QTest::qWait(300);
            },
            r);
        QVERIFY(visto);
        QVERIFY(apagada);
        QVERIFY(disse);
        QCOMPARE(r.textos.join(QLatin1Char('|')), mensagem);
        QCOMPARE(caixas(), 0);
    }

    // A tare that comes out negative is never replaced by zero: the operator is warned,
    // the light stays off and F5 refuses with the same warning.
    void taraNegativa()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        const QVariant classificacao = primeiroValor(
            m_adm, QStringLiteral("SELECT classificacao FROM tavro_ven.produto WHERE codigo_produto = '1001'"));
        const QVariant carretilha =
            primeiroValor(m_adm, QStringLiteral("SELECT tara_carretilha FROM tavro_pcp.parametros LIMIT 1"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET tara_carretilha = -5"));
        adm(QStringLiteral("UPDATE tavro_ven.produto SET classificacao = 'CCO', tara_carretilha = 0"
                           " WHERE codigo_produto = '1001'"));
        Respondedor r;
        bool visto = false, apagada = false;
        QString tara;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, false, QStringLiteral("1001"));
                (void)QTest::qWaitFor([&] { return resp.textos.size() == 1; }, 5000);
                tara = e.lblTara->text();
                poeCaixa(rede, e, "7.500");
                visto = QTest::qWaitFor(
                    [&] {
                        return e.lblPesoBruto->text() == QLatin1String("7.500") &&
                               e.lblSituacaoBalanca->text() == QStringLiteral("Peso estável");
                    },
                    5000);
                QTest::qWait(300);
                apagada = !aceso(e.LedConfirma) && !e.BitBtn3->isEnabled();
                e.activateWindow(); // after the warning
                (void)QTest::qWaitForWindowActive(&e);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return resp.textos.size() == 2; }, 5000);
                QTest::qWait(300);
            },
            r);
        executa(m_adm, QStringLiteral("UPDATE tavro_pcp.parametros SET tara_carretilha = :t"),
                {{QStringLiteral("t"), carretilha}});
        executa(m_adm, QStringLiteral("UPDATE tavro_ven.produto SET classificacao = :c WHERE codigo_produto = '1001'"),
                {{QStringLiteral("c"), classificacao}});
        const QString aviso = MensagemTaraNegativa;
        QCOMPARE(r.textos, (QStringList{aviso, aviso}));
        QCOMPARE(tara, QStringLiteral("-4.150"));
        QVERIFY(visto);
        QVERIFY(apagada);
        QCOMPARE(caixas(), 0);
    }

    // Unticking "Peso Padrão" with the box just recorded still on the scale: the same box
    // is not recorded again, with or without automatic weighing, until the scale has been
    // emptied; the mouse leaves the product in its field.
    void pesoPadraoDesmarcadoComCaixaNaBalanca_data()
    {
        QTest::addColumn<bool>("automatica");
        QTest::newRow("confirmed with F5") << false;
        QTest::newRow("automatic weighing") << true;
    }
    void pesoPadraoDesmarcadoComCaixaNaBalanca()
    {
        QFETCH(bool, automatica);
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        const auto pesoPadrao = pesoPadraoAutomatico();
        Respondedor r;
        int primeira = -1, depoisDeDesmarcar = -1, segunda = -1;
        bool marcou = false;
        QString produto;
        QStringList textosAntes;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, false, QStringLiteral("1001"));
                const QPoint marca(8, e.CheckBox5->height() / 2); // on the box, not beside its text
                // An automatic standard weight comes ticked: the operator unticks it to weigh
                // the first box on the scale.
                if (e.CheckBox5->isChecked())
                    QTest::mouseClick(e.CheckBox5, Qt::LeftButton, {}, marca);
                poeCaixa(rede, e, "7.500");
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return caixas() == 1 && e.EmissoesPendentes() == 0; }, 8000);
                primeira = caixas();
                textosAntes = resp.textos;
                // Ticked again (the product's record after the box ticks an automatic
                // standard weight), or by the operator.
                if (!e.CheckBox5->isChecked()) {
                    QTest::mouseClick(e.CheckBox5, Qt::LeftButton, {}, marca);
                    marcou = e.CheckBox5->isChecked() && e.ndtPesoPadrao->hasFocus();
                } else {
                    marcou = true;
                }
                if (!marcou)
                    qWarning() << "standard weight" << e.CheckBox5->isVisible() << e.CheckBox5->isEnabled()
                               << e.CheckBox5->isChecked() << QApplication::focusWidget();
                QTest::mouseClick(e.CheckBox5, Qt::LeftButton, {}, marca);
                produto = e.Edit2->text();
                if (e.CheckBox2->isChecked() != automatica)
                    QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
                QTest::qWait(1500); // the recorded box stays on the scale: stable readings
                if (!automatica) {
                    QTest::keyClick(alvo(e), Qt::Key_F5);
                    (void)QTest::qWaitFor([&] { return resp.textos.size() == textosAntes.size() + 1; }, 5000);
                }
                depoisDeDesmarcar = caixas();
                // The scale emptied and the next box weighed.
                poeCaixa(rede, e, "8.250");
                if (!automatica) {
                    (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                    e.activateWindow(); // after the message
                    (void)QTest::qWaitForWindowActive(&e);
                    QTest::keyClick(alvo(e), Qt::Key_F5);
                }
                (void)QTest::qWaitFor([&] { return caixas() == 2 && e.EmissoesPendentes() == 0; }, 8000);
                segunda = caixas();
            },
            r);
        QVERIFY2(textosAntes.isEmpty(), qPrintable(textosAntes.join(QLatin1Char('|'))));
        QCOMPARE(primeira, 1);
        QVERIFY(marcou);
        QCOMPARE(produto, QStringLiteral("1001"));
        QCOMPARE(depoisDeDesmarcar, 1);
        QCOMPARE(segunda, 2);
        QCOMPARE(pesos(), QStringLiteral("6.650,7.400"));
        QCOMPARE(r.textos.join(QLatin1Char('|')), automatica ? QString() : MensagemCaixaNaoNova);
    }

    // "Peso Padrão" ticked while the boxes change: the recorded box is taken off and the
    // next one put on while it is ticked; unticked, that box is a new one and is recorded
    // (the emptied scale armed the weighing although its weight was not taken).
    void pesoPadraoMarcadoTrocaDeCaixa()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        const auto pesoPadrao = pesoPadraoAutomatico();
        Respondedor r;
        int primeira = -1, segunda = -1;
        bool marcado = false, armou = false, acesa = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                produzindo(e, false, QStringLiteral("1001"));
                const QPoint marca(8, e.CheckBox5->height() / 2);
                if (e.CheckBox5->isChecked())
                    QTest::mouseClick(e.CheckBox5, Qt::LeftButton, {}, marca);
                poeCaixa(rede, e, "7.500");
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return caixas() == 1 && e.EmissoesPendentes() == 0; }, 8000);
                primeira = caixas();
                if (!e.CheckBox5->isChecked())
                    QTest::mouseClick(e.CheckBox5, Qt::LeftButton, {}, marca);
                marcado = e.CheckBox5->isChecked();
                // Box 1 taken off, box 2 put on, while the standard weight is ticked.
                rede.comando("p 0.000");
                armou = QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
                rede.comando("estabiliza 8.250 4");
                QTest::qWait(800);
                QTest::mouseClick(e.CheckBox5, Qt::LeftButton, {}, marca);
                acesa = QTest::qWaitFor([&] { return e.BitBtn3->isEnabled() && aceso(e.LedConfirma); }, 5000);
                e.activateWindow();
                (void)QTest::qWaitForWindowActive(&e);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor([&] { return caixas() == 2 && e.EmissoesPendentes() == 0; }, 8000);
                segunda = caixas();
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(primeira, 1);
        QVERIFY(marcado);
        QVERIFY(armou);
        QVERIFY(acesa);
        QCOMPARE(segunda, 2);
        QCOMPARE(pesos(), QStringLiteral("6.650,7.400"));
    }

    // A station question's buttons speak the operator's language: the print-date warning
    // (OK and Cancel) of a confirmation.
    void botoesDasPerguntas()
    {
        Simulador rede(true);
        QVERIFY2(balancaVazia(rede), qPrintable(rede.erro));
        Respondedor r;
        QStringList botoes;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, false, QStringLiteral("1001"));
                e.AdrockDateTimeEdit1->setDate(QDate::currentDate().addDays(-3));
                poeCaixa(rede, e, "7.500");
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000);
                resp.responder = false;
                QTimer::singleShot(0, &e, [&] {
                    (void)QTest::qWaitFor([&] { return resp.aberta() != nullptr; }, 5000);
                    if (QMessageBox* mb = resp.aberta()) {
                        for (QAbstractButton* b : mb->buttons())
                            botoes << b->text();
                        QTest::mouseClick(mb->button(QMessageBox::Ok), Qt::LeftButton);
                    }
                });
                QTest::keyClick(alvo(e), Qt::Key_F5);
                resp.responder = true;
            },
            r);
        botoes.sort();
        QCOMPARE(botoes, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("OK")}));
        QCOMPARE(caixas(), 0);
    }

    // The one decision behind the confirmation light and the confirm key.
    void decisaoDaConfirmacao_data()
    {
        QTest::addColumn<bool>("iniciada");
        QTest::addColumn<bool>("produto");
        QTest::addColumn<bool>("taraValida");
        QTest::addColumn<bool>("estavel");
        QTest::addColumn<bool>("nova");
        QTest::addColumn<qint64>("liquido");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<bool>("faixa");
        QTest::addColumn<QString>("motivo"); // empty: recorded
        const QString faixa = QStringLiteral("Peso inválido!\rDeve estar entre 1.000 Kg e 30.000 Kg");
        QTest::newRow("recorded") << true << true << true << true << true << 6650LL << true << true << "";
        QTest::newRow("production not started") << false << true << true << true << true << 6650LL << true << true
                                                << "Inicie a produção <F1> antes de confirmar a pesagem.";
        QTest::newRow("no product") << true << false << true << true << true << 6650LL << true << true
                                    << "Informe o Produto!";
        QTest::newRow("negative tare") << true << true << false << true << true << 6650LL << true << true
                                       << MensagemTaraNegativa;
        QTest::newRow("no steady weight") << true << true << true << false << false << 6650LL << true << true
                                          << "Aguarde o peso estável da caixa na balança.";
        QTest::newRow("box already recorded")
            << true << true << true << true << false << 6650LL << true << true << MensagemCaixaNaoNova;
        QTest::newRow("net not positive") << true << true << true << true << true << 0LL << false << true
                                          << "Peso Líquido inválido!\rVerifique o peso para não ser negativo";
        QTest::newRow("above the maximum") << true << true << true << true << true << 30001LL << true << true << faixa;
        QTest::newRow("at the maximum") << true << true << true << true << true << 30000LL << true << true << "";
        QTest::newRow("below the minimum") << true << true << true << true << true << 999LL << true << true << faixa;
        QTest::newRow("range not checked by the lot")
            << true << true << true << true << true << 30001LL << false << true << "";
        QTest::newRow("range left to the label (share per piece)")
            << true << true << true << true << true << 30001LL << true << false << "";
    }
    void decisaoDaConfirmacao()
    {
        QFETCH(bool, iniciada);
        QFETCH(bool, produto);
        QFETCH(bool, taraValida);
        QFETCH(bool, estavel);
        QFETCH(bool, nova);
        QFETCH(qint64, liquido);
        QFETCH(bool, valida);
        QFETCH(bool, faixa);
        QFETCH(QString, motivo);
        SituacaoConfirmacao s;
        s.producaoIniciada = iniciada;
        s.produtoPronto = produto;
        s.taraValida = taraValida;
        s.pesoEstavel = estavel;
        s.caixaNova = nova;
        s.liquidoGramas = liquido;
        s.validaPesoMinimoMaximo = valida;
        s.verificaFaixa = faixa;
        s.minimoGramas = 1000;
        s.maximoGramas = 30000;
        const DecisaoConfirmacao d = DecideConfirmacao(s);
        QCOMPARE(d.registra, motivo.isEmpty());
        QCOMPARE(d.motivo, motivo);
    }

    // The weighing rules over one reading.
    void regrasDaPesagem_data()
    {
        QTest::addColumn<int>("marca");
        QTest::addColumn<qint64>("gramas");
        QTest::addColumn<bool>("estavel");
        QTest::addColumn<bool>("ativa");
        QTest::addColumn<bool>("produto");
        QTest::addColumn<bool>("armado");
        QTest::addColumn<bool>("plastica");
        QTest::addColumn<bool>("arma");
        QTest::addColumn<bool>("aceita");
        QTest::addColumn<qint64>("bruto");
        const int g = int(Marca::Generica), t = int(Marca::Toledo), l = int(Marca::Lider);
        QTest::newRow("generic stable, armed")
            << g << 7500LL << true << true << false << true << false << false << true << 7500LL;
        QTest::newRow("generic stable, not armed")
            << g << 7500LL << true << true << false << false << false << false << false << 7500LL;
        QTest::newRow("generic unsteady arms")
            << g << 7500LL << false << true << false << false << false << true << false << 7500LL;
        QTest::newRow("generic stable zero arms")
            << g << 0LL << true << true << false << false << false << true << false << 0LL;
        QTest::newRow("production not started")
            << g << 7500LL << true << false << false << true << false << false << false << 7500LL;
        QTest::newRow("Toledo without a product")
            << t << 7500LL << true << true << false << true << false << false << false << 7500LL;
        QTest::newRow("Toledo with a product")
            << t << 7500LL << true << true << true << true << false << false << true << 7500LL;
        QTest::newRow("Lider needs the product's record")
            << l << 7500LL << true << true << true << true << false << false << false << 7500LL;
        QTest::newRow("plastic packaging: gross less tare plus aggregated tare")
            << g << 7500LL << true << true << false << true << true << false << true << 7400LL;
    }
    void regrasDaPesagem()
    {
        QFETCH(int, marca);
        QFETCH(qint64, gramas);
        QFETCH(bool, estavel);
        QFETCH(bool, ativa);
        QFETCH(bool, produto);
        QFETCH(bool, armado);
        QFETCH(bool, plastica);
        QFETCH(bool, arma);
        QFETCH(bool, aceita);
        QFETCH(qint64, bruto);
        EntradaPesagem e;
        e.marca = Marca(marca);
        e.temPeso = true;
        e.gramas = gramas;
        e.estavel = estavel;
        e.pesagemAtiva = ativa;
        e.produtoInformado = produto;
        e.embalagemPlastica = plastica;
        e.taraGramas = 300;
        e.taraAgregadaGramas = 200;
        e.detalhesProduto = false;
        const ResultadoPesagem r = AvaliaPesagem(e, armado);
        QVERIFY(r.mostra);
        QCOMPARE(r.arma, arma);
        QCOMPARE(r.aceita, aceita);
        QCOMPARE(r.brutoGramas, bruto);
        QCOMPARE(r.liquidoGramas, gramas - 300);
    }
};

QTEST_MAIN(TstEstacao)
#include "tst_estacao.moc"
