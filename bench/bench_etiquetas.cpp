// Label runs to a network label printer on 127.0.0.1: labels per second of a 200-label
// box-label run (each label records its box and prints) with a template layout, with a
// field layout and with a template layout keyed by the pallet's id, and the time from
// starting a pallet label (keyed by the pallet's id) to its last byte, and two station labels
// to one port back to back with the weighing-done panel; on a small plant
// history and on the large one (2,000,000 boxes, 200,000 pallets).
// Prints one line per figure: "name: value unit".
#include "Banco.h"
#include "BancoBench.h"
#include "Medicao.h"
#include "Modulo.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Counts finished jobs (one connection each) and remembers when the last one ended.
class Impressora : public QObject {
public:
    Impressora()
    {
        m_servidor.listen(QHostAddress::LocalHost, 0);
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_servidor.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { m_bytes += s->readAll().size(); });
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    m_bytes += s->readAll().size();
                    ++m_jobs;
                    m_ultimo = m_relogio.nsecsElapsed();
                    s->deleteLater();
                });
            }
        });
        m_relogio.start();
    }
    QString porta() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_servidor.serverPort()); }
    int jobs() const { return m_jobs; }
    qint64 bytes() const { return m_bytes; }
    qint64 agora() const { return m_relogio.nsecsElapsed(); }
    qint64 ultimo() const { return m_ultimo; }

private:
    QTcpServer m_servidor;
    QElapsedTimer m_relogio;
    int m_jobs = 0;
    qint64 m_bytes = 0;
    qint64 m_ultimo = 0;
};

// Runs a label record and waits for `jobs` more jobs; returns seconds to the last byte.
double rodar(Impressora& p, const TEtiqueta& e, int jobs)
{
    const int alvo = p.jobs() + jobs;
    const qint64 inicio = p.agora();
    QPointer<TGeraEtiquetaTesteira> t = TGeraEtiquetaTesteira::CriarEtq(e, false);
    while (t || p.jobs() < alvo) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (p.agora() - inicio > 120'000'000'000LL) {
            std::fprintf(stderr, "label run did not finish (%d of %d jobs)\n", p.jobs(), alvo);
            std::exit(1);
        }
    }
    return double(p.ultimo() - inicio) / 1e9;
}

TEtiqueta caixa(double layout, const QString& porta)
{
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.geraLoteEntrada = true;
    e.qtdEtiquetas = 200;
    e.idLayoutImpressao = layout;
    e.portaImpressora = porta;
    e.codigoEmpresa = 1;
    e.idLinhaProducao = 1;
    e.sequencialProduto = 101;
    e.pesoLiquido = 18.5;
    e.qtdPC = 1;
    e.dataProducao = QDateTime::currentDateTime();
    return e;
}

// The last box id the box sequence gave (the data sets' own boxes have ids far above it).
qlonglong ultimoIdDaSequencia(const QSqlDatabase& db)
{
    return tavro::primeiroValor(db, QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END"
                                                   " FROM tavro_pcp.sq_lote_entrada"))
        .toLongLong();
}

// A box-label run of `n` labels, checked: `n` boxes recorded with numbers of their own
// and `n` jobs with bytes received. Seconds to the last byte, or -1 for wrong work.
double rodarConferindo(Impressora& p, const TEtiqueta& e, int n, const char* nome)
{
    const QSqlDatabase db = tavro::Data_Base();
    const qlonglong antes = ultimoIdDaSequencia(db);
    const qint64 bytes = p.bytes();
    const int jobs = p.jobs();
    const double s = rodar(p, e, n);
    QSqlQuery q = tavro::executa(db,
                                 QStringLiteral("SELECT count(*), count(DISTINCT numero_caixa) FROM "
                                                "tavro_pcp.lote_entrada WHERE id_lote_entrada > :de AND "
                                                "id_lote_entrada <= :ate"),
                                 {{QStringLiteral("de"), antes}, {QStringLiteral("ate"), ultimoIdDaSequencia(db)}});
    q.next();
    const int gravadas = q.value(0).toInt(), distintas = q.value(1).toInt();
    const std::string oque = std::string(nome) + ": ";
    const bool certo = confereIgual((oque + "boxes recorded").c_str(), gravadas, n) &
                       confereIgual((oque + "distinct box numbers").c_str(), distintas, n) &
                       confereIgual((oque + "label jobs received").c_str(), p.jobs() - jobs, n) &
                       confere(p.bytes() - bytes >= qint64(n) * 50, (oque + "label bytes received").c_str(),
                               double(p.bytes() - bytes), double(n) * 50);
    return certo ? s : -1;
}

