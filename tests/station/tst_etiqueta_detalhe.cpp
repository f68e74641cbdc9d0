// The label-entry dialog worked as an operator does: it is on screen in its own modal
// loop, labels are typed into its field and end in Enter or Tab, or come from a serial
// reader over a pseudo-terminal, messages are answered on screen with a click, and a
// second connection plays another workstation.
#include "Banco.h"
#include "JanelaModal.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "Pty.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetasDetalhe.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_RotinaBalanca.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace tavro;
using D = TF_ImpressaoEtiquetasDetalhe;

namespace {

// A box label of the demo layout (22 characters): the box number, YYMMDD and grams.
QString etiqueta(const QString& numero)
{
    // The twelve digits are 261214 for 14 December 2026 and 018250 for 18250 g, the same date and
    // 18.25 kg that caixa() stores. So "0000700001" becomes "0000700001261214018250", and only the
    // first ten characters tell one label from another.
    return numero + QStringLiteral("261214018250");
}

// Answers every message that shows up (once it is in its own modal loop) with a click
// on its OK button, and keeps the texts. `aoVer` runs first, with the message on screen.
struct Respondedor {
    // One entry per answered message, in order. Texts of the error form get the prefix "ERRO: ",
    // so an unexpected error breaks the tests that want this list empty or equal to given texts.
    QStringList textos;
    QTimer timer;
    // The message seen on the previous tick. As a QPointer it turns null when that widget is
    // destroyed, so a new window that happens to get the same address is not taken for the old
    // one.
    QPointer<QWidget> visto;
    std::function<void()> aoVer;
    // A 10 ms timer does the watching because the test itself is stuck inside the message's modal
    // loop; that loop still delivers timer events. The lambda holds `this`, so the object has to
    // stay where it was built, which the tests ensure by keeping it as a local variable.
    Respondedor()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                // The error form is closed on the first tick that finds it, without the two-tick
                // wait below and without running aoVer.
                if (w->objectName() == QLatin1String("F_Erro")) {
                    if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))
                        textos << QStringLiteral("ERRO: ") + memo->toPlainText();
                    qobject_cast<QDialog*>(w)->reject();
                    return;
                }
                auto* mb = qobject_cast<QMessageBox*>(w);
                auto* painel = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(w);
                if (!mb && !painel)
                    continue;
                // The first tick only remembers the window and the next one, about 10 ms later,
                // answers it. A click sent before the message has entered its loop could close it
                // too early.
                if (visto != w) { // seen on two ticks: its loop runs
                    visto = w;
                    return;
                }
                // Forgetting the window makes a later message go through the two ticks again, even
                // if the same widget object is shown a second time.
                visto = nullptr;
                if (aoVer) {
                    // The function is taken out and the member emptied before the call, so it runs
                    // for one message only; later ones are answered straight away unless a test
                    // sets it anew.
                    const auto f = std::move(aoVer);
                    aoVer = nullptr;
                    f();
                }
                if (mb) {
                    textos << mb->text();
                    QTest::mouseClick(mb->button(QMessageBox::Ok), Qt::LeftButton);
                } else {
                    // The panel has no text() as a QMessageBox has; its text is read from the
                    // dynamic property "textoMensagem".
                    textos << painel->property("textoMensagem").toString();
                    QTest::mouseClick(painel->SpeedButton1(), Qt::LeftButton);
                }
                // One message per tick: the click may have closed windows, so the list being
                // walked is no longer current.
                return;
            }
        });
        timer.start(10);
    }
};

// Activates a window as the operator's click would (there is no window manager here).
void ativa(QWidget& w)
{
    // Activation is asynchronous, so the wait follows. Its result is dropped; if the window does
    // not become active, the failure shows up later as missing focus or wrong field contents.
    w.activateWindow();
    (void)QTest::qWaitForWindowActive(&w);
}

