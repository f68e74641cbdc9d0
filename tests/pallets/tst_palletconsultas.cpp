// Pallet lookups: box list with product filter and totals, detail reports (homogeneous
// and mixed) read back from PDF, the pallet search and the address inquiry.
#include "Banco.h"
#include "Modulo.h"
#include "NumEdit.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Pallet.h"
#include "U_PalletConsultas.h"
#include "U_Rotinas.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tavro;

namespace {
// Runs pdftotext with "-" as output, so the text comes back on standard output. The -layout option
// keeps the cells of a printed row on one line, which the check of the grand total relies on. If
// the program can't be started the result is empty, and the searches for expected texts fail.
QString textoDoPdf(const QString& arquivo)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// The data is prepared once in initTestCase and the test bodies query it with SELECTs only. Each
// test builds its own windows, so no filter or selection carries over from one to the next.
class TstPalletConsultas : public QObject {
    Q_OBJECT
    QSqlDatabase adm;
    // The directory and the PDFs in it are removed when the test object is destroyed.
    QTemporaryDir m_dir;

    // Builds the record that the detail window takes as its input. For 802 the product becomes
    // "00001001 - PICANHA BOVINA RESFRIADA", the code padded to eight digits; for 801 it is
    // "Misto". The LEFT JOIN matters because 801 has no product of its own, and an inner join
    // would drop its row.
    QSqlRecord pallet(int id)
    {
        QSqlQuery q = executa(adm, QStringLiteral("SELECT p.id_pallet, p.tipo AS tipo_pallet, "
                                                  "  (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet "
                                                  "= p.id_pallet) AS quantidade_caixas, "
                                                  "  CASE WHEN p.tipo = 'M' THEN 'Misto' ELSE lpad(pr.codigo_produto, "
                                                  "8, '0') || ' - ' || pr.descricao END AS produto, "
                                                  "  '' AS cliente FROM tavro_pcp.pallet p "
                                                  "  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = "
                                                  "p.sequencial_produto WHERE p.id_pallet = %1")
                                       .arg(id));
        // The query starts before its first row, so without this step the record would have the
        // field names but no values.
        q.next();
        return q.record();
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        QVERIFY(modulo::inicializar());
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/10_empresa.sql"));
        // The boxes have to be loaded before the statements below, which attach them to pallets by
        // box number; an UPDATE that matches no box would pass without an error.
        teste::aplicarArquivo(adm, QStringLiteral("db/demo/20_pallets.sql"));
        // Mixed pallet 801: two picanha boxes and one contra filé; homogeneous 802: two picanha.
        teste::sql(
            adm,
            QStringLiteral(
                "INSERT INTO tavro_pcp.pallet (id_pallet, tipo, sequencial_produto, situacao) VALUES "
                "(801, 'M', NULL, 'I'), (802, 'N', 101, 'C'), (803, 'N', 101, 'E');"
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 801, tara_total = 0.5 WHERE numero_caixa IN "
                "('0000100001', '0000100002', '0000200001');"
                "UPDATE tavro_pcp.lote_entrada SET id_pallet = 802 WHERE numero_caixa IN ('0000100003', '0000100004');"
                "INSERT INTO tavro_mat.endereco_almoxarifado VALUES (1, 'C01-R01-N1', 1, 1), (2, 'C01-R01-N2', 1, 1), "
                "(3, 'C01-R02-N1', 1, 1);"
                "UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = 1 WHERE id_pallet = 801;"
                "UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = 2 WHERE id_pallet = 802;"
                "UPDATE tavro_pcp.pallet SET id_endereco_almoxarifado = 3 WHERE id_pallet = 803;"));
    }
    void cleanupTestCase() { modulo::LibExit(); }

