/*
 * Loads the ticked graphics from the database and hands them to a worker thread, then turns each
 * result into a row status, a memo line and a log record. btnConfirmarClick collects the rows and
 * reads their contents in the window's thread; Envio only writes to the port and reports back by
 * signals. Resultado handles each answer, and Concluido closes the run with one final message. The
 * row number is the only link between a file in the thread and its line in Q_GrfItem, so rows must
 * not move during a send. A non-null m_envio marks a send in progress.
 */
#include "U_ImpressaoEtiquetaInternaGRF_Enviar.h"

#include "Banco.h"
#include "Erros.h"
#include "Modal.h"
#include "SecaoPorta.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaInternaGRF.h"
#include "U_PortaImpressao.h"
#include "U_Rotinas.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Coluna = TF_ImpressaoEtiquetaInternaGRF;

const QString SqlArqGrf =
    QStringLiteral("SELECT arquivo FROM tavro_pcp.arquivos_grf WHERE id_arquivos_grf = :id_arquivos_grf");
// The key, the time (whole seconds) and the user come from the database session; only the
// workstation and the port are told by this program.
const QString SqlRegistro = QStringLiteral(
    "INSERT INTO tavro_pcp.arquivos_grf_impressao (id_arquivos_grf_impressao, id_arquivos_grf, descricao_pacote,"
    " nome_arquivo, data_impressao, usuario_impressao, estacao_trabalho, porta_impressao)"
    " VALUES (nextval('tavro_pcp.sq_arquivos_grf_impressao'), :id_arquivos_grf, :descricao_pacote, :nome_arquivo,"
    " localtimestamp(0), trim(session_user), :estacao_trabalho, :porta_impressao)");

// One file to send: its row in the list and its content.
struct Arquivo {
    // Goes through the thread untouched and comes back in both signals, where it indexes Q_GrfItem
    // again.
    int linha;
    QByteArray dados;
};

// Sends the files one by one, all of them in one turn on the printer ports.
class Envio : public QThread {
    Q_OBJECT
public:
    // Takes over the list and its own port string, so run() never reads the window's members from
    // the other thread.
    Envio(std::vector<Arquivo> arquivos, QString porta, QObject* pai)
        : QThread(pai), m_arquivos(std::move(arquivos)), m_porta(std::move(porta))
    {
    }

signals:
    // Emitted inside run(), on the worker thread; the receivers live in the window's thread, so Qt
    // queues the calls and the model is touched only there.
    void estado(int linha, const QString& texto);
    // An empty `erro` means the file was sent.
    void resultado(int linha, const QString& erro);

protected:
    void run() override
    {
        // One turn for the whole package: no label prints between two of its files,
        // before the graphic it uses has arrived.
        auto& secao = tavro::impressao::SecaoImpressaoPorta();
        // The turn number is taken before the waiting text goes out, and the same number must be
        // given to entrar().
        const quint64 vez = secao.senha();
        for (const Arquivo& a : m_arquivos)
            emit estado(a.linha, QStringLiteral("Aguardando a impressora..."));
        secao.entrar(vez);
        for (const Arquivo& a : m_arquivos) {
            emit estado(a.linha, QStringLiteral("Enviando..."));
            QString erro;
            // Caught per file: an exception leaving run() would end the program, and here it would
            // also skip sair(). With three files and a failure in the second, the third is still
            // sent.
            try {
                erro = tavro::impressao::EnviarDadosPorta(a.dados, m_porta);
            } catch (const std::exception& e) {
                erro = QString::fromUtf8(e.what());
            }
            emit resultado(a.linha, erro);
        }
        // Gives the turn back after the last file; the loop has no early exit, so a failed file
        // gets here too.
        secao.sair();
    }

private:
    std::vector<Arquivo> m_arquivos;
    QString m_porta;
};

} // namespace