// Types `texto` into the focused control and ends it with `fim`.
void digita(const QString& texto, Qt::Key fim = Qt::Key_Return)
{
    QWidget* w = QApplication::focusWidget();
    // A failed check here marks the test as failed but returns only from this helper, not from the
    // test that called it.
    QVERIFY(w);
    QTest::keyClicks(w, texto);
    // Focus is asked for again because typing may have moved it; the ending key then goes where an
    // operator's key press would go.
    QTest::keyClick(QApplication::focusWidget(), fim);
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, init() before every data row,
// cleanupTestCase() at the end. A test typically creates its boxes with caixa(), builds the dialog
// from a context, drives it inside naJanela() with a Respondedor alive to answer messages, and
// compares after the dialog has closed. Values are collected in the lambda and checked outside it,
// because a failing QVERIFY in a lambda leaves only the lambda. All tests share one database, so
// each uses its own range of box numbers.
class TstEtiquetaDetalhe : public QObject {
    Q_OBJECT
    QSqlDatabase m_adm, m_outra;

    void adm(const QString& comando) { teste::sql(m_adm, comando); }

    // A box of product 101 issued `idade` seconds ago (whole seconds of the server's clock).
    qlonglong caixa(const QString& numero, int idade = 0, const QString& extra = {})
    {
        // The id is drawn before the insert so that the optional UPDATE can address exactly this
        // row, even when several boxes carry the same number, and so that the test can compare it
        // with what the dialog returns.
        const qlonglong id =
            primeiroValor(m_adm, QStringLiteral("SELECT nextval('tavro_pcp.sq_lote_entrada')")).toLongLong();
        // The box hangs on order 9001, which initTestCase() creates open, and has language 2. The
        // issue time is cut to the whole second before the age is taken off: with idade 600 at
        // 10:20:30.7 the box gets 10:10:30.
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                               "sequencial_produto, peso, tara_total, quantidade, id_idioma, id_tabela_pcp, "
                               "usuario_criacao, producao, codigo_empresa, data_etiqueta) "
                               "VALUES (:id, :n, DATE '2026-12-14', 101, 18.25, 0.75, 1, 2, 9001, 'PESADOR', 1, 1, "
                               "date_trunc('second', clock_timestamp()::timestamp) - make_interval(secs => :idade))"),
                {{QStringLiteral("id"), id}, {QStringLiteral("n"), numero}, {QStringLiteral("idade"), idade}});
        // `extra` is pasted into the statement as the SET list, for example "expedido = 1", so it
        // can override any column the insert has just filled. It is meant for literals written in
        // the tests.
        if (!extra.isEmpty())
            executa(m_adm,
                    QStringLiteral("UPDATE tavro_pcp.lote_entrada SET ") + extra +
                        QStringLiteral(" WHERE id_lote_entrada = :id"),
                    {{QStringLiteral("id"), id}});
        return id;
    }

    // The workstation's reader: "T" keyboard, "S" serial on COM9 (mapped to `dispositivo`).
    void leitor(const QString& tipo, const QString& dispositivo = {})
    {
        // QSettings is a temporary here: its destructor writes the file at the end of the
        // statement, so the mapping is on disk before a dialog is built. With no device given the
        // mapping is left empty.
        QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
            .setValue(QStringLiteral("serial/COM9"), dispositivo);
        QFile::remove(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")));
        // This is an UPDATE only, so the station needs a row already. It matches on the station
        // alone and therefore changes the rows of every company for it. A port is set just for
        // type "S"; otherwise it becomes NULL.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = :t, porta_leitor = :p "
                               "WHERE estacao = :e"),
                {{QStringLiteral("t"), tipo},
                 {QStringLiteral("p"), tipo == QLatin1String("S") ? QStringLiteral("COM9") : QString()},
                 {QStringLiteral("e"), NomeEstacao()}});
    }

    // Shows the dialog in its own modal loop, runs `passos` on it there and, when it is
    // still open afterwards, leaves it with Cancel. Returns the dialog's result.
    int naJanela(D& d, const std::function<void()>& passos)
    {
        // Stays false if the callback was not run, which tells a dialog that never appeared from
        // one that was merely cancelled.
        bool feito = false;
        // The steps have to be registered before modal::exec(), since that call does not return
        // until the dialog has closed.
        teste::quandoModal(QStringLiteral("F_ImpressaoEtiquetasDetalhe"), [&](QWidget* w) {
            feito = true;
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w);
            passos();
            // When the steps ended with an accepted OK the dialog is already hidden and nothing is
            // clicked. Otherwise Cancel ends the loop, and the result is Rejected.
            if (d.isVisible())
                QTest::mouseClick(d.SpeedButton1(), Qt::LeftButton);
        });
        const int r = modal::exec(&d);
        if (!feito)
            qWarning("the dialog never showed");
        return r;
    }

    // Context for reversing a label, with the limit in seconds. "ULTIMA_ETIQUETA" is the origin
    // under which the tests expect the time limit to apply; tests about other refusals replace it
    // with "ESTORNO".
    static ContextoEtiquetaDetalhe estorno(int limite)
    {
        ContextoEtiquetaDetalhe c;
        c.origemChamada = QStringLiteral("ESTORNO_PRODUCAO");
        c.v_OrigemEstorno = QStringLiteral("ULTIMA_ETIQUETA");
        c.estorno = true;
        c.limiteTempoEstorno = limite;
        return c;
    }

    // Cut to the whole second like data_etiqueta, so it can be compared for equality with the time
    // limiteDeTempo() gets back from its UPDATE.
    QDateTime segundoDoServidor()
    {
        return primeiroValor(m_adm, QStringLiteral("SELECT date_trunc('second', clock_timestamp()::timestamp)"))
            .toDateTime();
    }
    // Waits for the start of the server's next second (so that what follows fits in one second).
    void inicioDeSegundo()
    {
        (void)QTest::qWaitFor(
            [&] {
                // PostgreSQL's milliseconds field includes the seconds: 12.080 s gives 12080, and
                // the remainder 80 is below 150, so at least some 850 ms of the second are left.
                // The 3 s timeout is not reported; the caller checks the second itself.
                return primeiroValor(m_adm, QStringLiteral("SELECT extract(milliseconds FROM clock_timestamp())::int "
                                                           "% 1000"))
                           .toInt() < 150;
            },
            3000);
    }

