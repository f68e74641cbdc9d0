// Report drawing, the preview window and printing to PDF.
#include "Banco.h"
#include "Configuracao.h"
#include "Roteiro.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Preview.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "NumEdit.h"

using namespace tavro;

namespace {
// Renders reports as PDF files and in the preview window, then judges them by the text pdftotext
// extracts. exemplo numbers its rows and repeats the count in the total, so finding the last
// number shows that the report was drawn to its end. The slots share the temporary folder m_dir
// and the global objects that initTestCase creates before the first report is made. The preview
// slot drives the window from a scripted handler while Execute runs and checks the collected
// values afterwards.
QString textoDoPdf(const QString& arquivo)
{
    QProcess p;
    // The lone - sends the text to standard output. If the tool cannot be started the output is
    // empty, so a check that looks for a text fails instead of passing by accident.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

Relatorio exemplo(int linhas)
{
    Relatorio r;
    r.titulo = QStringLiteral("Relatório de Teste");
    r.cabecalho = {QStringLiteral("Empresa: FRIGORÍFICO TESTE")};
    r.colunas = {{QStringLiteral("Nº"), 1, Qt::AlignRight}, {QStringLiteral("Descrição"), 6, Qt::AlignLeft, true}};
    for (int i = 1; i <= linhas; ++i)
        r.dado({QString::number(i), QStringLiteral("Caixa %1").arg(i)});
    r.total({QString(), QStringLiteral("Total: %1").arg(linhas)});
    return r;
}
} // namespace

class TstPreview : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        F_Erro = new TF_Erro;
        // The temporary QSettings writes its file when it is destroyed at the end of this
        // statement, so the setting is in place before the first report.
        QSettings(caminhoConfiguracao(), QSettings::IniFormat)
            .setValue(QStringLiteral("module/report_folder"), m_dir.path());
    }
    void cleanupTestCase()
    {
        delete F_Erro;
        delete DataModule_Library;
    }

    void relatorioEmPdf()
    {
        const Relatorio r = exemplo(200);
        const QString arquivo = m_dir.filePath(QStringLiteral("exemplo.pdf"));
        r.salvarPdf(arquivo);
        const int paginas = r.paginas();
        QVERIFY(paginas >= 3);
        const QString texto = textoDoPdf(arquivo);
        QCOMPARE(texto.count(QStringLiteral("Relatório de Teste")), paginas); // title on every page
        QVERIFY(texto.contains(QStringLiteral("Caixa 200")));
        QVERIFY(texto.contains(QStringLiteral("Total: 200")));
        QVERIFY(texto.contains(QStringLiteral("Pag.: %1").arg(paginas)));
        QVERIFY(texto.contains(QStringLiteral("Tavro - Sistemas Corporativos - RB")));
        QVERIFY(texto.contains(QStringLiteral("Emissão:")));
    }

    void relatorioDeInconsistencias()
    {
        // The date goes in as 2026-12-01 and must come out as 01/12/2026. The description is
        // looked for as the unbroken phrase sem centro de custo, so a line break inside those
        // words would fail the check.
        executa(teste::conectarAdmin(QStringLiteral("adm")),
                QStringLiteral("INSERT INTO tavro_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, "
                               "especie, documento, descricao_erro) "
                               "VALUES (1, '2026-12-01', 'NF-9', 'NF', '9001', 'Conta contábil 3.1.1 sem centro de "
                               "custo para o período informado')"));
        TF_ProcessarContabilizacaoInconsistencia f;
        QCOMPARE(f.Q_InconsistenciaAbrir(), 1);
        const QString arquivo = m_dir.filePath(QStringLiteral("inconsistencias.pdf"));
        f.Relatorio().salvarPdf(arquivo);
        const QString texto = textoDoPdf(arquivo);
        for (const char* esperado : {"Relação Inconsistências Contabilização", "Empresa:", "Período:", "Espécie",
                                     "NF-9", "01/12/2026", "sem centro de custo"})
            QVERIFY2(texto.contains(QString::fromUtf8(esperado)), esperado);
    }

    void preview()
    {
        TF_Preview p;
        F_Preview = &p;
        teste::Roteiro r;
        // QVERIFY and QCOMPARE leave with a plain return, which a handler returning int cannot
        // use, so the handler stores what it sees. geracoes starts at -1: if the handler does not
        // run, the comparison with 1 fails.
        int geracoes = -1, paginas = 0, ultima = 0, primeira = 0, mesmaPagina = 0;
        int rolagemAntes = 0, rolagemDepois = 0;
        QString status, pdf;
        r.espera(QStringLiteral("F_Preview"), [&](QWidget* w) {
            auto* num = w->findChild<TNumEdit*>(QStringLiteral("NumEdit1"));
            auto* viewer = p.ppViewer1();
            (void)QTest::qWaitFor([&] { return viewer->pageCount() > 1; });
            paginas = viewer->pageCount();
            // Generated once per showing, not again when the page field gets the focus back.
            w->findChild<QComboBox*>(QStringLiteral("AdrockComboBox1"))->setFocus();
            num->setFocus();
            geracoes = p.Geracoes();
            w->findChild<QToolButton*>(QStringLiteral("SpeedButton6"))->click();
            ultima = int(num->Value());
            QTest::keyClick(num, Qt::Key_Home, Qt::ControlModifier);
            primeira = viewer->currentPage();
            // End without Ctrl scrolls inside the page.
            auto* vista = viewer->findChild<QGraphicsView*>();
            w->findChild<QComboBox*>(QStringLiteral("AdrockComboBox1"))->setCurrentIndex(7);
            p.AdrockComboBox1Change(7); // 100 %: the page is taller than the window
            num->setFocus();
            QTest::keyClick(num, Qt::Key_Home, Qt::ControlModifier);
            rolagemAntes = vista->verticalScrollBar()->value();
            QTest::keyClick(num, Qt::Key_End);
            rolagemDepois = vista->verticalScrollBar()->value();
            mesmaPagina = viewer->currentPage();
            status = w->findChild<QLabel*>(QStringLiteral("L_Status"))->text();
            // The message box blocks the click until it is answered, so its answer has to be
            // registered first. Its text is then the last one seen.
            r.espera(QStringLiteral("Relatório gravado em"), QMessageBox::Ok);
            w->findChild<QToolButton*>(QStringLiteral("B_Imprime"))->click();
            pdf = r.vistos().last();
            return 0;
        });
        p.Execute(exemplo(150));
        // The global must not keep pointing at p, which lives on this stack frame; it is cleared
        // before the first check that could return early.
        F_Preview = nullptr;
        QVERIFY2(r.verificar().isEmpty(), qPrintable(r.verificar()));
        QCOMPARE(geracoes, 1);
        QCOMPARE(ultima, paginas);
        QCOMPARE(primeira, 1);
        QVERIFY(rolagemDepois > rolagemAntes);
        QCOMPARE(mesmaPagina, 1);
        QVERIFY(status.startsWith(QStringLiteral("Página ")));
        // Takes the text from the first slash to the end of the message, which works while the
        // path is absolute and closes the message: gravado em /tmp/a.pdf gives /tmp/a.pdf.
        const QString arquivo = pdf.mid(pdf.indexOf(QLatin1Char('/')));
        QVERIFY2(QFile::exists(arquivo), qPrintable(arquivo));
        QVERIFY(textoDoPdf(arquivo).contains(QStringLiteral("Caixa 150")));
    }
};

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