    // A product filter on a mixed pallet: its weight over the count of all the pallet's boxes.
    void caixasFiltradasPorProduto()
    {
        TF_PalletItem f(801);
        QCOMPARE(f.Q_Pallet_Item->rowCount(), 3);
        QCOMPARE(f.Label2->text(), QStringLiteral("<Todos>"));
        f.NumEdit1->setValue(1002);
        // The exit handler is called directly because the window is never shown and no focus
        // change would trigger it.
        f.NumEdit1Exit();
        QCOMPARE(f.Label2->text(), QStringLiteral("CONTRA FILE BOVINO RESFRIADO"));
        QCOMPARE(f.Q_Pallet_Item->rowCount(), 1);
        // The expected weight is read from the database, so the test does not depend on the
        // figures in the demo script.
        const double peso =
            primeiroValor(adm,
                          QStringLiteral("SELECT peso FROM tavro_pcp.lote_entrada WHERE numero_caixa = '0000200001'"))
                .toDouble();
        // The grid now shows one box, yet the total stays at the pallet's three. The average mixes
        // the two: a filtered weight of 18 gives 18 / 3 = 6, not 18.
        QCOMPARE(f.QUANTIDADE_TOTAL->text(), QStringLiteral("3"));
        QCOMPARE(f.PESO_TOTAL->text(), formato::numero(peso, 3, false));
        QCOMPARE(f.PESO_MEDIO->text(), formato::numero(peso / 3, 3, false));
        // Zero means no product filter, so all three boxes return.
        f.NumEdit1->setValue(0);
        f.NumEdit1Exit();
        QCOMPARE(f.Q_Pallet_Item->rowCount(), 3);
    }

