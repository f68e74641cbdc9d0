// Stoppage control of the weighing station, worked as the plant does: the stoppage form
// comes up in its own modal loop (from the station's start, its F12 key or the idle
// timer) and is worked on screen by clicks; a second connection acts as another
// instance of the station on the same workstation.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "Modal.h"
#include "NaEstacao.h"
#include "RespondedorMensagens.h"
#include "SimuladorBalanca.h"
#include "TesteBanco.h"
#include "U_ControleParadaProducao.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace tavro;

namespace {

const QString Senha = QStringLiteral("parada5");
using Respondedor = teste::RespondedorMensagens;

TF_ControleParadaProducao* formAberto()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TF_ControleParadaProducao*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// Works the stoppage form once it is on screen in its own modal loop (seen on two ticks).
struct NaParada {
    QTimer timer;
    QPointer<QWidget> visto;
    bool feito = false;
    explicit NaParada(std::function<void(TF_ControleParadaProducao&)> acao)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, acao = std::move(acao)] {
            TF_ControleParadaProducao* f = formAberto();
            if (!f || QApplication::activeModalWidget() != f) {
                visto = nullptr;
                return;
            }
            if (visto != f) {
                visto = f;
                return;
            }
            timer.stop();
            feito = true;
            acao(*f);
        });
        timer.start(10);
    }
};

void clica(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton);
}

// The category `c` and the reason `m` (positions in their lists) chosen by clicks.
void escolhe(TF_ControleParadaProducao& f, int c, int m)
{
    clica(f.Categorias().at(c));
    clica(f.Motivos().at(m));
}

} // namespace

class TstEstacaoParada : public QObject {
    Q_OBJECT
    QSqlDatabase m_adm;
    QString m_operador;
    qint64 m_numero = 9300000000LL;