TF_ImpressaoEtiquetaInternaGRF_Enviar::TF_ImpressaoEtiquetaInternaGRF_Enviar(TF_ImpressaoEtiquetaInternaGRF* pacotes)
    : TF_Single_Form5(pacotes), m_pacotes(pacotes)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaInternaGRF_Enviar"));
    setWindowTitle(QStringLiteral("Selecionar Arquivos"));
    grdGRFItem = new QTableView(Conteudo());
    grdGRFItem->setObjectName(QStringLiteral("grdGRFItem"));
    // The package window's own model, not a copy: ticks and status texts written here show in both
    // places. The view does not own it.
    grdGRFItem->setModel(pacotes->Q_GrfItem);
    grdGRFItem->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdGRFItem->horizontalHeader()->setStretchLastSection(true);
    grdGRFItem->verticalHeader()->hide();
    Memo1 = new QPlainTextEdit(Conteudo());
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto* l = new QVBoxLayout(Conteudo());
    l->addWidget(grdGRFItem, 3);
    l->addWidget(Memo1, 1);
    btnConfirmar = AdicionaBotao(QStringLiteral("btnConfirmar"), QStringLiteral("&Enviar"),
                                 QStringLiteral("Envia .GRF para a Impressora"));
    // Qt does not support exceptions leaving a slot, so the click runs inside tavro::guarda.
    connect(btnConfirmar, &QToolButton::clicked, this, [this] { tavro::guarda([this] { btnConfirmarClick(); }); });
    resize(640, 460);
}

TF_ImpressaoEtiquetaInternaGRF_Enviar::~TF_ImpressaoEtiquetaInternaGRF_Enviar()
{
    // The thread is a child of this window and would be deleted with it; deleting a QThread that
    // is still running crashes, so its end is awaited first.
    if (m_envio)
        m_envio->wait();
}

void TF_ImpressaoEtiquetaInternaGRF_Enviar::closeEvent(QCloseEvent* e)
{
    // The files on their way are not left half sent.
    if (Enviando()) {
        // B_Sair is disabled during a send; this covers the other ways to close, such as the title
        // bar.
        e->ignore();
        return;
    }
    TF_Single_Form5::closeEvent(e);
}

// Leaves the row ticked, unlike a success in Resultado, so another click on Enviar tries the
// failed files again. The count decides the final message in Concluido.
void TF_ImpressaoEtiquetaInternaGRF_Enviar::Falhou(int linha, const QString& erro)
{
    QStandardItemModel* m = m_pacotes->Q_GrfItem;
    Memo1->appendPlainText(QStringLiteral("FALHA: ") + erro + QStringLiteral(". Arquivo ") +
                           m->item(linha, Coluna::ArquivoNome)->text());
    m->item(linha, Coluna::ArquivoStatus)->setText(QStringLiteral("Falhou"));
    ++m_falhas;
}

void TF_ImpressaoEtiquetaInternaGRF_Enviar::btnConfirmarClick()
{
    // The method is public, so the disabled button alone does not prevent a second send.
    if (Enviando())
        return;
    Memo1->clear();
    QStandardItemModel* m = m_pacotes->Q_GrfItem;
    std::vector<int> linhas;
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->item(i, Coluna::ArquivoSelecionado)->checkState() == Qt::Checked)
            linhas.push_back(i);
    if (linhas.empty()) {
        tavro::modal::aviso(QStringLiteral("É Necessário selecionar ao menos um arquivo!"), this);
        return;
    }
    // State of one run: the workstation is read once for all the log records, and the counters of
    // the previous run are dropped.
    m_estacao = NomeEstacao();
    m_falhas = 0;
    m_semRegistro.clear();
    // Graphics never go through a print queue.
    if (sPorta.compare(QLatin1String("GENERIC"), Qt::CaseInsensitive) == 0) {
        // Each ticked row gets its own error box: three rows give three boxes, m_falhas reaches 3
        // and Concluido reports failures.
        for (const int linha : linhas) {
            tavro::modal::erro(QStringLiteral("Porta inválida! (") + sPorta + QLatin1Char(')'), this);
            Falhou(linha, QStringLiteral("Operação abortada"));
        }
        Concluido();
        return;
    }
    std::vector<Arquivo> arquivos;
    for (const int linha : linhas) {
        // One try per file: a row that is missing or cannot be read is marked as failed and the
        // others still go.
        try {
            QSqlQuery q = tavro::executa(
                tavro::Data_Base(), SqlArqGrf,
                {{QStringLiteral("id_arquivos_grf"), m->item(linha, Coluna::ArquivoId)->text().toLongLong()}});
            if (!q.next())
                throw tavro::Erro(QStringLiteral("Arquivo não encontrado"));
            // The content is stored as text; the printer receives it encoded in UTF-8.
            arquivos.push_back({linha, q.value(0).toString().toUtf8()});
        } catch (const tavro::Erro& e) {
            Falhou(linha, e.mensagem());
        }
    }
    // Nothing could be loaded, so no thread is started; m_falhas is above zero and Concluido says
    // so.
    if (arquivos.empty()) {
        Concluido();
        return;
    }
    // The thread has its own copy of sPorta while Resultado logs the member, so sPorta must stay
    // unchanged until the send ends.
    auto* envio = new Envio(std::move(arquivos), sPorta, this);
    m_envio = envio;
    connect(envio, &Envio::estado, this,
            [m](int linha, const QString& texto) { m->item(linha, Coluna::ArquivoStatus)->setText(texto); });
    connect(envio, &Envio::resultado, this, &TF_ImpressaoEtiquetaInternaGRF_Enviar::Resultado);
    // Queued to the same receiver after every `resultado`, so the counts are complete when
    // Concluido runs. m_envio is cleared first, so Enviando() is already false while the final
    // message is open.
    connect(envio, &QThread::finished, this, [this, envio] {
        envio->deleteLater();
        m_envio = nullptr;
        btnConfirmar->setEnabled(true);
        B_Sair()->setEnabled(true);
        Concluido();
    });
    btnConfirmar->setEnabled(false);
    B_Sair()->setEnabled(false);
    envio->start();
}

