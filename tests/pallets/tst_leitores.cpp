// Barcode readers as a plant floor uses them, under a real window system: keyboard
// readers that end every scan with Enter (or Tab) typed into whatever has the focus,
// serial readers that keep sending while a question is really up in its own modal loop.
#include "Banco.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "NumEdit.h"
#include "Pty.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_ConsultaEtiqueta.h"
#include "U_EnderecamentoPallet.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_Pallet.h"
#include "U_PalletDesmontar.h"
#include "U_PalletManual.h"
#include "U_RotinaBalanca.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace tavro;

namespace {
using teste::achar;
using teste::caixa;
using teste::etiqueta;

// The virtual display has no window manager: the test activates a window as the
// manager would when it appears or when the window over it closes.
bool ativar(QWidget* janela)
{
    for (int vez = 0; vez < 10; ++vez) {
        if (QApplication::activeWindow() != janela) {
            janela->activateWindow();
            (void)QTest::qWaitForWindowActive(janela, 1000);
        }
        QTest::qWait(100); // focus events still on their way may move it again
        if (QApplication::activeWindow() == janela)
            return true;
    }
    return false;
}

// Runs `acao`, which opens a window in its own modal loop; `naJanela` acts on that
// window while it is really up (and closes it). False when no modal window came up.
bool noModal(const std::function<void()>& acao, const std::function<void(QWidget*)>& naJanela)
{
    bool visto = false;
    QTimer t;
    t.setInterval(20);
    QObject::connect(&t, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (visto || !m || !m->isVisible())
            return;
        visto = true;
        t.stop();
        ativar(m);
        naJanela(m);
    });
    t.start();
    acao();
    t.stop();
    return visto;
}

// Types a scan ending with `fim` into whatever has the focus (the active window when no
// widget has it), as a keyboard reader does.
void digitarNoFoco(const QString& texto, Qt::Key fim = Qt::Key_Return)
{
    QWidget* janela = QApplication::activeWindow();
    QVERIFY(janela);
    QWidget* alvo = janela->focusWidget() ? janela->focusWidget() : janela;
    QTest::keyClicks(alvo, texto);
    QTest::keyClick(alvo, fim);
}

// Clicks the operator message form's button (SpeedButton1 OK, 2 Sim, 3 Não).
void clicar(QWidget* mensagem, const char* botao)
{
    auto* b = achar<QPushButton>(mensagem, botao);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}
} // namespace

