// Every scale the station reads, end to end: each make and transport of the demo
// workstation (generic over TCP and over a serial port, Lider, Toledo, LibraTek and
// Digitron on pseudo-terminals), the bracketed and the sequence protocols and a weight
// file weigh one box through the station window, which records it with what produced
// its weight and prints its label on the printer simulator.
#include "Banco.h"
#include "DispositivoBalanca.h"
#include "ImpressoraTeste.h"
#include "NaEstacao.h"
#include "Pty.h"
#include "RespondedorMensagens.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Rotinas.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace tavro;

namespace {

// One constant feeds both the operator set up in initTestCase and each run of the station window,
// so the two cannot drift apart.
const QString Senha = QStringLiteral("balanca9");

// Keys go where a keyboard would send them, to the widget that has the focus. With no focus at all
// the window itself takes them, because QTest::keyClick needs a widget that exists.
QWidget* alvo(QWidget& janela)
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : &janela;
}

// One scale of the table: the item row the workstation uses, how the simulator plays it
// and how a box settles on it.
struct Caso {
    // The id_parametro_balanca_item of the row under test. The tests move this row to workstation
    // 1 by that id and put it back afterwards.
    int item = 0;
    QString marca;        // the simulator's make
    // Each entry has the form Name=value and becomes one --param pair. The values have to agree
    // with the columns of the scale row, or the station would cut the frame at other positions
    // than the simulator wrote it.
    QStringList ajustes;  // the simulator's --param settings
    QString transporte;   // "TCP", a serial port name (COMnn) or "ARQUIVO"
    // Sent in order, one line each, once the station has seen the empty plate.
    QByteArrayList caixa; // the simulator's commands that put the box on the scale
    QString modelo;       // the make recorded with the box
};

} // namespace

// Needed so that addColumn<Caso> and QFETCH can carry the struct through QVariant. It specialises
// a Qt template and therefore stands at global scope, after the type is complete and before its
// first use as a test column.
Q_DECLARE_METATYPE(Caso)

class TstEstacaoBalancas : public QObject {
    Q_OBJECT
    QString m_operador;
    // Opened by estacaoDeTeste in initTestCase. The tests use it both to arrange the rows before
    // the window opens and to read back what the station stored, so nothing may use it earlier.
    QSqlDatabase m_adm;
    // Holds the weight files and supplies the paths of ports that must not exist. The folder goes
    // away with the test object.
    QTemporaryDir m_pasta;

    // Takes finished SQL text without binds, so a value put into it with arg must not contain a
    // quote. Commands with bound values go through executa instead.
    void adm(const QString& comando) { teste::sql(m_adm, comando); }

