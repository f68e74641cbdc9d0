// The station's pallets worked as the plant does: the operator logs in, starts production
// with F1, types a product of a palletised order item; boxes come from the scale
// simulator over TCP and are confirmed with F5; the pallet labels reach the printer
// simulator (held, when a label run must wait for it); F4 and F6 close and reopen
// pallets, answered on screen; reversals and reprints of the last box meet the pallets
// and the runs still printing; another workstation acts on connections of its own.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "JanelasModais.h"
#include "NaEstacao.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <memory>
#include <thread>

using namespace tavro;

namespace {

const QString Senha = QStringLiteral("pallet7");
constexpr int Item = 710101; // product 1001 of order 7101, on the operator's line

using Simulador = teste::SimuladorBalanca;
using Respondedor = teste::RespondedorMensagens;
using teste::alvo;

// A function key, as the operator presses it on the station; once the questions it
// opened are gone the station is the active window again (no window manager here to
// give it back).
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

} // namespace

class TstEstacaoPallet : public QObject {
    Q_OBJECT
    QString m_operador;
    QSqlDatabase m_adm;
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
    QString situacao(qint64 pallet)
    {
        return valor(QStringLiteral("SELECT situacao FROM tavro_pcp.pallet WHERE id_pallet = :p"),
                     {{QStringLiteral("p"), pallet}})
            .toString();
    }
    int caixasNoPallet(qint64 pallet)
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_pallet = :p"),
                     {{QStringLiteral("p"), pallet}})
            .toInt();
    }
    // A box of the item put on a pallet by another workstation.
    void caixaDeOutraEstacao(qint64 pallet, double peso)
    {
        adm(QStringLiteral(
                "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto,"
                " peso, id_tabela_pcp, id_item_tabela_pcp, id_pallet, producao, nome_terminal)"
                " SELECT nextval('tavro_pcp.sq_lote_entrada'), 'OUTRA' || currval('tavro_pcp.sq_lote_entrada'),"
                " 101, :peso, 7101, :item, :pallet, 1, 'OUTRA'"),
            {{QStringLiteral("peso"), peso}, {QStringLiteral("item"), Item}, {QStringLiteral("pallet"), pallet}});
    }
    void produzindo(TF_ImpressaoEtiquetas& e)
    {
        if (e.CheckBox2->isChecked())
            QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
        QTest::keyClick(alvo(e), Qt::Key_F1);
        digita(e.Edit2, QStringLiteral("1001"));
    }
    // A box weighed and confirmed with F5; true once its run ended (`fim` false: once the
    // box is recorded, its label still to print).
    bool emiteCaixa(TF_ImpressaoEtiquetas& e, const QByteArray& peso, bool fim = true)
    {
        const int antes = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = "
                                               ":i"),
                                {{QStringLiteral("i"), Item}})
                              .toInt();
        m_balanca->comando("p 0.000");
        (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
        m_balanca->comando(("estabiliza " + peso + " 4").constData());
        if (!QTest::qWaitFor([&] { return e.BitBtn3->isEnabled(); }, 5000))
            return false;
        tecla(e, Qt::Key_F5);
        return QTest::qWaitFor(
            [&] {
                return (!fim || e.EmissoesPendentes() == 0) &&
                       valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_item_tabela_pcp = "
                                            ":i"),
                             {{QStringLiteral("i"), Item}})
                               .toInt() == antes + 1;
            },
            8000);
    }
    // The printer replaced by one that can be held (a label run then waits for it).
    void impressoraQueSegura()
    {
        m_impressora = std::make_unique<teste::ImpressoraTeste>(true);
        QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
        c.setValue(QStringLiteral("printer/PRN"), m_impressora->porta());
    }
    qint64 caixaMaisNova()
    {
        return valor(QStringLiteral("SELECT max(id_lote_entrada) FROM tavro_pcp.lote_entrada WHERE "
                                    "id_item_tabela_pcp = :i"),
                     {{QStringLiteral("i"), Item}})
            .toLongLong();
    }
    bool viva(qint64 id)
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"),
                     {{QStringLiteral("id"), id}})
                   .toInt() == 1;
    }
    double pesoDoPallet(qint64 pallet)
    {
        return valor(QStringLiteral("SELECT peso FROM tavro_pcp.pallet WHERE id_pallet = :p"),
                     {{QStringLiteral("p"), pallet}})
            .toDouble();
    }
    // The item palletised: what one pallet holds, in boxes ('C') or kilograms.
    void palletiza(double capacidade, const QString& unidade = QStringLiteral("C"))
    {
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET imprime_etiqueta_pallet = 1,"
                           " quantidade_produzida_pallet = :c, unidade_produzida_pallet = :u"
                           " WHERE id_item_tabela_pcp = :i"),
            {{QStringLiteral("c"), capacidade}, {QStringLiteral("u"), unidade}, {QStringLiteral("i"), Item}});
    }

