// Graphics upload: a package of one 100 KB file sent to a socket printer from the file
// window, 20 times. Figures: the time from "&Enviar" to the last byte at the printer,
// and the longest pause of the window's thread meanwhile (a 2 ms timer on that thread
// records the gaps between its ticks).
// Usage: bench_graficos DATABASE (the benchmark cluster of bench/run.sh, or any database
// built by db/tavro-db --demo). Prints one line per figure: "name: value unit".
#include "BancoBench.h"
#include "ImpressoraBench.h"
#include "Medicao.h"
#include "Modal.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaInternaGRF.h"
#include "U_ImpressaoEtiquetaInternaGRF_Enviar.h"
#include "U_PortaImpressaoForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {

QElapsedTimer g_relogio;
qint64 agora()
{
    return g_relogio.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    g_relogio.start();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_graficos DATABASE\n");
        return 2;
    }
    QTemporaryDir pasta;
    QDir::setCurrent(pasta.path());
    moduloNoBancoBench(QString::fromLocal8Bit(argv[1]), pasta.path());
    DataModule_Library = new TDataModule_Library;
    F_Erro = new TF_Erro;
    Impressora impressora(agora);
    const QString falha = tavro::impressao::GravarArquivoPorta(impressora.porta());
    if (!falha.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(falha));
        return 1;
    }
    tavro::executa(tavro::Data_Base(), QStringLiteral("DELETE FROM tavro_pcp.pacote_grf WHERE id_pacote_grf = 9000"));
    tavro::executa(tavro::Data_Base(),
                   QStringLiteral("INSERT INTO tavro_pcp.pacote_grf VALUES (9000, 'Bench 100 KB')"));
    tavro::executa(tavro::Data_Base(),
                   QStringLiteral("INSERT INTO tavro_pcp.arquivos_grf VALUES (90001, 9000, 'BENCH.GRF',"
                                  " '~DGR:BENCH.GRF,51200,64,' || repeat('A5', 51200))"));

    // The window's thread: the longest gap between two ticks of a 2 ms timer.
    qint64 ultimo = agora(), maiorPausa = 0;
    QTimer pulso;
    QObject::connect(&pulso, &QTimer::timeout, [&] {
        const qint64 t = agora();
        maiorPausa = std::max(maiorPausa, t - ultimo);
        ultimo = t;
    });
    pulso.start(2);

    std::vector<double> envios, pausas;
    int status = 0;
    // The file window and the final box are worked by script; the window's loop runs meanwhile.
    tavro::modal::definirRoteiro([&](QWidget* janela, const QString& texto) -> int {
        auto* envio = qobject_cast<TF_ImpressaoEtiquetaInternaGRF_Enviar*>(janela);
        if (!envio)
            return texto.contains(QLatin1String("com falhas")) ? (status = 1, int(QMessageBox::Ok))
                                                               : int(QMessageBox::Ok);
        auto* itens = qobject_cast<QStandardItemModel*>(envio->grdGRFItem->model());
        for (int i = 0; i < 20; ++i) {
            for (int r = 0; r < itens->rowCount(); ++r)
                itens->item(r, 0)->setCheckState(Qt::Checked);
            const size_t antes = impressora.quantos();
            QCoreApplication::processEvents();
            ultimo = agora();
            maiorPausa = 0;
            const qint64 inicio = agora();
            envio->btnConfirmar->click();
            while (envio->Enviando() || impressora.quantos() == antes)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            envios.push_back(double(impressora.trabalhos().back().fim - inicio) / 1e6);
            pausas.push_back(double(maiorPausa) / 1e6);
        }
        return 0;
    });
    {
        TF_ImpressaoEtiquetaInternaGRF pacotes;
        pacotes.show();
        for (int r = 0; r < pacotes.Q_Grf->rowCount(); ++r)
            pacotes.Q_Grf->item(r, 0)->setCheckState(
                pacotes.Q_Grf->item(r, TF_ImpressaoEtiquetaInternaGRF::PacoteId)->text() == QLatin1String("9000")
                    ? Qt::Checked
                    : Qt::Unchecked);
        pacotes.btnConfirmar->click();
    }
    tavro::modal::definirRoteiro({});
    tavro::executa(tavro::Data_Base(), QStringLiteral("DELETE FROM tavro_pcp.pacote_grf WHERE id_pacote_grf = 9000"));
    if (envios.empty() || impressora.trabalhos().back().dados.size() < 100 * 1024) {
        std::fprintf(stderr, "the file did not reach the printer\n");
        return 1;
    }
    std::printf("grf_upload_100kb_files: %zu\n", envios.size());
    std::printf("grf_upload_100kb_median: %.1f ms\n", percentil(envios, 0.5));
    std::printf("grf_upload_100kb_max: %.1f ms\n", percentil(envios, 1.0));
    std::printf("grf_upload_window_pause_median: %.1f ms\n", percentil(pausas, 0.5));
    std::printf("grf_upload_window_pause_max: %.1f ms\n", percentil(pausas, 1.0));
    tavro::modulo::LibExit();
    return status;
}
