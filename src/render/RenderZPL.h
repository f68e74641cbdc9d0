#pragma once
// The label renderer: printer text in the label printers' language (ZPL II) drawn on
// an image at the printer's resolution, one dot of the printer per pixel, for
// previews and for the record of what a label carried. Every label (^XA .. ^XZ) of the
// text gives an image; a command the renderer does not draw is listed in the result,
// never guessed at. The text comes from outside (files, ports, the database): sizes are
// bounded and any input, truncated or not, gives a result.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace tavro::render {

// A command the renderer does not draw, with the offset of its prefix in the text.
struct ComandoDesconhecido {
    QString comando; // "^XY" or "~XY", as written
    qsizetype posicao = 0;
    QString motivo; // empty: not known; else why the known command could not be drawn
};

// What a field drew, in label dots (after ^LH and ^FO/^FT): for checks and previews.
struct CampoDesenhado {
    enum Tipo { Texto, Caixa, Circulo, Diagonal, Elipse, Codigo, Grafico, GraficoAusente };
    Tipo tipo = Texto;
    QRect area;          // the field's bounding box on the label
    QString dados;       // the field data after ^FH and the code page (for codes: what is encoded)
    QString simbologia;  // codes: "BC", "BE", "B2", "BQ", "BX"
    int alturaFonte = 0; // texts: the font height in dots
};

struct Etiqueta {
    QImage imagem;  // Format_RGB32, white label, black print
    int copias = 1; // ^PQ: copies of the label the printer makes
    QList<CampoDesenhado> campos;
};

// Stored graphics by name as printers keep them ("R:LOGO.GRF"): one bit per dot.
using Graficos = QHash<QString, QImage>;

struct Opcoes {
    int dpi = 203;             // 203, 300 or 600 dots per inch
    int larguraPadrao = 0;     // label width in dots without ^PW (0: 4 inches)
    int comprimentoPadrao = 0; // label length in dots without ^LL (0: to the lowest field, at least 1 inch)
    Graficos graficos;         // graphics the printer holds (from earlier ~DG), looked up by ^XG
};

struct Resultado {
    QList<Etiqueta> etiquetas;
    QList<ComandoDesconhecido> desconhecidos;
    Graficos graficos; // the printer's graphics after the text (the given ones and the text's ~DG)
};

// Bounds of what the renderer accepts from a text.
inline constexpr int MaximoDimensao = 32000;        // dots along a side of a label
inline constexpr int MaximoEtiquetas = 1000;        // labels of one text
inline constexpr qsizetype MaximoGrafico = 8 << 20; // bytes of one stored graphic

// Draws every label of `texto` (bytes as the printer receives them).
Resultado Renderizar(const QByteArray& texto, const Opcoes& opcoes = {});

// The graphics that the ~DG commands of `texto` store (graphics packages: files sent
// to the printer before the labels).
Graficos LerGraficos(const QByteArray& texto);

// Dots per inch of a printer resolution setting ("1" 203, "2" 300, "3" 600) or of a
// number of dots per inch; 0 when it is neither.
int DpiDaResolucao(const QString& resolucao);

} // namespace tavro::render
