// Graphics upload: the packages that the listed layouts need, the files sent byte for
// byte to a socket printer in their turn on the ports, the log of each file, failures
// and resending, the port file, and a printer that stops reading.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "Modal.h"
#include "Roteiro.h"
#include "SecaoPorta.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_ImpressaoEtiquetaInternaGRF.h"
#include "U_ImpressaoEtiquetaInternaGRF_Enviar.h"
#include "U_PortaImpressao.h"
#include "U_PortaImpressaoForm.h"
#include "U_Rotinas.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <thread>

using namespace tavro;
using Pacotes = TF_ImpressaoEtiquetaInternaGRF;

// Drives the package window and the file window it opens against a seeded database, with local
// sockets standing as printers. Most upload cases go through noEnvio, which scripts the windows
// and message boxes and lets the case act on the file window; results are copied into locals there
// and checked after it returns. The cases share the admin connection, the current folder with its
// PORT.INI, the list of layouts in use and the section that gives out turns on the ports. init
// clears the log table and the port file before each case, so counts start from zero.
class TstGraficos : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // Becomes the current folder in initTestCase, so the bare name PORT.INI used throughout falls
    // here and goes away with the test object.
    QTemporaryDir pasta;

    // Truncate drops whatever port an earlier call wrote. A failed QVERIFY returns from this
    // helper only: the failure is recorded, but the calling case goes on.
    static void portaNoArquivo(const QString& porta)
    {
        QFile f(QStringLiteral("PORT.INI"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[PORTA] " + porta.toUtf8());
    }
    // Clears the list first, because it outlives a window and the layouts of an earlier case would
    // otherwise still mark packages. Zeros and repeats are passed on as given; marcacao relies on
    // that.
    static void layoutsEmUso(const QList<int>& layouts)
    {
        LimpaClausulaIn(Pacotes::ChaveLayouts);
        for (const int l : layouts)
            InsereClausulaIn(Pacotes::ChaveLayouts, double(l));
    }
    // The result follows the row order of the model, so comparing it with a list checks the order
    // as well as the marks. Every row needs an item in column 0, and marked rows one in the name
    // column, as item() gives null for an unset cell.
    static QStringList marcados(QStandardItemModel* m, int colunaNome)
    {
        QStringList r;
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->item(i, 0)->checkState() == Qt::Checked)
                r << m->item(i, colunaNome)->text();
        return r;
    }
    // Reads the status column of the file window's model; the model of the package window is not
    // meant for it. There is one entry per file, marked or not.
    static QStringList estados(QStandardItemModel* m)
    {
        QStringList r;
        for (int i = 0; i < m->rowCount(); ++i)
            r << m->item(i, Pacotes::ArquivoStatus)->text();
        return r;
    }
    // init empties the table, so the number is what the current case has logged so far.
    qlonglong registros()
    {
        return primeiroValor(adm, QStringLiteral("SELECT count(*) FROM tavro_pcp.arquivos_grf_impressao")).toLongLong();
    }
    // Opens the packages of `layouts`, presses "&Arquivos" and works the file window
    // with `acao` while it is on screen; the run's message boxes are answered OK in the
    // order of `mensagens`. Empty when every prompt came as expected.
    QString noEnvio(const QList<int>& layouts, const QStringList& mensagens,
                    const std::function<void(TF_ImpressaoEtiquetaInternaGRF_Enviar&)>& acao)
    {
        // The list has to be filled before the package window is built and shown, since that
        // window takes its marks from it.
        layoutsEmUso(layouts);
        teste::Roteiro r;
        // The cast is unchecked and rests on the script having matched the window by this name.
        // The action runs inside the expectation, while the window is still open.
        r.espera(QStringLiteral("F_ImpressaoEtiquetaInternaGRF_Enviar"), [&](QWidget* w) {
            acao(*static_cast<TF_ImpressaoEtiquetaInternaGRF_Enviar*>(w));
            return 0;
        });
        // Queued before anything is pressed, because these boxes can come up while the action is
        // still running, as when it presses "&Enviar" twice.
        for (const QString& m : mensagens)
            r.espera(m, QMessageBox::Ok);
        Pacotes pacotes;
        pacotes.show();
        // The file window is opened and worked within this click, so the script can be checked as
        // soon as it returns.
        pacotes.btnConfirmar->click();
        return r.verificar();
    }
    // Presses "&Enviar" and waits for the run to end.
    static void envia(TF_ImpressaoEtiquetaInternaGRF_Enviar& e)
    {
        e.btnConfirmar->click();
        // qWaitFor keeps the event loop turning, which the window needs to finish its run. After
        // 30 seconds the check fails, but only this helper returns; the action that called it
        // continues.
        QVERIFY(QTest::qWaitFor([&] { return !e.Enviando(); }, 30000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pasta.isValid());
        // Has to come before any case touches PORT.INI, which is always opened by its relative
        // name.
        QDir::setCurrent(pasta.path());
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        for (const char* f : {"db/demo/10_empresa.sql", "db/demo/20_pallets.sql", "db/demo/30_etiquetas.sql"})
            teste::aplicarArquivo(adm, QString::fromLatin1(f));
        // Package 3 gets no files, and no layout inserted here needs package 4. They cover the
        // empty package and the one that must stay unmarked.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.pacote_grf VALUES (1, 'Logotipo'), (2, 'Selo'), "
                                       "(3, 'Sem arquivos'), (4, 'Outro')"));
        // LOGO2.GRF carries accented letters, each two bytes in UTF-8, so a conversion to another
        // encoding on the way to the printer would show in the byte comparison.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.arquivos_grf VALUES"
                                       " (11, 1, 'LOGO.GRF', '~DGR:LOGO.GRF,4,1,F0F00F0F'),"
                                       " (12, 1, 'LOGO2.GRF', '~DGR:LOGO2.GRF,2,1,AAAA ção'),"
                                       " (21, 2, 'SELO.GRF', '~DGR:SELO.GRF,2,1,FFFF'),"
                                       " (41, 4, 'OUTRO.GRF', '~DGR:OUTRO.GRF,1,1,00')"));
        // Layout 501 needs the logo; 502 the logo and the seal.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_ven.layout_exp_grf VALUES (501, 1), (502, 1), (502, 2)"));
    }
    void cleanupTestCase() { delete DataModule_Library; }
    // Runs before each data row too, which the row "none" of arquivoDePorta needs: it expects no
    // file at all. Removing a file that is not there just returns false.
    void init()
    {
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.arquivos_grf_impressao"));
        QFile::remove(QStringLiteral("PORT.INI"));
    }

    void marcacao_data()
    {
        QTest::addColumn<QList<int>>("layouts");
        QTest::addColumn<QStringList>("pacotes");
        QTest::addColumn<int>("listados");
        // 501 asks for package 1 and 502 for 1 and 2, so the marks are 1 and 2. The repeated 502
        // and the 0 add neither a mark nor a row, which leaves two layouts listed.
        QTest::newRow("a package two layouts need, marked once")
            << QList<int>{501, 502, 502, 0} << QStringList{"1", "2"} << 2;
        QTest::newRow("one layout") << QList<int>{501} << QStringList{"1"} << 1;
        QTest::newRow("no layout") << QList<int>{} << QStringList{} << 0;
    }
    void marcacao()
    {
        QFETCH(QList<int>, layouts);
        QFETCH(QStringList, pacotes);
        QFETCH(int, listados);
        layoutsEmUso(layouts);
        Pacotes p;
        p.show();
        // All four packages are listed whatever the layouts are; the layouts decide only the
        // marks.
        QCOMPARE(p.Q_Grf->rowCount(), 4);
        QCOMPARE(marcados(p.Q_Grf, Pacotes::PacoteId), pacotes);
        QCOMPARE(p.Q_Layout->rowCount(), listados);
        QVERIFY(p.btnConfirmar->isEnabled());
        // With packages 1 and 2 marked, inverting leaves 4 - 2 = 2 marked; with one marked it
        // leaves 3, and with none all 4.
        p.b_InverterSelecaoClick();
        QCOMPARE(marcados(p.Q_Grf, Pacotes::PacoteId).size(), 4 - pacotes.size());
        p.b_SelecionarTodosClick();
        QCOMPARE(marcados(p.Q_Grf, Pacotes::PacoteId).size(), 4);
        p.b_DesmarcarTodosClick();
        QVERIFY(marcados(p.Q_Grf, Pacotes::PacoteId).isEmpty());
    }

    void semPortaOuSemArquivos()
    {
        teste::Roteiro r;
        // At the first press both the port and the selection are missing, yet only the port
        // message is expected: the port is checked first.
        r.espera(QStringLiteral("A porta de impressão não foi selecionada!"), QMessageBox::Ok)
            .espera(QStringLiteral("É Necessário selecionar ao menos um pacote com arquivo!"), QMessageBox::Ok);
        layoutsEmUso({});
        Pacotes p;
        p.show();
        p.btnConfirmar->click();
        // Written while the window is already open, so the second press gets past the port check
        // only if the file is read again at that moment.
        portaNoArquivo(QStringLiteral("PRN"));
        p.Q_Grf->item(2, 0)->setCheckState(Qt::Checked); // the package without files
        p.btnConfirmar->click();
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
    }

    // The files of the needed packages reach the printer as stored, each logged once;
    // sent files are unmarked, so a second press finds nothing to send.
    void envioRegistrado()
    {
        teste::ImpressoraTeste impressora;
        {
            // Maps the name PRN to the socket address of the test printer. The inner block
            // matters: the settings object writes its changes out when destroyed, before the
            // window looks the name up.
            QSettings s(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            s.setValue(QStringLiteral("printer/PRN"), impressora.porta());
        }
        portaNoArquivo(QStringLiteral("PRN"));
        QStringList situacao, memo;
        const QString prompts = noEnvio({502},
                                        {QStringLiteral("Procedimento de Envio concluído!"),
                                         QStringLiteral("É Necessário selecionar ao menos um arquivo!")},
                                        [&](TF_ImpressaoEtiquetaInternaGRF_Enviar& e) {
                                            QCOMPARE(e.sPorta, QStringLiteral("PRN"));
                                            envia(e);
                                            // Copied before the second press, and while the window
                                            // that shows the model still exists.
                                            situacao =
                                                estados(qobject_cast<QStandardItemModel*>(e.grdGRFItem->model()));
                                            memo = e.Memo1->toPlainText().split(QLatin1Char('\n'));
                                            e.btnConfirmar->click();
                                        });
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts));
        // The outer parentheses keep the commas of the braced list from being taken as separate
        // macro arguments. One entry per file shows that the files arrive apart and in order.
        QCOMPARE(impressora.esperar(3),
                 (QByteArrayList{"~DGR:LOGO.GRF,4,1,F0F00F0F", QStringLiteral("~DGR:LOGO2.GRF,2,1,AAAA ção").toUtf8(),
                                 "~DGR:SELO.GRF,2,1,FFFF"}));
        QCOMPARE(situacao, QStringList(3, QStringLiteral("Enviado com sucesso!")));
        QCOMPARE(memo.first(), QStringLiteral("SUCESSO: Arquivo LOGO.GRF OK!"));
        // Joins the log into one string in id order, so it checks the order of logging along with
        // the values. The port logged is the name PRN, not the address behind it. A null in any
        // joined column would make its whole entry vanish from string_agg. arg() fills all three
        // %1 with the same user.
        QCOMPARE(
            primeiroValor(adm,
                          QStringLiteral("SELECT string_agg(nome_arquivo || '/' || descricao_pacote || '/' ||"
                                         " usuario_impressao || '/' || porta_impressao || '/' ||"
                                         " (estacao_trabalho = :estacao)::text, ' ' ORDER BY"
                                         " id_arquivos_grf_impressao) FROM tavro_pcp.arquivos_grf_impressao"),
                          {{QStringLiteral("estacao"), NomeEstacao()}})
                .toString(),
            QStringLiteral("LOGO.GRF/Logotipo/%1/PRN/true LOGO2.GRF/Logotipo/%1/PRN/true SELO.GRF/Selo/%1/PRN/true")
                .arg(teste::ambiente().app));
    }

    // A printer that cannot be reached fails every file (kept marked, nothing logged);
    // pressing again sends only what is still marked.
    void falhaEReenvio()
    {
        teste::ImpressoraTeste impressora;
        QTcpServer fechado;
        // Listening without a port number gets a free one from the system. It must be read before
        // close(), after which serverPort() gives 0; once closed, nothing answers there.
        QVERIFY(fechado.listen(QHostAddress::LocalHost));
        const QString morta = QStringLiteral("tcp://127.0.0.1:%1").arg(fechado.serverPort());
        fechado.close();
        portaNoArquivo(morta);
        QStringList primeira, segunda, marcadosDepois;
        QString memo;
        // Starts at -1 so that an action that never ran cannot pass for "nothing logged".
        qlonglong logados = -1;
        const QString prompts =
            noEnvio({502}, {QStringLiteral("concluído com falhas"), QStringLiteral("Procedimento de Envio concluído!")},
                    [&](TF_ImpressaoEtiquetaInternaGRF_Enviar& e) {
                        auto* m = qobject_cast<QStandardItemModel*>(e.grdGRFItem->model());
                        envia(e);
                        primeira = estados(m);
                        memo = e.Memo1->toPlainText();
                        logados = registros();
                        // Rows 0 and 2 keep the marks left by the failed run, so the next press
                        // sends two files. This row keeps "Falhou" from the first run.
                        m->item(1, 0)->setCheckState(Qt::Unchecked); // LOGO2.GRF stays behind
                        // Changes the port of the open window only; PORT.INI still names the dead
                        // address.
                        e.sPorta = impressora.porta();
                        envia(e);
                        segunda = estados(m);
                        marcadosDepois = marcados(m, Pacotes::ArquivoNome);
                    });
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts));
        QCOMPARE(primeira, QStringList(3, QStringLiteral("Falhou")));
        QVERIFY2(memo.startsWith(QStringLiteral("FALHA: Acesso Negado. Arquivo LOGO.GRF")), qPrintable(memo));
        QCOMPARE(logados, 0);
        QCOMPARE(segunda, (QStringList{QStringLiteral("Enviado com sucesso!"), QStringLiteral("Falhou"),
                                       QStringLiteral("Enviado com sucesso!")}));
        QVERIFY(marcadosDepois.isEmpty());
        QCOMPARE(impressora.esperar(2).size(), 2);
        QCOMPARE(registros(), 2);
    }

    // Graphics never go to a print queue, whatever the case of its name.
    void portaGenerica()
    {
        portaNoArquivo(QStringLiteral("generic"));
        QStringList situacao;
        // Layout 501 needs one package with two files, so the port is refused twice, once per
        // file, before the closing message.
        const QString prompts =
            noEnvio({501},
                    {QStringLiteral("Porta inválida! (generic)"), QStringLiteral("Porta inválida! (generic)"),
                     QStringLiteral("concluído com falhas")},
                    [&](TF_ImpressaoEtiquetaInternaGRF_Enviar& e) {
                        envia(e);
                        situacao = estados(qobject_cast<QStandardItemModel*>(e.grdGRFItem->model()));
                    });
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts));
        QCOMPARE(situacao, QStringList(2, QStringLiteral("Falhou")));
        QCOMPARE(registros(), 0);
    }

    // A file that reached the printer stays sent when its log cannot be written.
    void registroQueFalha()
    {
        teste::ImpressoraTeste impressora;
        portaNoArquivo(impressora.porta());
        // Takes away only the right to write the log; the files can still be read and sent.
        teste::sql(adm, QStringLiteral("REVOKE INSERT ON tavro_pcp.arquivos_grf_impressao FROM tavro_role"));
        QStringList situacao;
        QString memo;
        // A single box names both files, while the memo has a warning for the file by name.
        const QString prompts =
            noEnvio({501}, {QStringLiteral("O registro do envio não foi gravado para: LOGO.GRF, LOGO2.GRF.")},
                    [&](TF_ImpressaoEtiquetaInternaGRF_Enviar& e) {
                        envia(e);
                        situacao = estados(qobject_cast<QStandardItemModel*>(e.grdGRFItem->model()));
                        memo = e.Memo1->toPlainText();
                    });
        // Given back before the checks, since a failing check returns at once and later cases need
        // to write the log.
        teste::sql(adm, QStringLiteral("GRANT INSERT ON tavro_pcp.arquivos_grf_impressao TO tavro_role"));
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts));
        QCOMPARE(situacao, QStringList(2, QStringLiteral("Enviado com sucesso!")));
        QVERIFY2(memo.contains(QStringLiteral("AVISO: o envio do arquivo LOGO.GRF não foi registrado")),
                 qPrintable(memo));
        QCOMPARE(impressora.esperar(2).size(), 2);
    }

    // A label run printing holds the ports: the upload waits for its turn, the window
    // keeps working and says so.
    void esperaAVezNaPorta()
    {
        teste::ImpressoraTeste impressora;
        portaNoArquivo(impressora.porta());
        auto& secao = impressao::SecaoImpressaoPorta();
        // senha() draws a number and entrar() waits until it is called. From here on the upload,
        // which draws a later number, has to wait.
        secao.entrar(secao.senha()); // a label run holds the ports
        QString enquantoEspera;
        int recebidosEnquantoEspera = -1;
        const QString prompts = noEnvio(
            {501}, {QStringLiteral("Procedimento de Envio concluído!")}, [&](TF_ImpressaoEtiquetaInternaGRF_Enviar& e) {
                auto* m = qobject_cast<QStandardItemModel*>(e.grdGRFItem->model());
                // Pressed directly instead of through envia(), which would wait for an end that
                // cannot come while this case holds the ports.
                e.btnConfirmar->click();
                QVERIFY(QTest::qWaitFor([&] {
                    return m->item(0, Pacotes::ArquivoStatus)->text() == QLatin1String("Aguardando a impressora...");
                }));
                // Gives a file sent out of turn time to arrive and be counted before the ports are
                // released.
                QTest::qWait(300);
                enquantoEspera = m->item(0, Pacotes::ArquivoStatus)->text();
                recebidosEnquantoEspera = impressora.recebidos();
                secao.sair();
                QVERIFY(QTest::qWaitFor([&] { return !e.Enviando(); }, 10000));
            });
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts));
        QCOMPARE(enquantoEspera, QStringLiteral("Aguardando a impressora..."));
        QCOMPARE(recebidosEnquantoEspera, 0);
        QCOMPARE(impressora.esperar(2).size(), 2);
    }

    // A label run that asks for the ports while a package waits for its turn prints
    // after the whole package: never between two of its files.
    void pacoteNumaSoVez()
    {
        teste::ImpressoraTeste impressora;
        portaNoArquivo(impressora.porta());
        auto& secao = impressao::SecaoImpressaoPorta();
        secao.entrar(secao.senha()); // a label run holds the ports
        // Declared outside the action so that it can be joined after the window closes; destroying
        // a thread that is still joinable ends the program.
        std::thread etiqueta;
        const QString prompts = noEnvio(
            {501}, {QStringLiteral("Procedimento de Envio concluído!")}, [&](TF_ImpressaoEtiquetaInternaGRF_Enviar& e) {
                auto* m = qobject_cast<QStandardItemModel*>(e.grdGRFItem->model());
                e.btnConfirmar->click();
                // The result is kept and checked later. Returning from the action here would leave
                // the ports held and the upload waiting.
                const bool esperando = QTest::qWaitFor([&] {
                    return m->item(0, Pacotes::ArquivoStatus)->text() == QLatin1String("Aguardando a impressora...");
                });
                // Another label run asks for the ports after the package.
                const quint64 vez = secao.senha();
                // The number was drawn on the test's thread while the package was already waiting,
                // so it falls behind the package's; drawn inside the thread, its place would
                // depend on timing. The port is copied in, so the thread does not touch the
                // printer object.
                etiqueta = std::thread([&secao, vez, porta = impressora.porta()] {
                    secao.entrar(vez);
                    (void)impressao::EnviarDadosPorta("^XA^FDCAIXA^FS^XZ", porta);
                    secao.sair();
                });
                // Passes the turn to the package first and to the label thread after it.
                secao.sair();
                QVERIFY(esperando);
                QVERIFY(QTest::qWaitFor([&] { return !e.Enviando(); }, 10000));
            });
        // Joined before any check that may return. The thread does not exist if the action never
        // ran, hence the test.
        if (etiqueta.joinable())
            etiqueta.join();
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts));
        // Both files come before the label, although the label run was already waiting when the
        // first of them was sent.
        QCOMPARE(impressora.esperar(3),
                 (QByteArrayList{"~DGR:LOGO.GRF,4,1,F0F00F0F", QStringLiteral("~DGR:LOGO2.GRF,2,1,AAAA ção").toUtf8(),
                                 "^XA^FDCAIXA^FS^XZ"}));
    }

    // A printer that accepts and stops reading: the window keeps working while the file
    // is on its way, and the file fails when the printer goes away.
    void impressoraParada()
    {
        QTcpServer parada;
        QVERIFY(parada.listen(QHostAddress::LocalHost));
        QTcpSocket* conexao = nullptr;
        connect(&parada, &QTcpServer::newConnection, this, [&] {
            conexao = parada.nextPendingConnection();
            // With a buffer of one byte Qt stops taking data from the system, whose own buffers
            // then fill and hold the sender back. A size of 0 would mean no limit.
            conexao->setReadBufferSize(1); // reads nothing more
        });
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.pacote_grf VALUES (9, 'Grande')"));
        // Two characters repeated 16 * 1024 * 1024 times make 32 MiB, meant to be far more than
        // the socket buffers on both sides take, so the send cannot finish by itself.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.arquivos_grf VALUES (91, 9, 'GRANDE.GRF', "
                                       "repeat('F0', 16 * 1024 * 1024))"));
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_ven.layout_exp_grf VALUES (503, 9)"));
        portaNoArquivo(QStringLiteral("tcp://127.0.0.1:%1").arg(parada.serverPort()));
        bool trabalhando = false;
        QString situacao;
        const QString prompts =
            noEnvio({503}, {QStringLiteral("concluído com falhas")}, [&](TF_ImpressaoEtiquetaInternaGRF_Enviar& e) {
                auto* m = qobject_cast<QStandardItemModel*>(e.grdGRFItem->model());
                e.btnConfirmar->click();
                // The click returned with the file on its way; the window's loop runs.
                QVERIFY(QTest::qWaitFor([&] { return conexao != nullptr; }, 10000));
                QVERIFY(QTest::qWaitFor(
                    [&] { return m->item(0, Pacotes::ArquivoStatus)->text() == QLatin1String("Enviando..."); }));
                // Half a second of running event loop; the upload must still be under way after
                // it, with the button disabled.
                QTest::qWait(500);
                trabalhando = e.Enviando() && !e.btnConfirmar->isEnabled();
                // Breaks the connection under the sender. Closing the listener as well means a new
                // attempt to connect would be refused.
                conexao->abort();
                parada.close();
                QVERIFY(QTest::qWaitFor([&] { return !e.Enviando(); }, 30000));
                situacao = m->item(0, Pacotes::ArquivoStatus)->text();
            });
        // Done before the checks, which may return early, because marcacao counts exactly four
        // packages.
        teste::sql(adm, QStringLiteral("DELETE FROM tavro_pcp.pacote_grf WHERE id_pacote_grf = 9"));
        QVERIFY2(prompts.isEmpty(), qPrintable(prompts));
        QVERIFY(trabalhando);
        QCOMPARE(situacao, QStringLiteral("Falhou"));
        QCOMPARE(registros(), 0);
    }

    // Each row gives the file before, the port read from it, the port to write and the file after.
    // A null "antes" stands for no file.
    void arquivoDePorta_data()
    {
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<QString>("lida");
        QTest::addColumn<QString>("gravar");
        QTest::addColumn<QByteArray>("depois");
        QTest::newRow("none") << QByteArray() << QString() << "COM1" << QByteArray("[PORTA] COM1");
        QTest::newRow("blanks around") << QByteArray("[PORTA]    LPT1   ") << "LPT1"
                                       << "LPT2" << QByteArray("[PORTA] LPT2");
        // Only the first line is read, and writing replaces the whole file, so the second line is
        // gone afterwards.
        QTest::newRow("first line only") << QByteArray("[PORTA] COM2\r\n[PORTA] COM3") << "COM2"
                                         << "tcp://10.0.0.5:9100" << QByteArray("[PORTA] tcp://10.0.0.5:9100");
        // Reading skips the seven characters that "[PORTA]" would take without comparing them:
        // "[impres" is dropped and "sora]" remains. Writing does look at the tag, and leaves this
        // file as it was.
        QTest::newRow("another program's file") << QByteArray("[impressora]\nporta=LPT1") << "sora]"
                                                << "COM1" << QByteArray("[impressora]\nporta=LPT1");
    }
    void arquivoDePorta()
    {
        QFETCH(QByteArray, antes);
        QFETCH(QString, lida);
        QFETCH(QString, gravar);
        QFETCH(QByteArray, depois);
        // The block closes the file, so its bytes are on disk before the port is read. A null
        // array skips it and leaves the folder without PORT.INI.
        if (!antes.isNull()) {
            QFile f(QStringLiteral("PORT.INI"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(antes);
        }
        QCOMPARE(impressao::LerArquivoPorta(), lida);
        const QString falha = impressao::GravarArquivoPorta(gravar);
        // An empty result means the port was written. That is expected when there was no file or
        // when it began with the tag; the last row must return a message instead.
        QCOMPARE(falha.isEmpty(), antes.isNull() || antes.startsWith("[PORTA]"));
        QFile f(QStringLiteral("PORT.INI"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte, so a line ending added after the port would fail too.
        QCOMPARE(f.readAll(), depois);
    }
};

// Supplies main() with the application object that the windows need. The generated include below
// it is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstGraficos)
#include "tst_graficos.moc"