// Runs in the window's thread through the queued signal, as the widgets and the model require.
void TF_ImpressaoEtiquetaInternaGRF_Enviar::Resultado(int linha, const QString& erro)
{
    QStandardItemModel* m = m_pacotes->Q_GrfItem;
    if (!erro.isEmpty()) {
        Falhou(linha, erro);
        return;
    }
    const QString nome = m->item(linha, Coluna::ArquivoNome)->text();
    Memo1->appendPlainText(QStringLiteral("SUCESSO: Arquivo ") + nome + QStringLiteral(" OK!"));
    // Unticked so that a retry after a partial failure does not send this file again.
    m->item(linha, Coluna::ArquivoSelecionado)->setCheckState(Qt::Unchecked);
    m->item(linha, Coluna::ArquivoStatus)->setText(QStringLiteral("Enviado com sucesso!"));
    // The file reached the printer: a log that cannot be written is said, not counted as a failure.
    try {
        tavro::executa(tavro::Data_Base(), SqlRegistro,
                       {{QStringLiteral("id_arquivos_grf"), m->item(linha, Coluna::ArquivoId)->text().toLongLong()},
                        {QStringLiteral("descricao_pacote"), m->item(linha, Coluna::ArquivoPacote)->text()},
                        {QStringLiteral("nome_arquivo"), nome},
                        {QStringLiteral("estacao_trabalho"), m_estacao},
                        {QStringLiteral("porta_impressao"), sPorta}});
    } catch (const tavro::Erro& e) {
        Memo1->appendPlainText(QStringLiteral("AVISO: o envio do arquivo ") + nome +
                               QStringLiteral(" não foi registrado: ") + e.mensagem());
        // Kept for Concluido, which joins the names in its warning.
        m_semRegistro << nome;
    }
}

// Failures win over missing log records: with one failed file and two unlogged ones only the
// failure message is shown, and the unlogged names are found in Memo1.
void TF_ImpressaoEtiquetaInternaGRF_Enviar::Concluido()
{
    if (m_pacotes->Q_GrfItem->rowCount() > 0)
        grdGRFItem->setCurrentIndex(m_pacotes->Q_GrfItem->index(0, Coluna::ArquivoNome));
    if (m_falhas > 0)
        tavro::modal::aviso(QStringLiteral("Procedimento de Envio concluído com falhas, verifique e tente novamente!"),
                            this);
    else if (!m_semRegistro.isEmpty())
        tavro::modal::aviso(QStringLiteral("Procedimento de Envio concluído! O registro do envio não foi gravado "
                                           "para: ") +
                                m_semRegistro.join(QStringLiteral(", ")) + QLatin1Char('.'),
                            this);
    else
        tavro::modal::informacao(QStringLiteral("Procedimento de Envio concluído!"), this);
    // Comes on failed runs too, so a receiver cannot take it as a sign of success.
    emit envioConcluido();
}

#include "U_ImpressaoEtiquetaInternaGRF_Enviar.moc"