private slots:
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("PAL"), Senha, m_adm);
        teste::modeloBalancaGenerica(m_adm);
        // Two addresses of chamber 1: one free for any number of pallets, one blocked.
        adm(QStringLiteral("INSERT INTO tavro_mat.camara (id_camara, codigo_camara, descricao) VALUES (1, 1, 'C01')"
                           " ON CONFLICT DO NOTHING"));
        adm(QStringLiteral("INSERT INTO tavro_mat.motivo_bloqueio_endereco (id_motivo_bloqueio_endereco, descricao)"
                           " VALUES (91, 'Manutenção da estrutura')"));
        adm(QStringLiteral("INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao,"
                           " id_camara, alocado, busca, tipo_endereco, situacao) VALUES"
                           " (9104, 'C01-LIVRE', 1, 0, 9104, 'L', 'L'), (9105, 'C01-R03-U01', 1, 0, 9105, 'U', 'B')"));
        adm(QStringLiteral("INSERT INTO tavro_mat.historico_bloqueio_endereco (id_endereco_almoxarifado, tipo,"
                           " id_motivo_bloqueio_endereco) VALUES (9105, 'B', 91)"));
        // The operator reverses any label, typed; the reasons of the demo plant.
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/74_motivos_segunda_via.sql"));
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_usuario_estorno SET tipo_permissao_estorno = 'T',"
                               " forma_leitura = 'M' WHERE usuario = :u"),
                {{QStringLiteral("u"), m_operador}});
        adm(QStringLiteral(
            "UPDATE tavro_pcp.parametros SET id_motivo_estorno = 1, limite_tempo_estorno_etiqueta = 600"));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET utiliza_wf_producao = 0"));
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
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', imprime_etiqueta_pallet = 0,"
                           " quantidade_produzida_pallet = NULL, unidade_produzida_pallet = 'C',"
                           " enderecar_automaticamente = 0, id_endereco_almoxarifado = NULL, pallet_distinto = 0,"
                           " quantidade_produzir = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL"));
        adm(QStringLiteral("UPDATE tavro_pcp.pallet SET situacao = 'E' WHERE id_item_tabela_pcp IS NOT NULL"));
        m_balanca = std::make_unique<Simulador>();
        QVERIFY2(m_balanca->erro.isEmpty(), qPrintable(m_balanca->erro));
        teste::balancaDaEstacao(m_adm, m_balanca->porta);
        m_balanca->comando("p 0.000");
    }
    void cleanup() { m_balanca.reset(); }

    // An item holding 10 boxes: the 10th box concludes the pallet, its label (the
    // company's homogeneous layout) follows the box labels, and the next pallet is open
    // and empty, offering to reopen the concluded one.
    void dezCaixasConcluemOPallet()
    {
        palletiza(10);
        Respondedor r;
        r.pergunta = QMessageBox::Yes; // F4 and F6 are confirmed
        qint64 primeiro = 0, segundo = 0;
        QString programado, produzidoAntes, saldoAntes, reabrir;
        bool painel = false, todas = true, botaoReabrir = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            painel = e.PnlPallet->isVisible();
            primeiro = e.lb_Pallet->text().toLongLong();
            programado = e.lb_Programado->text();
            for (int i = 0; i < 9 && todas; ++i)
                todas = emiteCaixa(e, "7.500");
            produzidoAntes = e.lb_Produzido->text();
            saldoAntes = e.lb_Saldo->text();
            todas = todas && emiteCaixa(e, "7.500");
            (void)QTest::qWaitFor([&] { return e.lb_Pallet->text().toLongLong() != primeiro; }, 5000);
            segundo = e.lb_Pallet->text().toLongLong();
            reabrir = e.b_reabrirpallet->text();
            botaoReabrir = e.b_reabrirpallet->isVisible();
            // The pallet label follows the box labels while the station is up.
            (void)QTest::qWaitFor([&] { return m_impressora->recebidos() >= 11; }, 8000);
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(painel);
        QVERIFY(todas);
        QVERIFY(primeiro > 0);
        QCOMPARE(programado, QStringLiteral("10"));
        QCOMPARE(produzidoAntes, QStringLiteral("9"));
        QCOMPARE(saldoAntes, QStringLiteral("1"));
        QCOMPARE(situacao(primeiro), QStringLiteral("C"));
        QCOMPARE(caixasNoPallet(primeiro), 10);
        QVERIFY(segundo > primeiro);
        QCOMPARE(situacao(segundo), QStringLiteral("I"));
        QCOMPARE(caixasNoPallet(segundo), 0);
        QVERIFY(botaoReabrir);
        QCOMPARE(reabrir, QStringLiteral("<F6> Reabrir %1").arg(primeiro));
        const QByteArrayList trabalhos = m_impressora->esperar(11);
        QCOMPARE(trabalhos.size(), 11);
        const QByteArray numero = QByteArray::number(primeiro).rightJustified(8, '0');
        QVERIFY2(trabalhos.last().contains("PALLET " + numero) && trabalhos.last().contains("Caixas: 10"),
                 trabalhos.last().constData());
    }

    // An item by weight holding 500 kg with 498.5 kg produced at another workstation shows
    // a balance of 1.500; the next box concludes the pallet.
    void palletPorPeso()
    {
        palletiza(500, QStringLiteral("P"));
        Respondedor r;
        r.pergunta = QMessageBox::Yes; // F4 and F6 are confirmed
        qint64 pallet = 0;
        QString saldo, unidade;
        bool emitiu = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            pallet = e.lb_Pallet->text().toLongLong();
            caixaDeOutraEstacao(pallet, 498.5);
            digita(e.Edit2, QStringLiteral("1001"));
            saldo = e.lb_Saldo->text();
            unidade = e.lb_UndSaldo->text();
            emitiu = emiteCaixa(e, "7.500");
            (void)QTest::qWaitFor([&] { return e.lb_Pallet->text().toLongLong() != pallet; }, 5000);
            (void)QTest::qWaitFor([&] { return m_impressora->recebidos() >= 2; }, 8000);
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(saldo, QStringLiteral("1.500"));
        QCOMPARE(unidade, QStringLiteral("Kg"));
        QVERIFY(emitiu);
        QCOMPARE(situacao(pallet), QStringLiteral("C"));
        QCOMPARE(m_impressora->esperar(2).size(), 2);
    }

    // An item that addresses its pallets: the concluded pallet is put at the item's
    // address before its label; an address that refuses it (blocked) is reported, and the
    // pallet is concluded and labelled all the same.
    void enderecamentoAutomatico_data()
    {
        QTest::addColumn<int>("endereco");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("free address") << 9104 << QString();
        QTest::newRow("blocked address")
            << 9105
            << "O Pallet %1 foi encerrado, mas não foi endereçado: Endereço não pode ser utilizado porque ele está "
               "bloqueado pelo Motivo: \"Manutenção da estrutura\" !";
    }
    void enderecamentoAutomatico()
    {
        QFETCH(int, endereco);
        QFETCH(QString, mensagem);
        palletiza(1);
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET enderecar_automaticamente = 1,"
                           " id_endereco_almoxarifado = :e WHERE id_item_tabela_pcp = :i"),
            {{QStringLiteral("e"), endereco}, {QStringLiteral("i"), Item}});
        Respondedor r;
        r.pergunta = QMessageBox::Yes; // F4 and F6 are confirmed
        qint64 pallet = 0;
        bool emitiu = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            pallet = e.lb_Pallet->text().toLongLong();
            emitiu = emiteCaixa(e, "7.500");
            (void)QTest::qWaitFor([&] { return m_impressora->recebidos() >= 2; }, 8000);
        });
        QVERIFY(emitiu);
        QCOMPARE(situacao(pallet), QStringLiteral("C"));
        QCOMPARE(m_impressora->esperar(2).size(), 2);
        const QVariant colocado =
            valor(QStringLiteral("SELECT id_endereco_almoxarifado FROM tavro_pcp.pallet WHERE id_pallet = :p"),
                  {{QStringLiteral("p"), pallet}});
        if (mensagem.isEmpty()) {
            QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QCOMPARE(colocado.toInt(), endereco);
        } else {
            QCOMPARE(r.textos, QStringList{mensagem.arg(pallet)});
            QVERIFY(colocado.isNull());
        }
    }

    // Two workstations sharing one item of one box per pallet, each recording a box at
    // the same moment: the second waits for the first, finds its pallet concluded and
    // puts its box on a pallet of its own; each concludes one pallet, no box lands on a
    // concluded pallet. Finding the item's pallet twice opens it once.
    void duasEstacoesUmItem()
    {
        palletiza(1);
        const auto caixa = [](QSqlDatabase db, qint64 mostrado, qint64* pallet, int* concluiu) {
            QVERIFY(db.transaction());
            executa(db,
                    QStringLiteral("SELECT 1 FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = :i"
                                   " FOR UPDATE"),
                    {{QStringLiteral("i"), Item}});
            *pallet = primeiroValor(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__pallet_da_caixa(:p, :i, 'T')"),
                                    {{QStringLiteral("p"), mostrado}, {QStringLiteral("i"), Item}})
                          .toLongLong();
            executa(db,
                    QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                                   " sequencial_produto, peso, id_tabela_pcp, id_item_tabela_pcp, id_pallet, producao)"
                                   " SELECT nextval('tavro_pcp.sq_lote_entrada'), 'DUAS', 101, 5, 7101, :i, :p, 1"),
                    {{QStringLiteral("i"), Item}, {QStringLiteral("p"), *pallet}});
            *concluiu = primeiroValor(db, QStringLiteral("SELECT tavro_pcp.pkg_pallet__conclui_pallet_estacao(:p, 1)"),
                                      {{QStringLiteral("p"), *pallet}})
                            .toInt();
        };
        QSqlDatabase a = teste::conectar(QStringLiteral("estacao_a"));
        const QString cria = QStringLiteral("SELECT tavro_pcp.pkg_pallet__cria_pallet_estacao(:i, 'T', 101, NULL, 0)");
        const qint64 mostrado = primeiroValor(a, cria, {{QStringLiteral("i"), Item}}).toLongLong();
        QCOMPARE(primeiroValor(a, cria, {{QStringLiteral("i"), Item}}).toLongLong(), mostrado);
        qint64 palletA = 0, palletB = 0;
        int concluiuA = 0, concluiuB = 0;
        caixa(a, mostrado, &palletA, &concluiuA);
        std::thread outra([&] {
            QSqlDatabase b = teste::conectar(QStringLiteral("estacao_b"));
            caixa(b, mostrado, &palletB, &concluiuB);
            QVERIFY(b.commit());
            b.close();
        });
        QTest::qWait(300); // the other workstation waits on the item
        QVERIFY(a.commit());
        outra.join();
        QSqlDatabase::removeDatabase(QStringLiteral("estacao_b"));
        QCOMPARE(palletA, mostrado);
        QVERIFY(palletB != mostrado);
        QCOMPARE(concluiuA, 1);
        QCOMPARE(concluiuB, 1);
        QCOMPARE(caixasNoPallet(mostrado), 1);
        QCOMPARE(caixasNoPallet(palletB), 1);
    }

    // F6 reopens the pallet closed by hand (F4) while the new one is empty (the new one
    // excluded, the panel back on the reopened one); refused when another workstation put
    // a box on the new one meanwhile, and for a pallet its boxes filled (it would be
    // concluded again at once, with a second label).
    void reabrirPalletAnterior_data()
    {
        QTest::addColumn<bool>("caixaNoNovo");
        QTest::addColumn<bool>("cheio");
        QTest::newRow("new pallet still empty") << false << false;
        QTest::newRow("a box arrived on the new pallet") << true << false;
        QTest::newRow("previous pallet full") << false << true;
    }
    void reabrirPalletAnterior()
    {
        QFETCH(bool, caixaNoNovo);
        QFETCH(bool, cheio);
        palletiza(cheio ? 1 : 5);
        Respondedor r;
        r.pergunta = QMessageBox::Yes; // F4 and F6 are confirmed
        qint64 primeiro = 0, segundo = 0, depois = 0;
        QString produzido;
        bool emitiu = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            primeiro = e.lb_Pallet->text().toLongLong();
            emitiu = emiteCaixa(e, "7.500");
            if (!cheio)
                tecla(e, Qt::Key_F4);
            (void)QTest::qWaitFor([&] { return e.b_reabrirpallet->isVisible(); }, 5000);
            segundo = e.lb_Pallet->text().toLongLong();
            if (caixaNoNovo)
                caixaDeOutraEstacao(segundo, 5);
            // The pallet's label has arrived (by its last box, or by F4).
            (void)m_impressora->esperar(2);
            const int perguntas = int(r.textos.size());
            tecla(e, Qt::Key_F6);
            (void)QTest::qWaitFor([&] { return r.textos.size() >= perguntas + (caixaNoNovo || cheio ? 2 : 1); }, 5000);
            depois = e.lb_Pallet->text().toLongLong();
            produzido = e.lb_Produzido->text();
        });
        QVERIFY(emitiu);
        QVERIFY(segundo > primeiro);
        QCOMPARE(r.textos.value(cheio ? 0 : 1), QStringLiteral("Deseja reabrir o Pallet: %1 ?").arg(primeiro));
        if (cheio) {
            QCOMPARE(r.textos.value(1),
                     QStringLiteral("O Pallet %1 está completo e não pode ser reaberto!").arg(primeiro));
            QCOMPARE(r.textos.size(), 2);
            QCOMPARE(situacao(primeiro), QStringLiteral("C"));
            QCOMPARE(situacao(segundo), QStringLiteral("I"));
            QCOMPARE(depois, segundo);
            QCOMPARE(m_impressora->esperar(3, 1500).size(), 2); // the box and its pallet's one label
        } else if (caixaNoNovo) {
            QCOMPARE(r.textos.value(2),
                     QStringLiteral("O Pallet %1 já recebeu caixas ou não está mais aberto: o Pallet %2 não pode ser "
                                    "reaberto!")
                         .arg(segundo)
                         .arg(primeiro));
            QCOMPARE(situacao(primeiro), QStringLiteral("C"));
            QCOMPARE(situacao(segundo), QStringLiteral("I"));
        } else {
            QCOMPARE(r.textos.size(), 2);
            QCOMPARE(situacao(primeiro), QStringLiteral("I"));
            QCOMPARE(situacao(segundo), QStringLiteral("E"));
            QCOMPARE(depois, primeiro);
            QCOMPARE(produzido, QStringLiteral("1"));
        }
    }

    // Capacity 0 never concludes a pallet by itself, and F4 on an empty pallet is refused;
    // F4 after a box concludes it (answered Yes) and prints its label.
    void capacidadeZeroEEncerramentoManual()
    {
        palletiza(0);
        Respondedor r;
        r.pergunta = QMessageBox::Yes; // F4 and F6 are confirmed
        qint64 pallet = 0;
        bool emitiu = false;
        QString situacaoAntes;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            pallet = e.lb_Pallet->text().toLongLong();
            tecla(e, Qt::Key_F4);
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 5000);
            emitiu = emiteCaixa(e, "7.500");
            situacaoAntes = situacao(pallet);
            tecla(e, Qt::Key_F4);
            (void)QTest::qWaitFor([&] { return r.textos.size() >= 2; }, 5000);
            (void)QTest::qWaitFor([&] { return e.lb_Pallet->text().toLongLong() != pallet; }, 5000);
            (void)QTest::qWaitFor([&] { return m_impressora->recebidos() >= 2; }, 8000);
        });
        QCOMPARE(r.textos.value(0),
                 QStringLiteral("Atenção! Não é possível encerrar um pallet que ainda não começou a ser produzido!"));
        QVERIFY(emitiu);
        QCOMPARE(situacaoAntes, QStringLiteral("I"));
        QCOMPARE(r.textos.value(1),
                 QStringLiteral("Deseja encerrar o Pallet: %1 e emitir a etiqueta do mesmo?").arg(pallet));
        QCOMPARE(situacao(pallet), QStringLiteral("C"));
        QCOMPARE(m_impressora->esperar(2).size(), 2);
    }

    // (Weights on the scale less the tare of 0.850 kg: boxes of 7.000, 7.050 and 8.275 kg.)
    // The box that concluded a pallet of three is reversed with "Est. Última" (the
    // question names the box and its weight, nothing is asked about the pallet) or with
    // "Estorno" (the question about the concluded pallet answered Yes). With the next
    // pallet still empty the concluded one is open again with its two boxes (the empty one
    // excluded), the panel is back on it and no pallet label is printed for it while it is
    // open; with a box on the next pallet (another workstation) it stays concluded, with
    // the weight of its two boxes, and a new pallet label says so.
    void estornoDaCaixaQueConcluiu_data()
    {
        QTest::addColumn<bool>("estUltima");
        QTest::addColumn<bool>("caixaNoProximo");
        QTest::newRow("Est. Última, next pallet empty") << true << false;
        QTest::newRow("Est. Última, a box on the next pallet") << true << true;
        QTest::newRow("Estorno, next pallet empty") << false << false;
        QTest::newRow("Estorno, a box on the next pallet") << false << true;
    }
    void estornoDaCaixaQueConcluiu()
    {
        QFETCH(bool, estUltima);
        QFETCH(bool, caixaNoProximo);
        palletiza(3);
        Respondedor r;
        r.pergunta = QMessageBox::Yes; // the reversal and the concluded pallet confirmed
        teste::JanelasModais j;
        qint64 primeiro = 0, segundo = 0, ultima = 0, painel = 0;
        QString numero, produzido, situacaoEstacao;
        bool todas = true;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            primeiro = e.lb_Pallet->text().toLongLong();
            for (const char* peso : {"7.850", "7.900", "9.125"})
                todas = todas && emiteCaixa(e, peso);
            ultima = caixaMaisNova();
            numero =
                valor(QStringLiteral("SELECT numero_caixa FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"),
                      {{QStringLiteral("id"), ultima}})
                    .toString();
            (void)QTest::qWaitFor([&] { return e.lb_Pallet->text().toLongLong() != primeiro; }, 5000);
            segundo = e.lb_Pallet->text().toLongLong();
            (void)QTest::qWaitFor([&] { return m_impressora->recebidos() >= 4; }, 8000);
            if (caixaNoProximo)
                caixaDeOutraEstacao(segundo, 5);
            r.textos.clear();
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            if (estUltima) {
                QTest::keyClick(alvo(e), Qt::Key_F11, Qt::AltModifier);
            } else {
                j.quando(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), teste::informa(numero.trimmed(), "1"));
                QTest::keyClick(alvo(e), Qt::Key_F11);
            }
            (void)QTest::qWaitFor(
                [&] {
                    return !viva(ultima) && e.lblUltimaEmissao->text().contains(QStringLiteral("estornada")) &&
                           (!caixaNoProximo || m_impressora->recebidos() >= 5);
                },
                8000);
            // A pallet label would have been started with the status line.
            QTest::qWait(300);
            painel = e.lb_Pallet->text().toLongLong();
            produzido = e.lb_Produzido->text();
            situacaoEstacao = e.lblUltimaEmissao->text();
        });
        QVERIFY(todas);
        QVERIFY(segundo > primeiro);
        if (estUltima) {
            QCOMPARE(r.textos, QStringList{QStringLiteral("Deseja estornar a última pesagem?\nEtiqueta ") +
                                           numero.trimmed() + QStringLiteral(" - Peso: 8.275 kg")});
        } else {
            QVERIFY2(j.feito(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QVERIFY2(r.textos.contains(QStringLiteral("Atenção! Essa etiqueta pertence ao Pallet %1 já finalizado, "
                                                      "caso confirme a operação uma nova Etiqueta de Pallet será "
                                                      "impressa!")
                                           .arg(primeiro)),
                     qPrintable(r.textos.join(QLatin1Char('|'))));
        }
        QVERIFY(!viva(ultima));
        QCOMPARE(caixasNoPallet(primeiro), 2);
        QCOMPARE(pesoDoPallet(primeiro), 14.05);
        const QByteArrayList trabalhos = m_impressora->esperar(caixaNoProximo ? 5 : 4);
        QCOMPARE(m_impressora->recebidos(), caixaNoProximo ? 5 : 4);
        const QByteArray rotulo = "PALLET " + QByteArray::number(primeiro).rightJustified(8, '0');
        if (caixaNoProximo)
            QVERIFY2(trabalhos.last().contains(rotulo) && trabalhos.last().contains("Caixas: 2"),
                     trabalhos.last().constData());
        else // the box labels and the pallet's label when it was concluded
            QVERIFY2(trabalhos.last().contains(rotulo) && trabalhos.last().contains("Caixas: 3"),
                     trabalhos.last().constData());
        if (caixaNoProximo) {
            QCOMPARE(situacao(primeiro), QStringLiteral("C"));
            QCOMPARE(situacao(segundo), QStringLiteral("I"));
            QCOMPARE(painel, segundo);
            QCOMPARE(
                situacaoEstacao,
                QStringLiteral("Caixa %1 estornada. Nova etiqueta do Pallet %2.").arg(numero.trimmed()).arg(primeiro));
        } else {
            QCOMPARE(situacao(primeiro), QStringLiteral("I"));
            QCOMPARE(situacao(segundo), QStringLiteral("E"));
            QCOMPARE(painel, primeiro);
            QCOMPARE(produzido, QStringLiteral("2"));
            QCOMPARE(situacaoEstacao,
                     QStringLiteral("Caixa %1 estornada. Pallet %2 reaberto.").arg(numero.trimmed()).arg(primeiro));
        }
    }

    // The pallet window (another connection) puts a box on the station's open pallet of
    // three, which then holds its three boxes while the station still shows it: the
    // station's next box is not the fourth on it. The full pallet is concluded with its
    // three boxes and gets its label from this station; the box goes on a new pallet.
    void janelaDePalletCompletaOPallet()
    {
        palletiza(3);
        Respondedor r;
        qint64 primeiro = 0, janela = 0, terceira = 0;
        bool duas = false, gravada = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            primeiro = e.lb_Pallet->text().toLongLong();
            duas = emiteCaixa(e, "7.850") && emiteCaixa(e, "7.900");
            janela = valor(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa,"
                                          " sequencial_produto, peso, id_tabela_pcp, id_item_tabela_pcp, producao,"
                                          " nome_terminal) SELECT nextval('tavro_pcp.sq_lote_entrada'), 'JANELA' ||"
                                          " currval('tavro_pcp.sq_lote_entrada'), 101, 6, 7101, :i, 1, 'OUTRA'"
                                          " RETURNING id_lote_entrada"),
                           {{QStringLiteral("i"), Item}})
                         .toLongLong();
            QSqlDatabase outra = teste::conectar(QStringLiteral("janela_pallet"));
            QVERIFY(outra.transaction());
            executa(outra, QStringLiteral("SELECT tavro_pcp.pkg_pallet__adiciona_caixa_pallet(:p, NULL, :c)"),
                    {{QStringLiteral("p"), primeiro}, {QStringLiteral("c"), janela}});
            QVERIFY(outra.commit());
            gravada = emiteCaixa(e, "9.125");
            terceira = caixaMaisNova();
            (void)QTest::qWaitFor([&] { return m_impressora->recebidos() >= 4; }, 8000);
        });
        QVERIFY(duas);
        QVERIFY(gravada);
        QCOMPARE(situacao(primeiro), QStringLiteral("C"));
        QCOMPARE(caixasNoPallet(primeiro), 3);
        const qint64 proximo =
            valor(QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"),
                  {{QStringLiteral("id"), terceira}})
                .toLongLong();
        QVERIFY(proximo != 0 && proximo != primeiro);
        QCOMPARE(situacao(proximo), QStringLiteral("I"));
        QCOMPARE(caixasNoPallet(proximo), 1);
        const QByteArrayList trabalhos = m_impressora->esperar(4);
        QCOMPARE(trabalhos.size(), 4);
        QVERIFY2(trabalhos.last().contains("PALLET " + QByteArray::number(primeiro).rightJustified(8, '0')) &&
                     trabalhos.last().contains("Caixas: 3"),
                 trabalhos.last().constData());
    }

    // The box that concludes a pallet of three has its label refused by the printer (it
    // never answers) while another workstation sharing the item opened the next pallet:
    // the box is undone and the pallet holds the weight of its two boxes. With the next
    // pallet still empty the concluded one is open again (the empty one excluded); with a
    // box on it the pallet stays concluded and its label says two boxes.
    void caixaDesfeitaComProximoPallet_data()
    {
        QTest::addColumn<bool>("caixaNoProximo");
        QTest::newRow("next pallet empty") << false;
        QTest::newRow("a box on the next pallet") << true;
    }
    void caixaDesfeitaComProximoPallet()
    {
        QFETCH(bool, caixaNoProximo);
        palletiza(3);
        impressoraQueSegura();
        Respondedor r; // the message of the label that did not print
        qint64 pallet = 0, terceira = 0, proximo = 0, painel = 0;
        bool duas = false, gravada = false, terminou = false;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            pallet = e.lb_Pallet->text().toLongLong();
            duas = emiteCaixa(e, "7.850") && emiteCaixa(e, "7.900");
            m_impressora->segurar();
            gravada = emiteCaixa(e, "9.125", false); // recorded, the pallet concluded, its label waiting
            terceira = caixaMaisNova();
            proximo = valor(QStringLiteral("SELECT tavro_pcp.pkg_pallet__cria_pallet_estacao(:i, 'OUTRA', 101,"
                                           " NULL, 0)"),
                            {{QStringLiteral("i"), Item}})
                          .toLongLong();
            if (caixaNoProximo)
                caixaDeOutraEstacao(proximo, 5);
            terminou = QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0; }, 20000);
            m_impressora->soltar();
            if (caixaNoProximo)
                (void)QTest::qWaitFor([&] { return m_impressora->recebidos() >= 3; }, 10000);
            painel = e.lb_Pallet->text().toLongLong();
        });
        QVERIFY(duas);
        QVERIFY(gravada);
        QVERIFY(terminou);
        QVERIFY(proximo != pallet);
        QVERIFY(!viva(terceira));
        QCOMPARE(caixasNoPallet(pallet), 2);
        QCOMPARE(pesoDoPallet(pallet), 14.05);
        if (caixaNoProximo) {
            QCOMPARE(situacao(pallet), QStringLiteral("C"));
            QCOMPARE(situacao(proximo), QStringLiteral("I"));
            const QByteArrayList trabalhos = m_impressora->esperar(3);
            QCOMPARE(trabalhos.size(), 3);
            QVERIFY2(trabalhos.last().contains("PALLET " + QByteArray::number(pallet).rightJustified(8, '0')) &&
                         trabalhos.last().contains("Caixas: 2"),
                     trabalhos.last().constData());
        } else {
            QCOMPARE(situacao(pallet), QStringLiteral("I"));
            QCOMPARE(situacao(proximo), QStringLiteral("E"));
            QCOMPARE(painel, pallet);
            QCOMPARE(m_impressora->recebidos(), 2);
        }
    }

    // "Est. Última" or "Última Etq" while the label of the box just weighed waits for the
    // printer: refused with a message naming that box's weight, the status line says so,
    // nothing is reversed or reprinted; the waiting box is printed once the printer answers.
    void ultimaDuranteEmissao_data()
    {
        QTest::addColumn<bool>("reimpressao");
        QTest::newRow("Est. Última") << false;
        QTest::newRow("Última Etq") << true;
    }
    void ultimaDuranteEmissao()
    {
        QFETCH(bool, reimpressao);
        impressoraQueSegura();
        Respondedor r;
        r.pergunta = QMessageBox::Yes;
        teste::JanelasModais j; // a password dialog would be for a reprint that must not happen
        j.quando(QStringLiteral("F_VerificaSenha"), [](QWidget* w) { QTimer::singleShot(0, w, [w] { w->close(); }); });
        qint64 primeira = 0, segunda = 0;
        bool emitiu = false, gravada = false, terminou = false;
        QString situacaoEstacao;
        teste::naEstacao(Senha, [&](TF_ImpressaoEtiquetas& e) {
            produzindo(e);
            emitiu = emiteCaixa(e, "7.850");
            primeira = caixaMaisNova();
            m_impressora->segurar();
            gravada = emiteCaixa(e, "9.125", false);
            segunda = caixaMaisNova();
            r.textos.clear();
            e.activateWindow();
            (void)QTest::qWaitForWindowActive(&e);
            if (reimpressao)
                QTest::keyClick(alvo(e), Qt::Key_F8);
            else
                QTest::keyClick(alvo(e), Qt::Key_F11, Qt::AltModifier);
            (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 3000);
            situacaoEstacao = e.lblUltimaEmissao->text();
            m_impressora->soltar();
            terminou = QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0; }, 10000);
        });
        QVERIFY(emitiu);
        QVERIFY(gravada);
        QVERIFY(terminou);
        QVERIFY(segunda != primeira);
        QCOMPARE(r.textos.value(0), QStringLiteral("Etiqueta da caixa de 8.275 kg em emissão: aguarde o fim da "
                                                   "impressão para ") +
                                        (reimpressao ? QStringLiteral("reimprimir a última etiqueta!")
                                                     : QStringLiteral("estornar a última pesagem!")));
        QCOMPARE(situacaoEstacao,
                 (reimpressao ? QStringLiteral("Reimpressão não realizada") : QStringLiteral("Estorno não realizado")) +
                     QStringLiteral(": etiqueta da caixa de 8.275 kg em emissão."));
        QVERIFY(viva(primeira));
        QVERIFY(viva(segunda));
        QCOMPARE(m_impressora->esperar(2).size(), 2);
        QTest::qWait(300);
        QCOMPARE(m_impressora->recebidos(), 2); // nothing reprinted
    }
};

QTEST_MAIN(TstEstacaoPallet)
#include "tst_estacao_pallet.moc"