    void adm(const QString& comando) { teste::sql(m_adm, comando); }
    QVariant valor(const QString& sql, const QVariantMap& binds = {}) { return primeiroValor(m_adm, sql, binds); }
    void parametro(const QVariant& minutos)
    {
        executa(m_adm, QStringLiteral("UPDATE tavro_pcp.parametros SET tempo_ocioso_ctrl_paradas = :m"),
                {{QStringLiteral("m"), minutos}});
    }
    // A box of this terminal on the line's order, produced today: the station has work.
    void caixaDeHoje(int diasAtras = 0)
    {
        executa(m_adm,
                QStringLiteral(
                    "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso,"
                    " producao, id_tabela_pcp, id_item_tabela_pcp, id_linha_producao, nome_terminal,"
                    " data_etiqueta, data_producao, codigo_empresa)"
                    " VALUES (nextval('tavro_pcp.sq_lote_entrada'), :numero, 101, 18.5, 1, 7101, 710101, 1,"
                    " :terminal, localtimestamp(0), current_date - CAST(:dias AS integer), 1)"),
                {{QStringLiteral("numero"), QString::number(++m_numero)},
                 {QStringLiteral("terminal"), NomeEstacao()},
                 {QStringLiteral("dias"), diasAtras}});
    }
    int abertas()
    {
        return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.controle_parada_producao"
                                    " WHERE estacao_trabalho = :e AND data_hora_final IS NULL"),
                     {{QStringLiteral("e"), NomeEstacao()}})
            .toInt();
    }
    int paradas() { return valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.controle_parada_producao")).toInt(); }
    // An open stoppage of this workstation written by another instance (or left by a logoff).
    qint64 paradaAberta(int segundosAtras, const QString& operador)
    {
        return valor(QStringLiteral("INSERT INTO tavro_pcp.controle_parada_producao (id_controle_parada_producao,"
                                    " id_linha_producao, id_tabela_pcp, estacao_trabalho, data_hora_inicio, operador,"
                                    " origem_parada) VALUES (nextval('tavro_pcp.sq_controle_parada_producao'), 1, 7101,"
                                    " :e, localtimestamp(0) - make_interval(secs => :s), :o, 1)"
                                    " RETURNING id_controle_parada_producao"),
                     {{QStringLiteral("e"), NomeEstacao()},
                      {QStringLiteral("s"), segundosAtras},
                      {QStringLiteral("o"), operador}})
            .toLongLong();
    }
    static qint64 segundosDoCronometro(const QString& t)
    {
        const QStringList p = t.split(QLatin1Char(':'));
        return p.size() == 3 ? p[0].toLongLong() * 3600 + p[1].toLongLong() * 60 + p[2].toLongLong() : -1;
    }
    // The idle timer fired from the event loop (the stoppage opens in its own loop).
    static void disparaOcioso(TF_ControleParadaProducao& f)
    {
        QMetaObject::invokeMethod(f.TimerOcioso, "timeout", Qt::QueuedConnection);
    }

private slots:
    void initTestCase()
    {
        m_operador = teste::estacaoDeTeste(QStringLiteral("PAR"), Senha, m_adm);
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/84_controle_parada.sql"));
        teste::modeloBalancaGenerica(m_adm);
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        TF_ControleParadaProducao::DefineEncerramento({});
        delete F_Erro;
        delete DataModule_Library;
    }
    void init()
    {
        adm(QStringLiteral("GRANT INSERT, UPDATE ON tavro_pcp.controle_parada_producao TO tavro_role"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.controle_parada_producao"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada IN (SELECT id_lote_entrada"
                           " FROM tavro_pcp.lote_entrada WHERE numero_caixa LIKE '93%')"));
        adm(QStringLiteral(
            "UPDATE tavro_pcp.parametros SET utiliza_controle_paradas = 1, tempo_ocioso_ctrl_paradas = 1,"
            " hora_inicio_dia = NULL"));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item"));
    }

    void formatos_data()
    {
        QTest::addColumn<QVariant>("minutos");
        QTest::addColumn<int>("intervalo");
        QTest::newRow("zero") << QVariant(0) << 30000;
        QTest::newRow("negativo") << QVariant(-3) << 30000;
        QTest::newRow("vazio") << QVariant() << 30000;
        QTest::newRow("texto vazio") << QVariant(QString()) << 30000;
        QTest::newRow("dois") << QVariant(2) << 120000;
        QTest::newRow("meio") << QVariant(0.5) << 30000;
    }
    // The idle interval of the parameter, as the rule gives it and as the control reads
    // it from the company's parameters.
    void formatos()
    {
        QFETCH(QVariant, minutos);
        QFETCH(int, intervalo);
        QCOMPARE(parada::IntervaloOcioso(minutos), intervalo);
        parametro(minutos.typeId() == QMetaType::QString ? QVariant() : minutos);
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        QVERIFY(f.ControleAtivo());
        QCOMPARE(f.TimerOcioso->interval(), intervalo);
        QVERIFY(f.TimerOcioso->isActive());
        f.encerraControle();
        QVERIFY(!f.TimerOcioso->isActive());
    }

    void cronometro_data()
    {
        QTest::addColumn<qint64>("segundos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
        QTest::newRow("hora") << qint64(3725) << QStringLiteral("01:02:05");
        QTest::newRow("mais de um dia") << qint64(27 * 3600 + 5 * 60 + 9) << QStringLiteral("27:05:09");
        QTest::newRow("cem horas") << qint64(100 * 3600) << QStringLiteral("100:00:00");
        QTest::newRow("negativo") << qint64(-5) << QStringLiteral("00:00:00");
    }
    void cronometro()
    {
        QFETCH(qint64, segundos);
        QFETCH(QString, texto);
        QCOMPARE(parada::FormataCronometro(segundos), texto);
    }

    // A mouse move does not keep the station busy; a key press or a mouse click
    // restarts the idle count.
    void atividade()
    {
        parametro(2);
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        QWidget alvo;
        alvo.resize(200, 100);
        alvo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alvo));
        QTest::qWait(600);
        QVERIFY2(f.TimerOcioso->remainingTime() <= 119500, qPrintable(QString::number(f.TimerOcioso->remainingTime())));
        QMouseEvent mover(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&alvo, &mover);
        QVERIFY2(f.TimerOcioso->remainingTime() <= 119500, qPrintable(QString::number(f.TimerOcioso->remainingTime())));
        QTest::keyClick(&alvo, Qt::Key_A);
        QVERIFY(f.TimerOcioso->remainingTime() > 119700);
        QTest::qWait(600);
        QVERIFY(f.TimerOcioso->remainingTime() <= 119500);
        QTest::mouseClick(&alvo, Qt::LeftButton);
        QVERIFY(f.TimerOcioso->remainingTime() > 119700);
        QTest::qWait(600);
        f.registraAtividade(); // a box issued by the station
        QVERIFY(f.TimerOcioso->remainingTime() > 119700);
        f.encerraControle();
        QTest::keyClick(&alvo, Qt::Key_A);
        QVERIFY(!f.TimerOcioso->isActive());
    }

    // Without work of the day the idle station records nothing and says nothing; the
    // operator's stop is refused with the warning.
    void semOrdemAtiva()
    {
        Respondedor r;
        {
            TF_ControleParadaProducao f;
            f.gerenciarParada(TPrograma::SaidaProducao, 1);
            disparaOcioso(f);
            QTest::qWait(200);
            QVERIFY(!f.isVisible());
            QVERIFY(f.TimerOcioso->isActive()); // counting again
        }
        QCOMPARE(paradas(), 0);
        QVERIFY(r.textos.isEmpty());
        bool viuBotao = false;
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                resp.textos.clear();
                QTRY_VERIFY(e.ControleParada()->ControleAtivo());
                viuBotao = e.b_parar->isVisible() && e.b_parar->toolTip() == QStringLiteral("Parar Produção");
                e.activateWindow();
                QTest::keyClick(teste::alvo(e), Qt::Key_F12);
                QTRY_COMPARE(resp.textos, QStringList{TF_ControleParadaProducao::MensagemSemOrdem});
            },
            r);
        QVERIFY(viuBotao);
        QCOMPARE(paradas(), 0);
    }

    // The station's keys are activity: F7 (a window key, never a plain key press) starts
    // the idle count again.
    void teclasDeFuncao()
    {
        parametro(2);
        Respondedor r;
        int antes = -1, depois = -1;
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                resp.textos.clear(); // the workstation has no scale here
                TF_ControleParadaProducao& c = *e.ControleParada();
                QTRY_VERIFY(c.ControleAtivo());
                e.activateWindow();
                QTest::qWait(800);
                antes = c.TimerOcioso->remainingTime();
                QTest::keyClick(teste::alvo(e), Qt::Key_F7);
                depois = c.TimerOcioso->remainingTime();
            },
            r);
        QVERIFY2(antes > 0 && antes <= 119400, qPrintable(QString::number(antes)));
        QVERIFY2(depois > 119700, qPrintable(QString::number(depois)));
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
    }

    // A night shift: before the day's start time the boxes belong to yesterday's
    // production day, and an idle station with such a box records its stoppage.
    void ociosoNaMadrugada()
    {
        if (valor(QStringLiteral("SELECT localtime >= time '23:58'")).toBool())
            QSKIP("the production day would change during the test");
        parametro(2);
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET hora_inicio_dia = '23:59'"));
        caixaDeHoje(1);
        Respondedor r;
        NaParada p([&](TF_ControleParadaProducao& f) {
            escolhe(f, 0, 0);
            clica(f.SpeedButton1);
        });
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        disparaOcioso(f);
        QTRY_VERIFY(p.feito);
        QTRY_VERIFY(!f.isVisible());
        QCOMPARE(paradas(), 1);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
    }

    // F12 with work of the day: the stoppage form holds until a category and a reason
    // are chosen; a repaint keeps the choice, another category clears the reason; a
    // failed write keeps the form (and the stoppage) open; then the reason is written.
    void paradaManual()
    {
        caixaDeHoje();
        Respondedor r;
        QStringList vistos;
        bool abertaDuranteFalha = false, visivelAposFalha = false, escolhaAposPintura = false, motivoLimpo = false,
             amarelo = false;
        double motivo = 0;
        NaParada p([&](TF_ControleParadaProducao& f) {
            clica(f.SpeedButton1);
            vistos = r.textos;
            r.textos.clear();
            escolhe(f, 0, 1);
            f.TimerEfeito->stop();
            QMetaObject::invokeMethod(f.TimerEfeito, "timeout", Qt::DirectConnection);
            amarelo = f.Motivos().at(1)->property("cor").toString() == QStringLiteral("#ffff00");
            f.repaint();
            f.DBCtrlGrid1->widget()->repaint();
            f.DBCtrlGrid2->widget()->repaint();
            escolhaAposPintura = f.CategoriaEscolhida() > 0 && f.MotivoEscolhido() > 0;
            clica(f.Categorias().at(1));
            motivoLimpo = f.MotivoEscolhido() == 0;
            clica(f.Motivos().at(0));
            motivo = f.MotivoEscolhido();
            adm(QStringLiteral("REVOKE UPDATE ON tavro_pcp.controle_parada_producao FROM tavro_role"));
            clica(f.B_Sair());
            visivelAposFalha = f.isVisible();
            abertaDuranteFalha = abertas() == 1;
            adm(QStringLiteral("GRANT UPDATE ON tavro_pcp.controle_parada_producao TO tavro_role"));
            clica(f.B_Sair());
        });
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, Respondedor& resp) {
                resp.textos.clear();
                QTRY_VERIFY(e.ControleParada()->ControleAtivo());
                e.activateWindow();
                QTest::keyClick(teste::alvo(e), Qt::Key_F12);
                QVERIFY(p.feito);
                QVERIFY(!e.ControleParada()->isVisible());
                QVERIFY(e.ControleParada()->TimerOcioso->isActive());
            },
            r);
        QVERIFY(p.feito);
        QCOMPARE(vistos, QStringList{TF_ControleParadaProducao::MensagemSemMotivo});
        QVERIFY(amarelo);
        QVERIFY(escolhaAposPintura);
        QVERIFY(motivoLimpo);
        QVERIFY(visivelAposFalha);
        QVERIFY(abertaDuranteFalha);
        QCOMPARE(r.textos, QStringList{TF_ControleParadaProducao::MensagemErroGravacao});
        QCOMPARE(abertas(), 0);
        QSqlQuery q = executa(m_adm, QStringLiteral("SELECT id_categoria_parada_motivo, origem_parada, id_tabela_pcp,"
                                                    " id_linha_producao, data_hora_final >= data_hora_inicio"
                                                    " FROM tavro_pcp.controle_parada_producao"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), motivo);
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toLongLong(), 7101);
        QCOMPARE(q.value(3).toInt(), 1);
        QVERIFY(q.value(4).toBool());
        QVERIFY(!q.next());
    }

    // Idle for the parameter's two minutes: the stoppage starts two minutes before the
    // server's time of the timeout, and the chronometer starts at about 00:02:00.
    void ociosoRetroage()
    {
        parametro(2);
        caixaDeHoje();
        Respondedor r;
        qint64 atras = -1, cronometro = -1;
        NaParada p([&](TF_ControleParadaProducao& f) {
            atras = valor(QStringLiteral("SELECT extract(epoch FROM localtimestamp - data_hora_inicio)::bigint"
                                         " FROM tavro_pcp.controle_parada_producao WHERE data_hora_final IS NULL"))
                        .toLongLong();
            cronometro = segundosDoCronometro(f.lblCronometro->text());
            escolhe(f, 2, 0);
            clica(f.SpeedButton1);
        });
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        disparaOcioso(f);
        QTRY_VERIFY(p.feito);
        QTRY_VERIFY(!f.isVisible());
        QVERIFY2(atras >= 119 && atras <= 124, qPrintable(QString::number(atras)));
        QVERIFY2(cronometro >= 119 && cronometro <= 124, qPrintable(QString::number(cronometro)));
        QCOMPARE(abertas(), 0);
        QCOMPARE(paradas(), 1);
        QVERIFY(f.TimerOcioso->isActive());
        QVERIFY(r.textos.isEmpty());
    }

    // The idle time runs out while a question is on screen (a label run's message, say):
    // no stoppage form comes over it; the count starts again.
    void ociosoComPerguntaAberta()
    {
        parametro(2);
        caixaDeHoje();
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        int abertasDurante = -1;
        bool contando = false, formulario = true;
        QMessageBox pergunta(QMessageBox::Question, QStringLiteral("Confirmação"), QStringLiteral("Continuar?"),
                             QMessageBox::Yes | QMessageBox::No);
        QTimer::singleShot(0, &pergunta, [&] {
            f.TimerOcioso->stop();
            disparaOcioso(f);
            QTimer::singleShot(200, &pergunta, [&] {
                abertasDurante = abertas();
                contando = f.TimerOcioso->isActive();
                formulario = f.isVisible();
                pergunta.done(QMessageBox::No);
            });
        });
        pergunta.exec();
        QCOMPARE(abertasDurante, 0);
        QVERIFY(!formulario);
        QVERIFY(contando);
        QCOMPARE(paradas(), 0);
    }

    // A stoppage left open (a logoff) 27 hours ago comes up at the next start of the
    // station: same start, the new operator, the chronometer past 24 hours.
    void retomadaNaProximaEntrada()
    {
        const qint64 id = paradaAberta(27 * 3600 + 5 * 60, QStringLiteral("OUTRO"));
        const QDateTime inicio =
            valor(QStringLiteral("SELECT data_hora_inicio FROM tavro_pcp.controle_parada_producao WHERE"
                                 " id_controle_parada_producao = :id"),
                  {{QStringLiteral("id"), id}})
                .toDateTime();
        Respondedor r;
        QString operadorTela, operadorBanco;
        QDateTime inicioTela;
        qint64 cronometro = -1;
        NaParada p([&](TF_ControleParadaProducao& f) {
            operadorTela = f.lblOperador->text();
            operadorBanco = valor(QStringLiteral("SELECT operador FROM tavro_pcp.controle_parada_producao"
                                                 " WHERE id_controle_parada_producao = :id"),
                                  {{QStringLiteral("id"), id}})
                                .toString();
            inicioTela = f.DataInicial();
            f.cronoTimer->setInterval(10);
            QTest::qWait(50);
            cronometro = segundosDoCronometro(f.lblCronometro->text());
            escolhe(f, 0, 0);
            clica(f.SpeedButton1);
        });
        bool usou = false;
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                QTRY_VERIFY(p.feito);
                QTRY_VERIFY(!e.ControleParada()->isVisible());
                usou = true;
            },
            r);
        QVERIFY(usou);
        QCOMPARE(operadorTela, UsuarioAtual());
        QCOMPARE(operadorBanco, UsuarioAtual());
        QCOMPARE(inicioTela, inicio);
        const qint64 esperado = 27 * 3600 + 5 * 60;
        QVERIFY2(cronometro >= esperado - 2 && cronometro <= esperado + 5, qPrintable(QString::number(cronometro)));
        QCOMPARE(abertas(), 0);
        QCOMPARE(paradas(), 1);
        QCOMPARE(valor(QStringLiteral("SELECT data_hora_inicio FROM tavro_pcp.controle_parada_producao")).toDateTime(),
                 inicio);
    }

    // Two instances of the station on one workstation: the second stop meets the open
    // stoppage of the first and takes it up; there is never a second open one.
    void umaAbertaPorEstacao()
    {
        caixaDeHoje();
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        // The other instance stopped first, after this one looked.
        paradaAberta(600, QStringLiteral("OUTRA"));
        {
            QSqlQuery dupla(m_adm);
            QVERIFY(!dupla.exec(
                QStringLiteral("INSERT INTO tavro_pcp.controle_parada_producao (id_controle_parada_producao,"
                               " estacao_trabalho, data_hora_inicio) SELECT 999999, estacao_trabalho,"
                               " localtimestamp FROM tavro_pcp.controle_parada_producao LIMIT 1")));
        }
        Respondedor r;
        qint64 desde = -1;
        int abertasNaTela = 0;
        NaParada p([&](TF_ControleParadaProducao& form) {
            desde = form.DataInicial().secsTo(QDateTime::currentDateTime());
            abertasNaTela = abertas();
            escolhe(form, 1, 0);
            clica(form.SpeedButton1);
        });
        QTimer::singleShot(0, &f, [&] { f.ativaParadaProducao(); });
        QTRY_VERIFY(p.feito);
        QTRY_VERIFY(!f.isVisible());
        QCOMPARE(abertasNaTela, 1);
        QVERIFY2(desde >= 595 && desde <= 610, qPrintable(QString::number(desde)));
        QCOMPARE(paradas(), 1);
        QCOMPARE(abertas(), 0);
        QVERIFY(r.textos.isEmpty());
    }

    // A line that weighs automatically gets no keyboard input: each box the station
    // issues restarts the idle count, so a producing line is not recorded as stopped.
    void caixaEmitidaEAtividade()
    {
        parametro(2);
        teste::ImpressoraTeste impressora;
        {
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            c.setValue(QStringLiteral("printer/PRN"), impressora.porta());
        }
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN'"));
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', imprime_etiqueta_pallet = 0"));
        adm(QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A', data_encerramento = NULL"));
        teste::SimuladorBalanca balanca;
        QVERIFY2(balanca.erro.isEmpty(), qPrintable(balanca.erro));
        teste::balancaDaEstacao(m_adm, balanca.porta);
        balanca.comando("p 0.000");
        Respondedor r;
        int antesDaCaixa = -1, depoisDaCaixa = -1;
        bool emitiu = false;
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, Respondedor&) {
                TF_ControleParadaProducao& c = *e.ControleParada();
                QTRY_VERIFY(c.ControleAtivo());
                if (!e.CheckBox2->isChecked())
                    QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
                e.activateWindow();
                QTest::keyClick(teste::alvo(e), Qt::Key_F1);
                e.Edit2->setFocus();
                QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
                QTest::keyClick(e.Edit2, Qt::Key_Return);
                const int caixas = valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt();
                (void)QTest::qWaitFor([&] { return e.NovaPesagem(); }, 5000);
                QTest::qWait(1500); // readings of the scale only: no activity
                antesDaCaixa = c.TimerOcioso->remainingTime();
                balanca.comando("estabiliza 7.500 4");
                emitiu = QTest::qWaitFor(
                    [&] {
                        return e.EmissoesPendentes() == 0 &&
                               valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada")).toInt() ==
                                   caixas + 1;
                    },
                    8000);
                depoisDaCaixa = c.TimerOcioso->remainingTime();
            },
            r);
        QVERIFY2(emitiu, qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY2(antesDaCaixa > 0 && antesDaCaixa <= 118600, qPrintable(QString::number(antesDaCaixa)));
        QVERIFY2(depoisDaCaixa > 119200, qPrintable(QString::number(depoisDaCaixa)));
        QCOMPARE(paradas(), 0);
    }

    // A stoppage that cannot be written is said so, and nothing is left on screen.
    void insercaoFalha()
    {
        caixaDeHoje();
        adm(QStringLiteral("REVOKE INSERT ON tavro_pcp.controle_parada_producao FROM tavro_role"));
        Respondedor r;
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        bool fim = false;
        QTimer::singleShot(0, &f, [&] {
            f.ativaParadaProducao();
            fim = true;
        });
        QTRY_VERIFY(fim);
        QCOMPARE(r.textos, QStringList{TF_ControleParadaProducao::MensagemErroInsercao});
        QVERIFY(!f.isVisible());
        QCOMPARE(paradas(), 0);
    }

    // The stoppage closed meanwhile by another instance on the workstation keeps the
    // reason that instance wrote; this form closes (nothing is open any more).
    void fechadaPorOutraInstancia()
    {
        caixaDeHoje();
        Respondedor r;
        bool fechou = false;
        NaParada p([&](TF_ControleParadaProducao& f) {
            adm(QStringLiteral("UPDATE tavro_pcp.controle_parada_producao SET data_hora_final = localtimestamp(0),"
                               " id_categoria_parada_motivo = 51, operador = 'OUTRA'"));
            escolhe(f, 0, 0);
            clica(f.SpeedButton1);
            fechou = !f.isVisible();
        });
        TF_ControleParadaProducao f;
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        QTimer::singleShot(0, &f, [&] { f.ativaParadaProducao(); });
        QTRY_VERIFY(p.feito);
        QVERIFY(fechou);
        QCOMPARE(abertas(), 0);
        QCOMPARE(paradas(), 1);
        QCOMPARE(valor(QStringLiteral("SELECT id_categoria_parada_motivo || operador"
                                      " FROM tavro_pcp.controle_parada_producao"))
                     .toString(),
                 QStringLiteral("51OUTRA"));
        QVERIFY(r.textos.isEmpty());
    }

    // Logoff ends this program through its normal exit, with the stoppage left open; a
    // process of the same executable name is spared.
    void logoffPoupaOutroProcesso()
    {
        const QString pasta = QDir::tempPath() + QStringLiteral("/irmao_%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(pasta);
        const QString irmao = pasta + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QFile::remove(irmao);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), irmao));
        QFile::setPermissions(irmao, QFile::permissions(irmao) | QFileDevice::ExeOwner);
        QProcess outro;
        outro.start(irmao, {QStringLiteral("120")});
        QVERIFY(outro.waitForStarted());
        int codigo = -1;
        TF_ControleParadaProducao::DefineEncerramento([&](int c) { codigo = c; });

        caixaDeHoje();
        Respondedor r;
        r.pergunta = QMessageBox::Yes;
        TF_ControleParadaProducao f;
        NaParada p([&](TF_ControleParadaProducao& form) { clica(form.B_Logoff); });
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        QTimer::singleShot(0, &f, [&] { f.ativaParadaProducao(); });
        QTRY_VERIFY(p.feito);
        QTRY_COMPARE(codigo, 0);
        QVERIFY(!f.isVisible());
        QVERIFY(!f.ControleAtivo());
        QCOMPARE(abertas(), 1); // shown again at the next start
        QTest::qWait(100);
        QCOMPARE(outro.state(), QProcess::Running);
        TF_ControleParadaProducao::DefineEncerramento({});
        outro.kill();
        outro.waitForFinished();
        QDir(pasta).removeRecursively();
    }

    // The logoff's own exit path: every event loop of the program ends (the host's
    // included, so it unloads the module through LibExit); run last.
    void logoffEncerraOsLacosDoPrograma()
    {
        TF_ControleParadaProducao::DefineEncerramento({});
        caixaDeHoje();
        Respondedor r;
        r.pergunta = QMessageBox::Yes;
        TF_ControleParadaProducao f;
        NaParada p([&](TF_ControleParadaProducao& form) { clica(form.B_Logoff); });
        f.gerenciarParada(TPrograma::SaidaProducao, 1);
        QEventLoop host; // the host's loop
        QTimer::singleShot(0, &f, [&] { f.ativaParadaProducao(); });
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, &host, [&] { host.exit(7); });
        limite.start(10000);
        const int codigo = host.exec();
        QCOMPARE(codigo, 0);
        QVERIFY(p.feito);
        QVERIFY(!f.isVisible());
        QCOMPARE(abertas(), 1);
    }
};

QTEST_MAIN(TstEstacaoParada)
#include "tst_estacao_parada.moc"
