// What a weighed box records for its order item, worked as the plant does: the operator
// logs in, starts production with F1, types the product and Enter, the network scale
// simulator settles on a weight, F5 confirms, and the box row and its item are read back.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "Modal.h"
#include "NaEstacao.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <functional>
#include <memory>

using namespace tavro;

namespace {

const QString Senha = QStringLiteral("item6");

using Simulador = teste::SimuladorBalanca;
using teste::alvo;
using Respondedor = teste::RespondedorMensagens;

} // namespace

class TstEstacaoItem : public QObject {
    Q_OBJECT
    QString m_operador;
    QSqlDatabase m_adm;
    std::unique_ptr<teste::ImpressoraTeste> m_impressora;
    std::unique_ptr<Simulador> m_balanca;
    qint64 m_ultimaCaixa = 0; // boxes of a test are those after this one

    void adm(const QString& comando) { teste::sql(m_adm, comando); }
    QVariant valor(const QString& sql) { return primeiroValor(m_adm, sql, {{QStringLiteral("m"), m_ultimaCaixa}}); }
    int caixas()
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m")).toInt();
    }
    QString situacaoItem()
    {
        return valor(QStringLiteral("SELECT situacao FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 710101"))
            .toString();
    }
    // Production started with F1 (automatic weighing off), the product typed and Enter.
    static void produzindo(TF_ImpressaoEtiquetas& e, const QString& produto)
    {
        if (e.CheckBox2->isChecked())
            QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
        QTest::keyClick(alvo(e), Qt::Key_F1);
        e.Edit2->setFocus();
        e.Edit2->clear();
        QTest::keyClicks(e.Edit2, produto);
        QTest::keyClick(e.Edit2, Qt::Key_Return);
    }
    // The scale emptied, a box settling on `peso` kg, F5; true once its run ended with
    // the box recorded (or a message shown).
    bool emiteCaixa(TF_ImpressaoEtiquetas& e, Respondedor& r, const QByteArray& peso)
    {
        const int antes = caixas();
        m_balanca->comando("p 0.000");
        (void)QTest::qWaitFor([&] { return e.NovaPesagem() && e.lblPesoBruto->text() == QLatin1String("0.000"); },
                              5000);
        m_balanca->comando("estabiliza " + peso + " 4");
        if (!QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000))
            return false;
        QTest::keyClick(alvo(e), Qt::Key_F5);
        return QTest::qWaitFor(
            [&] { return e.EmissoesPendentes() == 0 && (caixas() == antes + 1 || !r.textos.isEmpty()); }, 8000);
    }
    void naEstacao(const std::function<void(TF_ImpressaoEtiquetas&, Respondedor&)>& passos, Respondedor& r)
    {
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            r.textos.clear();
            passos(e, r);
        });
    }

    // One box of picanha weighed at the station and issued, without any message.
    void pesaUmaCaixa()
    {
        Respondedor r;
        bool emitida = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, QStringLiteral("1001"));
                emitida = emiteCaixa(e, resp, "7.500");
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(emitida);
    }

