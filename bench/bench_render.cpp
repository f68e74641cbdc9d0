// Label preview: the demo's box label (template layout 502) of a box drawn at 203 dpi,
// 300 times. The printer text comes once from the layout engine, as a preview builds
// it; the figure is the drawing of the image. Each image is checked: nothing left out,
// both graphics of the layout drawn, and the Code 128 bars across the middle of the
// symbol exactly those of the box's barcode data.
// Usage: bench_render DATABASE (the benchmark cluster of bench/run.sh, or any database
// built by db/apply.sh --demo). Prints one line per figure: "name: value unit".
#include "BancoBench.h"
#include "Code128.h"
#include "Erros.h"
#include "Medicao.h"
#include "RenderZPL.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaProducao.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// The bars and spaces of the image's row `y` from `x0` to `x1`, one entry per dot.
QList<bool> linha(const QImage& img, int y, int x0, int x1)
{
    QList<bool> r;
    for (int x = x0; x <= x1; ++x)
        r << (qGray(img.pixel(x, y)) < 128);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_render DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    QDir::setCurrent(pasta.path());
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    DataModule_Library = new TDataModule_Library;
    QString caixa;
    QByteArray codigo, texto;
    tavro::render::Opcoes opcoes;
    {
        tavro::ConsultasPreparadas consultas(tavro::Data_Base());
        QSqlQuery q(tavro::Data_Base());
        if (!q.exec(QStringLiteral("SELECT numero_caixa, numero_caixa || to_char(data_producao, 'YYMMDD') || "
                                   "lpad(round(peso * 1000)::text, 6, '0') FROM tavro_pcp.lote_entrada "
                                   "ORDER BY id_lote_entrada LIMIT 1")) ||
            !q.next()) {
            std::fprintf(stderr, "no box in the database\n");
            return 1;
        }
        caixa = q.value(0).toString();
        codigo = q.value(1).toByteArray();
        q.finish();
        try {
            texto = tavro::etiqueta::TextoLayoutCaixa(consultas, 502, caixa, QStringLiteral("1"));
            opcoes.graficos = tavro::render::LerGraficos(tavro::etiqueta::GraficosDoLayout(consultas, 502));
        } catch (const tavro::Erro& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.mensagem()));
            return 1;
        }
    }
    opcoes.dpi = 203;
    // The bars the printer draws for the data at module width 2 (the layout's ^BY2).
    QList<bool> esperado;
    for (bool m : tavro::render::Code128Manual(codigo).modulos)
        esperado << m << m;
    std::vector<double> tempos;
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer t;
        t.start();
        const tavro::render::Resultado r = tavro::render::Renderizar(texto, opcoes);
        tempos.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!r.desconhecidos.isEmpty() || r.etiquetas.size() != 1) {
            std::fprintf(stderr, "the label did not draw whole (%lld commands left out)\n",
                         static_cast<long long>(r.desconhecidos.size()));
            return 1;
        }
        int graficos = 0;
        bool barras = false;
        for (const tavro::render::CampoDesenhado& c : r.etiquetas[0].campos) {
            graficos += c.tipo == tavro::render::CampoDesenhado::Grafico;
            if (c.tipo == tavro::render::CampoDesenhado::Codigo)
                barras = linha(r.etiquetas[0].imagem, c.area.top() + 40, c.area.left(),
                               c.area.left() + int(esperado.size()) - 1) == esperado;
        }
        if (graficos != 2 || !barras) {
            std::fprintf(stderr, "the label image is wrong (graphics %d, bars %s)\n", graficos,
                         barras ? "right" : "wrong");
            return 1;
        }
    }
    std::printf("render_box_label_203dpi_labels: %zu\n", tempos.size());
    std::printf("render_box_label_203dpi_median: %.2f ms (goal <= 20 ms)\n", percentil(tempos, 0.5));
    std::printf("render_box_label_203dpi_p99: %.2f ms (goal <= 20 ms)\n", percentil(tempos, 0.99));
    delete DataModule_Library;
    return 0;
}