    void relatorios_data()
    {
        // Each row names a pallet, the texts its report must contain and the texts it must not
        // contain.
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("esperado");
        QTest::addColumn<QStringList>("ausente");
        // Both boxes of 802 are the same product, so the per-product column heading and the mixed
        // label must be absent.
        QTest::newRow("homogeneous") << 802
                                     << QStringList{"Detalhes do Pallet",
                                                    "Pallet: 802",
                                                    "Produto: 00001001 - PICANHA BOVINA RESFRIADA",
                                                    "Quantidade Caixas: 2",
                                                    "Quantidade",
                                                    "Total Geral",
                                                    "0000100003"}
                                     << QStringList{"Quantidade Emb", "Produto: Misto"};
        // Pallet 801 holds two products, and each must have its own heading. The list of absent
        // texts is empty, so that loop does nothing for this row.
        QTest::newRow("mixed") << 801
                               << QStringList{"Produto: Misto",
                                              "Quantidade Emb",
                                              "Produto: 00001001 - PICANHA BOVINA RESFRIADA",
                                              "Produto: 00001002 - CONTRA FILE BOVINO RESFRIADO",
                                              "Total Geral",
                                              "Tavro - Sistemas Corporativos - RB"}
                               << QStringList{};
    }
    void relatorios()
    {
        QFETCH(int, id);
        QFETCH(QStringList, esperado);
        QFETCH(QStringList, ausente);
        TF_PalletDetalhe f(pallet(id));
        QCOMPARE(f.DBGrid1->isColumnHidden(2), id == 802); // the product column only for mixed pallets
        // The id in the name gives each data row its own file, such as detalhe802.pdf.
        const QString arquivo = m_dir.filePath(QStringLiteral("detalhe%1.pdf").arg(id));
        f.Relatorio().salvarPdf(arquivo);
        const QString texto = textoDoPdf(arquivo);
        for (const QString& e : esperado)
            QVERIFY2(texto.contains(e), qPrintable(e + QStringLiteral("\n") + texto));
        for (const QString& a : ausente)
            QVERIFY2(!texto.contains(a), qPrintable(a));
        // Totals: the weights of the pallet's boxes (net, and gross with the tare).
        const double liquido =
            primeiroValor(adm,
                          QStringLiteral("SELECT sum(peso) FROM tavro_pcp.lote_entrada WHERE id_pallet = %1").arg(id))
                .toDouble();
        // Without coalesce, a box with no tare would give NULL and sum() would skip its whole
        // weight. For 801 the three tares of 0.5 put the gross 1.5 above the net.
        const double bruto =
            primeiroValor(adm, QStringLiteral("SELECT sum(peso + coalesce(tara_total, 0)) FROM tavro_pcp.lote_entrada "
                                              "WHERE id_pallet = %1")
                                   .arg(id))
                .toDouble();
        // Takes what follows the first "Total Geral" up to the end of that line. If the label is
        // missing the result is empty and the check below fails.
        const QString linhaGeral = texto.section(QStringLiteral("Total Geral"), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(linhaGeral.contains(formato::numero(liquido, 2)) && linhaGeral.contains(formato::numero(bruto, 2)),
                 qPrintable(linhaGeral));
        // The trailing space lets "Total Geral" count too, so two product totals and the grand
        // total make the minimum of 3.
        if (id == 801) // per product: the contra filé alone
            QVERIFY(texto.count(QStringLiteral("Total ")) >= 3);
    }

    void pesquisaDePallets()
    {
        {
            // Esc after moving to a row: nothing is chosen.
            TF_PalletPesquisa p;
            // At least two rows are needed because the selection below moves to row index 1.
            QVERIFY(p.Q_Pallet->rowCount() >= 2);
            for (int i = 0; i < p.Q_Pallet->rowCount(); ++i)
                QVERIFY(p.Q_Pallet->registro(i).value(QStringLiteral("id_pallet")).toInt() !=
                        803); // closed pallets are not listed
            p.show();
            p.grdPallet->setCurrentIndex(p.Q_Pallet->index(1, 0));
            QTest::keyClick(&p, Qt::Key_Escape);
            QVERIFY(!p.Pesquisou);
        }
        // From the pallet window: the chosen pallet is opened in reading mode.
        TF_Pallet janela;
        F_Pallet = &janela;
        janela.show();
        (void)QTest::qWaitForWindowActive(&janela);
        // The script must be in place before the button is clicked, since the search window is
        // answered while that click is still being handled.
        teste::Roteiro r;
        r.espera(QStringLiteral("F_PalletPesquisa"), [](QWidget* w) {
            auto* p = static_cast<TF_PalletPesquisa*>(w);
            // The row is found by pallet id, so the test does not rely on the order of the list.
            for (int i = 0; i < p->Q_Pallet->rowCount(); ++i)
                if (p->Q_Pallet->registro(i).value(QStringLiteral("id_pallet")).toInt() == 802)
                    p->grdPallet->setCurrentIndex(p->Q_Pallet->index(i, 0));
            p->B_Confirma->click();
            return 1;
        });
        // The checks follow without a wait, so the search, the choice and the opening of the
        // pallet must all be finished when click() returns.
        janela.findChild<QAbstractButton*>(QStringLiteral("B_PesquisaPallet"))->click();
        QCOMPARE(r.verificar(), QString());
        QCOMPARE(janela.operacao, QStringLiteral("L"));
        QCOMPARE(janela.numero_pallet, QStringLiteral("802"));
    }

    void consultaDeEnderecos()
    {
        TF_ConsultaPallet f;
        // Reads the address column afresh at each call, in grid order, so the comparisons below
        // check the order as well as the content.
        auto enderecos = [&] {
            QStringList l;
            for (int i = 0; i < f.Q_Pallet->rowCount(); ++i)
                l << f.Q_Pallet->texto(i, 0);
            return l;
        };
        QCOMPARE(enderecos(), (QStringList{"C01-R01-N1", "C01-R01-N2"})); // the closed pallet's address is not listed
        // The field takes the product code 1001, while the pallet row stores the sequence number
        // 101. Pallet 801 also holds picanha boxes but stays out, because the filter looks at the
        // pallet and not at its boxes.
        f.NumEdit2->setValue(1001); // the pallet's product: a mixed pallet has none
        f.Abrir();
        QCOMPARE(enderecos(), QStringList{"C01-R01-N2"});
        // The product filter is cleared first; otherwise 801 would be asked for together with a
        // product it does not carry.
        f.NumEdit2->setValue(0);
        f.NumEdit1->setValue(801);
        f.Abrir();
        QCOMPARE(enderecos(), QStringList{"C01-R01-N1"});
    }
};

// Supplies main() with the application object that the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstPalletConsultas)
#include "tst_palletconsultas.moc"