class TstLeitores : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

    QVariant valor(const QString& sql) { return primeiroValor(adm, sql); }
    QVariant palletDaCaixa(const QString& numero)
    {
        return primeiroValor(adm,
                             QStringLiteral("SELECT id_pallet FROM tavro_pcp.lote_entrada WHERE numero_caixa = :n"),
                             {{QStringLiteral("n"), numero}});
    }
    // The station's reader: "T" keyboard, "S" serial on COM9 (mapped to `dispositivo`).
    void leitor(const QString& tipo, const QString& dispositivo = {}, const QString& inicio = {},
                const QString& fim = {})
    {
        QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
            .setValue(QStringLiteral("serial/COM9"), dispositivo);
        QFile::remove(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")));
        executa(adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET tipo_leitor = :t, porta_leitor = :p, "
                               "string_inicio_leitor = :i, string_fim_leitor = :f WHERE estacao = :e"),
                {{QStringLiteral("t"), tipo},
                 {QStringLiteral("p"), tipo == QLatin1String("S") ? QStringLiteral("COM9") : QString()},
                 {QStringLiteral("i"), inicio.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(inicio)},
                 {QStringLiteral("f"), fim.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(fim)},
                 {QStringLiteral("e"), NomeEstacao()}});
    }
    // Starts an assembly of a pallet of the product (the assembly dialog answered by a
    // script); the reader field has the focus afterwards.
    QString montar(TF_Pallet* j, const QString& produto)
    {
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PalletMontar"), [&](QWidget* d) {
            auto* p = achar<TNumEdit>(d, "nedtProduto");
            p->setFocus();
            QTest::keyClicks(p, produto);
            achar<QToolButton>(d, "SpeedButton2")->click();
            return 1;
        });
        achar<QPushButton>(j, "B_Montar")->click();
        if (!r.verificar().isEmpty())
            qWarning("%s", qPrintable(r.verificar()));
        return j->numero_pallet;
    }
    // A scan typed by the keyboard reader into the pallet window's reader field.
    void ler(TF_Pallet* j, const QString& texto, Qt::Key fim = Qt::Key_Return)
    {
        auto* e = achar<QLineEdit>(j, "EdtCodBar");
        e->setFocus();
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, fim);
    }
    // The pallet window, shown and active.
    std::unique_ptr<TF_Pallet> janela()
    {
        auto j = teste::janelaPallet();
        ativar(j.get());
        return j;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm));
        teste::sql(
            adm,
            QStringLiteral(
                "UPDATE tavro_pcp.parametros SET mensagem_automatica = 0, imp_etiqueta_montagem_pallet = 0;"
                "INSERT INTO tavro_mat.almoxarifado VALUES (1, 'Expedição', 1);"
                "INSERT INTO tavro_mat.endereco_almoxarifado (id_endereco_almoxarifado, descricao, id_camara, alocado, "
                "busca, "
                "  codigo_almoxarifado, tipo_endereco, numero_posicoes, situacao) VALUES "
                "  (201, 'C01-LIVRE', 1, 0, 201, 1, 'L', NULL, 'L'), (202, 'C01-U1', 1, 1, 202, 1, 'U', NULL, 'L');"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) "
                "  SELECT n, 'N', 101, 'C' FROM generate_series(990, 995) n;"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao, "
                "id_endereco_almoxarifado) "
                "  VALUES (996, 'N', 101, 'C', 202);"
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto) VALUES (980, 'N', 101), (981, 'N', "
                "101), (982, 'N', 101);"
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 981 WHERE numero_caixa IN ('0000100024', '0000100025');"
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 982 WHERE numero_caixa IN ('0000100026', '0000100027');"
                "SELECT tavro_pcp.pkg_pallet__atualiza_situacao(id_pallet) FROM tavro_pcp.pallet"));
    }
    void cleanupTestCase() { modulo::LibExit(); }

    // The Enter (or Space) that ends the next scan never answers the question that is up.
    void perguntaSoPorClique_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("lida");
        QTest::addColumn<int>("seguinte");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 10 << 11;
        QTest::newRow("Espaço") << int(Qt::Key_Space) << 12 << 13;
    }
    void perguntaSoPorClique()
    {
        QFETCH(int, tecla);
        QFETCH(int, lida);
        QFETCH(int, seguinte);
        leitor(QStringLiteral("T"));
        auto j = janela();
        const QString primeiro = montar(j.get(), QStringLiteral("1001"));
        ler(j.get(), etiqueta(caixa(1, lida)));
        QCOMPARE(palletDaCaixa(caixa(1, lida)).toString(), primeiro);
        achar<QPushButton>(j.get(), "B_Montar")->click(); // suspend
        const QString segundo = montar(j.get(), QStringLiteral("1001"));
        QVERIFY(segundo != primeiro);
        QString texto;
        bool aberta = false;
        QVERIFY(noModal([&] { ler(j.get(), etiqueta(caixa(1, lida))); },
                        [&](QWidget* m) {
                            texto = achar<QLabel>(m, "Label1")->text();
                            digitarNoFoco(etiqueta(caixa(1, seguinte)), Qt::Key(tecla));
                            QTest::qWait(200);
                            aberta = m->isVisible();
                            if (aberta)
                                clicar(m, "SpeedButton3"); // Não
                        }));
        QVERIFY2(texto.contains(QStringLiteral("Deseja abrir o pallet para montagem?")), qPrintable(texto));
        QVERIFY(aberta);
        QCOMPARE(j->numero_pallet, segundo);
        QCOMPARE(palletDaCaixa(caixa(1, lida)).toString(), primeiro);
        QVERIFY(palletDaCaixa(caixa(1, seguinte)).isNull());
    }

    // The standard question and notice boxes: only a click (or Esc) answers them.
    void caixaDeMensagemSoPorClique_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("pergunta");
        QTest::newRow("Enter, pergunta") << int(Qt::Key_Return) << true;
        QTest::newRow("Espaço, pergunta") << int(Qt::Key_Space) << true;
        QTest::newRow("Enter, aviso") << int(Qt::Key_Return) << false;
    }
    void caixaDeMensagemSoPorClique()
    {
        QFETCH(int, tecla);
        QFETCH(bool, pergunta);
        const auto botoes =
            pergunta ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::StandardButtons(QMessageBox::Ok);
        const auto padrao = pergunta ? QMessageBox::Yes : QMessageBox::Ok;
        const auto clique = pergunta ? QMessageBox::No : QMessageBox::Ok;
        QMessageBox::StandardButton r = QMessageBox::NoButton;
        bool aberta = false;
        QVERIFY(noModal(
            [&] {
                r = modal::mensagem(QMessageBox::Question, QStringLiteral("Pergunta"), QStringLiteral("Confirma?"),
                                    botoes, padrao);
            },
            [&](QWidget* m) {
                digitarNoFoco(etiqueta(caixa(1, 1)), Qt::Key(tecla));
                QTest::qWait(200);
                aberta = m->isVisible();
                if (aberta)
                    QTest::mouseClick(static_cast<QMessageBox*>(m)->button(clique), Qt::LeftButton);
            }));
        QVERIFY(aberta);
        QCOMPARE(r, clique);
        // Esc still answers: No on a question, OK on a notice.
        QVERIFY(noModal(
            [&] {
                r = modal::mensagem(QMessageBox::Question, QStringLiteral("Pergunta"), QStringLiteral("Confirma?"),
                                    botoes, padrao);
            },
            [&](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }));
        QCOMPARE(r, clique);
    }

    // After a refusal banner the next scan lands in the reader field, wherever the
    // window system put the focus; in the pallet window and in the addressing window.
    void focoVoltaAoLeitor()
    {
        leitor(QStringLiteral("T"));
        auto j = janela();
        const QString porta = achar<QComboBox>(j.get(), "ComboBox1")->currentText();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        for (int vez = 0; vez < 2; ++vez) {
            QString texto;
            QVERIFY(noModal([&] { ler(j.get(), etiqueta(caixa(2, 1 + vez))); }, // another product
                            [&](QWidget* m) {
                                texto = achar<QLabel>(m, "Label1")->text();
                                clicar(m, "SpeedButton1");
                            }));
            QVERIFY2(texto.startsWith(QStringLiteral("Não é possível inserir este produto neste pallet!")),
                     qPrintable(texto));
            QVERIFY(ativar(j.get()));
            QTest::qWait(100);
            QTRY_COMPARE(QApplication::focusWidget(), achar<QWidget>(j.get(), "EdtCodBar"));
            digitarNoFoco(etiqueta(caixa(1, 20 + vez)));
            QCOMPARE(palletDaCaixa(caixa(1, 20 + vez)).toString(), pallet);
            QCOMPARE(achar<QComboBox>(j.get(), "ComboBox1")->currentText(), porta);
        }
    }

    // Addressing with a keyboard reader: a refused address label does not stay in the
    // field to be joined with the next scan, and the field has the focus again.
    void enderecoRecusadoNoTeclado()
    {
        leitor(QStringLiteral("T"));
        auto j = janela();
        TF_EnderecamentoPallet e(j.get());
        e.setWindowFlag(Qt::Window);
        e.show();
        QVERIFY(ativar(&e));
        e.EdtCodBar->setFocus();
        digitarNoFoco(QStringLiteral("E201"));
        QCOMPARE(e.V_ID_ENDERECO, 201.0);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.EdtCodBar));
        QString texto;
        QVERIFY(noModal([&] { digitarNoFoco(QStringLiteral("E202")); }, // a unique address already taken
                        [&](QWidget* m) {
                            texto = achar<QLabel>(m, "Label1")->text();
                            clicar(m, "SpeedButton1");
                        }));
        QVERIFY2(texto.contains(QStringLiteral("Endereço Almoxarifado")), qPrintable(texto));
        QVERIFY(ativar(&e));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.EdtCodBar));
        QCOMPARE(e.EdtCodBar->text(), QString());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("P990"));
        QCOMPARE(e.EdtCodBar->text(), QStringLiteral("P990"));
        // Read as a pallet: with no address taken, the message asks for one.
        noModal([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); },
                [&](QWidget* m) { clicar(m, "SpeedButton1"); });
        QCOMPARE(e.EdtCodBar->text(), QString());
        QVERIFY(valor(QStringLiteral("SELECT id_endereco_almoxarifado FROM tavro_pcp.pallet WHERE id_pallet = 996"))
                    .toInt() == 202);
    }

    // Tab-terminated readers: leaving the reader field reads it.
    void leituraComTab()
    {
        leitor(QStringLiteral("T"));
        auto j = janela();
        const QString pallet = montar(j.get(), QStringLiteral("1001"));
        ler(j.get(), etiqueta(caixa(1, 22)), Qt::Key_Tab);
        QTRY_COMPARE(palletDaCaixa(caixa(1, 22)).toString(), pallet);
        QTRY_COMPARE(QApplication::focusWidget(), achar<QWidget>(j.get(), "EdtCodBar"));
        QCOMPARE(achar<QLineEdit>(j.get(), "EdtCodBar")->text(), QString());

        TF_EnderecamentoPallet e(j.get());
        e.setWindowFlag(Qt::Window);
        e.show();
        QVERIFY(ativar(&e));
        e.EdtCodBar->setFocus();
        digitarNoFoco(QStringLiteral("E201"), Qt::Key_Tab);
        QTRY_COMPARE(e.V_ID_ENDERECO, 201.0);
        e.close();

        TF_ConsultaEtiqueta c(j.get());
        c.setWindowFlag(Qt::Window);
        c.show();
        QVERIFY(ativar(&c));
        QVERIFY(c.edtCodBar->isEnabled()); // a keyboard station
        c.edtCodBar->setFocus();
        digitarNoFoco(etiqueta(caixa(1, 23)), Qt::Key_Tab);
        QTRY_COMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), caixa(1, 23));
    }

    // A serial reading while the manual allocation's question is up changes nothing: the
    // box asked about is the one moved, the one scanned meanwhile stays where it is.
    void perguntaDoDetalheNaoMuda_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("lida");
        QTest::addColumn<QString>("outra");
        QTest::newRow("transferência") << 0 << QStringLiteral("0000100024") << QStringLiteral("0000100025");
        QTest::newRow("retirada") << 1 << QStringLiteral("0000100026") << QStringLiteral("0000100027");
    }
    void perguntaDoDetalheNaoMuda()
    {
        QFETCH(int, tipo);
        QFETCH(QString, lida);
        QFETCH(QString, outra);
        teste::ParPty pty;
        QVERIFY(pty.ok());
        leitor(QStringLiteral("S"), pty.a());
        auto j = janela();
        const QVariant antes = palletDaCaixa(outra);
        TF_PalletManual m(j.get());
        m.NumEdit1->setValue(980);
        m.NumEdit1Exit();
        TF_PalletManualDetalhe d(&m, tipo);
        d.setWindowFlag(Qt::Window);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.ComPort2->aberto());
        QSerialPort outro(pty.b());
        QVERIFY(outro.open(QIODevice::ReadWrite));
        outro.write((etiqueta(lida) + QStringLiteral("\r\n")).toLatin1());
        outro.flush();
        QTRY_COMPARE(d.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), lida);
        QString texto;
        QVERIFY(noModal([&] { d.SpeedButton2()->click(); },
                        [&](QWidget* w) {
                            texto = w->findChild<QLabel*>(QStringLiteral("Label1"))->text() +
                                    w->findChild<QLabel*>(QStringLiteral("Panel1"))->text();
                            outro.write((etiqueta(outra) + QStringLiteral("\r\n")).toLatin1());
                            outro.flush();
                            QTest::qWait(400);
                            clicar(w, "SpeedButton2"); // Sim
                        }));
        QVERIFY2(texto.contains(tipo == 0 ? QStringLiteral("Deseja fazer a transferência?")
                                          : QStringLiteral("Confirma a retirada")),
                 qPrintable(texto));
        if (tipo == 0)
            QCOMPARE(palletDaCaixa(lida).toInt(), 980);
        else
            QVERIFY(palletDaCaixa(lida).isNull());
        QCOMPARE(palletDaCaixa(outra), antes);
        QVERIFY(teste::pesosDosPalletsCoerentes(adm));
        leitor(QStringLiteral("T"));
    }

    // A database error while a pallet code is read leaves the serial reader reading.
    void erroNaoDeixaLeitorSurdo()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        leitor(QStringLiteral("S"), pty.a());
        auto j = janela();
        achar<QPushButton>(j.get(), "B_Ler")->click();
        QVERIFY(j->Leitor()->aberto());
        QSerialPort outro(pty.b());
        QVERIFY(outro.open(QIODevice::ReadWrite));
        teste::sql(adm, QStringLiteral("REVOKE SELECT ON tavro_pcp.pallet FROM tavro_role"));
        // The error dialog is really shown; closed after a while.
        int erros = 0;
        QTimer fecha;
        fecha.setInterval(50);
        connect(&fecha, &QTimer::timeout, this, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++erros;
                d->reject();
            }
        });
        fecha.start();
        outro.write("P991\r\n");
        outro.flush();
        QTRY_VERIFY(erros > 0);
        fecha.stop();
        teste::sql(adm, QStringLiteral("GRANT SELECT ON tavro_pcp.pallet TO tavro_role"));
        QTest::qWait(200);
        outro.write("P992\r\n");
        outro.flush();
        QTRY_COMPARE(j->numero_pallet, QStringLiteral("992"));
        leitor(QStringLiteral("T"));
    }

    // Addressing with a serial reader: a pallet read while an address refusal is up is
    // not taken against the previous address.
    void enderecoRecusadoNoLeitorSerial()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        leitor(QStringLiteral("S"), pty.a());
        auto j = janela();
        TF_EnderecamentoPallet e(j.get());
        e.setWindowFlag(Qt::Window);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QVERIFY(e.ComPort3->aberto());
        QSerialPort outro(pty.b());
        QVERIFY(outro.open(QIODevice::ReadWrite));
        outro.write("E201\r\n");
        outro.flush();
        QTRY_COMPARE(e.V_ID_ENDERECO, 201.0);
        bool visto = false, lidoDuranteMensagem = false;
        QTimer t;
        t.setInterval(20);
        connect(&t, &QTimer::timeout, this, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (visto || !m || !m->isVisible())
                return;
            visto = true;
            const quint64 antes = Consulta::execucoes();
            outro.write("P993\r\n");
            outro.flush();
            QTest::qWait(400);
            lidoDuranteMensagem = Consulta::execucoes() != antes; // any statement: the reading was processed
            clicar(m, "SpeedButton1");
        });
        t.start();
        outro.write("E202\r\n"); // a unique address already taken
        outro.flush();
        QTRY_VERIFY(visto);
        QTest::qWait(300);
        t.stop();
        QVERIFY(!lidoDuranteMensagem);
        QVERIFY(valor(QStringLiteral("SELECT id_endereco_almoxarifado FROM tavro_pcp.pallet WHERE id_pallet = 993"))
                    .isNull());
        QCOMPARE(e.clausula_in, QString());
        leitor(QStringLiteral("T"));
    }

    // The box windows' reader keeps its own remembered port: a scale port closing does
    // not become the reader's port; and the station's start and stop texts frame readings.
    void portaETextosDoLeitor()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        teste::ParPty balanca;
        QVERIFY(balanca.ok());
        leitor(QStringLiteral("S"), pty.a(), QStringLiteral("<"), QStringLiteral(">"));
        {
            QSerialPort escala(balanca.a());
            QVERIFY(escala.open(QIODevice::ReadWrite));
            FechaDispositivo(&escala); // as the scale routines close their port
        }
        auto j = janela();
        teste::sql(
            adm, QStringLiteral("UPDATE tavro_pcp.lote_entrada SET id_pallet = 981 WHERE numero_caixa = '0000100028'"));
        TF_PalletConsulta c(j.get());
        c.setWindowFlag(Qt::Window);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QVERIFY(c.ComPort2->aberto());
        QCOMPARE(c.ComPort2->porta()->portName(), pty.a());
        QSerialPort outro(pty.b());
        QVERIFY(outro.open(QIODevice::ReadWrite));
        outro.write(("xx<" + etiqueta(QStringLiteral("0000100028")) + ">").toLatin1());
        outro.flush();
        QTRY_COMPARE(c.Q_LoteEntrada.value(QStringLiteral("numero_caixa")).toString(), QStringLiteral("0000100028"));
        c.close();
        leitor(QStringLiteral("T"));
    }
};

QTEST_MAIN(TstLeitores)
#include "tst_leitores.moc"
