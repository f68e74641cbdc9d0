// The scale's frame monitor offscreen, fed by the scale simulator over a
// pseudo-terminal: the text appears with its time, other settings typed into the
// window read it again, and saving writes the workstation's scale row.
#include "Banco.h"
#include "Configuracao.h"
#include "Pty.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_MonitorBalanca.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace tavro;

// Runs the monitor window against a simulated scale whose frames end with CR, while the stored
// scale row expects ETX. The main test goes through the steps in order: text without weights, a
// trial of the right end character on the rows already captured, then saving, after which the
// device itself reads weights. The database row, the window's trial settings and the device's
// settings are checked separately, because a trial must change neither the row nor the device.
// Simulator and window meet at the two ends of a pseudo-terminal, joined through the settings
// entry for COM7.
class TstMonitorBalanca : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

    // A cell that was never filled has no item, so it reads as an empty text instead of following
    // a null pointer.
    static QString celula(QTableWidget* g, int linha, int coluna)
    {
        const QTableWidgetItem* i = g->item(linha, coluna);
        return i ? i->text() : QString();
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        // A generic scale whose row has the wrong end character (ETX; the scale ends
        // its frames with CR).
        tavro::executa(adm,
                       QStringLiteral("INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, "
                                      "estacao, tipo_leitor) VALUES (1, 1, :e, 'T')"),
                       {{QStringLiteral("e"), NomeEstacao()}});
        // Positions count from 1 and include the start character. In the frame STX, space,
        // 0007500, S, CR the weight begins at 3 and is 7 long, and the stability mark is at 10.
        // With 3 decimals 0007500 reads as 7.500.
        teste::sql(
            adm,
            QStringLiteral("INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, "
                           "id_parametro_balanca, padrao, porta, comunicacao, bits_segundos, bits_dados, bits_parada, "
                           "inicio_string, fim_string, posicoes_peso, tamanho_string, numero_decimais, posicoes_estab, "
                           "caracter_estab, caracter_zerada, utiliza_estabilizacao_balanca) VALUES "
                           "(21, 1, 1, 'COM7', 'S', 9600, 8, 1, 2, 3, 3, 7, 3, 10, 'S', 'M', 1)"));
    }
    void cleanupTestCase() { delete DataModule_Library; }

    void tentaEGrava()
    {
        teste::ParPty pty;
        QVERIFY(pty.ok());
        // The window opens COM7, which leads to end b, while the simulator writes to end a.
        QSettings(caminhoConfiguracao(), QSettings::IniFormat).setValue(QStringLiteral("serial/COM7"), pty.b());
        QProcess sim;
        // The simulator gets the same layout as the scale row except for the end character, 13
        // against the stored 3, so this one value decides whether a frame is ever complete.
        sim.start(QStringLiteral(TAVRO_BALANCA_SIMULADA),
                  {QStringLiteral("--marca"),     QStringLiteral("generica"),
                   QStringLiteral("--param"),     QStringLiteral("CaracterInicio=2"),
                   QStringLiteral("--param"),     QStringLiteral("CaracterFim=13"),
                   QStringLiteral("--param"),     QStringLiteral("PosicoesInicioPeso=3"),
                   QStringLiteral("--param"),     QStringLiteral("TamanhoString=7"),
                   QStringLiteral("--param"),     QStringLiteral("NumeroDecimais=3"),
                   QStringLiteral("--param"),     QStringLiteral("PosicoesInicioEstab=10"),
                   QStringLiteral("--param"),     QStringLiteral("CaracterEstab=S"),
                   QStringLiteral("--param"),     QStringLiteral("CaracterOsc=M"),
                   QStringLiteral("--intervalo"), QStringLiteral("30"),
                   QStringLiteral("--pty"),       pty.a(),
                   QStringLiteral("--comando"),   QStringLiteral("p 7.500")});
        QVERIFY(sim.waitForStarted());

        const TParametrizacaoPeriferico p = CarregaParametrosPeriferico(1, NomeEstacao());
        // Guards the starting point: if the row already held 13, the checks for missing weights
        // would mean nothing.
        QCOMPARE(p.CaracterFim, 3);
        auto* f = new TF_MonitorBalanca(p, nullptr);
        // The window deletes itself once closed, so f must not be used or deleted after
        // f->close().
        f->setAttribute(Qt::WA_DeleteOnClose);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        auto* grade = f->findChild<QTableWidget*>(QStringLiteral("GradeQuadros"));
        QVERIFY(grade);

        // The text arrives with its time and its control characters by name; with the
        // row's settings no frame is complete.
        QTRY_VERIFY_WITH_TIMEOUT(grade->rowCount() >= 5, 3000);
        // Column 0 holds the time and column 3 the weight, which stays empty as long as the end
        // character never arrives.
        for (int i = 0; i < grade->rowCount(); ++i) {
            QVERIFY(QTime::fromString(celula(grade, i, 0), QStringLiteral("HH:mm:ss.zzz")).isValid());
            QVERIFY(celula(grade, i, 3).isEmpty());
        }
        QVERIFY(!grade->findItems(QStringLiteral("<STX> 0007500S<CR>"), Qt::MatchExactly).isEmpty());
        QVERIFY(!f->dispositivo()->temPeso());

        // The administrator types CR (13) as the end character and tries it.
        auto* fim = f->findChild<QSpinBox*>(QStringLiteral("EdtFim"));
        QVERIFY(fim);
        fim->setFocus();
        // Focus is granted only once the window is active, and the keys below depend on it.
        QTRY_VERIFY(fim->hasFocus());
        // Selects the old 3 so that the typed 13 replaces it rather than being added to it.
        QTest::keyClick(fim, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(fim, QStringLiteral("13"));
        QCOMPARE(fim->value(), 13);
        // Taken just before the click, because the scale keeps sending and rows are added whenever
        // events run.
        const int antes = grade->rowCount();
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("B_Testar")), Qt::LeftButton);
        // The captured text is split anew with the trial settings, and the result may be one row
        // shorter than before.
        QVERIFY(grade->rowCount() >= antes - 1);
        int pesos = 0;
        for (int i = 0; i < grade->rowCount(); ++i)
            if (celula(grade, i, 3) == QLatin1String("7.500") && celula(grade, i, 4) == QLatin1String("Sim"))
                ++pesos;
        // Up to two rows may lack a stable weight: with 8 rows before the click, at least 6 must
        // show 7.500 and "Sim".
        QVERIFY2(pesos >= antes - 2, qPrintable(QStringLiteral("%1 of %2").arg(pesos).arg(antes)));
        const auto quadros = grade->findItems(QStringLiteral("<STX> 0007500S<CR>"), Qt::MatchExactly);
        // findItems searches the whole table, so the column is checked as well: the complete frame
        // has to stand in column 2.
        QVERIFY(
            std::any_of(quadros.begin(), quadros.end(), [](const QTableWidgetItem* i) { return i->column() == 2; }));
        // Nothing saved yet: the row and the device keep their settings.
        QCOMPARE(primeiroValor(adm, QStringLiteral("SELECT fim_string FROM tavro_pcp.parametro_balanca_item "
                                                   "WHERE id_parametro_balanca_item = 21"))
                     .toInt(),
                 3);
        // The device still waits for ETX and has no weight, although the table already shows some.
        QVERIFY(!f->dispositivo()->temPeso());
        // New text is read with the settings under trial.
        const int linhas = grade->rowCount();
        // Once the table has reached its row limit the count no longer grows, so a full table is
        // accepted in place of new rows.
        QTRY_VERIFY(grade->rowCount() > linhas + 2 || grade->rowCount() == TF_MonitorBalanca::LimiteLinhas);
        QCOMPARE(celula(grade, grade->rowCount() - 1, 3), QStringLiteral("7.500"));

        // Saved: the scale row holds them and the device reads with them.
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("B_Gravar")), Qt::LeftButton);
        QCOMPARE(primeiroValor(adm, QStringLiteral("SELECT fim_string FROM tavro_pcp.parametro_balanca_item "
                                                   "WHERE id_parametro_balanca_item = 21"))
                     .toInt(),
                 13);
        // Loads the settings afresh, the way the next start of a window would get them.
        QCOMPARE(CarregaParametrosPeriferico(1, NomeEstacao()).CaracterFim, 13);
        // The device needs new frames from the line before it has a weight with the saved
        // settings, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(f->dispositivo()->pesoEstavel(), 3000);
        // The reading is kept in whole grams: 7.500 with three decimals is 7500.
        QCOMPARE(f->dispositivo()->ultimaLeitura().gramas, 7500);
        f->close();
        sim.kill();
        // Waits for the killed process to end, since QProcess complains when it is destroyed while
        // still running.
        sim.waitForFinished();
    }

    void textoVisivel()
    {
        QCOMPARE(TextoVisivel("\x02 12.345S\r\n"), QStringLiteral("<STX> 12.345S<CR><LF>"));
        // The length 5 carries the text past the NUL. DEL gets its name, and byte 0xFF appears as
        // <FF> rather than as a Latin-1 letter.
        QCOMPARE(TextoVisivel(QByteArray("a\0b\x7f\xff", 5)), QStringLiteral("a<NUL>b<DEL><FF>"));
        QCOMPARE(TextoVisivel({}), QString());
    }
};

QTEST_MAIN(TstMonitorBalanca)
#include "tst_monitor_balanca.moc"
