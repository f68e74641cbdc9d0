// Multiple labels of one weighing and the production balance, worked as the plant does:
// the operator logs in, starts production with F1, types the product, ticks "Múltiplas
// Etiquetas" and confirms a box weighed on the scale simulator (TCP) with F5; the
// label-quantity dialog is then on screen in its own modal loop and is worked by its
// keys and buttons; labels reach a socket printer; another workstation acts on
// connections of its own. The balance window is opened with its button and read.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "NaEstacao.h"
#include "NumEdit.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetaQuantidade.h"
#include "U_ImpressaoEtiquetaSaldoProducao.h"
#include "U_ImpressaoEtiquetas.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace tavro;

namespace {

const QString Senha = QStringLiteral("quant8");
constexpr int Item = 710101; // product 1001 of order 7101, on the operator's line

using Simulador = teste::SimuladorBalanca;
using Respondedor = teste::RespondedorMensagens;
using Dialogo = TF_ImpressaoEtiquetaQuantidade;
using teste::alvo;

void tecla(TF_ImpressaoEtiquetas& e, Qt::Key k)
{
    if (!QApplication::focusWidget()) {
        e.activateWindow();
        (void)QTest::qWaitForWindowActive(&e);
    }
    QTest::keyClick(alvo(e), k);
}

void digita(QWidget* campo, const QString& texto)
{
    campo->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(campo))
        e->selectAll();
    QTest::keyClicks(campo, texto);
    QTest::keyClick(campo, Qt::Key_Return);
}

// The quantity typed into the dialog and Enter (its hidden "Imprimir").
void quantidade(Dialogo& d, const QString& texto)
{
    d.activateWindow();
    (void)QTest::qWaitForWindowActive(&d);
    d.nedQtdEtq->setFocus();
    d.nedQtdEtq->selectAll();
    QTest::keyClicks(d.nedQtdEtq, texto);
    QTest::keyClick(d.nedQtdEtq, Qt::Key_Return);
}

} // namespace

class TstEstacaoQuantidade : public QObject {
    Q_OBJECT
    QString m_operador;
    QSqlDatabase m_adm, m_outra;
    std::unique_ptr<teste::ImpressoraTeste> m_impressora;
    std::unique_ptr<Simulador> m_balanca;

    void adm(const QString& comando, const QVariantMap& binds = {})
    {
        if (binds.isEmpty())
            teste::sql(m_adm, comando);
        else
            executa(m_adm, comando, binds);
    }
    QVariant valor(const QString& consulta, const QVariantMap& binds = {})
    {
        return primeiroValor(m_adm, consulta, binds);
    }
    int caixas()
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = :i"),
                     {{QStringLiteral("i"), Item}})
            .toInt();
    }
    // F1 and the product, weighed on the scale: the operator unticks the standard weight
    // the product comes with ("Múltiplas Etiquetas" is ticked by the operator later).
    void produzindo(TF_ImpressaoEtiquetas& e)
    {
        if (e.CheckBox2->isChecked())
            QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
        QTest::keyClick(alvo(e), Qt::Key_F1);
        digita(e.Edit2, QStringLiteral("1001"));
        if (e.CheckBox5->isChecked()) {
            e.CheckBox5->setFocus();
            QTest::keyClick(e.CheckBox5, Qt::Key_Space);
            QTest::qWait(50); // the weight field hidden: the panel laid out again
        }
    }
    // A box weighed with "Múltiplas Etiquetas" ticked and confirmed with F5: `passos` run
    // on the quantity dialog once it is in its own modal loop (the F5 returns when the
    // dialog has closed). False when the dialog never came up.
    bool noDialogo(TF_ImpressaoEtiquetas& e, const std::function<void(Dialogo&)>& passos)
    {
        if (!e.CheckBox1->isChecked())
            QTest::mouseClick(e.CheckBox1, Qt::LeftButton);
        m_balanca->comando("p 0.000");
        (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
        m_balanca->comando("estabiliza 7.500 4");
        if (!QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000))
            return false;
        Dialogo* d = e.QuantidadeEtiquetas();
        bool trabalhado = false;
        int vistas = 0;
        QTimer vigia;
        QElapsedTimer prazo;
        prazo.start();
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (trabalhado)
                return;
            if (!d->isVisible() || QApplication::activeModalWidget() != d) {
                if (d->isVisible() && prazo.elapsed() > 20000)
                    d->reject(); // never leave the test in the dialog's loop
                return;
            }
            if (++vistas < 2)
                return;
            trabalhado = true;
            passos(*d);
            if (d->isVisible())
                QTest::mouseClick(d->B_Sair, Qt::LeftButton);
        });
        vigia.start(10);
        tecla(e, Qt::Key_F5);
        return trabalhado;
    }
    // Until the dialog's run has ended (and the station saw it end).
    static bool fimDaEmissao(TF_ImpressaoEtiquetas& e, Dialogo& d, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return !d.Emissao() && e.EmissoesPendentes() == 0; }, ms);
    }