private slots:
    // The module is configured before any connection is opened, and the demo plant is laid before
    // the rows that build on it. Two separate connections are needed so that m_outra can change
    // data behind an open dialog as another workstation would.
    void initTestCase()
    {
        teste::configurarModulo();
        m_adm = teste::conectarAdmin(QStringLiteral("adm"));
        m_outra = teste::conectarAdmin(QStringLiteral("outra"));
        teste::plantaDemo(m_adm);
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/74_motivos_segunda_via.sql"));
        // Two orders of company 1: 9001 is open and carries the boxes of caixa(), 9002 is closed
        // and serves the refusals that name a closed order.
        adm(QStringLiteral("INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, situacao) "
                           "VALUES (9001, 1, 'A'), (9002, 1, 'E')"));
        // These two globals are created here for the dialogs under test and belong to this class;
        // cleanupTestCase() deletes them in reverse order.
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }
    // Every row starts with the keyboard reader, so a serial row does not leave its
    // pseudo-terminal, gone by then, configured for the next one. Serial rows call leitor() again
    // themselves.
    void init() { leitor(QStringLiteral("T")); }

    // Reversal of the last label: at exactly the limit it passes, one second later it is
    // refused; typed or read, the same. A reading that arrives while the refusal is on
    // screen changes nothing.
    void limiteDeTempo_data()
    {
        QTest::addColumn<bool>("serial");
        // Seconds beyond the limit: with a limit of 30 the label is 30 seconds old for 0 and 31
        // seconds old for 1.
        QTest::addColumn<int>("excesso");
        QTest::newRow("typed, N seconds") << false << 0;
        QTest::newRow("typed, N+1 seconds") << false << 1;
        QTest::newRow("serial, N seconds") << true << 0;
        QTest::newRow("serial, N+1 seconds") << true << 1;
    }
    void limiteDeTempo()
    {
        QFETCH(bool, serial);
        QFETCH(int, excesso);
        const int limite = 30;
        // The counter lives across rows and each row takes two numbers: 0000700001 and 0000700002
        // for the first, 0000700003 and 0000700004 for the second.
        static int seq = 0;
        const QString numero = QStringLiteral("00007%1").arg(++seq, 5, 10, QLatin1Char('0'));
        const QString depois = QStringLiteral("00007%1").arg(++seq, 5, 10, QLatin1Char('0'));
        const qlonglong id = caixa(numero);
        // This label would pass on its own. If the reading made during the refusal were accepted,
        // OK would become enabled and the check on leuDurante would fail.
        caixa(depois); // issued now: within the limit
        teste::ParPty pty;
        std::unique_ptr<QSerialPort> outro;
        if (serial) {
            QVERIFY(pty.ok());
            leitor(QStringLiteral("S"), pty.a());
            outro = std::make_unique<QSerialPort>(pty.b());
            QVERIFY(outro->open(QIODevice::ReadWrite));
        }
        // The limit is counted in whole seconds, so the exact-limit case is only valid if the
        // dialog opens, checks and accepts within the second in which the age was set. Up to six
        // attempts are made to catch such a second.
        bool mesmoSegundo = false;
        for (int tentativa = 0; tentativa < 6 && !mesmoSegundo; ++tentativa) {
            Respondedor r;
            // The starting values are the ones that fail the refusal checks, so steps that were
            // skipped cannot pass for a correct refusal.
            bool okAntes = true, leuDurante = true, campoVazio = false;
            QString data;
            inicioDeSegundo();
            // The clock is read once in the CTE and used for both the stored time and the returned
            // one, so they cannot fall in different seconds. With t0 at 12:00:40, a limit of 30
            // and an excess of 1, the box is stamped 12:00:09, and that time is expected in the
            // message.
            QSqlQuery q =
                executa(m_adm,
                        QStringLiteral("WITH agora AS (SELECT date_trunc('second', clock_timestamp()::timestamp) t) "
                                       "UPDATE tavro_pcp.lote_entrada SET data_etiqueta = "
                                       "(SELECT t FROM agora) - make_interval(secs => :idade) "
                                       "WHERE id_lote_entrada = :id RETURNING (SELECT t FROM agora)"),
                        {{QStringLiteral("idade"), limite + excesso}, {QStringLiteral("id"), id}});
            QVERIFY(q.next());
            const QDateTime t0 = q.value(0).toDateTime();
            data = t0.addSecs(-(limite + excesso)).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
            D d(estorno(limite));
            const int resultado = naJanela(d, [&] {
                if (serial) {
                    // Nothing is sent until the dialog has opened its end of the pseudo-terminal,
                    // so the reading cannot arrive before anyone listens.
                    QVERIFY(QTest::qWaitFor([&] { return d.ComPortLeitor->aberto(); }, 2000));
                    // Set before the label is written, because the refusal may appear as soon as
                    // the reading is handled.
                    if (excesso > 0)
                        r.aoVer = [&] { // the refusal is on screen: another label is read
                            outro->write((etiqueta(depois) + QStringLiteral("\r\n")).toLatin1());
                            outro->flush();
                            // Keeps events running for 300 ms with the message still up, so the
                            // dialog has the chance to receive the second reading before OK is
                            // clicked.
                            QTest::qWait(300);
                        };
                    outro->write((etiqueta(numero) + QStringLiteral("\r\n")).toLatin1());
                    outro->flush();
                    (void)QTest::qWaitFor([&] { return d.SpeedButton2()->isEnabled() || !r.textos.isEmpty(); }, 5000);
                    // A late effect of either reading gets time to show before the state is
                    // sampled.
                    QTest::qWait(100);
                    leuDurante = d.SpeedButton2()->isEnabled();
                    campoVazio = d.Edit1->text().isEmpty();
                } else {
                    // The label field must have the focus as soon as the dialog is shown, because
                    // an operator scans without clicking first.
                    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.Edit1));
                    digita(numero);
                }
                okAntes = d.SpeedButton2()->isEnabled();
                if (okAntes) {
                    d.edtMotivoEstorno->setFocus();
                    digita(QStringLiteral("1"), Qt::Key_Tab);
                    QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
                }
            });
            // Measured after the dialog has closed, so a match covers the check made on entry and
            // the one made again on OK.
            mesmoSegundo = segundoDoServidor() == t0;
            if (!mesmoSegundo && excesso == 0)
                continue; // the second turned meanwhile: once more
            // An over-limit label stays over the limit when the second turns, so for those rows
            // the first attempt counts and the loop ends here.
            mesmoSegundo = true;
            if (excesso == 0) {
                QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
                QCOMPARE(resultado, int(QDialog::Accepted));
                QCOMPARE(d.IdLoteEntrada().toLongLong(), id);
                QCOMPARE(d.NumeroEtiqueta(), numero);
                QCOMPARE(d.MotivoEstorno().toInt(), 1);
            } else {
                // Comparing the whole list also proves that the second reading raised no message
                // of its own.
                QCOMPARE(r.textos, QStringList{D::MensagemLimiteTempo(limite, data)});
                QVERIFY(!okAntes);
                QCOMPARE(resultado, int(QDialog::Rejected));
                QVERIFY(d.IdLoteEntrada().isNull());
                if (serial) {
                    QVERIFY(!leuDurante);
                    QVERIFY(campoVazio);
                }
            }
        }
        // Fails when none of the attempts at the exact limit stayed within one second.
        QVERIFY(mesmoSegundo);
    }

    // Refusals: after a label that passed, a refused one leaves OK disabled, typed or read.
    void recusas_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("preEtiqueta");
        // `preparo` is the SET list handed to caixa() for the refused box, empty for no change.
        // `chave` is what gets typed or read, and `mensagem` is only the beginning of the expected
        // text.
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("unknown label") << false << false << ""
                                       << "0000799999" << D::MensagemInexistente;
        QTest::newRow("unknown label, serial") << true << false << ""
                                               << "0000799999" << D::MensagemInexistenteLeitura;
        QTest::newRow("shipped label") << false << false << "expedido = 1"
                                       << "0000780001" << D::MensagemInexistente;
        QTest::newRow("label on an order item") << false << false << "id_item_pedido_lote = 5"
                                                << "0000780002" << D::MensagemInexistente;
        QTest::newRow("closed order, typed") << false << false << "id_tabela_pcp = 9002"
                                             << "0000780003" << D::MensagemOrdemEncerrada("9002");
        QTest::newRow("closed order, serial") << true << false << "id_tabela_pcp = 9002"
                                              << "0000780004" << D::MensagemOrdemEncerrada("9002");
        // Ten minutes are 600 seconds, far above the limit of 30 that recusas() uses, so timing
        // plays no part. Only the opening of the text is given because the rest depends on the
        // time of the run.
        QTest::newRow("last label over the time limit, typed")
            << false << false << "data_etiqueta = data_etiqueta - interval '10 minutes'"
            << "0000780005" << QStringLiteral("ATENÇÃO: Não foi possível estornar a útlima etiqueta produzida.");
        QTest::newRow("last label over the time limit, serial")
            << true << false << "data_etiqueta = data_etiqueta - interval '10 minutes'"
            << "0000780006" << QStringLiteral("ATENÇÃO: Não foi possível estornar a útlima etiqueta produzida.");
        // The dialog is expected to add the error of the last failed attempt, here the one
        // recusas() inserts for pre-label 555001, after a carriage return.
        QTest::newRow("pre-label without production")
            << false << true << ""
            << "555001"
            << D::MensagemPreEtiquetaSemProducao + QStringLiteral("\rÚltima ocorrência: Peso fora da faixa");
        QTest::newRow("unknown pre-label") << false << true << ""
                                           << "555999" << D::MensagemPreEtiquetaInexistente;
    }
    void recusas()
    {
        QFETCH(bool, serial);
        QFETCH(bool, preEtiqueta);
        QFETCH(QString, preparo);
        QFETCH(QString, chave);
        QFETCH(QString, mensagem);
        static int seq = 0;
        const QString boa = QStringLiteral("00007900%1").arg(++seq, 2, 10, QLatin1Char('0'));
        const qlonglong idBoa = caixa(boa);
        // The box to be refused is created with its defect. The unknown number gets no box at all,
        // and neither do the pre-label rows, whose data comes from producao_automatica.
        if (!preEtiqueta && chave != QLatin1String("0000799999"))
            caixa(chave, 0, preparo);
        if (preEtiqueta) {
            // One pre-label is linked to the good box, the other, 555001, has an error and no box.
            // The good one is 556000 plus the counter, for example 556009 in the ninth row.
            executa(
                m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_pre_etiqueta, "
                               "id_lote_entrada, data_criacao, mensagem_erro) VALUES "
                               "(nextval('tavro_pcp.sq_producao_automatica'), :boa, :id, localtimestamp, NULL), "
                               "(nextval('tavro_pcp.sq_producao_automatica'), 555001, NULL, localtimestamp, "
                               "'Peso fora da faixa') ON CONFLICT DO NOTHING"),
                {{QStringLiteral("boa"), 556000 + seq}, {QStringLiteral("id"), idBoa}});
        }
        teste::ParPty pty;
        std::unique_ptr<QSerialPort> outro;
        if (serial) {
            QVERIFY(pty.ok());
            leitor(QStringLiteral("S"), pty.a());
            outro = std::make_unique<QSerialPort>(pty.b());
            QVERIFY(outro->open(QIODevice::ReadWrite));
        }
        ContextoEtiquetaDetalhe c = estorno(30);
        // Only the rows that age the label keep the time-limited origin; the good box, issued
        // moments earlier, still passes under it.
        if (!preparo.startsWith(QLatin1String("data_etiqueta")))
            c.v_OrigemEstorno = QStringLiteral("ESTORNO");
        c.utilizaPrePesagem = preEtiqueta;
        D d(c);
        Respondedor r;
        bool okDepoisDaBoa = false, okDepois = true, detalhe = false;
        naJanela(d, [&] {
            // Enters one label the way the row asks for: as bytes on the serial line, or typed
            // into the field for labels or pre-labels.
            const auto le = [&](const QString& texto) {
                if (serial) {
                    outro->write((etiqueta(texto) + QStringLiteral("\r\n")).toLatin1());
                    outro->flush();
                    (void)QTest::qWaitFor([&] { return d.SpeedButton2()->isEnabled() || !r.textos.isEmpty(); }, 5000);
                    // For the second label OK is still enabled from the first, so the wait above
                    // ends at once; this pause lets the reading arrive and its message be
                    // answered.
                    QTest::qWait(100);
                } else {
                    QCheckBox* caixa = preEtiqueta ? d.CheckBox3 : d.CheckBox1;
                    // Clicked only when unchecked, since on the second label another click could
                    // clear the choice again.
                    if (!caixa->isChecked())
                        QTest::mouseClick(caixa, Qt::LeftButton);
                    QLineEdit* campo = preEtiqueta ? d.Edit4 : d.Edit1;
                    campo->setFocus();
                    // The new label must replace the text of the previous one, not be appended to
                    // it.
                    campo->selectAll();
                    digita(texto);
                }
            };
            if (serial)
                QVERIFY(QTest::qWaitFor([&] { return d.ComPortLeitor->aberto(); }, 2000));
            le(preEtiqueta ? QString::number(556000 + seq) : boa);
            okDepoisDaBoa = d.SpeedButton2()->isEnabled();
            // For a pre-label too the detail must show the box number, which proves that the
            // pre-label was resolved to its box.
            detalhe = d.findChild<QLabel*>(QStringLiteral("lblNumeroSerie"))->text() == boa;
            le(chave);
            okDepois = d.SpeedButton2()->isEnabled();
        });
        // OK has to be enabled by the good label first; only then does a disabled OK at the end
        // show that the refusal took it away.
        QVERIFY(okDepoisDaBoa);
        QVERIFY(detalhe);
        QCOMPARE(r.textos.size(), 1);
        QVERIFY2(r.textos.first().startsWith(mensagem), qPrintable(r.textos.first()));
        QVERIFY(!okDepois);
    }

    // OK checks the label again by the server's clock and the database as they are now.
    void okVerificaDeNovo_data()
    {
        QTest::addColumn<int>("caso");
        QTest::newRow("limit passed while the dialog was open") << 0;
        QTest::newRow("shipped by another workstation") << 1;
        QTest::newRow("order closed by another workstation") << 2;
        QTest::newRow("cancelled by another workstation") << 3;
    }
    void okVerificaDeNovo()
    {
        QFETCH(int, caso);
        const QString numero = QStringLiteral("00007700%1").arg(caso, 2, 10, QLatin1Char('0'));
        const qlonglong id = caixa(numero);
        // A box is only accepted while its order is open, so the order is put back to open in case
        // an earlier run left it closed.
        executa(m_adm, QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A' WHERE id_tabela_pcp = 9001"));
        // Two seconds are enough to type the label and reason, and short enough for the test to
        // wait out. Only case 0 is about this limit, so the others leave the time-limited origin.
        ContextoEtiquetaDetalhe c = estorno(2);
        if (caso != 0)
            c.v_OrigemEstorno = QStringLiteral("ESTORNO");
        D d(c);
        Respondedor r;
        bool okAntes = false, okDepois = true, aberta = false;
        const int resultado = naJanela(d, [&] {
            digita(numero);
            okAntes = d.SpeedButton2()->isEnabled();
            d.edtMotivoEstorno->setFocus();
            digita(QStringLiteral("1"), Qt::Key_Tab);
            switch (caso) {
            case 0:
                // The issue time was cut to the whole second, so after 3.1 s the label counts as
                // at least 3 seconds old, over the limit of 2.
                QTest::qWait(3100);
                break;
            case 1:
                executa(m_outra,
                        QStringLiteral("UPDATE tavro_pcp.lote_entrada SET expedido = 1 "
                                       "WHERE id_lote_entrada = :id"),
                        {{QStringLiteral("id"), id}});
                break;
            case 2:
                executa(m_outra,
                        QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'E' WHERE id_tabela_pcp = 9001"));
                break;
            case 3:
                executa(m_outra,
                        QStringLiteral("UPDATE tavro_pcp.lote_entrada SET cancelado = 1 "
                                       "WHERE id_lote_entrada = :id"),
                        {{QStringLiteral("id"), id}});
                break;
            }
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
            // The click returns only after the refusal has been shown and answered, so the state
            // read here is the one after the message. The dialog has to be still open; naJanela()
            // then cancels it.
            aberta = d.isVisible();
            okDepois = d.SpeedButton2()->isEnabled();
        });
        // Restored before the checks, because a failing one returns from the test and would leave
        // the order closed for the tests that follow.
        executa(m_adm, QStringLiteral("UPDATE tavro_pcp.tabela_pcp SET situacao = 'A' WHERE id_tabela_pcp = 9001"));
        QVERIFY(okAntes);
        QVERIFY(aberta);
        QVERIFY(!okDepois);
        QCOMPARE(resultado, int(QDialog::Rejected));
        QCOMPARE(r.textos.size(), 1);
        // Searched for anywhere in the message, since the time-limit text has other words in front
        // of this part.
        const QString esperado = caso == 1   ? D::MensagemInexistente
                                 : caso == 2 ? D::MensagemOrdemEncerrada(QStringLiteral("9001"))
                                 : caso == 3 ? D::MensagemCancelada
                                             : QStringLiteral("A mesma ultrapassou o limite de 2 segundos");
        QVERIFY2(r.textos.first().contains(esperado), qPrintable(r.textos.first()));
    }

    // Several boxes of one number: the live one, then the newest; the language of the box
    // chosen is given only on OK.
    void duplicados_data()
    {
        // `antiga` and `nova` are SET lists for the older and the newer box; an empty one leaves
        // that box live.
        QTest::addColumn<QString>("antiga");
        QTest::addColumn<QString>("nova");
        QTest::addColumn<bool>("escolheNova");
        QTest::newRow("newer one cancelled: the live one") << ""
                                                           << "cancelado = 1" << false;
        QTest::newRow("older one cancelled: the live one") << "cancelado = 1"
                                                           << "" << true;
        QTest::newRow("both live: the newest") << ""
                                               << "" << true;
    }
    void duplicados()
    {
        QFETCH(QString, antiga);
        QFETCH(QString, nova);
        QFETCH(bool, escolheNova);
        static int seq = 0;
        const QString numero = QStringLiteral("00007600%1").arg(++seq, 2, 10, QLatin1Char('0'));
        // The boxes are 600 and 10 seconds old. An empty list is replaced by the language; a
        // cancelled box gets its language from the updates below. Either way the older ends with
        // language 3 and the newer with 4, both unlike the default 2, so the language tells which
        // box was chosen.
        const qlonglong idAntiga = caixa(numero, 600, antiga.isEmpty() ? QStringLiteral("id_idioma = 3") : antiga);
        const qlonglong idNova = caixa(numero, 10, nova.isEmpty() ? QStringLiteral("id_idioma = 4") : nova);
        if (!antiga.isEmpty())
            adm(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_idioma = 3 WHERE id_lote_entrada = %1")
                    .arg(idAntiga));
        if (!nova.isEmpty())
            adm(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_idioma = 4 WHERE id_lote_entrada = %1")
                    .arg(idNova));
        D d(ContextoEtiquetaDetalhe{});
        Respondedor r;
        // Starts non-null so that the null expected before OK must come from the dialog.
        QVariant idiomaAntesDoOk = 1;
        const int resultado = naJanela(d, [&] {
            digita(numero);
            idiomaAntesDoOk = d.idioma_padrao();
            d.Edit3->setFocus();
            digita(QStringLiteral("1"), Qt::Key_Tab);
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(resultado, int(QDialog::Accepted));
        QCOMPARE(d.IdLoteEntrada().toLongLong(), escolheNova ? idNova : idAntiga);
        QVERIFY(idiomaAntesDoOk.isNull());
        QCOMPARE(d.idioma_padrao().toInt(), escolheNova ? 4 : 3);
    }

    // A pre-label typed into its field: the box produced for it (not the failed attempt),
    // its id shown, and its box number given back.
    void preEtiqueta()
    {
        const QString numero = QStringLiteral("0000750001");
        const qlonglong id = caixa(numero);
        // The failed attempt is the newer of the two by a minute, so choosing simply the latest
        // row for pre-label 557001 would find no box.
        executa(m_adm,
                QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_pre_etiqueta, "
                               "id_lote_entrada, data_criacao, mensagem_erro) VALUES "
                               "(nextval('tavro_pcp.sq_producao_automatica'), 557001, NULL, localtimestamp, 'Falhou'), "
                               "(nextval('tavro_pcp.sq_producao_automatica'), 557001, :id, "
                               " localtimestamp - interval '1 minute', 'Gerado Lote Entrada (Saída de Produção)')"),
                {{QStringLiteral("id"), id}});
        ContextoEtiquetaDetalhe c;
        // With only this flag set the pre-label panel must be visible; recusas() reaches the same
        // fields through utilizaPrePesagem.
        c.esteiraAutomatizada = true;
        D d(c);
        Respondedor r;
        bool painel = false;
        QString idMostrado;
        const int resultado = naJanela(d, [&] {
            painel = d.pnlPreEtiqueta->isVisible();
            QTest::mouseClick(d.CheckBox3, Qt::LeftButton);
            d.Edit4->setFocus();
            digita(QStringLiteral("557001"));
            idMostrado = d.findChild<QLabel*>(QStringLiteral("lblIdPreEtiqueta"))->text();
            d.Edit3->setFocus();
            digita(QStringLiteral("2"), Qt::Key_Tab);
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY(painel);
        QCOMPARE(idMostrado, QStringLiteral("557001"));
        QCOMPARE(resultado, int(QDialog::Accepted));
        QCOMPARE(d.NumeroEtiqueta(), numero);
        QCOMPARE(d.IdLoteEntrada().toLongLong(), id);
        QCOMPARE(d.MotivoSegundaVia().toInt(), 2);
    }

    // A product typed: its newest produced box not shipped yet.
    void produto()
    {
        // The expected box is created first. The two after it are newer but ruled out, one as
        // shipped and the other as not produced, so taking the latest row without those conditions
        // would give the wrong id.
        const qlonglong id = caixa(QStringLiteral("0000799990"));
        caixa(QStringLiteral("0000799995"), 0, QStringLiteral("expedido = 1"));
        caixa(QStringLiteral("0000799996"), 0, QStringLiteral("producao = 0"));
        D d(ContextoEtiquetaDetalhe{});
        Respondedor r;
        QString descricao;
        const int resultado = naJanela(d, [&] {
            QTest::mouseClick(d.CheckBox2, Qt::LeftButton);
            d.Edit2->setFocus();
            // The operator types code 1001, while the boxes are stored under product number 101;
            // the dialog has to translate one into the other.
            digita(QStringLiteral("1001"));
            descricao = d.Label1->text();
            d.Edit3->setFocus();
            digita(QStringLiteral("3"), Qt::Key_Tab);
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
        });
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QCOMPARE(descricao, QStringLiteral("PICANHA BOVINA RESFRIADA"));
        QCOMPARE(resultado, int(QDialog::Accepted));
        QCOMPARE(d.IdLoteEntrada().toLongLong(), id);
        QCOMPARE(d.NumeroEtiqueta(), QStringLiteral("0000799990"));
    }

    // A keyboard reader types the whole barcode: the box number is decoded by the rule of
    // the line's company (its plant code printed into box numbers or not).
    void empresaDaLinha_data()
    {
        QTest::addColumn<int>("empresa");
        QTest::addColumn<bool>("acha");
        QTest::newRow("company that prints its plant code") << 2 << true;
        QTest::newRow("company that does not") << 1 << false;
    }
    void empresaDaLinha()
    {
        QFETCH(int, empresa);
        QFETCH(bool, acha);
        // The key 25 equals the length of the barcode typed below: 13 characters of box number and
        // plant code plus 12 of date and weight.
        adm(QStringLiteral(
            "INSERT INTO tavro_pcp.parametro_codigo_barras (id_parametro_codigo_barras, campo_chave, descricao) "
            "VALUES (2, 25, 'Etiqueta de caixa com fábrica') ON CONFLICT DO NOTHING"));
        // In this layout the first 10 characters are the box number and characters 11 to 13 the
        // plant code, so the barcode splits into 0000730001 and 123.
        adm(QStringLiteral("INSERT INTO tavro_pcp.item_parametro_codigo_barras (id_item_param_codigo_barras, "
                           "id_parametro_codigo_barras, sequencia, coluna_relacionada, posicao, qtd_digitos) VALUES "
                           "(21, 2, 1, 'NUMERO_CAIXA', 1, 10), (22, 2, 2, 'CODIGO_FABRICA', 11, 3) "
                           "ON CONFLICT DO NOTHING"));
        adm(QStringLiteral("INSERT INTO tavro_pcp.parametro_numero_etiqueta (codigo_empresa, imprime_empresa) "
                           "VALUES (2, 1) ON CONFLICT DO NOTHING"));
        leitor(QStringLiteral("L"));
        // The same station gets a second row, for company 2, so that both companies have a reader
        // of type "L" here. The inserts skip existing rows because this test runs once per data
        // row.
        executa(
            m_adm,
            QStringLiteral("INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                           "tipo_leitor) VALUES (2, 2, :e, 'L') ON CONFLICT DO NOTHING"),
            {{QStringLiteral("e"), NomeEstacao()}});
        // The stored number has 13 digits: the plant code is part of it. Only a rule that keeps
        // the code finds this box; one that drops it looks for 0000730001.
        const QString numero = QStringLiteral("0000730001123");
        const qlonglong id = caixa(numero);
        // Makes sure the short number has no box, so company 1 must end in the unknown-label
        // message.
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000730001'"));
        ContextoEtiquetaDetalhe c;
        c.empresaLinha = empresa;
        D d(c);
        Respondedor r;
        bool ok = false;
        const int resultado = naJanela(d, [&] {
            digita(numero + QStringLiteral("261214018250"));
            ok = d.SpeedButton2()->isEnabled();
            // A refused label leaves nothing to confirm; naJanela() closes the dialog with Cancel.
            if (!ok)
                return;
            d.Edit3->setFocus();
            digita(QStringLiteral("1"), Qt::Key_Tab);
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
        });
        // Removed before the checks, so that even after a failure the next row starts with a
        // single box of this number.
        adm(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = %1").arg(id));
        QCOMPARE(ok, acha);
        if (acha) {
            QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QCOMPARE(resultado, int(QDialog::Accepted));
            QCOMPARE(d.NumeroEtiqueta(), numero);
        } else {
            QCOMPARE(r.textos, QStringList{D::MensagemInexistente});
        }
    }

    // Reasons take digits only; a missing or unknown reason keeps the dialog open.
    void motivos_data()
    {
        QTest::addColumn<QString>("origem");
        // Object names of the reason field and of its description label, looked up with
        // findChild(), so one test body serves both kinds of reason.
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("descricao");
        QTest::addColumn<QString>("semMotivo");
        QTest::newRow("second copy") << "NORMAL"
                                     << "Edit3"
                                     << "Label21" << D::MensagemSemMotivo;
        QTest::newRow("reversal") << "ESTORNO_PRODUCAO"
                                  << "edtMotivoEstorno"
                                  << "lblMotivoEstorno" << D::MensagemSemMotivoEstorno;
    }
    void motivos()
    {
        QFETCH(QString, origem);
        QFETCH(QString, campo);
        QFETCH(QString, descricao);
        QFETCH(QString, semMotivo);
        static int seq = 0;
        const QString numero = QStringLiteral("00007400%1").arg(++seq, 2, 10, QLatin1Char('0'));
        caixa(numero);
        ContextoEtiquetaDetalhe c;
        c.origemChamada = origem;
        D d(c);
        Respondedor r;
        QString digitado, mostrado;
        bool abertaSemMotivo = false, abertaDesconhecido = false, okAberto = false;
        const int resultado = naJanela(d, [&] {
            digita(numero);
            auto* e = d.findChild<QLineEdit*>(campo);
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton); // no reason
            abertaSemMotivo = d.isVisible();
            // Closing the message does not give the dialog its activation back here, and without
            // it the keys that follow would find no focused field.
            ativa(d); // no window manager: the operator's click on the window
            e->setFocus();
            // The letters, the dash and the space must be dropped while typing, which leaves 123,
            // a number no reason has.
            digita(QStringLiteral("1a-2 b3"), Qt::Key_Tab);
            digitado = e->text();
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton); // unknown
            abertaDesconhecido = d.isVisible();
            okAberto = d.SpeedButton2()->isEnabled();
            ativa(d);
            e->setFocus();
            // Without the selection the 2 would be added to the rejected text and give 1232.
            e->selectAll();
            digita(QStringLiteral("2"), Qt::Key_Tab);
            mostrado = d.findChild<QLabel*>(descricao)->text();
            QTest::mouseClick(d.SpeedButton2(), Qt::LeftButton);
        });
        QCOMPARE(digitado, QStringLiteral("123"));
        QVERIFY(abertaSemMotivo);
        QVERIFY(abertaDesconhecido);
        // Unlike a refused label, a wrong reason leaves OK enabled, since the label is still good
        // and only the reason has to be corrected.
        QVERIFY(okAberto);
        QCOMPARE(r.textos, (QStringList{semMotivo, D::MensagemMotivoInexistente(QStringLiteral("123"))}));
        // Reason 2 exists in both lists with different descriptions, so the text shows that the
        // dialog looked in the list that belongs to its origin.
        QCOMPARE(mostrado, origem == QLatin1String("NORMAL") ? QStringLiteral("Etiqueta ilegível")
                                                             : QStringLiteral("Produto trocado"));
        QCOMPARE(resultado, int(QDialog::Accepted));
        QCOMPARE((origem == QLatin1String("NORMAL") ? d.MotivoSegundaVia() : d.MotivoEstorno()).toInt(), 2);
    }
};

// Supplies main() with a QApplication. The .moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TstEtiquetaDetalhe)
#include "tst_etiqueta_detalhe.moc"
