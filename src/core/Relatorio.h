#pragma once
// A tabular report drawn with QPainter on any paged device (printer, PDF writer,
// print preview): title, header lines, column titles on every page, rows that may
// wrap, group and total lines, and the footer with the issue date and page number.
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;

namespace tavro {

class Relatorio {
public:
    struct Coluna {
        QString titulo;
        double largura = 1; // share of the page width
        Qt::Alignment alinhamento = Qt::AlignLeft;
        bool quebra = false; // text wraps onto several lines
    };
    enum class Tipo { Dado, Grupo, Total };
    struct Linha {
        QStringList valores; // Grupo: one text over the whole width
        Tipo tipo = Tipo::Dado;
    };

    QString titulo;
    QStringList cabecalho;
    QList<Coluna> colunas;
    QList<Linha> linhas;
    QString rodape = QStringLiteral("Tavro - Sistemas Corporativos - RB");
    QImage logotipo;
    QDateTime emissao = QDateTime::currentDateTime();
    QPageSize tamanho = QPageSize(QPageSize::A4);
    QMarginsF margensMm = QMarginsF(6.35, 6.35, 6.35, 19.05);
    bool paisagem = false;

    void dado(const QStringList& valores) { linhas.append({valores, Tipo::Dado}); }
    void grupo(const QString& texto) { linhas.append({{texto}, Tipo::Grupo}); }
    void total(const QStringList& valores) { linhas.append({valores, Tipo::Total}); }

    // Sets the device's page layout and draws every page; returns the page count.
    int imprimir(QPagedPaintDevice* dispositivo) const;
    // Writes the report as a PDF file; throws tavro::Erro when it cannot.
    void salvarPdf(const QString& caminho) const;
    // Number of pages on a device of this page size (layout only, nothing drawn).
    int paginas() const;

private:
    int desenhar(QPainter* p, QPagedPaintDevice* d, bool pintar) const;
};

} // namespace tavro
