// A pallet detail report of 5,000 boxes: pages laid out, written as PDF, and drawn by
// the report preview (the time the window is busy before it shows the pages).
// Prints one line per figure: "name: value unit".
#include "Relatorio.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>

// Fills one report object in memory, then times three uses of it in turn: counting pages, writing
// the PDF and painting the preview. One timer serves all three and is restarted before each later
// step, so building the rows stays out of the figures. Each figure is a single run, not a median.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tavro::Relatorio r;
    r.titulo = QStringLiteral("Detalhes do Pallet");
    r.cabecalho << QStringLiteral("Pallet: 1") << QStringLiteral("Produto: Misto");
    // Nine columns; each data row below gives nine values in this same order.
    r.colunas = {{QStringLiteral("Produção"), 1.1},
                 {QStringLiteral("Número Série"), 1.4},
                 {QStringLiteral("Quantidade Emb"), 1, Qt::AlignRight},
                 {QStringLiteral("Lote"), 1.2},
                 {QStringLiteral("Tara Embalagem"), 1, Qt::AlignRight},
                 {QStringLiteral("Tara Caixa"), 1, Qt::AlignRight},
                 {QStringLiteral("Tara Total"), 1, Qt::AlignRight},
                 {QStringLiteral("Peso Bruto"), 1.1, Qt::AlignRight},
                 {QStringLiteral("Peso Líquido"), 1.1, Qt::AlignRight}};
    for (int i = 0; i < 5000; ++i) {
        // A new group opens at rows 0, 500 and so on to 4500: ten groups of 500 rows, "Produto: 0"
        // to "Produto: 9".
        if (i % 500 == 0)
            r.grupo(QStringLiteral("Produto: %1").arg(i / 500));
        r.dado({QStringLiteral("14/12/2026"), QStringLiteral("%1").arg(100000 + i, 10, 10, QLatin1Char('0')),
                QStringLiteral("1"), QStringLiteral("L-77"), QStringLiteral("0,30"), QStringLiteral("1,20"),
                QStringLiteral("1,50"), QStringLiteral("19,85"), QStringLiteral("18,35")});
    }
    r.total({QStringLiteral("Total Geral")});
    QElapsedTimer t;
    t.start();
    const int paginas = r.paginas();
    const double layout = double(t.nsecsElapsed()) / 1e6;
    // Created before the restart, so making the directory is not counted in the PDF time.
    QTemporaryDir dir;
    t.restart();
    r.salvarPdf(dir.filePath(QStringLiteral("r.pdf")));
    const double pdf = double(t.nsecsElapsed()) / 1e6;
    QPrinter printer;
    QPrintPreviewWidget previa(&printer);
    // updatePreview emits paintRequested, and this slot paints the report into the preview's
    // printer; without it there would be no pages to time.
    QObject::connect(&previa, &QPrintPreviewWidget::paintRequested, [&](QPrinter* p) { r.imprimir(p); });
    t.restart();
    previa.updatePreview();
    const double preview = double(t.nsecsElapsed()) / 1e6;
    std::printf("report_5000_boxes_pages: %d pages\n", paginas);
    std::printf("report_5000_boxes_layout: %.0f ms\n", layout);
    std::printf("report_5000_boxes_pdf: %.0f ms\n", pdf);
    std::printf("report_5000_boxes_preview: %.0f ms\n", preview);
    return 0;
}