private slots:
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("QTD"), Senha, m_adm);
        m_outra = teste::conectarAdmin(QStringLiteral("outra"));
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/85_saldo_producao.sql"));
        teste::modeloBalancaGenerica(m_adm);
        // Picanha may be labelled in multiples (a standard-weight product the operator may
        // also weigh), and this operator may choose.
        adm(QStringLiteral("UPDATE tavro_ven.produto SET permite_peso_padrao = 1, tipo_peso_padrao = 'A'"
                           " WHERE codigo_produto = '1001'"));
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 1 WHERE upper(username) = upper(:u)"),
            {{QStringLiteral("u"), m_operador}});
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
        m_impressora = std::make_unique<teste::ImpressoraTeste>();
        {
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
        }
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN'"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 400,"
                           " codigo_unidade_medida = NULL WHERE id_item_tabela_pcp = 710101"));
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET quantidade_max_etiq_multipla = 0"));
        m_balanca = std::make_unique<Simulador>();
        QVERIFY2(m_balanca->erro.isEmpty(), qPrintable(m_balanca->erro));
        teste::balancaDaEstacao(m_adm, m_balanca->porta);
        m_balanca->comando("p 0.000");
    }
    void cleanup()
    {
        if (m_adm.transaction()) // a lock a failed test left
            m_adm.rollback();
        m_balanca.reset();
    }

    // The company's maximum: the dialog opens with it, a quantity above it is refused on
    // Enter with the maximum message (nothing printed, the focus stays); 0 leaves the
    // quantity free; a quantity of 0 is refused.
    void quantidadeMaxima_data()
    {
        QTest::addColumn<int>("maximo");
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<int>("etiquetas");
        QTest::newRow("above the maximum")
            << 20 << "25"
            << "A quantidade máxima de etiquetas múltiplas não pode exceder o valor de 20!\rEste parâmetro está "
               "definido na guia Etiquetas."
            << 0;
        QTest::newRow("at the maximum") << 20 << "20" << QString() << 20;
        QTest::newRow("no maximum") << 0 << "25" << QString() << 25;
        QTest::newRow("nothing to print") << 0 << "0"
                                          << "Informe a quantidade de Etiquetas!" << 0;
    }
    void quantidadeMaxima()
    {
        QFETCH(int, maximo);
        QFETCH(QString, digitado);
        QFETCH(QString, mensagem);
        QFETCH(int, etiquetas);
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET quantidade_max_etiq_multipla = :m"),
            {{QStringLiteral("m"), maximo}});
        const int antes = caixas();
        Respondedor r;
        bool dialogo = false, focoFicou = false, terminou = true, cancelaAntes = true;
        double sugerido = -1;
        QString titulo;
        int gauge = -1;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            r.textos.clear();
            dialogo = noDialogo(e, [&](Dialogo& d) {
                titulo = d.windowTitle();
                sugerido = d.nedQtdEtq->Value();
                cancelaAntes = d.SpeedButton1()->isEnabled();
                quantidade(d, digitado);
                focoFicou = d.focusWidget() == d.nedQtdEtq;
                if (etiquetas > 0)
                    terminou = fimDaEmissao(e, d);
                else
                    QTest::qWait(300); // a run that should not exist would have started by now
                gauge = d.Gauge1->value();
            });
        });
        QVERIFY(dialogo);
        QCOMPARE(titulo, QStringLiteral("Informe a Quantidade de Etiquetas....."));
        QVERIFY(!cancelaAntes);
        if (maximo != 0)
            QCOMPARE(sugerido, double(maximo));
        QCOMPARE(r.textos, mensagem.isEmpty() ? QStringList() : QStringList{mensagem});
        QVERIFY(terminou);
        QCOMPARE(caixas() - antes, etiquetas);
        QCOMPARE(m_impressora->esperar(etiquetas).size(), etiquetas);
        if (etiquetas > 0) {
            QCOMPARE(gauge, etiquetas);
            // Every label of the run carries the weighing kept; each its own box number.
            QSqlQuery q = executa(m_adm,
                                  QStringLiteral("SELECT count(DISTINCT numero_caixa), count(DISTINCT peso), min(peso)"
                                                 "  FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = :i"
                                                 "   AND id_lote_entrada > (SELECT max(id_lote_entrada) - :n"
                                                 "  FROM tavro_pcp.lote_entrada)"),
                                  {{QStringLiteral("i"), Item}, {QStringLiteral("n"), etiquetas}});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), etiquetas);
            QCOMPARE(q.value(1).toInt(), 1);
            QVERIFY(q.value(2).toDouble() > 6 && q.value(2).toDouble() < 7.5);
        } else if (!mensagem.isEmpty() && maximo != 0) {
            QVERIFY(focoFicou);
        }
    }

    // "&Imprimir" pressed twice in a row: the second finds the first run printing and
    // says so; one run of 10 labels is issued.
    void imprimirDuasVezes()
    {
        const int antes = caixas();
        Respondedor r;
        bool dialogo = false, terminou = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            r.textos.clear();
            dialogo = noDialogo(e, [&](Dialogo& d) {
                d.nedQtdEtq->setFocus();
                d.nedQtdEtq->selectAll();
                QTest::keyClicks(d.nedQtdEtq, QStringLiteral("10"));
                QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
                QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
                terminou = fimDaEmissao(e, d);
            });
        });
        QVERIFY(dialogo);
        QVERIFY(terminou);
        QCOMPARE(r.textos, QStringList{Dialogo::MensagemEmAndamento});
        QCOMPARE(r.textos.front(), QStringLiteral("Processo em andamento !!!\r\rAguarde o encerramento"));
        QCOMPARE(caixas() - antes, 10);
        QCOMPARE(m_impressora->esperar(10).size(), 10);
    }

    // "&Cancela" (clicked, or Esc) once the gauge shows 3 of 10: the run stops before
    // its next label; the 3 labels issued stay, each with its box, and the dialog says so.
    void cancelaNoMeio_data()
    {
        QTest::addColumn<bool>("tecla");
        QTest::newRow("button") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelaNoMeio()
    {
        QFETCH(bool, tecla);
        const int antes = caixas();
        Respondedor r;
        bool dialogo = false, terminou = false, sairHabilitado = false, cancelaHabilitado = true;
        QString status;
        int gauge = -1;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            r.textos.clear();
            dialogo = noDialogo(e, [&](Dialogo& d) {
                bool cancelou = false;
                // The operator's click lands while the third label is shown done.
                const auto c = connect(d.Gauge1, &QProgressBar::valueChanged, &d, [&](int v) {
                    if (v == 3 && !cancelou) {
                        cancelou = true;
                        if (tecla)
                            QTest::keyClick(d.nedQtdEtq, Qt::Key_Escape);
                        else
                            QTest::mouseClick(d.SpeedButton1(), Qt::LeftButton);
                    }
                });
                quantidade(d, QStringLiteral("10"));
                terminou = fimDaEmissao(e, d);
                disconnect(c);
                status = d.Label2->text();
                gauge = d.Gauge1->value();
                sairHabilitado = d.B_Sair->isEnabled();
                cancelaHabilitado = d.SpeedButton1()->isEnabled();
            });
        });
        QVERIFY(dialogo);
        QVERIFY(terminou);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(status, QStringLiteral("Processo Cancelado"));
        QCOMPARE(gauge, 3);
        QVERIFY(sairHabilitado);
        QVERIFY(!cancelaHabilitado);
        QCOMPARE(caixas() - antes, 3);
        QCOMPARE(m_impressora->esperar(3).size(), 3);
        QTest::qWait(200);
        QCOMPARE(m_impressora->recebidos(), 3);
    }

    // "&Sair" while the third label waits for the item another workstation holds; that
    // workstation pauses the item, so the label ends with a message on this screen. The
    // dialog asks the run to stop and waits for it serving events: the message is shown
    // and answered, the window's timers go on, the run ends, the dialog closes and the
    // two labels issued stay with their boxes.
    void fechaDuranteAEmissao()
    {
        const int antes = caixas();
        Respondedor r;
        bool dialogo = false, fechou = false, aguardou = false, liberou = false;
        int batidas = 0, batidasAntes = 0;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            r.textos.clear();
            dialogo = noDialogo(e, [&](Dialogo& d) {
                bool travou = false;
                const auto c = connect(d.Gauge1, &QProgressBar::valueChanged, &d, [&](int v) {
                    if (v != 2 || travou)
                        return;
                    travou = true;
                    QVERIFY(m_adm.transaction());
                    adm(QStringLiteral("SELECT 1 FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = :i"
                                       " FOR UPDATE"),
                        {{QStringLiteral("i"), Item}});
                    adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'P'"
                                       " WHERE id_item_tabela_pcp = :i"),
                        {{QStringLiteral("i"), Item}});
                });
                quantidade(d, QStringLiteral("10"));
                // The run's third label waits for the item's lock.
                const bool esperando = QTest::qWaitFor(
                    [&] {
                        return travou && primeiroValor(m_outra, QStringLiteral("SELECT count(*) FROM pg_stat_activity"
                                                                               " WHERE wait_event_type = 'Lock'"
                                                                               " AND datname = current_database()"))
                                                 .toInt() > 0;
                    },
                    10000);
                disconnect(c);
                QVERIFY(esperando);
                QTimer batida;
                connect(&batida, &QTimer::timeout, [&] { ++batidas; });
                batida.start(20);
                // The other workstation lets go once this dialog is closing.
                QTimer::singleShot(300, [&] {
                    aguardou = d.AguardandoEmissao();
                    batidasAntes = batidas;
                    liberou = m_adm.commit();
                });
                QTest::mouseClick(d.B_Sair, Qt::LeftButton); // returns once the run ended
                fechou = !d.isVisible();
            });
        });
        QVERIFY(dialogo);
        QVERIFY(aguardou);
        QVERIFY(liberou);
        QVERIFY(fechou);
        QVERIFY2(batidasAntes >= 5, qPrintable(QString::number(batidasAntes))); // the window kept serving
        QCOMPARE(r.textos, QStringList{QStringLiteral("Item em Pausa!")});
        QCOMPARE(caixas() - antes, 2);
        QCOMPARE(m_impressora->esperar(2).size(), 2);
        QTest::qWait(200);
        QCOMPARE(m_impressora->recebidos(), 2);
        QVERIFY(!F_ImpressaoEtiquetaQuantidade || !F_ImpressaoEtiquetaQuantidade->isVisible());
    }

    // The balance of the order's product, one row per unit: an item of 100 units with 40
    // production boxes and an item by weight with boxes of 10.5 and 9.5 kg (a box that is
    // not production does not count); another workstation's box shows within the refresh.
    void saldoProducao()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET producao = 0 WHERE id_item_tabela_pcp = 710101"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = 100,"
                           " codigo_unidade_medida = 'U' WHERE id_item_tabela_pcp = 710101"));
        adm(QStringLiteral("INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp,"
                           " sequencial_produto, situacao, quantidade_produzir, id_parametro_lote,"
                           " codigo_unidade_medida) VALUES (710109, 7101, 101, 'A', 50, 1501, 'P')"
                           " ON CONFLICT DO NOTHING"));
        const auto caixa = [this](int item, double peso, int producao) {
            adm(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                               " sequencial_produto, peso, producao, id_tabela_pcp, id_item_tabela_pcp)"
                               " SELECT nextval('tavro_pcp.sq_lote_entrada'), 'SALDO' || currval("
                               "'tavro_pcp.sq_lote_entrada'), 101, :peso, :producao, 7101, :item"),
                {{QStringLiteral("peso"), peso},
                 {QStringLiteral("producao"), producao},
                 {QStringLiteral("item"), item}});
        };
        for (int i = 0; i < 40; ++i)
            caixa(Item, 7.5, 1);
        caixa(710109, 10.5, 1);
        caixa(710109, 9.5, 1);
        caixa(710109, 30, 0);
        Respondedor r;
        QList<QStringList> linhas, depois;
        QStringList cabecalhos;
        bool naoModal = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            QTest::mouseClick(e.B_SaldoProducao, Qt::LeftButton);
            TF_ImpressaoEtiquetaSaldoProducao* s = e.SaldoProducao();
            const auto le = [s] {
                QList<QStringList> l;
                for (int i = 0; i < s->Q_SaldoProducao->rowCount(); ++i) {
                    QStringList c;
                    for (int j = 0; j < s->Q_SaldoProducao->columnCount(); ++j)
                        c << s->Q_SaldoProducao->item(i, j)->text();
                    l << c;
                }
                return l;
            };
            (void)QTest::qWaitFor([&] { return s->isVisible() && s->Q_SaldoProducao->rowCount() == 2; }, 5000);
            naoModal = s->windowModality() == Qt::NonModal && QApplication::activeModalWidget() != s;
            linhas = le();
            for (int j = 0; j < s->Q_SaldoProducao->columnCount(); ++j)
                cabecalhos << s->Q_SaldoProducao->headerData(j, Qt::Horizontal).toString();
            caixa(Item, 7.5, 1);
            (void)QTest::qWaitFor([&] { return le().value(1).value(5) == QLatin1String("41.000"); }, 5000);
            depois = le();
            s->close();
        });
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = 710109"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 710109"));
        QVERIFY(naoModal);
        QCOMPARE(cabecalhos, (QStringList{"Ordem de Produção", "Contrato", "Cliente", "Unidade", "Quantidade Estimada",
                                          "Produzida", "Falta Produzir"}));
        const QString contrato = QStringLiteral("85 - Picanha resfriada - Dezembro");
        const QString cliente = QStringLiteral("10 - Supermercados Serra Azul S.A.");
        QCOMPARE(linhas, (QList<QStringList>{{"7101", contrato, cliente, "KG", "50.000", "20.000", "30.000"},
                                             {"7101", contrato, cliente, "U", "100.000", "40.000", "60.000"}}));
        QCOMPARE(depois.value(1), (QStringList{"7101", contrato, cliente, "U", "100.000", "41.000", "59.000"}));
    }
};

QTEST_MAIN(TstEstacaoQuantidade)
#include "tst_estacao_quantidade.moc"