// The figures of one database, named with `escala` ("10k_boxes", "2m_boxes").
void medir(const QString& banco, const QString& escala, const QString& pasta)
{
    tavro::modulo::LibExit();
    moduloNoBancoBench(banco, pasta);
    const QSqlDatabase db = tavro::Data_Base();
    const qlonglong primeiro = ultimoIdDaSequencia(db);
    const QVariant ultimoPallet =
        tavro::primeiroValor(db, QStringLiteral("SELECT max(id_pallet) FROM tavro_pcp.pallet"));
    Impressora p;

    TEtiqueta aquecer = caixa(502, p.porta());
    aquecer.qtdEtiquetas = 5;
    rodar(p, aquecer, 5);
    const double modelo = rodarConferindo(p, caixa(502, p.porta()), 200, "template layout");
    const double campos = rodarConferindo(p, caixa(503, p.porta()), 200, "field layout");
    // The data set's layout 91 finds its row by the pallet's id (an integer key).
    TEtiqueta porPallet = caixa(91, p.porta());
    porPallet.idPallet = ultimoPallet;
    const double chave = rodarConferindo(p, porPallet, 200, "layout keyed by the pallet's id");

    TEtiqueta pallet;
    pallet.imprimeTesteira = true;
    pallet.qtdEtiquetas = 1;
    pallet.idLayoutImpressao = 501;
    pallet.portaImpressora = p.porta();
    pallet.numeroCaixa = QStringLiteral("ISENTO");
    pallet.codigoEmpresa = 1;
    pallet.idPallet = ultimoPallet;
    std::vector<double> tempos;
    for (int i = 0; i < 20; ++i)
        tempos.push_back(rodar(p, pallet, 1) * 1000);
    std::sort(tempos.begin(), tempos.end());

    // Two station box labels to one port back to back, each showing the weighing-done
    // panel: from starting both to the second label's last byte.
    QWidget painel;
    std::vector<double> pares;
    for (int i = 0; i < 10; ++i) {
        TEtiqueta estacao = caixa(502, p.porta());
        estacao.qtdEtiquetas = 1;
        estacao.pnlConfirmaPesagem = &painel;
        const int alvo = p.jobs() + 2;
        const qint64 inicio = p.agora();
        QPointer<TGeraEtiquetaTesteira> t1 = TGeraEtiquetaTesteira::CriarEtq(estacao, false);
        QPointer<TGeraEtiquetaTesteira> t2 = TGeraEtiquetaTesteira::CriarEtq(estacao, false);
        while (t1 || t2 || p.jobs() < alvo)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pares.push_back(double(p.ultimo() - inicio) / 1e6);
    }
    std::sort(pares.begin(), pares.end());

    const QByteArray e = escala.toUtf8();
    const char* meta = escala == QLatin1String("2m_boxes") ? ">= 500 labels/s" : nullptr;
    for (const auto& [nome, segundos] :
         {std::pair{"label_run_template_layout_", modelo}, std::pair{"label_run_field_layout_", campos},
          std::pair{"label_run_template_layout_keyed_by_pallet_id_", chave}})
        if (segundos > 0)
            figura((nome + escala).toUtf8().constData(), 200 / segundos, "labels/s", meta, 0);
    std::printf("pallet_label_start_to_last_byte_median_%s: %.1f ms\n", e.constData(), tempos[tempos.size() / 2]);
    std::printf("pallet_label_start_to_last_byte_max_%s: %.1f ms\n", e.constData(), tempos.back());
    std::printf("two_station_labels_one_port_with_panel_median_%s: %.1f ms\n", e.constData(), pares[pares.size() / 2]);
    std::fflush(stdout);
    // The benchmark's boxes go away again.
    const QVariantMap deste{{QStringLiteral("de"), primeiro}, {QStringLiteral("ate"), ultimoIdDaSequencia(db)}};
    tavro::executa(db,
                   QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada > :de AND "
                                  "id_lote_entrada <= :ate"),
                   deste);
    confereIgual("benchmark boxes left after the clean-up",
                 tavro::primeiroValor(db,
                                      QStringLiteral("SELECT count(*) FROM tavro_pcp.lote_entrada "
                                                     "WHERE id_lote_entrada > :de AND id_lote_entrada <= :ate"),
                                      deste)
                     .toInt(),
                 0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_etiquetas SMALL_DB LARGE_DB (run through bench/run.sh)\n");
        return 2;
    }
    QTemporaryDir pasta;
    medir(QString::fromLocal8Bit(argv[1]), QStringLiteral("10k_boxes"), pasta.path());
    medir(QString::fromLocal8Bit(argv[2]), QStringLiteral("2m_boxes"), pasta.path());
    tavro::modulo::LibExit();
    return verificacoesFalhas() ? 1 : 0;
}