private slots:
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("ITEM"), Senha, m_adm);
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
        m_ultimaCaixa =
            primeiroValor(m_adm, QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) FROM tavro_pcp.lote_entrada"))
                .toLongLong();
        m_impressora = std::make_unique<teste::ImpressoraTeste>();
        {
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
        }
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN'"));
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL,"
                           " data_producao = current_date WHERE id_tabela_pcp = 7101"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 400,"
                           " tolerancia = 5, dias_validade = NULL, peso_minimo_caixa = NULL,"
                           " percentual_variacao_embalagem = NULL WHERE id_tabela_pcp = 7101"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET hora_inicio_dia = '05:00', dias_limite_producao = 2"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET imprime_empresa = 0,"
                           " formato_numero_caixa = '0000000000'"));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        m_balanca = std::make_unique<Simulador>();
        QVERIFY2(m_balanca->erro.isEmpty(), qPrintable(m_balanca->erro));
        teste::balancaDaEstacao(m_adm, m_balanca->porta);
        m_balanca->comando("p 0.000");
    }
    void cleanup() { m_balanca.reset(); }

    // An item of a generic order (no production date) has no target its boxes close it
    // at: the box past the quantity is recorded like the others, the item stays open.
    // A scheduled order's item closes with the box that reaches it.
    void itemDeOrdemGenerica_data()
    {
        QTest::addColumn<bool>("generica");
        QTest::addColumn<int>("gravadas");
        QTest::addColumn<QString>("situacao");
        QTest::newRow("generic order") << true << 3 << "A";
        QTest::newRow("scheduled order") << false << 2 << "C";
    }
    void itemDeOrdemGenerica()
    {
        QFETCH(bool, generica);
        QFETCH(int, gravadas);
        QFETCH(QString, situacao);
        if (generica)
            adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET data_producao = NULL WHERE id_tabela_pcp = 7101"));
        // 10 kg more than the item's boxes of earlier tests hold.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp i SET tolerancia = 0, quantidade_produzir = 10 +"
                           " (SELECT coalesce(sum(l.peso), 0) FROM tavro_pcp.lote_entrada l"
                           "   WHERE l.id_item_tabela_pcp = i.id_item_tabela_pcp AND l.producao = 1)"
                           " WHERE id_item_tabela_pcp = 710101"));
        Respondedor r;
        double ordem = 0;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, QStringLiteral("1001"));
                ordem = e.vIdTabelaPcP;
                for (int i = 0; i < 3; ++i)
                    (void)emiteCaixa(e, resp, "7.500");
            },
            r);
        QCOMPARE(ordem, 7101.0);
        QCOMPARE(caixas(), gravadas);
        QCOMPARE(situacaoItem(), situacao);
        QCOMPARE(r.textos.join(QLatin1Char('|')), generica ? QString() : QStringLiteral("Item já concluído!"));
    }

    // The production day of a box is computed once, as the entry showed it: at night
    // (before the day's start) a generic order's box belongs to the day before, the
    // scheduled order's box to its order's date; the print date agrees.
    void diaDeProducaoDaCaixa_data()
    {
        QTest::addColumn<bool>("generica");
        QTest::addColumn<int>("diasAtras");
        QTest::newRow("generic order at night") << true << 1;
        QTest::newRow("scheduled order at night") << false << 0;
    }
    void diaDeProducaoDaCaixa()
    {
        QFETCH(bool, generica);
        QFETCH(int, diasAtras);
        const QTime agora = primeiroValor(m_adm, QStringLiteral("SELECT CAST(localtimestamp AS time)")).toTime();
        if (agora >= QTime(23, 57))
            QSKIP("the day's start cannot be set after the server's clock");
        if (generica)
            adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET data_producao = NULL WHERE id_tabela_pcp = 7101"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET hora_inicio_dia = '23:59'"));
        pesaUmaCaixa();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(valor(QStringLiteral("SELECT to_char(current_date - data_producao, 'FM0') || '/' ||"
                                      " to_char(current_date - data_impressa, 'FM0') FROM tavro_pcp.lote_entrada"
                                      " WHERE id_lote_entrada > :m"))
                     .toString(),
                 QStringLiteral("%1/%1").arg(diasAtras));
    }

    // The expiry date: the item's shelf-life days when positive, else the product's (30).
    void validadeDaCaixa_data()
    {
        QTest::addColumn<QString>("diasItem");
        QTest::addColumn<int>("dias");
        QTest::newRow("item without days") << "NULL" << 30;
        QTest::newRow("item with 0 days") << "0" << 30;
        QTest::newRow("item with 12 days") << "12" << 12;
    }
    void validadeDaCaixa()
    {
        QFETCH(QString, diasItem);
        QFETCH(int, dias);
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET dias_validade = %1 WHERE id_item_tabela_pcp = 710101")
                .arg(diasItem));
        pesaUmaCaixa();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(valor(QStringLiteral("SELECT data_validade - data_impressa FROM tavro_pcp.lote_entrada"
                                      " WHERE id_lote_entrada > :m"))
                     .toInt(),
                 dias);
    }

    // Without a company format the station's box numbers have nine digits.
    void numeroDaCaixaSemFormato()
    {
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_numero_etiqueta SET formato_numero_caixa = NULL"));
        pesaUmaCaixa();
        if (QTest::currentTestFailed())
            return;
        const QString numero =
            valor(QStringLiteral("SELECT numero_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m"))
                .toString();
        QVERIFY2(numero.size() == 9 && numero.toLongLong() > 0, qPrintable(numero));
    }

    // A product of automatic standard weight comes ticked: its box carries the product's
    // weight whatever the scale shows, confirmed with Enter in the weight and F5.
    void pesoPadraoAutomatico()
    {
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 1 WHERE id_funcionario = 90"));
        adm(QStringLiteral("UPDATE tavro_ven.produto SET permite_peso_padrao = 1, tipo_peso_padrao = 'A',"
                           " peso_liquido = 10 WHERE codigo_produto = '1002'"));
        m_balanca->comando("p 7.500");
        Respondedor r;
        bool marcado = false;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, QStringLiteral("1002"));
                marcado = e.CheckBox5->isChecked();
                if (e.ndtPesoPadrao->isVisible()) {
                    e.ndtPesoPadrao->setFocus();
                    QTest::keyClick(e.ndtPesoPadrao, Qt::Key_Return);
                }
                (void)QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 3000);
                QTest::keyClick(alvo(e), Qt::Key_F5);
                (void)QTest::qWaitFor(
                    [&] { return e.EmissoesPendentes() == 0 && (caixas() == 1 || !resp.textos.isEmpty()); }, 8000);
            },
            r);
        adm(QStringLiteral("UPDATE tavro_rh.funcionario SET utiliza_peso_padrao = 0 WHERE id_funcionario = 90"));
        adm(QStringLiteral("UPDATE tavro_ven.produto SET permite_peso_padrao = 0, tipo_peso_padrao = NULL,"
                           " peso_liquido = 18 WHERE codigo_produto = '1002'"));
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(marcado);
        QCOMPARE(valor(QStringLiteral("SELECT string_agg(to_char(peso, 'FM990.000'), ',') FROM tavro_pcp.lote_entrada"
                                      " WHERE id_lote_entrada > :m"))
                     .toString(),
                 QStringLiteral("10.000"));
    }

    // After a box the scale is taken for emptied (the next box is a new one) at the
    // order item's minimum box weight, or at the gross weight less the item's packaging
    // variation; without either at 30 % of the gross weight (19 kg: 5.7 kg).
    void limiteDePesoDoItem_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("rearma");
        QTest::newRow("no rule of the item") << "peso_minimo_caixa = NULL" << false;
        QTest::newRow("minimum box weight 8 kg") << "peso_minimo_caixa = 8" << true;
        QTest::newRow("packaging variation 50 %") << "percentual_variacao_embalagem = 50" << true;
        QTest::newRow("minimum box weight 6.5 kg") << "peso_minimo_caixa = 6.5" << false;
    }
    void limiteDePesoDoItem()
    {
        QFETCH(QString, item);
        QFETCH(bool, rearma);
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET %1 WHERE id_item_tabela_pcp = 710101").arg(item));
        Respondedor r;
        bool emitida = false, armada = !rearma;
        naEstacao(
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                produzindo(e, QStringLiteral("1001"));
                emitida = emiteCaixa(e, resp, "10.000");
                // Part of the box taken off: the scale settles on 7 kg.
                m_balanca->comando("estabiliza 7.000 6");
                (void)QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("7.000"); }, 5000);
                QTest::qWait(100);
                armada = e.NovaPesagem();
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(emitida);
        QCOMPARE(armada, rearma);
    }
};

QTEST_MAIN(TstEstacaoItem)
#include "tst_estacao_item.moc"