    // The demo workstation's rows (scripts/demo-balancas.txt): item, port, make, settings.
    static std::vector<Caso> casosDaDemo()
    {
        // Lines are cut at the bar into six fields, of which the fourth and the sixth are not used
        // here. Whatever cannot be used is skipped without a word, and the caller's check on the
        // number of cases is what brings a damaged list to light.
        std::vector<Caso> r;
        QFile f(QStringLiteral(TAVRO_SOURCE_DIR "/scripts/demo-balancas.txt"));
        // An unreadable file gives an empty list, which then fails the count of six in
        // umaCaixaPorBalanca_data.
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return r;
        for (const QByteArray& bruta : f.readAll().split('\n')) {
            // Trimming also drops a carriage return, so a list saved with CR LF line ends is read
            // the same way.
            const QString linha = QString::fromUtf8(bruta).trimmed();
            if (linha.isEmpty() || linha.startsWith(QLatin1Char('#')))
                continue;
            const QStringList c = linha.split(QLatin1Char('|'));
            if (c.size() != 6)
                continue;
            Caso k;
            k.item = c[0].toInt();
            k.transporte = c[1];
            k.marca = c[2];
            // Settings are separated by blanks, so a value cannot contain one. SkipEmptyParts lets
            // a field be empty or hold double blanks without producing an empty --param.
            k.ajustes = c[4].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            k.caixa = {"estabiliza 7.500 4"};
            // The station records the make in capitals, so "lider" in the list is expected as
            // "LIDER" beside the box.
            k.modelo = k.marca == QLatin1String("generica") ? QStringLiteral("GENERICA") : k.marca.toUpper();
            r.push_back(k);
        }
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pasta.isValid());
        // This comes first because it opens m_adm, which the demo rows and the INSERT after them
        // need. Rows 617 and 618 hang on the same group 61 that the tests return their rows to, so
        // a scale lies there unused until a test moves it to workstation 1.
        m_operador = teste::estacaoDeTeste(QStringLiteral("EBA"), Senha, m_adm);
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/61_estacao_balancas.sql"));
        // The two protocols of the generic routine, on serial ports of their own: the
        // bracketed protocol ("[7.500]" and LF) and weighing sequence numbers.
        adm(QStringLiteral(
            "INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca,"
            " id_balanca, padrao, comunicacao, porta, bits_segundos, bits_dados, bits_parada, inicio_string,"
            " fim_string, posicoes_peso, tamanho_string, numero_decimais, posicoes_estab, caracter_estab,"
            " caracter_zerada, utiliza_estabilizacao_balanca, protocolo_captura_peso, forma_envio_peso,"
            " posicao_inicio_seq_pesagem) VALUES"
            " (617, 61, 61, 0, 'S', 'COM26', 9600, 8, 1, 0, 10, 3, 7, 3, 10, 'S', 'M', 1, 2, NULL, NULL),"
            " (618, 61, 61, 0, 'S', 'COM27', 9600, 8, 1, 0, 13, 3, 6, 3, 10, 'S', 'M', 1, NULL, 1, 2)"));
        // Both are globals of the station's units and must exist before a test opens the window.
        // cleanupTestCase deletes them in the reverse order.
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }

    void umaCaixaPorBalanca_data()
    {
        QTest::addColumn<Caso>("caso");
        const std::vector<Caso> demo = casosDaDemo();
        // A mismatch leaves this function before a row is added, so a list line dropped by
        // casosDaDemo shows as a failure and not as a scale that quietly went untested.
        QCOMPARE(int(demo.size()), 6); // generic over TCP and serial, and the four makes
        // The two texts go in with a single arg call, so a percent sign followed by a digit in the
        // make could not be taken for the place of the transport.
        for (const Caso& k : demo)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(k.item).arg(k.marca, k.transporte))) << k;
        // These repeat what row 617 holds in the database: length 7, three decimals, S for a
        // stable reading and M for a moving one.
        const QStringList generica{QStringLiteral("TamanhoString=7"), QStringLiteral("NumeroDecimais=3"),
                                   QStringLiteral("CaracterEstab=S"), QStringLiteral("CaracterOsc=M")};
        // The other half of row 617: start character 0, end character 10 and capture protocol 2.
        // Changing the row in initTestCase means changing these settings as well, and the port
        // name COM26 with them.
        Caso colchetes{617,
                       QStringLiteral("generica"),
                       QStringList(generica) << QStringLiteral("CaracterInicio=0") << QStringLiteral("CaracterFim=10")
                                             << QStringLiteral("protocoloCapturaPeso=2"),
                       QStringLiteral("COM26"),
                       {"estabiliza 7.500 4"},
                       QStringLiteral("GENERICA")};
        QTest::newRow("617 bracketed protocol COM26") << colchetes;
        // A new sequence number is a new weighing: every reading of it is stable.
        Caso sequencia{618,
                       QStringLiteral("generica"),
                       {QStringLiteral("CaracterInicio=0"), QStringLiteral("CaracterFim=13"),
                        QStringLiteral("FormaEnvioPeso=1"), QStringLiteral("PosicaoInicioIndicadorPesagem=2"),
                        QStringLiteral("TamanhoString=6"), QStringLiteral("NumeroDecimais=3"),
                        QStringLiteral("PosicoesInicioEstab=10"), QStringLiteral("CaracterEstab=S"),
                        QStringLiteral("CaracterOsc=M")},
                       QStringLiteral("COM27"),
                       {"nova", "p 7.500"},
                       QStringLiteral("GENERICA")};
        QTest::newRow("618 sequence numbers COM27") << sequencia;
        // A weight file written by a Lider scale (its serial port stays silent).
        Caso arquivo{613,
                     QStringLiteral("lider"),
                     {},
                     QStringLiteral("ARQUIVO"),
                     {"estabiliza 7.500 4"},
                     QStringLiteral("LIDER")};
        QTest::newRow("613 lider weight file") << arquivo;
    }

    // The scale is emptied (the weighing armed), a box settles at 7.500 kg and automatic
    // weighing records it: one box with the net weight (less the 0.850 kg carton), its
    // weighing evidence, and its label on the printer.
    void umaCaixaPorBalanca()
    {
        QFETCH(Caso, caso);
        // The highest box number before this weighing. Everything counted or read later asks for
        // greater numbers, so boxes left by earlier rows do not disturb the result. An empty table
        // gives 0 through coalesce.
        const qint64 ultima =
            primeiroValor(m_adm, QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) FROM tavro_pcp.lote_entrada"))
                .toLongLong();
        // A new printer for each row, so its count of received labels starts at zero. Its port is
        // entered under the name PRN, the same name the workstation row gets just below. The
        // temporary QSettings writes its file when it is destroyed at the end of the statement,
        // before the station reads it.
        teste::ImpressoraTeste impressora;
        QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
            .setValue(QStringLiteral("printer/PRN"), impressora.porta());
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'PRN' WHERE"
                           " id_parametro_balanca = 1"));
        // The update has no WHERE on purpose of the data: whatever order item the typed product
        // leads to is open, with the same quantity and tolerance in each row of the table.
        adm(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzir = 400,"
                           " tolerancia = 5"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_lote SET valida_peso = 1, retorno_materia_prima = 0"));
        adm(QStringLiteral("UPDATE tavro_pcp.parametros SET producao = 10"));

        // The simulator, on the transport of the row.
        const bool rede = caso.transporte == QLatin1String("TCP");
        const bool arquivo = caso.transporte == QLatin1String("ARQUIVO");
        QStringList args{QStringLiteral("--marca"), caso.marca, QStringLiteral("--intervalo"), QStringLiteral("40")};
        for (const QString& a : std::as_const(caso.ajustes))
            args << QStringLiteral("--param") << a;
        std::unique_ptr<teste::ParPty> pty;
        const QString caminhoArquivo = m_pasta.filePath(QStringLiteral("peso.txt"));
        // The same path serves each row of the table, so a file left by an earlier run must go
        // before the station could take its weight for a new reading.
        QFile::remove(caminhoArquivo);
        // The port name as the database knows it, for example COM26 for item 617. It is only the
        // key under serial/ in the configuration, where the real device path is entered.
        const QString porta = primeiroValor(m_adm,
                                            QStringLiteral("SELECT porta FROM tavro_pcp.parametro_balanca_item"
                                                           " WHERE id_parametro_balanca_item = :i"),
                                            {{QStringLiteral("i"), caso.item}})
                                  .toString();
        // The pair has two ends: the simulator writes to a and the station opens b. For the weight
        // file the pair is made as well but nobody gets end a, so the port opens normally and
        // stays mute. A weight can then only have come from the file.
        if (!rede) {
            // A serial scale's port is a pseudo-terminal (silent for the weight file).
            pty = std::make_unique<teste::ParPty>();
            QVERIFY(pty->ok());
            QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
                .setValue(QStringLiteral("serial/") + porta, pty->b());
        }
        // Port 0 lets the system choose a free one, so parallel runs do not collide. The chosen
        // number is read from the simulator's first output line further down.
        if (rede)
            args << QStringLiteral("--tcp") << QStringLiteral("0");
        else if (arquivo)
            args << QStringLiteral("--arquivo") << caminhoArquivo;
        else
            args << QStringLiteral("--pty") << pty->a();
        // Both branches write the column. Leaving it alone for the other transports would let a
        // path set elsewhere turn a serial or network row into a file row.
        adm(arquivo ? QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = '%1'").arg(caminhoArquivo)
                    : QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        QProcess sim;
        sim.start(QStringLiteral(TAVRO_BALANCA_SIMULADA), args);
        QVERIFY(sim.waitForStarted());
        // Runs at each exit, also when a QVERIFY leaves the function early. It is declared after
        // the process, so the simulator is stopped while its object still exists. The scale row
        // goes back to group 61, where only 611 is the default, and the file path is cleared for
        // the next row.
        const auto fim = qScopeGuard([&] {
            sim.kill();
            sim.waitForFinished();
            executa(m_adm,
                    QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 61,"
                                   " padrao = CASE WHEN id_parametro_balanca_item = 611 THEN 1 ELSE 0 END"
                                   " WHERE id_parametro_balanca_item = :i"),
                    {{QStringLiteral("i"), caso.item}});
            executa(m_adm, QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        });
        if (rede) {
            // The port is known only once the simulator has announced it, so the station must not
            // be started before this line has arrived.
            QVERIFY(sim.waitForReadyRead(5000));
            const QByteArray disse = sim.readLine().trimmed(); // "tcp 127.0.0.1:PORT"
            executa(m_adm,
                    QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET ip_porta = :p"
                                   " WHERE id_parametro_balanca_item = :i"),
                    {{QStringLiteral("p"), disse.mid(disse.lastIndexOf(':') + 1).toInt()},
                     {QStringLiteral("i"), caso.item}});
        }
        // The row becomes the workstation's only (default) scale.
        adm(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca = 1"));
        // The delete has to stand before this update. In the other order it would remove the very
        // row under test, which by then belongs to workstation 1.
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 1, padrao = 1"
                               " WHERE id_parametro_balanca_item = :i"),
                {{QStringLiteral("i"), caso.item}});
        // The simulator takes its commands line by line on its standard input, hence the newline
        // after each.
        const auto comando = [&](const QByteArray& c) { sim.write(c + '\n'); };
        // The plate is empty before the window opens, since the station arms a weighing on an
        // empty scale and the wait for armou depends on it.
        comando("p 0.000");

        const auto caixas = [&] {
            return primeiroValor(
                       m_adm, QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :m"),
                       {{QStringLiteral("m"), ultima}})
                .toInt();
        };
        teste::RespondedorMensagens r;
        // Results are kept in variables and checked after the window has closed. A QVERIFY inside
        // the lambda would only return from the lambda, and the rest of the test would go on with
        // half a result.
        bool armou = false, gravou = false;
        QString situacao;
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, teste::RespondedorMensagens&) {
                // Ticked, the station records a settled box by itself, which is why no F5 follows
                // here. The click is made only when needed because it would otherwise switch the
                // option off.
                if (!e.CheckBox2->isChecked())
                    QTest::mouseClick(e.CheckBox2, Qt::LeftButton);
                QTest::keyClick(alvo(e), Qt::Key_F1);
                e.Edit2->setFocus();
                e.Edit2->clear();
                QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
                QTest::keyClick(e.Edit2, Qt::Key_Return);
                // The station saw the plate empty.
                armou = QTest::qWaitFor(
                    [&] { return e.NovaPesagem() && e.lblPesoBruto->text() == QLatin1String("0.000"); }, 8000);
                // The box goes on only after the wait for the empty plate. Put on earlier, the
                // station might never see zero and would have no new weighing to record.
                for (const QByteArray& c : std::as_const(caso.caixa))
                    comando(c);
                // Both must be exactly one: the box in the table and the label at the printer. A
                // second box or a second label also lets the wait run out after ten seconds.
                gravou = QTest::qWaitFor([&] { return caixas() == 1 && impressora.recebidos() == 1; }, 10000);
                // What the window showed at that moment, kept as the text of a failure, because
                // the labels are gone when the checks run.
                situacao = e.lblPesoBruto->text() + QLatin1Char(' ') + e.lblSituacaoBalanca->text();
                (void)QTest::qWaitFor([&] { return e.EmissoesPendentes() == 0; }, 5000);
            },
            r);
        // Checked first, since a message from the station usually explains why the checks after it
        // would fail.
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        QVERIFY2(armou, qPrintable(situacao));
        QVERIFY2(gravou, qPrintable(situacao));
        // Counted again with the window closed, so a second box recorded after the wait had ended
        // is noticed too.
        QCOMPARE(caixas(), 1);
        // Net and gross come as text with three fixed decimals, so they compare without rounding:
        // 7.500 gross less 0.850 for the carton is 6.650. The join also demands that the weighing
        // record exists, as a box without one gives no line at all.
        QSqlQuery linha =
            executa(m_adm,
                    QStringLiteral("SELECT to_char(l.peso, 'FM990.000'), p.origem, p.marca, p.estabilidade,"
                                   " to_char(p.peso_bruto, 'FM990.000'), p.porta, length(p.quadro) > 0"
                                   " FROM tavro_pcp.lote_entrada l"
                                   " JOIN tavro_pcp.lote_entrada_pesagem p ON p.id_lote_entrada = l.id_lote_entrada"
                                   " WHERE l.id_lote_entrada > :m"),
                    {{QStringLiteral("m"), ultima}});
        QVERIFY(linha.next());
        QCOMPARE(linha.value(0).toString(), QStringLiteral("6.650"));
        QCOMPARE(linha.value(1).toString(), arquivo ? QStringLiteral("ARQUIVO") : QStringLiteral("BALANCA"));
        QCOMPARE(linha.value(2).toString(), caso.modelo);
        // The kind of stability differs between the protocols, so the test only asks that one was
        // recorded. The port is treated the same way below.
        QVERIFY(!linha.value(3).toString().isEmpty());
        QCOMPARE(linha.value(4).toString(), QStringLiteral("7.500"));
        QVERIFY(!linha.value(5).toString().isEmpty());
        QVERIFY(linha.value(6).toBool());
        const QByteArrayList impressos = impressora.esperar(1);
        QCOMPARE(impressos.size(), 1);
        // The printed weight has a decimal comma, unlike the text built by the query.
        QVERIFY2(impressos.at(0).contains("6,650"), impressos.at(0).constData());
    }

    // A weight file: each reading is taken once (the file is removed after it is read);
    // a writer that stops shows no weight and turns the confirmation off; a writer whose
    // clock is behind is read like any other. A model that writes no weight file leaves
    // the weight as it is.
    void arquivoDePeso_data()
    {
        QTest::addColumn<int>("item");
        // False for a model whose weight file must not change the weight shown. The test then
        // takes a short path of its own.
        QTest::addColumn<bool>("lido");
        QTest::newRow("lider") << 613 << true;
        QTest::newRow("toledo") << 614 << true;
        QTest::newRow("digitron") << 616 << true;
        QTest::newRow("libratek") << 615 << false;
    }
    void arquivoDePeso()
    {
        QFETCH(int, item);
        QFETCH(bool, lido);
        const QString porta = primeiroValor(m_adm,
                                            QStringLiteral("SELECT porta FROM tavro_pcp.parametro_balanca_item"
                                                           " WHERE id_parametro_balanca_item = :i"),
                                            {{QStringLiteral("i"), item}})
                                  .toString();
        teste::ParPty pty; // the scale's serial port, silent
        QVERIFY(pty.ok());
        QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat)
            .setValue(QStringLiteral("serial/") + porta, pty.b());
        // One file name per item, so a file left by one model cannot be read as the weight of the
        // next.
        const QString caminho = m_pasta.filePath(QStringLiteral("peso-%1.txt").arg(item));
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = '%1'").arg(caminho));
        adm(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca = 1"));
        executa(m_adm,
                QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 1, padrao = 1"
                               " WHERE id_parametro_balanca_item = :i"),
                {{QStringLiteral("i"), item}});
        const auto fim = qScopeGuard([&] {
            executa(m_adm,
                    QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 61,"
                                   " padrao = 0 WHERE id_parametro_balanca_item = :i"),
                    {{QStringLiteral("i"), item}});
            executa(m_adm, QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        });
        // The line a scale writes: Toledo in hundredths at 4 to 9, the others at 1 to 8.
        const auto escreve = [&](const QByteArray& kg, int idadeMs = 0) {
            // The writer gives false when the file cannot be opened, which stops the && chains
            // that call it and shows up in their flags.
            QFile f(caminho);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            // Rounding before the cut to whole grams keeps a binary fraction from losing one:
            // 7.500 becomes 7500 and not 7499.
            const qint64 g = qRound64(kg.toDouble() * 1000);
            // For 7.500 the Toledo line is "PES000750", the hundredths in six digits after three
            // letters. The other models get the text right-aligned in eight places, three blanks
            // and then 7.500.
            f.write(item == 614 ? "PES" + QByteArray::number(g / 10).rightJustified(6, '0') + "\r\n"
                                : kg.rightJustified(8, ' ') + "\r\n");
            // The bytes must be on disk before the time is changed. Written later, at close, they
            // would set the modification time back to now and the old clock would not be tested.
            f.flush();
            if (idadeMs > 0)
                f.setFileTime(QDateTime::currentDateTime().addMSecs(-idadeMs), QFileDevice::FileModificationTime);
            f.close();
            return true;
        };
        // The file disappearing is the sign that the station took it. Waiting for that before the
        // next write also keeps a reading from being overwritten unseen.
        const auto lidoEApagado = [&] { return QTest::qWaitFor([&] { return !QFile::exists(caminho); }, 3000); };
        teste::RespondedorMensagens r;
        bool zero = false, estavel = false, parou = false, atrasado = false, outroModelo = false;
        QString depois;
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, teste::RespondedorMensagens&) {
                // Automatic weighing is switched off, so a stable weight lights the confirmation
                // and waits for the operator. With it on, the station would record a box, and the
                // confirmation could not be watched.
                if (e.CheckBox2->isChecked())
                    QTest::mouseClick(e.CheckBox2, Qt::LeftButton); // the operator confirms
                QTest::keyClick(alvo(e), Qt::Key_F1);
                e.Edit2->setFocus();
                e.Edit2->clear();
                QTest::keyClicks(e.Edit2, QStringLiteral("1001"));
                QTest::keyClick(e.Edit2, Qt::Key_Return);
                // Lit means both signs together, the lamp and the enabled button, so a station
                // that changes only one of them fails.
                const auto aceso = [&] { return e.LedConfirma->property("aceso").toBool() && e.BitBtn3->isEnabled(); };
                // The file of this model is still removed, but the weight must stay as it was and
                // the confirmation dark. The extra 600 ms give a wrongly accepted reading time to
                // appear before the label is compared.
                if (!lido) {
                    const QString antes = e.lblPesoBruto->text();
                    outroModelo = escreve("5.000") && lidoEApagado();
                    QTest::qWait(600);
                    depois = e.lblPesoBruto->text();
                    outroModelo = outroModelo && depois == antes && !aceso();
                    return;
                }
                // Each step runs only if the one before succeeded: file written, file taken, zero
                // shown. It also gives the station its empty plate before the 7.500 comes.
                zero = escreve("0.000") && lidoEApagado() &&
                       QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("0.000"); }, 3000);
                // One reading may not be enough for a stable weight, so the same file is written
                // up to four times and the loop ends as soon as the confirmation lights. The flag
                // keeps the outcome of the last turn.
                for (int i = 0; i < 4 && !aceso(); ++i)
                    estavel = escreve("7.500") && lidoEApagado() && QTest::qWaitFor(aceso, 800);
                estavel = estavel && e.lblPesoBruto->text() == QLatin1String("7.500");
                // The writer stops: after the silence limit no weight, no confirmation.
                parou =
                    QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("-----") && !aceso(); }, 6000);
                // A fresh reading, then a writer whose clock runs a minute behind ours (a
                // share's): its files are new readings all the same.
                for (int i = 0; i < 4 && !aceso(); ++i)
                    (void)(escreve("7.500") && lidoEApagado() && QTest::qWaitFor(aceso, 800));
                // The confirmation can still be lit from the 7.500 before, so the new weight is
                // part of the condition. The lamp alone would end the loop without one late file
                // having been read.
                const auto mostra = [&] { return aceso() && e.lblPesoBruto->text() == QLatin1String("8.250"); };
                // An age of 60000 ms sets the file time one minute back. A station that compared
                // file times with its own clock would take these for old readings and never show
                // 8.250.
                for (int i = 0; i < 6 && !mostra(); ++i)
                    (void)(escreve("8.250", 60000) && lidoEApagado() && QTest::qWaitFor(mostra, 800));
                atrasado = mostra();
                depois = e.lblPesoBruto->text() + QLatin1Char(' ') + e.lblSituacaoBalanca->text();
            },
            r);
        QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
        if (!lido) {
            QVERIFY2(outroModelo, qPrintable(depois));
            return;
        }
        QVERIFY(zero);
        QVERIFY(estavel);
        QVERIFY(parou);
        QVERIFY2(atrasado, qPrintable(depois));
    }

    // A serial scale whose adapter moved to another port (its row asks for the port
    // search): the station searches the serial ports while its window goes on working,
    // reads the scale where it answers and stores that port for the scale row; found
    // nowhere, the operator is told.
    void deteccaoDaPorta_data()
    {
        // "ausente" leaves COM3 pointing at a path that does not exist, so it cannot be opened.
        // "muda" gives it a real terminal on which nobody writes, so it opens and stays silent.
        QTest::addColumn<QString>("configurada"); // what the configured COM3 is
        QTest::addColumn<bool>("balancaNaCom7");
        // Before COM7: the label printer's port (COM4) and another scale of the workstation
        // (COM5), both sending this scale's frames, and a device sending other bytes (COM6).
        QTest::addColumn<bool>("outrosDispositivos");
        QTest::newRow("configured port missing") << "ausente" << true << false;
        QTest::newRow("configured port silent") << "muda" << true << false;
        QTest::newRow("scale nowhere") << "ausente" << false << false;
        QTest::newRow("other devices answer first") << "ausente" << true << true;
    }
    void deteccaoDaPorta()
    {
        QFETCH(QString, configurada);
        QFETCH(bool, balancaNaCom7);
        QFETCH(bool, outrosDispositivos);
        // The five pairs are made in each row, but the station can reach only those whose b end is
        // entered in the configuration below.
        teste::ParPty com3, com4, com5, com6, com7;
        QVERIFY(com3.ok() && com4.ok() && com5.ok() && com6.ok() && com7.ok());
        {
            QSettings c(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat);
            // COM1 to COM20 are first sent to paths that are never created, then the ports of the
            // row are overwritten with real ones. This keeps the search off the devices of the
            // machine that runs the test. The block around it closes the settings, which writes
            // them out before the station starts.
            for (int i = 1; i <= 20; ++i)
                c.setValue(QStringLiteral("serial/COM%1").arg(i),
                           m_pasta.filePath(QStringLiteral("sem-porta-%1").arg(i)));
            if (configurada == QLatin1String("muda"))
                c.setValue(QStringLiteral("serial/COM3"), com3.b());
            if (balancaNaCom7)
                c.setValue(QStringLiteral("serial/COM7"), com7.b());
            if (outrosDispositivos) {
                c.setValue(QStringLiteral("serial/COM4"), com4.b());
                c.setValue(QStringLiteral("serial/COM5"), com5.b());
                c.setValue(QStringLiteral("serial/COM6"), com6.b());
            }
        }
        // A generic scale sending `peso` on the pseudo-terminal end `pty`.
        const auto simula = [](QProcess& sim, const QString& pty, const QString& peso) {
            // The weight is given with --comando at the start, so nothing has to be written to the
            // process afterwards. The frame settings have to fit scale row 612, because a search
            // that could not read the frames would never accept COM7.
            sim.start(QStringLiteral(TAVRO_BALANCA_SIMULADA),
                      {QStringLiteral("--marca"),     QStringLiteral("generica"),
                       QStringLiteral("--intervalo"), QStringLiteral("300"),
                       QStringLiteral("--param"),     QStringLiteral("CaracterInicio=2"),
                       QStringLiteral("--param"),     QStringLiteral("CaracterFim=13"),
                       QStringLiteral("--param"),     QStringLiteral("PosicoesInicioPeso=3"),
                       QStringLiteral("--param"),     QStringLiteral("PosicoesInicioEstab=10"),
                       QStringLiteral("--param"),     QStringLiteral("TamanhoString=7"),
                       QStringLiteral("--param"),     QStringLiteral("NumeroDecimais=3"),
                       QStringLiteral("--param"),     QStringLiteral("CaracterEstab=S"),
                       QStringLiteral("--param"),     QStringLiteral("CaracterOsc=M"),
                       QStringLiteral("--pty"),       pty,
                       QStringLiteral("--comando"),   QStringLiteral("p ") + peso});
            return sim.waitForStarted();
        };
        QProcess sim, impressoraSim, outraBalanca;
        // Each simulator sends its own weight, 4.321 here against 1.111 and 2.222 on the ports
        // tried before. The figure in the window therefore tells which port the station really
        // chose.
        if (balancaNaCom7)
            QVERIFY(simula(sim, com7.a(), QStringLiteral("4.321")));
        QFile ruido(com6.a());
        QTimer ruidoso;
        if (outrosDispositivos) {
            QVERIFY(simula(impressoraSim, com4.a(), QStringLiteral("1.111")));
            QVERIFY(simula(outraBalanca, com5.a(), QStringLiteral("2.222")));
            // Unbuffered, so each write reaches the terminal at once and the port is never quiet
            // for long.
            QVERIFY(ruido.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // The noise is sent from the event loop, which keeps turning while the station
            // searches. The lambda holds a reference to the file, so the timer is declared after
            // it and stopped in the clean-up.
            QObject::connect(&ruidoso, &QTimer::timeout, &ruidoso, [&] { ruido.write("?ST 00 OK?"); });
            ruidoso.start(100);
        }
        // Kept because the row with other devices points the printer at COM4, and the clean-up has
        // to put the old name back.
        const QString portaImpressora =
            primeiroValor(m_adm, QStringLiteral("SELECT porta_impressora_1 FROM tavro_pcp.parametro_balanca"
                                                " WHERE id_parametro_balanca = 1"))
                .toString();
        adm(QStringLiteral("UPDATE tavro.config_tavro SET arquivo_balanca = NULL"));
        adm(QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca = 1"));
        // Row 612 normally stands on COM21 without port search. Here it is moved to COM3 with the
        // search allowed, and the clean-up restores both.
        adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 1, padrao = 1,"
                           " porta = 'COM3', detectar_porta_serial = 1 WHERE id_parametro_balanca_item = 612"));
        if (outrosDispositivos) {
            // These two updates tell the station that COM4 and COM5 are taken. Both send frames
            // this scale would understand, so only that knowledge can keep the search from
            // stopping there.
            adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'COM4'"
                               " WHERE id_parametro_balanca = 1"));
            adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 1, padrao = 0,"
                               " porta = 'COM5' WHERE id_parametro_balanca_item = 613"));
        }
        // Runs on early exits as well. A process that was not started in this row has nothing to
        // end, so the loop can treat the three alike.
        const auto fim = qScopeGuard([&] {
            ruidoso.stop();
            for (QProcess* p : {&sim, &impressoraSim, &outraBalanca}) {
                p->kill();
                p->waitForFinished();
            }
            adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 61, padrao = 0,"
                               " porta = 'COM21', detectar_porta_serial = NULL WHERE id_parametro_balanca_item = 612"));
            if (outrosDispositivos) {
                adm(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET id_parametro_balanca = 61,"
                                   " padrao = 0, porta = 'COM22' WHERE id_parametro_balanca_item = 613"));
                executa(m_adm,
                        QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = :p"
                                       " WHERE id_parametro_balanca = 1"),
                        {{QStringLiteral("p"), portaImpressora}});
            }
            // Drops the whole serial group, so the paths to missing ports do not outlive this
            // test. The tests that need a port enter it themselves.
            QSettings(qEnvironmentVariable("TAVRO_CONFIG"), QSettings::IniFormat).remove(QStringLiteral("serial"));
        });
        teste::RespondedorMensagens r;
        bool procurou = false, leu = false;
        QString situacao;
        teste::naEstacao(
            Senha,
            [&](TF_ImpressaoEtiquetas& e, teste::RespondedorMensagens&) {
                // The search runs on the window's event loop: it is seen while it goes on.
                procurou = QTest::qWaitFor(
                    [&] {
                        return e.lblSituacaoBalanca->text() == tavro::balanca::DispositivoBalanca::textoProcurando();
                    },
                    5000);
                // With the scale on COM7 the weight must appear within twelve seconds. Without it
                // the wait is for the message, which the responder answers and keeps in its list.
                if (balancaNaCom7)
                    leu = QTest::qWaitFor([&] { return e.lblPesoBruto->text() == QLatin1String("4.321"); }, 12000);
                else
                    (void)QTest::qWaitFor([&] { return !r.textos.isEmpty(); }, 8000);
                situacao = e.lblPesoBruto->text() + QLatin1Char(' ') + e.lblSituacaoBalanca->text();
            },
            r);
        // Read after the window has closed but before the clean-up sets the row back to COM21, so
        // it shows what the station stored.
        const QString porta = primeiroValor(m_adm, QStringLiteral("SELECT porta FROM tavro_pcp.parametro_balanca_item"
                                                                  " WHERE id_parametro_balanca_item = 612"))
                                  .toString();
        // Only the silent port demands that the search was seen. In the other rows the flag is
        // noted but not judged.
        if (configurada == QLatin1String("muda"))
            QVERIFY2(procurou, qPrintable(situacao));
        if (balancaNaCom7) {
            QVERIFY2(r.textos.isEmpty(), qPrintable(r.textos.join(QLatin1Char('|'))));
            QVERIFY2(leu, qPrintable(situacao));
            QCOMPARE(porta, QStringLiteral("COM7"));
        } else {
            // Exactly one message, and the configured port stays in the row: a failed search must
            // not overwrite COM3.
            QCOMPARE(r.textos, QStringList{tavro::balanca::DispositivoBalanca::textoNaoLocalizada()});
            QCOMPARE(porta, QStringLiteral("COM3"));
        }
    }
};

// The macro supplies main with an application object that can show widgets. The class is declared
// in a .cpp, so its moc file has to be included after it.
QTEST_MAIN(TstEstacaoBalancas)
#include "tst_estacao_balancas.moc"
