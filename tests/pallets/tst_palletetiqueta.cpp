// Labels from the pallet window: the pallet label after closing, the grid's pallet,
// the assembly's pallet and box layouts, missing and inactive layouts, the port memory.
#include "Banco.h"
#include "ImpressoraTeste.h"
#include "Modulo.h"
#include "ModuloDemo.h"
#include "NumEdit.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetaInternaGRF.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_Pallet.h"
#include "U_RotinaBalanca.h"
#include "U_Rotinas.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace tavro;

namespace {
using teste::achar;
// Builds a 22-character box label: the box number padded to ten digits, then a fixed tail. For n =
// 1 that is 100001, padded to 0000100001, followed by the twelve fixed characters.
QString leitura(int n)
{
    return QStringLiteral("%1").arg(100000 + n, 10, 10, QLatin1Char('0')) + QStringLiteral("261214018250");
}
} // namespace

// One printer, one window and one database serve the whole run. The printer's jobs accumulate from
// slot to slot, so each case counts from the start: one after closing a pallet, three after the
// grid's pallet, still three after the refused layouts and four after the box label. The layout
// choices are globals that also carry over, which makes the declared order of the slots part of
// the test.
class TstPalletEtiqueta : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // Declared before the window so that it is destroyed after it and the port outlives its user.
    std::unique_ptr<teste::ImpressoraTeste> impressora;
    std::unique_ptr<TF_Pallet> janela;
    QString pallet;

    // Returns all jobs received since the printer was created, not just new ones. It waits up to
    // ten seconds for at least n of them with no label run in progress, then a little longer so
    // that a surplus job would show up too. A timeout is not reported here: the list simply comes
    // back short, and the caller has to compare its size or contents.
    QByteArrayList jobs(int n)
    {
        (void)QTest::qWaitFor(
            [&] { return impressora->esperar(n, 0).size() >= n && TGeraEtiquetaTesteira::RunsEmAndamento() == 0; },
            10000);
        QTest::qWait(50);
        return impressora->esperar(n, 0);
    }
    // Starts the assembly of a picanha pallet.
    void montar()
    {
        teste::Roteiro r;
        // Runs while the assembly dialog is open: it types product code 1001 and confirms, so the
        // window is left with a pallet in assembly.
        r.espera(QStringLiteral("F_PalletMontar"), [](QWidget* d) {
            auto* p = achar<TNumEdit>(d, "nedtProduto");
            p->setFocus();
            QTest::keyClicks(p, QStringLiteral("1001"));
            achar<QToolButton>(d, "SpeedButton2")->click();
            return 1;
        });
        achar<QPushButton>(janela.get(), "B_Montar")->click();
        // A failed check returns from this helper only; the calling slot carries on, although the
        // test is still marked as failed.
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
    }
    // The callback registers the prompts the click should raise. Without one the script stays
    // empty, so an unexpected prompt is reported as a failure.
    void clicarEtiqueta(const std::function<void(teste::Roteiro&)>& espera = {})
    {
        teste::Roteiro r;
        if (espera)
            espera(r);
        auto* b = achar<QPushButton>(janela.get(), "B_Etiqueta");
        // Clicking a disabled button does nothing in Qt, so the button is enabled by hand. These
        // cases therefore test the printing, not when the window offers it.
        b->setEnabled(true);
        b->click();
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(teste::moduloComPlantaDemo(adm, true));
        // The pallet layout an assembly may choose: one line with the pallet number.
        teste::sql(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql, layout_etiqueta) "
                "VALUES (640, 'Pallet simples', 1, 1, 'SELECT :ID_PALLET AS N', 'PL <<N>>')"));
        // Removed before the window is built, so that no port remembered from an earlier run takes
        // part and the later check of the stored port proves it was written here.
        QFile::remove(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")));
        impressora = std::make_unique<teste::ImpressoraTeste>();
        janela = teste::janelaPallet();
        // Points the window at the test printer; the labels of all the cases go out through this
        // port.
        achar<QComboBox>(janela.get(), "ComboBox1")->setCurrentText(impressora->porta());
    }
    void cleanupTestCase()
    {
        janela.reset();
        modulo::LibExit();
    }

    // Closing a pallet and answering Sim prints the pallet label, exactly as the layout says.
    void encerrarEImprimir()
    {
        montar();
        pallet = janela->numero_pallet;
        QVERIFY(!pallet.isEmpty());
        for (int n = 1; n <= 2; ++n) {
            teste::Roteiro r; // no prompt expected
            auto* e = achar<QLineEdit>(janela.get(), "EdtCodBar");
            e->setFocus();
            e->setText(leitura(n));
            QTest::keyClick(e, Qt::Key_Return);
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        }
        {
            teste::Roteiro r;
            // The prompts come in this order within a single click: the pallet is reported as
            // closed, the label is offered, and then the next assembly opens and is declined.
            r.espera(QStringLiteral("Pallet já concluído!"), 1);
            r.espera(QStringLiteral("Deseja Imprimir a Etiqueta?"), 1); // Sim
            r.espera(QStringLiteral("F_PalletMontar"), 0);              // the next assembly is not started
            auto* b = achar<QPushButton>(janela.get(), "B_Encerrar");
            b->setEnabled(true);
            b->click();
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        }
        // The label shows the pallet number padded to eight digits, so 950 becomes 00000950.
        const QString numero = pallet.rightJustified(8, QLatin1Char('0'));
        const QString esperado = QStringLiteral("^XA^CI28\n"
                                                "^FO40,30^A0N,40,40^FDPALLET %1^FS\n"
                                                "^FO40,90^A0N,30,30^FD1001 - PICANHA BOVINA RESFRIADA^FS\n"
                                                "^FO40,140^A0N,30,30^FDCaixas: 2  Peso: 37,050 kg  Data: %2^FS\n"
                                                "^FO40,190^BY3^BCN,100,Y,N,N^FD%1^FS\n"
                                                "^XZ\r\n")
                                     .arg(numero, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        // Compares byte for byte, and as a whole list, so a second copy of the label fails as well
        // as a wrong one. Lines inside the layout end in a plain line feed, and only the end of
        // the job has a carriage return too.
        QCOMPARE(jobs(1), QByteArrayList{esperado.toUtf8()});
        // The port is remembered for the next time the window opens.
        QSettings ini(QDir(PastaLocalModulo()).filePath(QStringLiteral("PORT.INI")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("F_Pallet/Port")).toString(), impressora->porta());
    }

    // No pallet in assembly: the grid's pallet; with the assembly's pallet layout, it prints first.
    void palletDaGradeComLayoutDoPallet()
    {
        // The pallet refers to the product by its internal key 102; the label checked below shows
        // that product's code, 1002.
        teste::sql(adm,
                   QStringLiteral(
                       "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto) VALUES (950, 'N', 102)"));
        achar<QPushButton>(janela.get(), "B_Ler")->click();
        {
            teste::Roteiro r;
            auto* e = achar<QLineEdit>(janela.get(), "EdtCodBar");
            e->setFocus();
            e->setText(QStringLiteral("P950"));
            QTest::keyClick(e, Qt::Key_Return);
            QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        }
        janela->numero_pallet.clear(); // as after an assembly given up
        // These globals hold the choice normally made when an assembly starts; they are set by
        // hand because no assembly is running.
        ImprimeLayoutPallet = true;
        LayoutPallet = 640;
        clicarEtiqueta();
        // Job 0 is the label from the previous slot. Job 1 is layout 640, whose query returns the
        // pallet number as N and fills the placeholder to give "PL 950", and job 2 is the regular
        // pallet label.
        const QByteArrayList z = jobs(3);
        QCOMPARE(z.size(), 3);
        QCOMPARE(z[1], QByteArray("PL 950\r\n"));
        QVERIFY(z[2].startsWith(
            "^XA^CI28\n^FO40,30^A0N,40,40^FDPALLET 00000950^FS\n^FO40,90^A0N,30,30^FD1002 - CONTRA FILE"));
        // The number was cleared before the click, so finding 950 here shows that it was taken
        // from the grid.
        QCOMPARE(janela->numero_pallet, QStringLiteral("950"));
        achar<QPushButton>(janela.get(), "B_Ler")->click(); // back to idle
    }

    // "Carregar GRF" offers the graphics packages that the company's pallet layouts need.
    void graficosDosLayouts()
    {
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_pcp.pacote_grf VALUES (1, 'Logotipo'), (2, 'Selo')"));
        // Only package 1 is linked to a layout, so Logotipo must come up ticked and Selo must not.
        teste::sql(adm, QStringLiteral("INSERT INTO tavro_ven.layout_exp_grf VALUES (501, 1)"));
        QStringList layouts, marcados;
        teste::Roteiro r;
        r.espera(QStringLiteral("F_ImpressaoEtiquetaInternaGRF"), [&](QWidget* w) {
            auto* p = static_cast<TF_ImpressaoEtiquetaInternaGRF*>(w);
            // Everything is copied out while the dialog is open; answering 0 then leaves it
            // without loading any graphics.
            for (int i = 0; i < p->Q_Layout->rowCount(); ++i)
                layouts << p->Q_Layout->item(i, 0)->text();
            for (int i = 0; i < p->Q_Grf->rowCount(); ++i)
                if (p->Q_Grf->item(i, 0)->checkState() == Qt::Checked)
                    marcados << p->Q_Grf->item(i, TF_ImpressaoEtiquetaInternaGRF::PacoteDescricao)->text();
            return 0;
        });
        achar<QToolButton>(janela.get(), "B_CarregarGRF")->click();
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QVERIFY2(layouts.contains(QStringLiteral("501")), qPrintable(layouts.join(',')));
        QCOMPARE(marcados, QStringList{QStringLiteral("Logotipo")});
    }

    void layoutAusenteOuInativo()
    {
        // Printing by layout 640 is still switched on from the grid case, so the click reaches
        // this layout and finds it inactive.
        teste::sql(adm, QStringLiteral("UPDATE tavro_ven.layout_exp SET ativo = 0 WHERE id_layout_exp = 640"));
        clicarEtiqueta([](teste::Roteiro& r) {
            r.espera(QStringLiteral("O Layout (640) encontra-se inativo! Por favor, verifique! "), QMessageBox::Ok);
        });
        // With the assembly's layout switched off, the click falls back to the homogeneous pallet
        // layout from the parameters, which the next statement clears.
        ImprimeLayoutPallet = false;
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametros SET layout_pallet_homogeneo = NULL"));
        clicarEtiqueta([](teste::Roteiro& r) {
            r.espera(
                QStringLiteral("Atenção! Layout de Pallet Homogêneo não informado nos Parâmetros de Produção na aba "
                               "\"Etiqueta\". Por favor, verifique!"),
                QMessageBox::Ok);
        });
        teste::sql(adm, QStringLiteral("UPDATE tavro_pcp.parametros SET layout_pallet_homogeneo = 501"));
        // Asking for a fourth job that must not come makes this wait run its full ten seconds
        // before the count of three is accepted.
        QCOMPARE(jobs(4).size(), 3); // nothing more was printed
    }

    // With a box layout chosen at assembly, every box read gets a label in it.
    void etiquetaDaCaixaLida()
    {
        auto* botao = achar<QPushButton>(janela.get(), "B_Montar");
        if (botao->text() != QLatin1String("&Montar")) // after a close the button offers to suspend
            botao->click();
        montar();
        // Set after montar() so that nothing the assembly dialog chose can replace them before the
        // box is read.
        ImprimeLayoutCaixa = true;
        LayoutCaixa = 502;
        teste::Roteiro r;
        auto* e = achar<QLineEdit>(janela.get(), "EdtCodBar");
        e->setFocus();
        e->setText(leitura(3));
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        const QByteArrayList z = jobs(4);
        QCOMPARE(z.size(), 4);
        // The label must carry the number of the box just read, 0000100003, and a field beginning
        // with its full reading, which shows that the layout was filled from this box.
        QVERIFY2(z[3].contains("Caixa: 0000100003^FS") && z[3].contains("^FD00001000032612140"), z[3].constData());
        ImprimeLayoutCaixa = false;
    }
};

QTEST_MAIN(TstPalletEtiqueta)
#include "tst_palletetiqueta.moc"
