/*
 * Lays out a table report and paints it on a paged device. imprimir, salvarPdf and paginas all end
 * up in desenhar, which walks the rows once, moves y down the page and starts a new page when a
 * row does not fit. With pintar false the same arithmetic runs without painting, so counting and
 * printing share one set of page-break rules.
 */
#include "Relatorio.h"

#include "Erros.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

namespace tavro {

namespace {
QString dataHora(const QDateTime& d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}
} // namespace

int Relatorio::imprimir(QPagedPaintDevice* d) const
{
    // The layout is set before the painter begins, because begin opens the first page and desenhar
    // measures the printable area from it.
    d->setPageSize(tamanho);
    d->setPageOrientation(paisagem ? QPageLayout::Landscape : QPageLayout::Portrait);
    d->setPageMargins(margensMm, QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(d))
        throw Erro(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    const int n = desenhar(&p, d, true);
    p.end();
    return n;
}

void Relatorio::salvarPdf(const QString& caminho) const
{
    QPdfWriter pdf(caminho);
    pdf.setResolution(300);
    pdf.setTitle(titulo);
    pdf.setCreator(QStringLiteral("Tavro"));
    imprimir(&pdf);
}

int Relatorio::paginas() const
{
    // Resolution, page size and margins match those salvarPdf ends up with, so the row heights and
    // page breaks agree. The null painter is acceptable because each use of p in desenhar depends
    // on pintar.
    QPdfWriter pdf(QStringLiteral("/dev/null"));
    pdf.setResolution(300);
    pdf.setPageSize(tamanho);
    pdf.setPageOrientation(paisagem ? QPageLayout::Landscape : QPageLayout::Portrait);
    pdf.setPageMargins(margensMm, QPageLayout::Millimeter);
    return desenhar(nullptr, &pdf, false);
}

int Relatorio::desenhar(QPainter* p, QPagedPaintDevice* d, bool pintar) const
{
    const QRectF area = d->pageLayout().paintRectPixels(d->logicalDpiX());
    // The painter's origin is the corner of the printable area, not of the sheet, so only width
    // and height are kept and coordinates start at 0,0.
    const QRectF pagina(0, 0, area.width(), area.height());
    const double escala = d->logicalDpiX() / 72.0; // points to device pixels
    QFont fTitulo(QStringLiteral("Sans Serif"));
    fTitulo.setPointSizeF(13);
    fTitulo.setBold(true);
    QFont fTexto(QStringLiteral("Sans Serif"));
    fTexto.setPointSizeF(8);
    QFont fNegrito = fTexto;
    fNegrito.setBold(true);
    // The metrics are bound to the device, so heights come out in its pixels and not in those of
    // the screen.
    const QFontMetricsF mt(fTexto, d), mn(fNegrito, d), mtit(fTitulo, d);
    const double linhaAltura = mt.height() * 1.25;
    const double rodapeAltura = linhaAltura * 1.5;

    double somaLarguras = 0;
    for (const Coluna& c : colunas)
        somaLarguras += c.largura;
    // Widths are shares of their sum: columns of 1, 1 and 2 on a page 2000 pixels wide get 500,
    // 500 and 1000, starting at 0, 500 and 1000. A sum of 0 gives zero widths instead of a
    // division by zero.
    QList<double> xs, ws;
    double x = 0;
    for (const Coluna& c : colunas) {
        const double w = somaLarguras > 0 ? pagina.width() * c.largura / somaLarguras : 0;
        xs << x;
        ws << w;
        x += w;
    }
    const double folga = 2 * escala;

    int numero = 0;
    double y = 0;
    const auto cabecalhoPagina = [&] {
        // The painter's begin has already opened page one, so newPage is called from the second
        // page on. y must advance the same way whether or not anything is painted, or the page
        // count would differ.
        ++numero;
        if (numero > 1 && pintar)
            d->newPage();
        y = 0;
        double xTitulo = 0;
        if (!logotipo.isNull()) {
            const double h = mtit.height() * 2;
            // The width follows the image's proportions: a 200 by 100 logo is drawn twice as wide
            // as it is high.
            const double w = h * logotipo.width() / qMax(1, logotipo.height());
            if (pintar)
                p->drawImage(QRectF(0, 0, w, h), logotipo);
            xTitulo = w + 6 * escala;
        }
        if (pintar) {
            p->setFont(fTitulo);
            p->drawText(QRectF(xTitulo, 0, pagina.width() - xTitulo, mtit.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        titulo);
        }
        y = mtit.height() * 1.3;
        for (const QString& l : cabecalho) {
            if (pintar) {
                p->setFont(fTexto);
                p->drawText(QRectF(xTitulo, y, pagina.width() - xTitulo, linhaAltura), Qt::AlignLeft | Qt::AlignVCenter,
                            l);
            }
            y += linhaAltura;
        }
        // With few header lines the text ends above the bottom of the logo, so y is pushed down to
        // keep the column titles clear of it.
        if (!logotipo.isNull())
            y = qMax(y, mtit.height() * 2);
        y += linhaAltura * 0.3;
        if (pintar) {
            p->setFont(fNegrito);
            for (int i = 0; i < colunas.size(); ++i)
                p->drawText(QRectF(xs[i] + folga, y, ws[i] - 2 * folga, linhaAltura),
                            colunas[i].alinhamento | Qt::AlignVCenter, colunas[i].titulo);
            p->drawLine(QPointF(0, y + linhaAltura), QPointF(pagina.width(), y + linhaAltura));
        }
        y += linhaAltura * 1.2;
    };
    const auto rodapePagina = [&] {
        if (!pintar)
            return;
        const double yr = pagina.height() - rodapeAltura;
        p->setFont(fTexto);
        p->drawLine(QPointF(0, yr), QPointF(pagina.width(), yr));
        const QRectF r(0, yr + 2 * escala, pagina.width(), linhaAltura);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, rodape);
        p->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Emissão: ") + dataHora(emissao));
        p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Pag.: ") + QString::number(numero));
    };

    cabecalhoPagina();
    const double limite = pagina.height() - rodapeAltura;
    for (const Linha& linha : linhas) {
        double altura = linhaAltura;
        if (linha.tipo == Tipo::Dado) {
            // The tallest wrapping cell sets the row height, measured at the column width less its
            // padding. The extra term adds the spacing a single line has: with a font height of 40
            // and linhaAltura of 50, text wrapped to a height of 80 needs 90.
            for (int i = 0; i < colunas.size() && i < linha.valores.size(); ++i)
                if (colunas[i].quebra)
                    altura = qMax(altura, mt.boundingRect(QRectF(0, 0, ws[i] - 2 * folga, 1e9), Qt::TextWordWrap,
                                                          linha.valores[i])
                                                  .height() +
                                              linhaAltura - mt.height());
        } else {
            altura = linhaAltura * 1.2;
        }
        // A row is not split between pages. The footer has to be drawn before the header, since
        // the header raises numero and opens the next page.
        if (y + altura > limite && y > 0) {
            rodapePagina();
            cabecalhoPagina();
        }
        if (pintar) {
            p->setFont(linha.tipo == Tipo::Dado ? fTexto : fNegrito);
            if (linha.tipo == Tipo::Grupo) {
                p->drawText(QRectF(folga, y, pagina.width(), altura), Qt::AlignLeft | Qt::AlignVCenter,
                            linha.valores.value(0));
            } else {
                if (linha.tipo == Tipo::Total)
                    p->drawLine(QPointF(0, y), QPointF(pagina.width(), y));
                // The loop stops at the shorter list: missing values leave blank cells and surplus
                // values are not drawn.
                for (int i = 0; i < colunas.size() && i < linha.valores.size(); ++i) {
                    const Qt::Alignment a =
                        colunas[i].alinhamento | (colunas[i].quebra ? Qt::AlignTop : Qt::AlignVCenter);
                    // Wrapping text is top-aligned and shifted by half the line spacing, (50 - 40)
                    // / 2 = 5 in the example above, which puts it level with the centred cells of
                    // a one-line row.
                    p->drawText(QRectF(xs[i] + folga, y + (colunas[i].quebra ? (linhaAltura - mt.height()) / 2 : 0),
                                       ws[i] - 2 * folga, altura),
                                a | (colunas[i].quebra ? Qt::TextWordWrap : 0), linha.valores[i]);
                }
            }
        }
        y += altura;
    }
    // The last page gets its footer here; a report without rows still yields one page with header
    // and footer.
    rodapePagina();
    return numero;
}

} // namespace tavro
