/*
 * Prints box and pallet labels on worker threads, one thread and one database connection of its
 * own for each run. A run is created on the main thread, and for each label of its quantity it
 * draws a number, checks the label, records the box, links slaughter lots and shelf, and sends the
 * layout to the port or spooler. The state of the current label lives in the run's members; it is
 * reset at the start of each turn and read again by the undo. Recording commits before printing
 * starts, so a print that fails later is compensated by a cancelling transaction and not by a
 * rollback. Messages, progress and station callbacks are handed to the main thread while the run
 * waits for them.
 */
#include "U_GeraEtiquetaTesteira.h"
#include "SecaoPorta.h"

#include "Banco.h"
#include "Configuracao.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"
#include "U_MensagemPadrao.h"
#include "U_PortaImpressao.h"
#include "U_Rotinas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using tavro::Erro;
using tavro::etiqueta::TextoNumero;

namespace {

// Runs not yet deleted (main thread only).
QList<QPointer<TGeraEtiquetaTesteira>>& runs()
{
    // The list lives as long as the program. Its entries are QPointers, which turn null when a run
    // is deleted elsewhere, so the loops over it test each entry before using it.
    static QList<QPointer<TGeraEtiquetaTesteira>> r;
    return r;
}
// True while EncerrarTodas is at work. The worker threads read it in MostrarMensagem while the
// main thread writes it, hence the atomic.
std::atomic<bool> g_encerrando{false};

// The run ends here (the reason was already shown).
struct FimDaExecucao {};

// A box its order item refuses (concluded or paused): the operator's message.
struct ItemRecusado {
    QString mensagem;
    // Font size handed to MostrarMensagem. The default suits the short refusals such as a paused
    // item; the long balance texts are thrown with 18.
    int tamanho = 35;
};

// Main thread: shows the weighing-done panel and hides it 800 ms after the latest
// label that showed it (a timer of the panel's own, restarted by each label).
void MostrarConfirmacaoPesagem(QWidget* painel)
{
    if (!painel)
        return;
    const QString nome = QStringLiteral("tmrOcultaConfirmacaoPesagem");
    // The timer is found again by its name among the panel's direct children, so no pointer to it
    // has to be kept between labels. Only the first label shown on a panel creates one.
    auto* timer = painel->findChild<QTimer*>(nome, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(painel);
        timer->setObjectName(nome);
        timer->setSingleShot(true);
        timer->setInterval(800);
        // The panel is the context of the connection as well as the timer's parent, so neither
        // outlives it.
        QObject::connect(timer, &QTimer::timeout, painel, [p = QPointer<QWidget>(painel)] {
            if (p)
                p->hide();
        });
    }
    painel->show();
    // Starting a timer that is already running restarts its count. With labels at 0 ms and 500 ms
    // the panel hides at 1300 ms, not at 800.
    timer->start();
}

// Every way a box number of the same value may be written (zeros on its left up to the
// column's width), separated by commas; a number that is not all digits as it stands.
QString GrafiasDoNumero(const QString& numero)
{
    constexpr qsizetype largura = 30; // tavro_pcp.lote_entrada.numero_caixa
    const bool digitos =
        !numero.isEmpty() && std::all_of(numero.begin(), numero.end(), [](QChar c) { return c.isDigit(); });
    if (!digitos)
        return numero;
    QString valor = numero;
    // The loop stops at one digit, so "000" becomes "0" and not an empty text.
    while (valor.size() > 1 && valor.front() == QLatin1Char('0'))
        valor.remove(0, 1);
    // The spellings run from the bare value to the full column width. "0012" gives "12", "012",
    // "0012" and so on up to 30 characters, 29 spellings in all; GerarNumeroCaixa compares the
    // whole list with the stored numbers.
    QStringList grafias;
    for (qsizetype n = valor.size(); n <= largura; ++n)
        grafias << valor.rightJustified(n, QLatin1Char('0'));
    return grafias.join(QLatin1Char(','));
}

// Digit positions of a number mask (its first run of '0' and '#', as FormataNumero
// fills it).
qsizetype DigitosMascara(const QString& mascara)
{
    // In the mask "AB0000#X" the run starts at position 2 and ends before position 7, which gives
    // 5 digits. A mask with no such run gives 0, and GerarNumeroCaixa then refuses whatever the
    // sequence returns. This search has to stay in step with the one in FormataNumero, as the
    // width checked here is the width filled there.
    const qsizetype ini = mascara.indexOf(QRegularExpression(QStringLiteral("[0#]")));
    if (ini < 0)
        return 0;
    qsizetype fim = ini;
    while (fim < mascara.size() && (mascara[fim] == u'0' || mascara[fim] == u'#'))
        ++fim;
    return fim - ini;
}

// An invalid date becomes a null variant, so the statement binds NULL and not an empty date text.
QVariant nulo(const QDateTime& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}
// Zero stands for "not given" in the optional columns that use this, so it is stored as NULL and
// not as the number 0.
QVariant nuloSeZero(double v)
{
    return v == 0 ? QVariant() : QVariant(v);
}
// The same rule for a variant. Text that does not read as a number converts to 0 and therefore
// becomes null too.
QVariant nuloSeZero(const QVariant& v)
{
    return v.isNull() || v.toDouble() == 0 ? QVariant() : v;
}
// Blank text counts as empty, but a 0 does not: its text is "0". Identifiers are tested with this
// before they are converted to integers, since a null would otherwise turn into the number 0.
bool vazio(const QVariant& v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Read from the settings at each field-layout label. The same value must encode the print file and
// go to EnviarArquivoPorta with it, which is why the caller reads it once and keeps it.
QByteArray codificacaoArquivo()
{
    std::unique_ptr<QSettings> s(tavro::novaConfiguracao());
    return s->value(QStringLiteral("label/code_page"), QStringLiteral("ISO-8859-1")).toString().toLatin1();
}

} // namespace

namespace tavro::etiqueta {

// The effective user id is part of the name, so users of one machine do not share a folder: user
// id 1000 gets "TAVRO-1000" under the temporary folder.
QString PastaArquivosEtiqueta()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("TAVRO-%1").arg(geteuid()));
}

void CriarPastaArquivosEtiqueta()
{
    // Creates the folder or accepts the one already there, then checks what the name really leads
    // to. The three steps depend on their order: the mode is corrected only after the owner is
    // known to be this user. Each failure throws Erro, which ends the label before a file is
    // opened.
    const QString pasta = PastaArquivosEtiqueta();
    const QByteArray caminho = QFile::encodeName(pasta);
    QDir().mkpath(QDir::tempPath());
    // The folder is made with its restrictive mode from the start, so there is no moment at which
    // it exists with wider rights. A folder that already exists is no error here; the checks below
    // decide about it.
    if (::mkdir(caminho.constData(), 0700) != 0 && errno != EEXIST)
        throw Erro(QStringLiteral("Não foi possível criar a pasta de impressão \"") + pasta + QStringLiteral("\": ") +
                   QString::fromLocal8Bit(std::strerror(errno)));
    // A folder of that name that another user made (or a link to one) is never written to.
    struct stat st {};
    // lstat looks at the name itself and does not follow a link, so a link to a folder fails the
    // S_ISDIR test.
    if (::lstat(caminho.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        throw Erro(QStringLiteral("A pasta de impressão \"") + pasta +
                   QStringLiteral("\" não pertence a este usuário."));
    // The mask 077 picks the rights of group and others. A folder with mode 0755 leaves 055 and is
    // narrowed to 0700; one with 0700 leaves 0 and is not touched.
    if ((st.st_mode & 077) != 0 && ::chmod(caminho.constData(), 0700) != 0)
        throw Erro(QStringLiteral("Não foi possível restringir a pasta de impressão \"") + pasta +
                   QStringLiteral("\" a este usuário."));
}

QString ParteNomeArquivo(const QString& numeroCaixa)
{
    // Everything but ASCII letters, digits, '-' and '_' becomes '_', so a path separator in a box
    // number cannot lead out of the print folder. "12/3 A" becomes "12_3_A". Two numbers may end
    // up with one name; ImprimirLayoutCampos copes with that by opening with NewOnly and renaming.
    QString r = numeroCaixa;
    for (QChar& c : r)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_')
            c = u'_';
    return r;
}

TGeraEtiquetaTesteira* ImprimeEtiquetaPallet(const QVariant& id_pallet, const QVariant& layoutItem,
                                             const QString& porta, double idLinhaProducao)
{
    // Starts the label of a pallet from the main thread. The layout passed in wins over the
    // company's own, and the company comes from the production line. Returns null when the layout
    // is inactive; otherwise the run is already started and deletes itself when it ends.
    const QSqlDatabase db = tavro::Data_Base();
    QVariant empresa, layout = layoutItem;
    {
        QSqlQuery q = tavro::executa(
            db,
            QStringLiteral("SELECT /*PRG# 4902*/ l.codigo_empresa, p.layout_pallet_homogeneo, e.ativo "
                           "  FROM tavro_pcp.linha_producao l "
                           "  LEFT JOIN tavro_pcp.parametros p ON p.codigo_empresa = l.codigo_empresa "
                           "  LEFT JOIN tavro_ven.layout_exp e ON e.id_layout_exp = p.layout_pallet_homogeneo "
                           " WHERE l.id_linha_producao = :id_linha_producao"),
            {{QStringLiteral("id_linha_producao"), idLinhaProducao}});
        if (q.next()) {
            empresa = q.value(0);
            // The company's homogeneous-pallet layout is taken only when the caller gave none.
            if (layout.isNull())
                layout = q.value(1);
        }
    }
    const QVariant ativo = tavro::primeiroValor(db,
                                                QStringLiteral("SELECT /*PRG# 4902*/ ATIVO FROM TAVRO_VEN.LAYOUT_EXP "
                                                               "WHERE ID_LAYOUT_EXP = :ID_LAYOUT"),
                                                {{QStringLiteral("ID_LAYOUT"), layout.toDouble()}});
    // Only an explicit 0 stops the label here. A null passes, and a layout number without a row is
    // then reported by ImprimirLayout inside the run.
    if (!ativo.isNull() && ativo.toInt() == 0) {
        tavro::modal::erro(QStringLiteral("O Layout (") + layout.toString() +
                           QStringLiteral(") encontra-se inativo! Por favor, verifique! "));
        return nullptr;
    }
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.portaImpressora = porta.trimmed();
    e.idLayoutImpressao = layout.toDouble();
    e.idPallet = id_pallet;
    e.codigoEmpresa = empresa;
    e.idLinhaProducao = idLinhaProducao;
    // "ISENTO" marks a label without a box number: Rodar compares with this text and draws no
    // number from the sequence.
    e.numeroCaixa = QStringLiteral("ISENTO");
    return TGeraEtiquetaTesteira::CriarEtq(e, false);
}

// Fills the first run of '0' and '#' in the mask with the rounded value and keeps the text around
// it. 42 with "A-0000" gives "A-0042", and -5 with "000" gives "-005", the sign standing between
// prefix and digits. A mask without such a run is returned unchanged.
QString FormataNumero(double valor, const QString& mascara)
{
    const qsizetype ini = mascara.indexOf(QRegularExpression(QStringLiteral("[0#]")));
    if (ini < 0)
        return mascara;
    qsizetype fim = ini;
    while (fim < mascara.size() && (mascara[fim] == u'0' || mascara[fim] == u'#'))
        ++fim;
    // Only the zeros set the padding; a '#' takes a place in the run but adds no zero. 7 with
    // "##00" gives "07".
    const qsizetype zeros = mascara.mid(ini, fim - ini).count(u'0');
    // Halves round away from zero, so 2.5 gives 3. The padding does not cut: 1234 with "000" gives
    // "1234", and a caller that needs a fixed width must check it first, as GerarNumeroCaixa does.
    const QString n = QString::number(qlonglong(std::llround(std::fabs(valor)))).rightJustified(zeros, u'0');
    return mascara.left(ini) + (valor < 0 ? QStringLiteral("-") : QString()) + n + mascara.mid(fim);
}

} // namespace tavro::etiqueta

// ---------------------------------------------------------------------------------
// Creation and the list of runs

TGeraEtiquetaTesteira* TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq, bool etqInterna)
{
    // The constructor reads what belongs to the main thread, so it has to finish before start().
    // The run is put on the list before it starts, and deletes itself through deleteLater once
    // finished; a caller that keeps the returned pointer should hold it in a QPointer.
    auto* t = new TGeraEtiquetaTesteira(etq, etqInterna);
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    runs().append(t);
    t->start();
    return t;
}

// Prepares a private copy of the label and gathers what the thread needs later: connection
// parameters, company, station name and port ticket. Nothing here opens the run's own connection;
// that happens in run(), on the thread that will use it.
TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna) : etiqueta(etq)
{
    if (etqInterna) {
        // An internal label is printed once and carries its quantity as text. With a quantity of
        // 50 the run makes one label, and PreencheParametros hands 50 to the layout as
        // QUANTIDADE_ETIQUETAS.
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
    } else {
        // Additional parameters belong to internal labels. They are cleared so that values left in
        // the caller's structure do not reach the layout of an ordinary one.
        etiqueta.Q_ParametrosAdicionais.clear();
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
    dataBaseNameThread = etiqueta.dataBaseName.trimmed();
    if (dataBaseNameThread.isEmpty())
        dataBaseNameThread = QStringLiteral("data_base");
    // What the run's own connection copies, read here on the main thread.
    if (dataBaseNameThread.compare(QLatin1String("data_base"), Qt::CaseInsensitive) == 0) {
        // The default connection brings its parameters and its name. AbrirConexao uses the
        // parameters when they name a server and otherwise clones the connection of that name.
        if (DataModule_Library) {
            m_parametros = DataModule_Library->Params();
            m_origem = DataModule_Library->Database1().connectionName();
        }
    } else {
        // Another database name is itself the name of the connection to clone, and no parameters
        // are copied for it.
        m_origem = dataBaseNameThread;
    }
    try {
        // Without a current company the label's own takes its place. It may still be null, and
        // AbrirConexao then leaves the session's company unset.
        m_empresa = EmpresaAtual();
    } catch (const Erro&) {
        m_empresa = etiqueta.codigoEmpresa;
    }
    m_estacao = NomeEstacao();
    // The object's address in hexadecimal makes the name unique among the runs alive, as Qt
    // requires of connections open at the same time.
    m_conexao = QStringLiteral("tavro_etiqueta_%1").arg(quintptr(this), 0, 16);
    // The ticket for the port is taken here, while the label is created, and presented to entrar()
    // when the thread runs. The order of the tickets therefore follows the order of creation and
    // not the order in which the system starts the threads. Spooler labels take no ticket and skip
    // the section.
    if (!etiqueta.usaSpoolImpressora)
        m_senhaPorta = tavro::impressao::SecaoImpressaoPorta().senha();
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira()
{
    // The thread works on this object's members, so it has to end before they are destroyed. The
    // list entry can still be found by its address here, because a QPointer is cleared only later,
    // in the destructor of QObject.
    wait();
    runs().removeAll(this);
}

int TGeraEtiquetaTesteira::RunsEmAndamento()
{
    // A run counts until run() sets FprocessoTerminado, which comes after its connection is closed
    // and before terminou is emitted. A receiver of that signal no longer finds the run in this
    // count.
    int n = 0;
    for (const auto& r : std::as_const(runs()))
        if (r && !r->processoTerminado())
            ++n;
    return n;
}

void TGeraEtiquetaTesteira::PedirFimTodas()
{
    // This only asks. Rodar looks at the request between two labels, so a label already begun is
    // recorded, printed or undone completely before its run stops.
    for (const auto& r : runs())
        if (r)
            r->requestInterruption();
}

void TGeraEtiquetaTesteira::EncerrarTodas()
{
    g_encerrando = true;
    // A copy, because a run takes itself off the list when it is deleted, and that can happen
    // inside the event processing below.
    const auto lista = runs();
    PedirFimTodas();
    // The runs may be waiting for a main-thread step: keep serving them.
    for (const auto& r : lista)
        while (r && !r->isFinished()) {
            // A run blocked in NaTelaPrincipal waits for the main thread to execute its step, so
            // waiting here without serving events would leave both waiting for each other. The run
            // may be deleted while events are processed, which is why the QPointer is tested again
            // before wait().
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (r)
                r->wait(5);
        }
    QCoreApplication::processEvents();
    // Runs that have already deleted themselves are null here, and deleting a null pointer does
    // nothing.
    for (const auto& r : lista)
        delete r.data();
    // Lowered again so that runs created later show their messages to the operator.
    g_encerrando = false;
}

// ---------------------------------------------------------------------------------
// Main-thread steps

void TGeraEtiquetaTesteira::NaTelaPrincipal(const std::function<void()>& passo)
{
    // On the main thread the step is called directly. Queuing it and then waiting for the
    // semaphore would block the very thread that has to execute it.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        passo();
        return;
    }
    QSemaphore feito;
    // The lambda captures the caller's variables by reference. That holds because acquire() below
    // keeps this function, and with it those variables, alive until the step is done.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            // An exception must neither pass through Qt's event loop nor skip the release, which
            // would leave the run waiting for good. The caller therefore does not learn that a
            // queued step failed; a step that cares has to catch by itself, as the pallet step of
            // AtualizarTelaEstacao does.
            try {
                passo();
            } catch (...) {
            }
            feito.release();
        },
        Qt::QueuedConnection);
    feito.acquire();
}

void TGeraEtiquetaTesteira::MostrarMensagem(const QString& texto, int tamanhoFonte, bool somErro)
{
    // The run stands still until the display call returns. Code that holds row locks should roll
    // back or commit before coming here, as the failure branches of GerarLoteEntrada do, or other
    // workstations wait for the operator.
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    if (g_encerrando) { // the module is closing: nobody is there to answer
        qWarning("%s", qPrintable(texto));
        return;
    }
    NaTelaPrincipal([this] { ExibeMensagemPadrao(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro); });
}

void TGeraEtiquetaTesteira::IniciarProgresso()
{
    // The quantity is raised to at least 1, since a maximum of 0 would turn the Qt progress bar
    // into a busy indicator.
    NaTelaPrincipal([this] {
        if (etiqueta.BarraProgressao) {
            etiqueta.BarraProgressao->setMaximum(qMax(1, etiqueta.qtdEtiquetas));
            etiqueta.BarraProgressao->setValue(0);
        }
        if (etiqueta.BarraStatus)
            etiqueta.BarraStatus->showMessage(tavro::impressao::TextoInicioProgresso(qMax(1, etiqueta.qtdEtiquetas)));
    });
}

void TGeraEtiquetaTesteira::AvancarProgresso()
{
    // Touches widgets directly, so it must be called on the main thread. Its caller
    // AtualizarTelaEstacao wraps it in a main-thread step.
    if (etiqueta.BarraProgressao)
        etiqueta.BarraProgressao->setValue(etiqueta.iteracaoEtiquetas);
    if (etiqueta.BarraStatus)
        etiqueta.BarraStatus->showMessage(
            tavro::impressao::TextoProgresso(etiqueta.iteracaoEtiquetas, etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::AtualizarTelaEstacao()
{
    // Progress and the station's refresh callbacks go over in a single step, after each label, a
    // refused one included. They are optional, and the failure of one does not keep the others
    // from being called.
    NaTelaPrincipal([this] {
        AvancarProgresso();
        auto reabrir = [](const std::function<void()>& q) {
            if (!q)
                return;
            try {
                q();
            } catch (...) {
            }
        };
        reabrir(etiqueta.Q_Rastreabilidade);
        reabrir(etiqueta.Q_Resumo);
        if (etiqueta.Q_BuscaPallet) {
            try {
                etiqueta.Q_BuscaPallet();
            } catch (...) {
                // Unlike the other refreshes, a failure here is told to the operator, since it
                // concerns the label of the pallet.
                ExibeMensagemPadrao(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
            }
        }
        reabrir(etiqueta.Q_SaldoProducao);
    });
    // A full pallet concluded before this box went on the next one: it stays concluded
    // whatever becomes of the box.
    if (m_palletCheio != 0 && etiqueta.PalletConcluido) {
        const qint64 pallet = m_palletCheio;
        // Cleared before the callback, so one pallet is announced once even if this method is
        // entered again. The pallet found full comes before the one this box concluded, which is
        // the order in which they were closed.
        m_palletCheio = 0;
        NaTelaPrincipal([this, pallet] { etiqueta.PalletConcluido(pallet); });
    }
    // A pallet this box concluded (and whose box stands: an undone box reopened it).
    if (m_palletConcluido != 0 && etiqueta.PalletConcluido) {
        // CancelarEtiqueta sets this member back to 0 when undoing the box reopened the pallet. A
        // value still here therefore means that the pallet stayed concluded and its label is due.
        const qint64 pallet = m_palletConcluido;
        m_palletConcluido = 0;
        NaTelaPrincipal([this, pallet] { etiqueta.PalletConcluido(pallet); });
    }
}

// ---------------------------------------------------------------------------------
// The run

QSqlQuery& TGeraEtiquetaTesteira::Sql(const QString& sql, const QVariantMap& binds)
{
    // Every statement that goes through here rolls the open transaction back when it fails, before
    // the exception leaves. PostgreSQL refuses further statements in a failed transaction, so a
    // caller that catches the error can go on using the connection. Outside a transaction Desfazer
    // does nothing.
    try {
        return m_sql->abrir(sql, binds);
    } catch (const Erro&) {
        Desfazer();
        throw;
    }
}

bool TGeraEtiquetaTesteira::Iniciar()
{
    // The flag is true only when the transaction really began, and Desfazer relies on it. Callers
    // test the result and throw, because statements sent without a transaction would each be
    // committed on their own.
    m_emTransacao = m_db.transaction();
    return m_emTransacao;
}

bool TGeraEtiquetaTesteira::Confirmar()
{
    // When the commit fails the flag stays set, so that the caller's Desfazer still rolls back.
    if (!m_db.commit())
        return false;
    m_emTransacao = false;
    return true;
}

void TGeraEtiquetaTesteira::Desfazer()
{
    // May be called more than once for one failure: Sql has often rolled back already when the
    // caller's catch block comes here. The flag is lowered first, so the second call finds nothing
    // to do.
    if (!m_emTransacao)
        return;
    m_emTransacao = false;
    m_db.rollback();
}

QVariant TGeraEtiquetaTesteira::Valor(const QString& sql, const QVariantMap& binds)
{
    QSqlQuery& q = Sql(sql, binds);
    // No row and a NULL in the first column both give a null variant. A caller that needs to tell
    // them apart has to use Sql and next(), as MarcarSegundaVia does.
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

bool TGeraEtiquetaTesteira::AbrirConexao()
{
    try {
        // Two ways to a connection: without a server name the named connection is cloned,
        // otherwise a new one is opened from the copied parameters. Both end under m_conexao, the
        // name that run() removes at the end.
        const bool copia = tavro::valorParametro(m_parametros, QStringLiteral("SERVER NAME")).trimmed().isEmpty();
        if (copia) {
            if (m_origem.isEmpty() || !QSqlDatabase::contains(m_origem))
                throw Erro(QStringLiteral("Conexão \"") + dataBaseNameThread + QStringLiteral("\" não encontrada."));
            // This overload takes the source's name and not a QSqlDatabase object, which is the
            // form Qt allows from a thread other than the one that owns the source connection.
            m_db = QSqlDatabase::cloneDatabase(m_origem, m_conexao);
            if (!m_db.open())
                throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("connect"));
        } else {
            m_db = tavro::abrirConexao(m_parametros, m_conexao);
        }
        // The order counts: the prepared statements need the open connection, and the company can
        // be set through Sql only once m_sql exists and the session has been prepared.
        m_sql = std::make_unique<tavro::ConsultasPreparadas>(m_db);
        tavro::prepararSessao(m_db, m_parametros);
        if (!m_empresa.isNull())
            Sql(QStringLiteral("SELECT tavro.pkg_tavro__set_empresa(:empresa)"),
                {{QStringLiteral("empresa"), m_empresa.toDouble()}});
        return true;
    } catch (const Erro& e) {
        MostrarMensagem(QStringLiteral("Problemas ao conectar ao banco de dados para imprimir etiquetas! \r") +
                            e.mensagem(),
                        12, true);
        return false;
    }
}

void TGeraEtiquetaTesteira::run()
{
    // Leaves the port section on each way out of run(). It is built before entrar() and is
    // destroyed after everything else, so another run cannot enter while this one is still
    // printing, closing its connection or emitting its signal.
    struct Saida {
        bool porta;
        ~Saida()
        {
            if (porta)
                tavro::impressao::SecaoImpressaoPorta().sair();
        }
    } saida{!etiqueta.usaSpoolImpressora};
    if (saida.porta)
        tavro::impressao::SecaoImpressaoPorta().entrar(m_senhaPorta);
    FprocessoTerminado = false;
    // The result starts as a refusal and becomes true only through Rodar. A connection that does
    // not open, or an exception, leaves the caller with false.
    etiqueta.retornoValidacaoTesteira = false;
    if (AbrirConexao()) {
        try {
            // FimDaExecucao ends the run quietly, because whoever threw it has shown the message
            // already. The other two exception types are shown here, since nothing further up
            // would report them.
            Rodar();
        } catch (const FimDaExecucao&) {
            etiqueta.retornoValidacaoTesteira = false;
        } catch (const Erro& e) {
            etiqueta.retornoValidacaoTesteira = false;
            MostrarMensagem(e.mensagem(), 12, true);
        } catch (const std::exception& e) {
            etiqueta.retornoValidacaoTesteira = false;
            MostrarMensagem(QString::fromLocal8Bit(e.what()), 12, true);
        }
    }
    // The steps must keep this order: first the statements, then the handle, then the name. Qt
    // expects no query or QSqlDatabase copy to use a connection when removeDatabase is called.
    m_sql.reset();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_conexao))
        QSqlDatabase::removeDatabase(m_conexao);
    FprocessoTerminado = true;
    emit terminou(etiqueta.retornoValidacaoTesteira);
}

void TGeraEtiquetaTesteira::Rodar()
{
    etiqueta.iteracaoEtiquetas = 0;
    // A quantity of zero or less still makes one label.
    if (etiqueta.qtdEtiquetas <= 0)
        etiqueta.qtdEtiquetas = 1;
    IniciarProgresso();
    // A per-piece return run shares the weighed totals out over its labels.
    m_repartirRetorno = etiqueta.etiquetaRetornoMateriaPrima && etiqueta.totalRetorno.pesoLiquido != 0;
    // The interruption request is looked at between labels only, so a label is not left half
    // recorded.
    for (int i = 0; i < etiqueta.qtdEtiquetas && !isInterruptionRequested(); ++i) {
        etiqueta.iteracaoEtiquetas += 1;
        m_indiceEtiqueta = i;
        // The first label keeps the number it was given, and later ones draw a new one. With
        // "00000012" and a quantity of 3, label 0 carries that number and labels 1 and 2 get
        // theirs from the sequence. Runs marked "ISENTO" draw none.
        if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO") && (etiqueta.numeroCaixa.isEmpty() || i > 0)) {
            etiqueta.numeroCaixa = GerarNumeroCaixa();
            if (!m_numeroRecusado.isEmpty()) { // a number that could not be read back: no box
                MostrarMensagem(m_numeroRecusado, 20, true);
                etiqueta.retornoValidacaoTesteira = false;
                throw FimDaExecucao{};
            }
        }
        if (m_repartirRetorno) {
            // The parts are computed from the totals of the run and not from what the previous
            // label left, as pesoLiquido and the tares are overwritten in every turn.
            const auto& t = etiqueta.totalRetorno;
            const int n = etiqueta.qtdEtiquetas;
            etiqueta.pesoLiquido = tavro::etiqueta::ParteDoPeso(t.pesoLiquido, n, i);
            etiqueta.pesoBruto = tavro::etiqueta::ParteDoPeso(t.pesoBruto, n, i);
            etiqueta.tara = tavro::etiqueta::ParteDoPeso(t.tara, n, i);
            etiqueta.taraEmbalagem = tavro::etiqueta::ParteDoPeso(t.taraEmbalagem, n, i);
            etiqueta.taraCaixa = tavro::etiqueta::ParteDoPeso(t.taraCaixa, n, i);
        }
        validouEtq = true;
        etiqueta.retornoValidacaoTesteira = true;
        // From here on the state that CancelarEtiqueta and AtualizarTelaEstacao read is cleared. A
        // value left from the previous label would let the undo of this one cancel the wrong box
        // or reopen an item that this box did not close.
        etiqueta.idLoteEntradaGerado = QVariant();
        etiquetaImpressa = false;
        m_desfeita = false;
        m_contaReprocessamento = QVariant();
        m_itemFechado = false;
        m_ordemFechada = false;
        m_palletConcluido = 0;
        m_palletCheio = 0;
        m_idSegundaVia = QVariant();

        if (etiqueta.validaTesteira)
            validouEtq = ValidarEtiqueta();
        if (etiqueta.etiquetaRetornoMateriaPrima) {
            // The weight still to return falls only after the checks, which compare the balance
            // with what is left including this label. With 30 kg to return and a label of 10 kg,
            // the checks see 30 and the next label sees 20.
            etiqueta.pesoRetornoMateriaPrima -= etiqueta.pesoLiquido;
            etiqueta.qtdeEtiquetaRetorno -= 1;
            // A refused return label ends the whole run, while a refused box label only skips its
            // own recording and printing, and the loop goes on.
            if (!validouEtq) {
                etiqueta.retornoValidacaoTesteira = false;
                return;
            }
        }
        if (validouEtq && etiqueta.geraLoteEntrada) {
            etiqueta.producao = 1;
            GerarLoteEntrada();
        }
        if (etiqueta.atualizaLoteAbate == 1)
            AtualizarLoteAbate();
        if (validouEtq && etiqueta.atualizaPrateleira)
            AtualizarPrateleira();
        if (validouEtq && etiqueta.imprimeTesteira) {
            // The copy is marked before printing and the mark is taken back if the print fails. An
            // Erro from marking itself, such as a limit already reached, leaves the loop before
            // anything is printed.
            if (etiqueta.seta2ViaImpressa)
                MarcarSegundaVia(true);
            bool ok = false;
            try {
                // The secondary layout is tried only after the main one has gone out. When there
                // is no secondary layout the second call returns true and the result is that of
                // the first.
                ok = ImprimirLayout(false) && ImprimirLayout(true);
            } catch (...) { // a missing layout ends the run: the mark goes back first
                if (etiqueta.seta2ViaImpressa)
                    MarcarSegundaVia(false);
                throw;
            }
            if (!ok && etiqueta.seta2ViaImpressa)
                MarcarSegundaVia(false);
        }
        etiqueta.retornoValidacaoTesteira = validouEtq;
        // Comes after printing and its possible undo, so the station's refresh reads the final
        // state of the box, and a pallet is announced only if it is still concluded.
        AtualizarTelaEstacao();
        if (validouEtq) {
            if (etiquetaImpressa || !etiqueta.imprimeTesteira) {
                // Shown now and hidden by the main thread 800 ms later: the run goes on
                // (and the port is free for the next run) meanwhile.
                NaTelaPrincipal([this] { MostrarConfirmacaoPesagem(etiqueta.pnlConfirmaPesagem); });
            } else {
                etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
            }
        } else {
            etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
        }
    }
}

// The checks of a box label before anything of it is recorded, in their order; the
// first that fails shows its message and ends the checks (a return label still has
// its return balance checked). Runs on the run's own connection.
bool TGeraEtiquetaTesteira::ValidarEtiqueta()
{
    const TEtiqueta& e = etiqueta;
    validouEtq = true;
    const QString cr = QStringLiteral("\r");
    const auto data = [](const QDateTime& d) { return d.date().toString(QStringLiteral("dd/MM/yyyy")); };
    // Every refusal goes through here. It lowers validouEtq before showing the message, and the
    // checks that follow test that flag, so normally one message is shown; the return balance at
    // the end is the exception.
    const auto falha = [&](const QString& mensagem, int tamanhoFonte) {
        validouEtq = false;
        MostrarMensagem(mensagem, tamanhoFonte, true);
    };
    // A check whose database errors leave the label passing that check.
    const auto ignorandoErros = [](const std::function<void()>& passo) {
        // An error leaves untouched whatever the step was to set. For the order and lot lookups
        // that means their flags stay false, and the tests after them refuse the label.
        try {
            passo();
        } catch (const Erro&) {
        }
    };
    // Null or blank identifiers stay null, so the queries below find no row, where a conversion
    // would have asked for the row with id 0.
    const QVariant ordem = vazio(e.idTabelaPcp) ? QVariant() : QVariant(e.idTabelaPcp.toLongLong());
    const QVariant item = vazio(e.idItemTabelaPcp) ? QVariant() : QVariant(e.idItemTabelaPcp.toLongLong());
    // Whether the order has been started by production control.
    const auto ordemIniciada = [&]() {
        const QString situacao =
            Valor(QStringLiteral("SELECT /*PRG #8214*/ substr(tavro_pcp.pkg_historico_horas_tabela_pcp__"
                                 "situacao_tabela_pcp(:id_tabela_pcp), 1, 30)"),
                  {{QStringLiteral("id_tabela_pcp"), ordem}})
                .toString();
        return situacao == QLatin1String("Iniciada");
    };
    const QString naoIniciada = QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");

    try {
        // 0. The server's clock, once.
        const QDateTime agora = Valor(QStringLiteral("SELECT localtimestamp(0)")).toDateTime();

        // 1. Piece balance of the order item against the raw material that entered
        // (checked again under the item's lock when the box is recorded).
        if (e.validaPcPrdRastreabilidade) {
            try {
                const QString recusa = RecusaSaldoPecasDaEtiqueta();
                if (!recusa.isEmpty())
                    falha(recusa, 18);
            } catch (const Erro& erro) {
                // The balance could not be read: the label is not issued, and the operator is told why.
                falha(QStringLiteral("Problemas ao verificar a rastreabilidade de peças da Ordem de Produção!") + cr +
                          erro.mensagem(),
                      12);
            }
        }

        if (e.origemProcessoLinha == QLatin1String("T")) {
            // 2. Lines of process "T": the factory code of the box number.
            if (validouEtq && e.imprimeCodigoFabricaCodBar && e.codigoFabricaCodBar.trimmed().isEmpty())
                falha(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! "
                                     "Linha código => ") +
                          TextoNumero(e.idLinhaProducao),
                      20);
        } else if (e.operacaoProcessoTela != QLatin1String("RE") && e.operacaoProcessoTela != QLatin1String("RP")) {
            // 3a. The order and the lot.
            bool temOrdem = false, temLote = false;
            // Both lookups run before either message, and the order's message comes first. The lot
            // is looked up by its text form.
            if (validouEtq) {
                ignorandoErros([&] {
                    temOrdem = !ordem.isNull() &&
                               !Valor(QStringLiteral("SELECT /*PRG #8214*/ ID_TABELA_PCP FROM TAVRO_PCP.TABELA_PCP "
                                                     "WHERE ID_TABELA_PCP = :ID_TABELA_PCP"),
                                      {{QStringLiteral("ID_TABELA_PCP"), ordem}})
                                    .isNull();
                });
                ignorandoErros([&] {
                    temLote = !Valor(QStringLiteral("SELECT /*PRG #8214*/ Numero_Lote FROM TAVRO_PCP.PARAMETRO_LOTE "
                                                    "WHERE Numero_Lote = :Numero_Lote"),
                                     {{QStringLiteral("Numero_Lote"), TextoNumero(e.numeroLote)}})
                                   .isNull();
                });
            }
            if (validouEtq && !temOrdem)
                falha(QStringLiteral("Ordem de Produção não informada!") + cr +
                          QStringLiteral("É necessário Informar!"),
                      24);
            if (validouEtq && !temLote)
                falha(QStringLiteral("Informe o Lote!"), 35);
            if (validouEtq && e.codigoProduto.trimmed().isEmpty())
                falha(QStringLiteral("Informe o Produto!"), 35);
            if (validouEtq && e.qtdPC == 0)
                falha(QStringLiteral("Informe a Quantidade de Peças!"), 35);
            if (validouEtq && e.validaTara && e.tara < 0)
                falha(QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
            if (validouEtq && e.validaPeso && e.pesoLiquido == 0)
                falha(QStringLiteral("Peso inválido!") + cr + QStringLiteral("Peso 0(zerado)!"), 30);
            if (validouEtq && e.validaQtdMinima && e.qtdPC < e.qtdPcMinima)
                falha(QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!") + cr +
                          QStringLiteral("( Mínimo: ") + QString::number(e.qtdPcMinima) + QStringLiteral(" )"),
                      20);
            if (validouEtq && e.validaQtdMaxima && e.qtdPC > e.qtdPcMaxima)
                falha(QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") +
                          QString::number(e.qtdPcMaxima) + QStringLiteral(" )"),
                      20);
            // 3j. The item's state.
            if (validouEtq) {
                try {
                    // The item is read together with its product code, so an item of another
                    // product gives no row. In that case the state is empty and the quantity 0,
                    // and this check lets the label pass.
                    QSqlQuery& q = Sql(QStringLiteral("SELECT /*PRG #8214*/ i.situacao, i.quantidade_produzida "
                                                      "  FROM tavro_pcp.item_tabela_pcp i "
                                                      "  JOIN tavro_ven.produto p ON p.sequencial_produto = "
                                                      "i.sequencial_produto "
                                                      " WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp "
                                                      "   AND p.codigo_produto = :codigo_produto"),
                                       {{QStringLiteral("id_item_tabela_pcp"), item},
                                        {QStringLiteral("codigo_produto"), e.codigoProduto}});
                    // "P" is a paused item and "C" a concluded one. In other states a produced
                    // quantity above zero means that production was entered by hand, which
                    // excludes labels for the same item.
                    QString situacao;
                    double produzida = 0;
                    if (q.next()) {
                        situacao = q.value(0).toString();
                        produzida = q.value(1).toDouble();
                    }
                    q.finish();
                    if (situacao == QLatin1String("P"))
                        falha(QStringLiteral("Item em Pausa!"), 35);
                    else if (situacao == QLatin1String("C"))
                        falha(QStringLiteral("Item já concluído!"), 35);
                    else if (produzida > 0)
                        falha(QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para "
                                             "este produto ") +
                                  e.codigoProduto + QStringLiteral(" e OP ") + e.idTabelaPcp.toString() +
                                  QStringLiteral(" !"),
                              18);
                } catch (const Erro& erro) {
                    falha(erro.mensagem(), 12);
                }
            }
            // 3k. A generic order's item: a return label may not go beyond its target.
            // Items are closed by the box that reaches the target, with the box.
            if (validouEtq && e.OrdemProducaoGenerica && e.etiquetaRetornoMateriaPrima)
                ignorandoErros([&] {
                    if (UltrapassaItem())
                        falha(QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"),
                              35);
                });
            // 3l. The product's description in the label's language.
            if (validouEtq && e.validaIdiomaProduto) {
                // A missing row and a NULL description are refused alike, as Valor gives null for
                // both.
                const QVariant descricao = Valor(
                    QStringLiteral("SELECT /*PRG #8214*/ DESCRICAO FROM TAVRO_VEN.PRODUTO_PCP "
                                   "WHERE SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO AND ID_IDIOMA = :ID_IDIOMA"),
                    {{QStringLiteral("SEQUENCIAL_PRODUTO"), qlonglong(e.sequencialProduto)},
                     {QStringLiteral("ID_IDIOMA"), vazio(e.idIdioma) ? QVariant() : QVariant(e.idIdioma.toInt())}});
                if (descricao.isNull())
                    falha(QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
            }
            // 3m. The weight range of the product.
            if (validouEtq && e.validaPesoMinimoMaximo &&
                (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo))
                falha(QStringLiteral("Peso inválido!") + cr + QStringLiteral("Deve estar entre ") +
                          QString::number(e.pesoMinimo, 'f', 3) + QStringLiteral(" Kg e ") +
                          QString::number(e.pesoMaximo, 'f', 3) + QStringLiteral(" Kg"),
                      23);
        }

        // 4. The production date, at most the stock parameters' days ahead of today.
        if (validouEtq && e.validarDataValidade) {
            ignorandoErros([&] {
                // No parameter row gives 0 days, so the limit is then today by the server's clock.
                // With 2 days on the 10th, a production date of the 12th passes and the 13th is
                // refused. An order without a production date is not checked.
                const int dias = Valor(QStringLiteral("SELECT /*PRG #8214*/ coalesce(pm.dias_futuros_estoque, 0) "
                                                      "  FROM tavro_ven.produto p "
                                                      "  JOIN tavro_mat.material m ON m.id_material = p.id_material "
                                                      "  JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = "
                                                      "m.codigo_almoxarifado "
                                                      "  JOIN tavro_mat.parametro_materiais pm ON pm.codigo_empresa = "
                                                      "a.codigo_empresa "
                                                      " WHERE p.codigo_produto = :codigo_produto"),
                                       {{QStringLiteral("codigo_produto"), e.codigoProduto}})
                                     .toInt();
                const QDate limite = agora.date().addDays(dias);
                if (e.dataProducao.isValid() && e.dataProducao.date() > limite)
                    falha(
                        QStringLiteral("Data de Produção(") + data(e.dataProducao) + QStringLiteral(") inválida!!") +
                            cr +
                            QStringLiteral("A maior data possível setada nos parâmetros de Materiais (parâmetro "
                                           "\"Dias Futuro Estoque\") é ") +
                            limite.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(".") + cr +
                            QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de Produção."),
                        20);
            });
        }
        // 5. The expiry date has not passed.
        if (validouEtq && e.dataValidade.isValid() && e.dataValidade < agora)
            falha(QStringLiteral("Data de Validade(") + data(e.dataValidade) + QStringLiteral(") inválida!!"), 20);
        // 6. Yield control: the order was started by production control.
        const bool rendimento = e.utilizaRendimento && e.origemProcessoLinha == QLatin1String("D");
        if (validouEtq && rendimento && e.operacaoProcessoTela != QLatin1String("RE"))
            ignorandoErros([&] {
                if (!ordemIniciada())
                    falha(naoIniciada, 25);
            });
        // 7. Yield control: the product reaches a raw material through group and family.
        if (validouEtq && rendimento && e.producao == 1)
            ignorandoErros([&] {
                // Only existence matters: the first raw material reached through group and family
                // is enough, hence the constant and LIMIT 1.
                const QVariant materia =
                    Valor(QStringLiteral("SELECT /*PRG #8214*/ 1 "
                                         "  FROM tavro_ven.produto p "
                                         "  JOIN tavro_pcp.grupo g ON g.id_grupo = p.id_grupo "
                                         "  JOIN tavro_pcp.familia f ON f.id_familia = g.id_familia "
                                         "  JOIN tavro_pcp.familia_materia_prima fm ON fm.id_familia = f.id_familia "
                                         "  JOIN tavro_mat.material m ON m.id_material = fm.id_material "
                                         "  JOIN tavro_ven.produto mp ON mp.id_material = m.id_material "
                                         " WHERE p.codigo_produto = :codigo_produto LIMIT 1"),
                          {{QStringLiteral("codigo_produto"), e.codigoProduto}});
                if (materia.isNull())
                    falha(QStringLiteral("Rendimento ativado!!!") + cr + QStringLiteral("Produto ") +
                              e.codigoProduto.trimmed() +
                              QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") + cr +
                              QStringLiteral("Processo abortado!"),
                          25);
            });
        // 8. The balance of the traced reception the box is made from (checked again
        // under the reception's lock when the box is recorded).
        if (validouEtq && !e.idRastreioOrigem.isNull()) {
            // (A return label: the weight still to return, a box: its net weight.)
            const QString recusa = RecusaSaldoRastreioDaEtiqueta();
            if (!recusa.isEmpty())
                falha(recusa, 18);
        }
        // 9. A return label: the order was started by production control.
        if (validouEtq && e.etiquetaRetornoMateriaPrima)
            ignorandoErros([&] {
                if (!ordemIniciada())
                    falha(naoIniciada, 25);
            });
    } catch (const Erro& erro) {
        // A check that could not be made: the label is not issued.
        if (validouEtq)
            falha(erro.mensagem(), 12);
    }

    // 10. A return label: the order's deboning holds enough weight still to return
    // (checked after an earlier failure too).
    if (e.etiquetaRetornoMateriaPrima)
        ignorandoErros([&] {
            // The balance is the weight of the order's deboning, restricted to the piece types the
            // parameters allow for this product, less what the order has already returned. An
            // order with no such deboning gives no row, and the check then lets the label pass.
            QSqlQuery& q = Sql(
                QStringLiteral(
                    "SELECT /*PRG #8214*/ d.id_tabela_pcp, sum(d.peso) - coalesce((SELECT sum(r.peso_retorno) "
                    "  FROM tavro_pec.entrada_desossa_retorno r WHERE r.id_tabela_pcp = d.id_tabela_pcp), 0) "
                    "       AS SALDO_RETORNO "
                    "  FROM tavro_pcp.desossa_pesagem d "
                    "  JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = d.id_lote_entrada "
                    "  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto "
                    " WHERE d.id_tabela_pcp = :ID_TABELA_PCP "
                    "   AND p.id_tipo_peca IN (SELECT r.id_tipo_peca FROM tavro_pcp.parametros_produto_retorno r "
                    "                            JOIN tavro_pcp.parametros pa ON pa.id_parametros = r.id_parametros "
                    "                           WHERE r.sequencial_produto = :SEQUENCIAL_PRODUTO "
                    "                             AND pa.codigo_empresa = :CODIGO_EMPRESA) "
                    " GROUP BY d.id_tabela_pcp ORDER BY 2 DESC"),
                {{QStringLiteral("ID_TABELA_PCP"), ordem},
                 {QStringLiteral("SEQUENCIAL_PRODUTO"), qlonglong(e.sequencialProduto)},
                 {QStringLiteral("CODIGO_EMPRESA"), m_empresa.isNull() ? e.codigoEmpresa : m_empresa}});
            if (!q.next()) {
                q.finish();
                return;
            }
            const double saldo = q.value(1).toDouble();
            q.finish();
            // With a balance of 20 kg and 25.5 kg still to return the label is refused, and the
            // message asks for the missing 5.500 kg. The fixed English locale only formats that
            // number, with a comma for thousands and a point for decimals.
            if (saldo - e.pesoRetornoMateriaPrima < 0) {
                QLocale milhar(QLocale::English);
                falha(QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é "
                                     "necessário que exista ao menos ") +
                          milhar.toString(e.pesoRetornoMateriaPrima - saldo, 'f', 3) +
                          QStringLiteral("Kg lançados na Entrada da Produção !"),
                      25);
            }
        });
    return validouEtq;
}

// The piece balance of the order item against the raw material that entered: the
// refusal when `quantidade` pieces do not fit, else empty.
QString TGeraEtiquetaTesteira::RecusaSaldoPecas(int quantidade)
{
    const TEtiqueta& e = etiqueta;
    // A query without a row gives 0 here, so a positive quantity is then refused.
    const double saldo =
        Valor(QStringLiteral("SELECT /*PRG# 8214*/ QUANTIDADE_PC_RESTANTE "
                             "  FROM tavro_pcp.rastreabilidade_pecas(:CODIGO_PRODUTO, :ID_ITEM_TABELA_PCP)"),
              {{QStringLiteral("CODIGO_PRODUTO"), e.codigoProduto},
               {QStringLiteral("ID_ITEM_TABELA_PCP"), e.idItemTabelaPcp.toDouble()}})
            .toDouble();
    if (saldo >= quantidade)
        return {};
    const QString cr = QStringLiteral("\r");
    return QStringLiteral("Rastreabilidade Ativada para esta OP!") + cr + cr +
           QStringLiteral("Quantidade de Peças informada (") + QString::number(quantidade) +
           QStringLiteral(") ultrapassou a quantidade restante possível(") + TextoNumero(saldo) +
           QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!");
}

// The piece balance for this label: a return label's pieces, then the box's; the same
// check before the item's lock and under it.
QString TGeraEtiquetaTesteira::RecusaSaldoPecasDaEtiqueta()
{
    const TEtiqueta& e = etiqueta;
    // For a return run the number of labels stands for the pieces of the whole run, and is tested
    // first. Only if it fits are the pieces of this one box tested. Used both before and under the
    // item's lock, so that the two checks cannot drift apart.
    QString recusa = e.etiquetaRetornoMateriaPrima ? RecusaSaldoPecas(e.qtdEtiquetas) : QString();
    if (recusa.isEmpty())
        recusa = RecusaSaldoPecas(e.qtdPC);
    return recusa;
}

// The traced reception's balance for this label (a return label: the weight still to
// return, a box: its net weight); the same check before the reception's lock and under it.
QString TGeraEtiquetaTesteira::RecusaSaldoRastreioDaEtiqueta()
{
    const TEtiqueta& e = etiqueta;
    return RecusaSaldoRastreio(e.etiquetaRetornoMateriaPrima ? e.pesoRetornoMateriaPrima : e.pesoLiquido);
}

// The balance of the traced reception the box is made from: the refusal when `peso` kg
// do not fit, else empty.
QString TGeraEtiquetaTesteira::RecusaSaldoRastreio(double peso)
{
    // Only receptions of products measured in kilograms are limited; other units pass. A weight
    // equal to the balance still fits. A database error leaves as an exception, so an unreadable
    // balance does not count as enough.
    const TRastreioOrigem r = BuscarRastreioOrigem(*m_sql, etiqueta.idRastreioOrigem);
    if (r.unidadeMedida.toUpper() != QLatin1String("KG") || peso <= r.saldoProduzir)
        return {};
    const auto data = [](const QDateTime& d) { return d.date().toString(QStringLiteral("dd/MM/yyyy")); };
    return QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
           QString::number(r.pesoRecepcionado, 'f', 2) + QStringLiteral(" Kg, Quantidade Produzida ") +
           QString::number(r.pesoProduzido, 'f', 2) + QStringLiteral(" Kg. Ordem de Recebimento ") +
           TextoNumero(r.idOrdemRecebimento) + QStringLiteral(" de ") + data(r.dataRecebimento) +
           QStringLiteral(" ID. Rastreio: ") + TextoNumero(r.idRastreioOrigem);
}

// Whether this return label takes the generic order's item beyond its target.
bool TGeraEtiquetaTesteira::UltrapassaItem()
{
    const TEtiqueta& e = etiqueta;
    const bool porUnidade = e.unidadeMedidaProduto == QLatin1String("U");
    // What the label would add to the item: pieces for a product sold by unit, kilograms
    // otherwise. A return label counts its whole run, so 5 labels add 5 units, and a product by
    // weight adds all the weight still to return. The database function compares the sum with the
    // target and answers 1 when it is exceeded.
    double acrescimo = 0;
    if (porUnidade)
        acrescimo = e.etiquetaRetornoMateriaPrima ? e.qtdEtiquetas : 1;
    else
        acrescimo = e.etiquetaRetornoMateriaPrima ? e.pesoRetornoMateriaPrima : e.pesoLiquido;
    return Valor(QStringLiteral("SELECT /*PRG #8214*/ tavro_pcp.pkg_item_tabela_pcp__ultrapassa_alvo("
                                ":id_item_tabela_pcp, :codigo_produto, :por_unidade, :acrescimo)"),
                 {{QStringLiteral("id_item_tabela_pcp"),
                   vazio(e.idItemTabelaPcp) ? QVariant() : QVariant(e.idItemTabelaPcp.toLongLong())},
                  {QStringLiteral("codigo_produto"), e.codigoProduto},
                  {QStringLiteral("por_unidade"), porUnidade ? 1 : 0},
                  {QStringLiteral("acrescimo"), acrescimo}})
               .toInt() == 1;
}

TRastreioOrigem BuscarRastreioOrigem(tavro::ConsultasPreparadas& consultas, const QVariant& id_recepcao_item_rastreado)
{
    TRastreioOrigem r;
    // One join to the boxes of the reception yields both sums. Rows that point to a reception item
    // are received weight; rows without one that belong to a production order and to no return are
    // produced weight. The left join keeps a reception with no boxes yet, with both sums at 0.
    QSqlQuery& q = consultas.abrir(
        QStringLiteral(
            "SELECT /*PRG #8214*/ r.id_recepcao_produto, r.data AS data_recepcao, i.id_recepcao_item_rastreado, "
            "       coalesce(sum(l.peso) FILTER (WHERE l.id_item_recepcao_produto IS NOT NULL), 0) AS recepcionado, "
            "       coalesce(sum(l.peso) FILTER (WHERE l.id_item_recepcao_produto IS NULL "
            "                                      AND l.id_tabela_pcp IS NOT NULL "
            "                                      AND l.id_item_lote_devolucao IS NULL), 0) AS produzido, "
            "       pr.codigo_unidade_medida "
            "  FROM tavro_pcp.recepcao_item_rastreado i "
            "  JOIN tavro_mat.recepcao_produto r ON r.id_recepcao_produto = i.id_recepcao_produto "
            "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = i.sequencial_produto "
            "  LEFT JOIN tavro_pcp.lote_entrada l ON l.id_rastreio_origem = i.id_recepcao_item_rastreado "
            " WHERE i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado "
            "   AND coalesce(i.ignorar_recepcao, 0) = 0 "
            " GROUP BY r.id_recepcao_produto, r.data, i.id_recepcao_item_rastreado, pr.codigo_unidade_medida"),
        {{QStringLiteral("id_recepcao_item_rastreado"),
          id_recepcao_item_rastreado.isNull() ? QVariant() : QVariant(id_recepcao_item_rastreado.toLongLong())}});
    if (q.next()) {
        r.idOrdemRecebimento = q.value(0).toDouble();
        r.dataRecebimento = q.value(1).toDateTime();
        r.idRastreioOrigem = q.value(2).toDouble();
        r.pesoRecepcionado = q.value(3).toDouble();
        r.pesoProduzido = q.value(4).toDouble();
        // Received less produced: 500 kg received and 320 kg produced leave 180 kg. If the query
        // gives no row the structure keeps its defaults.
        r.saldoProduzir = r.pesoRecepcionado - r.pesoProduzido;
        r.unidadeMedida = q.value(5).toString();
    }
    q.finish();
    return r;
}

// ---------------------------------------------------------------------------------
// Box number, box record, slaughter lots, shelves, second copies

QString TGeraEtiquetaTesteira::GerarNumeroCaixa()
{
    // Builds the next number from the sequence, the mask and, where the company wants it, the
    // factory code. A refusal comes back as an empty text with the reason in m_numeroRecusado;
    // Rodar tests that member and not the returned text, so it has to be cleared first.
    m_numeroRecusado.clear();
    const QVariantMap linha{{QStringLiteral("id_linha_producao"), etiqueta.idLinhaProducao}};
    try {
        // Read again for each number, so a change to the line takes effect during a run. If the
        // read fails, the code already in the label is kept.
        etiqueta.codigoFabricaCodBar = Valor(QStringLiteral("SELECT codigo_fabrica FROM tavro_pcp.linha_producao "
                                                            "WHERE id_linha_producao = :id_linha_producao"),
                                             linha)
                                           .toString();
    } catch (const Erro&) {
    }
    try {
        QSqlQuery& p =
            Sql(QStringLiteral("SELECT /*PRG #8214*/ p.formato_numero_caixa, p.imprime_empresa, e.sif "
                               "  FROM tavro_pcp.parametro_numero_etiqueta p "
                               "  JOIN tavro_fis.empresa e ON e.codigo_empresa = p.codigo_empresa "
                               " WHERE p.codigo_empresa = (SELECT codigo_empresa FROM tavro_pcp.linha_producao "
                               "                            WHERE id_linha_producao = :id_linha_producao)"),
                linha);
        QString formato;
        int imprimeEmpresa = 0;
        if (p.next()) {
            formato = p.value(0).toString();
            imprimeEmpresa = p.value(1).toInt();
        }
        p.finish();
        // The factory code takes three digits of the number: anything else is refused
        // before a sequence value is spent.
        QString fabrica;
        if (imprimeEmpresa == 1) {
            const QString codigo = etiqueta.codigoFabricaCodBar.trimmed();
            // A blank code fails the conversion and is refused in the same way as one above 999. A
            // valid one is padded, so 7 becomes "007".
            bool ok = false;
            const int valor = codigo.toInt(&ok);
            if (!ok || valor < 0 || valor > 999) {
                m_numeroRecusado = QStringLiteral("Código de Fábrica inválido para o número da caixa: ") + codigo;
                return {};
            }
            fabrica = tavro::etiqueta::FormataNumero(valor, QStringLiteral("000"));
        }
        const QString padrao =
            etiqueta.mascaraNumeroCaixa.isEmpty() ? QStringLiteral("00000000") : etiqueta.mascaraNumeroCaixa;
        // The company's format comes first, then the mask given with the label, then eight zeros.
        const QString mascara = formato.isEmpty() ? padrao : formato;
        // A number is issued once: a value whose number a live or reversed box already
        // carries (a sequence set back, boxes brought in) is passed over.
        for (int tentativa = 0; tentativa < 1000; ++tentativa) {
            // A sequence value is spent even when it is passed over or the box is undone, because
            // nextval is not taken back by a rollback. Gaps in the numbers are therefore normal.
            const qlonglong sequencial =
                Valor(QStringLiteral("SELECT nextval('tavro_pcp.sq_numero_caixa')")).toLongLong();
            // A value wider than the mask's digits could not be read back by its length.
            const QString digitos = QString::number(sequencial);
            // With the mask "0000" the value 12345 has 5 digits for 4 places and is refused, since
            // FormataNumero would not cut it and the number would come out longer than its format.
            if (digitos.size() > DigitosMascara(mascara)) {
                m_numeroRecusado = QStringLiteral("Número da caixa excede o formato configurado (") + mascara +
                                   QStringLiteral("): ") + digitos;
                return {};
            }
            // The factory code goes behind the masked value: 1234 with eight zeros and the code
            // 007 gives "00001234007".
            const QString numero = tavro::etiqueta::FormataNumero(double(sequencial), mascara) + fabrica;
            // Taken by value: the same number written in another width is the same box.
            const QString grafias = GrafiasDoNumero(numero);
            // Live and reversed boxes are both searched, and the list of spellings is bound twice,
            // once for each table.
            const QVariant usado =
                Valor(QStringLiteral("SELECT /*PRG #8214*/ 1 WHERE EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada "
                                     "WHERE numero_caixa = ANY (string_to_array(:numero_caixa, ','))) OR EXISTS "
                                     "(SELECT 1 FROM tavro_pcp.lote_entrada_estorno "
                                     "WHERE numero_caixa = ANY (string_to_array(:numero_estornado, ',')))"),
                      {{QStringLiteral("numero_caixa"), grafias}, {QStringLiteral("numero_estornado"), grafias}});
            if (usado.isNull())
                return numero;
        }
        // After 1000 values that all belong to other boxes the search gives up and does not keep
        // the operator waiting.
        m_numeroRecusado = QStringLiteral("Não há número de caixa livre: os próximos números da sequência já "
                                          "pertencem a outras caixas.");
        return {};
    } catch (const Erro&) {
        return {};
    }
}

void TGeraEtiquetaTesteira::GerarLoteEntrada()
{
    // Records the box and everything that belongs to it in one transaction. The locks are taken
    // item first and traced reception second; code that locks the same rows should keep that
    // order, or two workstations could block each other. A refusal throws ItemRecusado, so the
    // rollback sits in one place.
    const TEtiqueta& e = etiqueta;
    // The box counts for its order item (lines other than carcass rails, production
    // operations): the item is locked before the box exists, so that workstations
    // labelling the same item take turns, and it is checked again under the lock.
    const bool controlaItem = e.origemProcessoLinha != QLatin1String("T") && !vazio(e.idItemTabelaPcp) &&
                              e.operacaoProcessoTela != QLatin1String("RE") &&
                              e.operacaoProcessoTela != QLatin1String("RP");
    const QVariant item = controlaItem ? QVariant(e.idItemTabelaPcp.toLongLong()) : QVariant();
    // Kept in local variables until the commit has succeeded. Only then do they reach the members,
    // so that the undo never reopens something whose closing was rolled back.
    int fechados = 0;
    qint64 concluido = 0, cheio = 0;
    try {
        if (!Iniciar())
            throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("BEGIN"));
        const QVariant id = Valor(QStringLiteral("SELECT nextval('tavro_pcp.sq_lote_entrada')"));
        // Set before the insert, so the failure branches have an id to hand to CancelarEtiqueta
        // for the logged motive.
        etiqueta.idLoteEntradaGerado = id;
        if (controlaItem) {
            // FOR UPDATE holds the item until commit or rollback. A second workstation waits here
            // and then reads the state that the first one left, which the checks made before the
            // lock could not know.
            const QString situacao =
                Valor(QStringLiteral("SELECT /*PRG #8214*/ situacao FROM tavro_pcp.item_tabela_pcp "
                                     "WHERE id_item_tabela_pcp = :id_item_tabela_pcp FOR UPDATE"),
                      {{QStringLiteral("id_item_tabela_pcp"), item}})
                    .toString();
            if (situacao == QLatin1String("C"))
                throw ItemRecusado{QStringLiteral("Item já concluído!")};
            if (situacao == QLatin1String("P"))
                throw ItemRecusado{QStringLiteral("Item em Pausa!")};
            // Its order, read under the item's lock: closed or paused at another workstation
            // since the station checked it, it takes no box.
            const QVariant aberta =
                Valor(QStringLiteral("SELECT /*PRG #8214*/ 1 FROM tavro_pcp.item_tabela_pcp i "
                                     "JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp "
                                     "WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp AND t.situacao = 'A' "
                                     "AND t.data_encerramento IS NULL"),
                      {{QStringLiteral("id_item_tabela_pcp"), item}});
            if (aberta.isNull())
                throw ItemRecusado{QStringLiteral("Ordem de Produção inválida!") + QLatin1Char('\r') +
                                   QStringLiteral("Verifique se a OP existe e foi iniciada pelo controle de Produção")};
            // The pallet of a palletised item, chosen under the item's lock; one found
            // already full was concluded on the way (its label is this run's to start).
            if (e.palletEstacao) {
                // The database may choose a pallet other than the one the station had. It has to
                // be known before the insert below, since the box is stored with it.
                QSqlQuery& q = Sql(QStringLiteral("SELECT /*PRG #8214*/ id_pallet, id_pallet_concluido FROM "
                                                  "tavro_pcp.pkg_pallet__escolhe_pallet_caixa(:id_pallet, "
                                                  ":id_item_tabela_pcp, :nome_terminal)"),
                                   {{QStringLiteral("id_pallet"), e.idPallet.toLongLong()},
                                    {QStringLiteral("id_item_tabela_pcp"), item},
                                    {QStringLiteral("nome_terminal"), e.nomeTerminal}});
                if (q.next()) {
                    // The label's pallet is replaced, so later labels of this run start from the
                    // chosen one.
                    etiqueta.idPallet = q.value(0);
                    cheio = q.value(1).isNull() ? 0 : q.value(1).toLongLong();
                }
                q.finish();
            }
            // The item's piece balance, read again under its lock: a box of another
            // workstation recorded since this one was checked counts.
            if (e.validaTesteira && e.validaPcPrdRastreabilidade) {
                // Only the read made under the lock is binding. Two stations may both have passed
                // the earlier check with the same remaining pieces, and the second is refused
                // here.
                const QString recusa = RecusaSaldoPecasDaEtiqueta();
                if (!recusa.isEmpty())
                    throw ItemRecusado{recusa, 18};
            }
        }
        // The traced reception's balance, under the reception's lock (boxes of every item
        // and workstation draw on it).
        if (e.validaTesteira && !e.idRastreioOrigem.isNull()) {
            // The value that is read is of no interest; the query is there for its lock. The
            // balance must be read after it, so that a box of another workstation is either
            // counted or still waiting.
            Valor(QStringLiteral("SELECT /*PRG #8214*/ 1 FROM tavro_pcp.recepcao_item_rastreado "
                                 "WHERE id_recepcao_item_rastreado = :id_recepcao_item_rastreado FOR UPDATE"),
                  {{QStringLiteral("id_recepcao_item_rastreado"), e.idRastreioOrigem.toLongLong()}});
            const QString recusa = RecusaSaldoRastreioDaEtiqueta();
            if (!recusa.isEmpty())
                throw ItemRecusado{recusa, 18};
        }
        // Zero stands for "not given" in the optional references and becomes NULL through
        // nuloSeZero, while invalid dates become NULL through nulo. An empty box number is stored
        // as NULL as well.
        Sql(QStringLiteral(
                "INSERT /*PRG #8214*/ INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                "sequencial_produto, peso, tipo_movimento, especie_movimento, id_parametro_lote, data_validade, "
                "quantidade, "
                "tipo_embalagem, tara_total, reimpressao, producao, reprocessamento, tara_embalagem, tara_caixa, "
                "id_tabela_pcp, "
                "id_item_tabela_pcp, id_idioma, data_impressa, data_abate, data_congelamento, id_lote_anterior, sexo, "
                "codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, sequencial_pedido, id_pallet, "
                "nome_terminal, peso_padrao_real, id_processo, agruparprocesso, utiliza_processo_producao, qtde_vara, "
                "id_recipiente_industrial, tara_total_vara, peso_recipiente, id_recepcao_origem, id_rastreio_origem) "
                "VALUES (:id, :numero_caixa, CAST(:data_producao AS date), :sequencial_produto, :peso, "
                ":tipo_movimento, "
                ":especie_movimento, :id_parametro_lote, CAST(:data_validade AS date), :quantidade, :tipo_embalagem, "
                ":tara, "
                ":reimpressao, :producao, :reprocessamento, :tara_embalagem, :tara_caixa, :id_tabela_pcp, "
                ":id_item_tabela_pcp, :id_idioma, CAST(:data_impressa AS date), CAST(:data_abate AS date), "
                "CAST(:data_congelamento AS date), :id_lote_anterior, :sexo, :codigo_sif, :id_local_producao, "
                ":id_linha_producao, :id_ordem_venda, :sequencial_pedido, :id_pallet, :nome_terminal, "
                ":peso_padrao_real, "
                ":id_processo, :agruparprocesso, :utiliza_processo_producao, :qtde_vara, :id_recipiente_industrial, "
                ":tara_total_vara, :peso_recipiente, :id_recepcao_origem, :id_rastreio_origem)"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("numero_caixa"), e.numeroCaixa.isEmpty() ? QVariant() : QVariant(e.numeroCaixa)},
             {QStringLiteral("data_producao"), nulo(e.dataProducao)},
             {QStringLiteral("sequencial_produto"), e.sequencialProduto},
             {QStringLiteral("peso"), e.pesoLiquido},
             {QStringLiteral("tipo_movimento"), e.tipoMovimento},
             {QStringLiteral("especie_movimento"), e.especieMovimento},
             {QStringLiteral("id_parametro_lote"), e.idParametroLote},
             {QStringLiteral("data_validade"), nulo(e.dataValidade)},
             {QStringLiteral("quantidade"), e.qtdPC},
             {QStringLiteral("tipo_embalagem"), e.tipoEmbalagem},
             {QStringLiteral("tara"), e.tara},
             {QStringLiteral("reimpressao"), e.reimpressao},
             {QStringLiteral("producao"), e.producao},
             {QStringLiteral("reprocessamento"), e.reprocessamento},
             {QStringLiteral("tara_embalagem"), e.taraEmbalagem},
             {QStringLiteral("tara_caixa"), e.taraCaixa},
             {QStringLiteral("id_tabela_pcp"), e.idTabelaPcp},
             {QStringLiteral("id_item_tabela_pcp"), e.idItemTabelaPcp},
             {QStringLiteral("id_idioma"), e.idIdioma},
             {QStringLiteral("data_impressa"), nulo(e.dataImpressa)},
             {QStringLiteral("data_abate"), e.dataAbate},
             {QStringLiteral("data_congelamento"), e.dataCongelamento},
             {QStringLiteral("id_lote_anterior"), e.idLoteAnteriorRep},
             {QStringLiteral("sexo"), e.sexo},
             {QStringLiteral("codigo_sif"), e.codigoSif},
             {QStringLiteral("id_local_producao"), e.idLocalProducao},
             {QStringLiteral("id_linha_producao"), e.idLinhaProducao},
             {QStringLiteral("id_ordem_venda"), e.idOrdemVenda},
             {QStringLiteral("sequencial_pedido"), e.sequencialPedido},
             {QStringLiteral("id_pallet"), e.idPallet},
             {QStringLiteral("nome_terminal"), e.nomeTerminal},
             {QStringLiteral("peso_padrao_real"), nuloSeZero(e.pesoPadraoReal)},
             {QStringLiteral("id_processo"), nuloSeZero(e.idProcesso)},
             {QStringLiteral("agruparprocesso"), e.agruparProcesso},
             {QStringLiteral("utiliza_processo_producao"), e.utilizaProcessoProducao ? 1 : 0},
             {QStringLiteral("qtde_vara"), e.qtdeVara},
             {QStringLiteral("id_recipiente_industrial"), nuloSeZero(e.idRecipienteIndustrial)},
             {QStringLiteral("tara_total_vara"), e.taraTotalVara},
             {QStringLiteral("peso_recipiente"), e.pesoRecipiente},
             {QStringLiteral("id_recepcao_origem"), nuloSeZero(e.idRecepcaoOrigem)},
             {QStringLiteral("id_rastreio_origem"), nuloSeZero(e.idRastreioOrigem)}});
        // The weighing behind the box, with the box (a per-piece run: each label's share).
        if (!e.evidenciaPesagem.origem.isEmpty()) {
            // Stored in the same transaction, so a box does not stand without its weighing nor a
            // weighing without its box.
            const TEvidenciaPesagem& ev = e.evidenciaPesagem;
            // The weighing covers the whole return run, so its weights are divided by the same
            // function and index as the weights of the label. The record and the printed label
            // then agree.
            const auto parte = [&](double total) {
                return m_repartirRetorno ? tavro::etiqueta::ParteDoPeso(total, e.qtdEtiquetas, m_indiceEtiqueta)
                                         : total;
            };
            Sql(QStringLiteral("INSERT /*PRG #8214*/ INTO tavro_pcp.lote_entrada_pesagem (id_lote_entrada, origem, "
                               "quadro, marca, porta, peso_bruto, tara, peso_liquido, estabilidade, leituras_iguais, "
                               "data_leitura) VALUES (:id_lote_entrada, :origem, :quadro, :marca, :porta, "
                               ":peso_bruto, :tara, :peso_liquido, :estabilidade, :leituras_iguais, "
                               "CAST(:data_leitura AS timestamp(3)))"),
                {{QStringLiteral("id_lote_entrada"), id},
                 {QStringLiteral("origem"), ev.origem},
                 {QStringLiteral("quadro"),
                  ev.quadro.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(ev.quadro)},
                 {QStringLiteral("marca"), ev.marca},
                 {QStringLiteral("porta"), ev.porta},
                 {QStringLiteral("peso_bruto"), parte(ev.pesoBruto)},
                 {QStringLiteral("tara"), parte(ev.tara)},
                 {QStringLiteral("peso_liquido"), parte(ev.pesoLiquido)},
                 {QStringLiteral("estabilidade"), ev.estabilidade},
                 {QStringLiteral("leituras_iguais"), ev.leiturasIguais},
                 {QStringLiteral("data_leitura"), nulo(ev.quando)}});
        }
        if (e.reprocessamento == 1)
            m_contaReprocessamento = Valor(QStringLiteral("SELECT tavro_pcp.pkg_lote_entrada__reprocessar(:id)"),
                                           {{QStringLiteral("id"), e.idLoteAnteriorRep}});
        // Each internal label goes with this box only while it is free: one taken by a box
        // of another workstation since it was read undoes this box.
        for (const qlonglong interna : e.Q_EtiquetaInterna) {
            // The condition in the WHERE clause does the check and the change in one statement. If
            // another box took the label first, no row is changed and the count is not 1.
            if (Sql(QStringLiteral("UPDATE /*PRG #8214*/ tavro_pcp.etiqueta_interna SET id_lote_entrada = :id "
                                   "WHERE id_etiqueta_interna = :interna AND coalesce(id_lote_entrada, 0) = 0"),
                    {{QStringLiteral("id"), id}, {QStringLiteral("interna"), interna}})
                    .numRowsAffected() != 1) {
                // Read only to name the box that holds the internal label in the message. The
                // exception then undoes this box with all its internal labels.
                const QVariant caixa =
                    Valor(QStringLiteral("SELECT /*PRG #8214*/ coalesce(l.numero_caixa, '') "
                                         "FROM tavro_pcp.etiqueta_interna e "
                                         "LEFT JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = e.id_lote_entrada "
                                         "WHERE e.id_etiqueta_interna = :interna"),
                          {{QStringLiteral("interna"), interna}});
                throw ItemRecusado{QStringLiteral("Etiqueta interna já foi lida já na montagem da caixa ( ") +
                                   caixa.toString() + QStringLiteral(")!")};
            }
        }
        if (e.geraProducaoAutomatica) {
            // A pre-label makes one box: locked, and checked again under the lock.
            if (e.PreEtiquetaID > 0) {
                // The lock makes two stations that read the same pre-label take turns, so the
                // second finds the production record of the first in the query that follows.
                const QVariant produtoPre =
                    Valor(QStringLiteral("SELECT /*PRG #8214*/ sequencial_produto FROM tavro_pcp.pre_etiqueta "
                                         "WHERE id_pre_etiqueta = :pre FOR UPDATE"),
                          {{QStringLiteral("pre"), e.PreEtiquetaID}});
                // The pre-label belongs to a product of its own: never the box of another.
                if (!produtoPre.isNull() && qlonglong(produtoPre.toDouble()) != qlonglong(e.sequencialProduto))
                    throw ItemRecusado{QStringLiteral("ERROR_0004: Código não gerado no encaixotamento para o "
                                                      "produto ") +
                                       e.codigoProduto + QStringLiteral(" (Pré-Etiqueta de outro produto)")};
                if (!Valor(QStringLiteral("SELECT /*PRG #8214*/ id_lote_entrada FROM tavro_pcp.producao_automatica "
                                          "WHERE id_pre_etiqueta = :pre AND id_lote_entrada IS NOT NULL LIMIT 1"),
                           {{QStringLiteral("pre"), e.PreEtiquetaID}})
                         .isNull())
                    throw ItemRecusado{
                        QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)")};
            }
            // Joins the reading, the pieces with at least two digits and the weight in grams. A
            // reading "ABC" with 5 pieces and 12.345 kg gives "ABC%05%12345g".
            const QString plc = e.PreEtiquetasLeitura + QLatin1Char('%') +
                                tavro::etiqueta::FormataNumero(e.PreEtiquetaQtdePecas, QStringLiteral("00")) +
                                QLatin1Char('%') + QString::number(e.pesoLiquido * 1000, 'g', 15) + QLatin1Char('g');
            Sql(QStringLiteral(
                    "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
                    "id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, usuario_criacao, string_plc, "
                    "mensagem_erro, id_tabela_pcp, origem_automatica) "
                    "VALUES (nextval('tavro_pcp.sq_producao_automatica'), :linha, :pre, :id, :data, "
                    "localtimestamp(0), session_user, :plc, 'Gerado Lote Entrada (Saída de Produção)', :op, 0)"),
                {{QStringLiteral("linha"), e.idLinhaProducao},
                 {QStringLiteral("pre"), e.PreEtiquetaID},
                 {QStringLiteral("id"), id},
                 {QStringLiteral("data"), nulo(e.dataProducao)},
                 {QStringLiteral("plc"), plc},
                 {QStringLiteral("op"), e.idTabelaPcp}});
        }
        // The pallet concluded by the box that fills it.
        if (controlaItem && e.palletEstacao && !vazio(e.idPallet) &&
            Valor(QStringLiteral("SELECT /*PRG #8214*/ tavro_pcp.pkg_pallet__conclui_pallet_estacao(:id_pallet, 1)"),
                  {{QStringLiteral("id_pallet"), e.idPallet.toLongLong()}})
                    .toInt() == 1)
            concluido = e.idPallet.toLongLong();
        // The item, and then its order, closed when this box reaches the item's target.
        if (controlaItem)
            fechados = Valor(QStringLiteral("SELECT /*PRG #8214*/ "
                                            "tavro_pcp.pkg_item_tabela_pcp__fechar_item_produzido("
                                            ":id_item_tabela_pcp, :por_unidade, :id_lote_entrada)"),
                             {{QStringLiteral("id_item_tabela_pcp"), item},
                              {QStringLiteral("id_lote_entrada"), id},
                              {QStringLiteral("por_unidade"), e.unidadeMedidaProduto == QLatin1String("U") ? 1 : 0}})
                           .toInt();
        // Locks, box, weighing, pallet and item closing become visible to others together here.
        if (!Confirmar())
            throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("COMMIT"));
    } catch (const ItemRecusado& recusa) {
        // The item was closed or paused meanwhile (another workstation): no box.
        Desfazer();
        // The rollback took the reprocessing back as well. Without this reset CancelarEtiqueta
        // would try to undo it a second time.
        m_contaReprocessamento = QVariant();
        MostrarMensagem(recusa.mensagem, recusa.tamanho, true);
        CancelarEtiqueta(QStringLiteral("05-") + recusa.mensagem);
        etiqueta.retornoValidacaoTesteira = false;
        throw FimDaExecucao{};
    } catch (const Erro& erro) {
        // Nothing of the box reached the database: the undo only logs the motive.
        Desfazer();
        // Cleared for the same reason as in the branch above: the entry it refers to went with the
        // rollback.
        m_contaReprocessamento = QVariant();
        const QString msg = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + erro.mensagem();
        MostrarMensagem(msg, 12, true);
        CancelarEtiqueta(QStringLiteral("05-") + msg);
        etiqueta.retornoValidacaoTesteira = false;
        throw FimDaExecucao{};
    }
    // What the box closed, so that its undo opens it again.
    m_itemFechado = fechados >= 1;
    // The closing function answers with a level: 0 closed nothing, 1 closed the item, 2 closed the
    // item and its order. A 2 therefore sets both members.
    m_ordemFechada = fechados == 2;
    m_palletConcluido = concluido;
    m_palletCheio = cheio;
    // Called only after the commit, so the list of internal labels is read again with the ones
    // this box took already assigned.
    if (e.Q_EtiquetaInternaReabrir)
        NaTelaPrincipal(e.Q_EtiquetaInternaReabrir);
}

void TGeraEtiquetaTesteira::AtualizarLoteAbate()
{
    // Rodar calls this without testing the label first, so a refused label has to be turned away
    // here.
    if (!validouEtq)
        return;
    std::vector<TLoteAbateEtiqueta> lista;
    // The swap leaves the label's list empty, so the lots are linked to the first accepted label
    // of the run and not again to the ones after it.
    lista.swap(etiqueta.listaLoteAbate); // the run owns and frees the list
    try {
        // All links of the box or none.
        if (!Iniciar())
            throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("BEGIN"));
        for (const TLoteAbateEtiqueta& l : lista)
            Sql(QStringLiteral("SELECT tavro_pcp.pkg_lote_entrada__adicionar_lote_abate(:id, :lote, :quantidade)"),
                {{QStringLiteral("id"), etiqueta.idLoteEntradaGerado},
                 {QStringLiteral("lote"), l.idLoteAbate},
                 {QStringLiteral("quantidade"), l.quantidadePeca}});
        if (!Confirmar())
            throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("COMMIT"));
    } catch (const Erro& erro) {
        // The box was committed earlier, in a transaction of its own, and this rollback removes
        // only the links. CancelarEtiqueta is what takes the box itself away, with "06-" in front
        // of the motive.
        Desfazer();
        const QString msg = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + erro.mensagem();
        MostrarMensagem(msg, 12, true);
        CancelarEtiqueta(QStringLiteral("06-") + msg);
        etiqueta.retornoValidacaoTesteira = false;
        throw FimDaExecucao{};
    }
}

void TGeraEtiquetaTesteira::AtualizarPrateleira()
{
    // Runs without an explicit transaction, as it is a single statement. A failure does not end
    // the run: the box is cancelled, the flag keeps Rodar from printing it, and the loop goes on
    // to the next label.
    try {
        Sql(QStringLiteral("SELECT tavro_pcp.pkg_prateleira__atualizar(:tipo_prateleira, :sequencial_produto, "
                           ":numero_caixa)"),
            {{QStringLiteral("tipo_prateleira"), etiqueta.tipoPrateleira},
             {QStringLiteral("sequencial_produto"), qlonglong(etiqueta.sequencialProduto)},
             {QStringLiteral("numero_caixa"), etiqueta.numeroCaixa}});
    } catch (const Erro& erro) {
        CancelarEtiqueta(QStringLiteral("01-") + erro.mensagem());
        // The box is gone: its label must not print.
        validouEtq = false;
        MostrarMensagem(QStringLiteral("Problemas ao atualizar a prateleira da caixa! \r") + erro.mensagem(), 12, true);
    }
}

void TGeraEtiquetaTesteira::MarcarSegundaVia(bool marcada)
{
    // The mark and the copy's row are written together, with the box's id, and undone
    // together when the label does not print (the mark back to what it was).
    if (!Iniciar())
        throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("BEGIN"));
    // One method both sets the mark and takes it back, so that the two stay mirror images. Every
    // failure, a refusal included, rolls back and goes on to the caller.
    try {
        if (marcada) {
            // Without an id the box is found by its number. Where several rows share the number,
            // those not cancelled come first, and among them the newest.
            QVariant id = etiqueta.idLoteEntrada;
            if (vazio(id))
                id = Valor(QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada"
                                          " WHERE numero_caixa = :numero_caixa"
                                          " ORDER BY coalesce(cancelado, 0), id_lote_entrada DESC LIMIT 1"),
                           {{QStringLiteral("numero_caixa"), etiqueta.numeroCaixa}});
            // Locking the box makes the count of copies below reliable: two stations asking for
            // the last permitted copy take turns, and the second one sees the row of the first.
            QSqlQuery& caixa = Sql(QStringLiteral("SELECT segunda_via FROM tavro_pcp.lote_entrada"
                                                  " WHERE id_lote_entrada = :id FOR UPDATE"),
                                   {{QStringLiteral("id"), id.toLongLong()}});
            if (vazio(id) || !caixa.next())
                throw Erro(QStringLiteral("A Etiqueta ") + etiqueta.numeroCaixa +
                           QStringLiteral(" não existe mais (estornada ou cancelada): a 2ª via não foi impressa."));
            // Remembered for the way back, as a box already marked by an earlier copy must stay
            // marked when this copy fails.
            m_segundaViaAnterior = caixa.value(0).toInt();
            caixa.finish();
            // A negative limit means no limit. With a limit of 2 and two copies recorded, the
            // third is refused. A box that is not marked yet is not counted.
            if (etiqueta.limiteSegundaVia >= 0 && m_segundaViaAnterior != 0 &&
                Valor(QStringLiteral("SELECT count(*) FROM tavro_pcp.segunda_via WHERE id_lote_entrada = :id"),
                      {{QStringLiteral("id"), id.toLongLong()}})
                        .toInt() >= etiqueta.limiteSegundaVia)
                throw Erro(QStringLiteral("A quantidade permitida de 2° Via para etiqueta \"") +
                           etiqueta.numeroCaixa.trimmed() + QStringLiteral("\" foi atingida. Limite: ") +
                           QString::number(etiqueta.limiteSegundaVia));
            Sql(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = 1 WHERE id_lote_entrada = :id"),
                {{QStringLiteral("id"), id.toLongLong()}});
            // The id of the new row is kept, and the way back deletes exactly this copy. A missing
            // reason is bound as a typed null.
            m_idSegundaVia = Valor(
                QStringLiteral("INSERT INTO tavro_pcp.segunda_via (id_lote_entrada, id_motivo_segunda_via, "
                               "estacao) VALUES (:id_lote_entrada, :id_motivo, :estacao) RETURNING id_segunda_via"),
                {{QStringLiteral("id_lote_entrada"), id.toLongLong()},
                 {QStringLiteral("id_motivo"), vazio(etiqueta.idMotivoSegundaVia)
                                                   ? QVariant(QMetaType::fromType<qlonglong>())
                                                   : QVariant(etiqueta.idMotivoSegundaVia.toLongLong())},
                 {QStringLiteral("estacao"), etiqueta.nomeTerminal}});
            m_idLoteSegundaVia = id;
        } else if (!m_idSegundaVia.isNull()) {
            // Under the box's lock, as the mark was taken: a copy that another workstation
            // printed meanwhile (its mark found this one's) keeps the box marked.
            Sql(QStringLiteral("SELECT 1 FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id FOR UPDATE"),
                {{QStringLiteral("id"), m_idLoteSegundaVia.toLongLong()}})
                .finish();
            // Deleted before the update, because the update asks whether copies remain and must
            // not find this one.
            Sql(QStringLiteral("DELETE FROM tavro_pcp.segunda_via WHERE id_segunda_via = :id"),
                {{QStringLiteral("id"), m_idSegundaVia}});
            // If another copy exists the box stays marked; otherwise the mark returns to what it
            // was before. The box id is bound under two names, once for the inner query and once
            // for the outer condition.
            Sql(QStringLiteral("UPDATE tavro_pcp.lote_entrada SET segunda_via = CASE WHEN EXISTS ("
                               "SELECT 1 FROM tavro_pcp.segunda_via s WHERE s.id_lote_entrada = :id_caixa) THEN 1"
                               " ELSE :anterior END WHERE id_lote_entrada = :id"),
                {{QStringLiteral("anterior"), m_segundaViaAnterior},
                 {QStringLiteral("id_caixa"), m_idLoteSegundaVia.toLongLong()},
                 {QStringLiteral("id"), m_idLoteSegundaVia.toLongLong()}});
            m_idSegundaVia = QVariant();
        }
        if (!Confirmar())
            throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("COMMIT"));
    } catch (...) {
        Desfazer();
        throw;
    }
}

void TGeraEtiquetaTesteira::CancelarEtiqueta(const QString& motivo)
{
    // One undo for each label. A failed field layout can come here with "03-" and again with "04-"
    // at the end; the first motive is the one that is logged, and the second call changes nothing.
    if (m_desfeita)
        return;
    m_desfeita = true;
    const QVariant gerado = etiqueta.idLoteEntradaGerado;
    // The undo follows what the label was set to do. One that recorded nothing, such as a plain
    // reprint, leaves without opening a transaction.
    const bool prateleira = etiqueta.atualizaPrateleira && !gerado.isNull();
    const bool caixa = etiqueta.geraLoteEntrada && !gerado.isNull();
    const bool reprocessamento = etiqueta.reprocessamento == 1 && !m_contaReprocessamento.isNull();
    if (!prateleira && !caixa && !reprocessamento)
        return;
    // Written to the members only after the commit. If the undo itself fails, they still describe
    // what the box closed.
    bool palletReaberto = false;
    // One transaction: the slot, the box with what it recorded, and the reprocessing.
    if (!Iniciar())
        throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("BEGIN"));
    try {
        // The box's order item before anything of the box, as a reversal of it takes them.
        if (caixa)
            Sql(QStringLiteral("SELECT 1 FROM tavro_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = "
                               "(SELECT id_item_tabela_pcp FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id) "
                               "FOR UPDATE"),
                {{QStringLiteral("id"), gerado}})
                .finish();
        // The shelf slot is released before the box is cancelled, so it no longer points to it.
        if (prateleira)
            Sql(QStringLiteral("UPDATE tavro_pcp.item_prateleira SET id_lote_entrada = NULL "
                               "WHERE id_lote_entrada = :id"),
                {{QStringLiteral("id"), gerado}});
        // Number, product and weight are passed along with the id, since after a rollback in
        // GerarLoteEntrada there is no box row from which they could be read.
        if (caixa)
            Sql(QStringLiteral("SELECT tavro_pcp.pkg_lote_entrada__cancelar_impressao(:id, :motivo, :numero_caixa, "
                               ":sequencial_produto, :peso)"),
                {{QStringLiteral("id"), gerado},
                 {QStringLiteral("motivo"), motivo},
                 {QStringLiteral("numero_caixa"), etiqueta.numeroCaixa},
                 {QStringLiteral("sequencial_produto"), qlonglong(etiqueta.sequencialProduto)},
                 {QStringLiteral("peso"), etiqueta.pesoLiquido}});
        // The pallet is no longer full without the box: open again, unless that would
        // make two open pallets for the item (then it stays concluded, its label due).
        if (caixa && m_palletConcluido != 0 &&
            Valor(QStringLiteral("SELECT tavro_pcp.pkg_pallet__reabre_pallet_desfeito(:id_pallet)"),
                  {{QStringLiteral("id_pallet"), m_palletConcluido}})
                    .toInt() == 1)
            palletReaberto = true;
        // Only an item that this very box closed is opened again, and its order only if it was
        // closed in the same step. An item concluded by other means keeps its state.
        if (caixa && m_itemFechado)
            Sql(QStringLiteral("SELECT tavro_pcp.pkg_item_tabela_pcp__reabrir_item(:id_item_tabela_pcp, "
                               ":reabrir_ordem)"),
                {{QStringLiteral("id_item_tabela_pcp"), etiqueta.idItemTabelaPcp.toLongLong()},
                 {QStringLiteral("reabrir_ordem"), m_ordemFechada ? 1 : 0}});
        // Needs the entry that pkg_lote_entrada__reprocessar returned when the box was recorded.
        // Where that was rolled back the entry is null and this step is left out.
        if (reprocessamento)
            Sql(QStringLiteral(
                    "SELECT tavro_pcp.pkg_lote_entrada__desfazer_reprocessamento(:id, :id_conta_corrente_lote)"),
                {{QStringLiteral("id"), etiqueta.idLoteAnteriorRep},
                 {QStringLiteral("id_conta_corrente_lote"), m_contaReprocessamento}});
        if (!Confirmar())
            throw tavro::ErroBanco(m_db.lastError(), QStringLiteral("COMMIT"));
    } catch (...) {
        Desfazer();
        throw;
    }
    m_contaReprocessamento = QVariant();
    m_itemFechado = false;
    m_ordemFechada = false;
    // With the pallet open again its label must not be printed, and AtualizarTelaEstacao prints
    // none for 0. A pallet that could not be reopened keeps its id and gets its label.
    if (palletReaberto)
        m_palletConcluido = 0;
}

void TGeraEtiquetaTesteira::AtualizarRegistroAbate(const TEtiqueta& etq)
{
    const QVariantMap chave{{QStringLiteral("cracha"), etq.cracha},
                            {QStringLiteral("data_abate"), etq.dataAbate},
                            {QStringLiteral("codigo_empresa"), etq.codigoEmpresa}};
    // Both updates share this condition. Only the first four characters of the tag are compared,
    // so tags that differ after the fourth, like "12345" and "12346", are marked together for the
    // same day and company.
    const QString onde =
        QStringLiteral(" WHERE substr(cracha, 1, 4) = substr(:cracha, 1, 4) "
                       "AND data_abate = CAST(:data_abate AS date) AND codigo_empresa = :codigo_empresa");
    if (etq.seta2ViaImpressa) {
        // A second copy is noted only on records already printed. If there are none, the label
        // counts as the first one and falls through to the ordinary mark below.
        QSqlQuery& q = Sql(QStringLiteral("UPDATE tavro_pec.registro_abate SET segunda_via = 1, "
                                          "usuario_segunda_via = trim(session_user)") +
                               onde + QStringLiteral(" AND imprimiu = 1"),
                           chave);
        if (q.numRowsAffected() > 0)
            return;
    }
    Sql(QStringLiteral("UPDATE tavro_pec.registro_abate SET imprimiu = 1") + onde, chave);
}

// ---------------------------------------------------------------------------------
// Layout parameters

void TGeraEtiquetaTesteira::PreencheParametros(TParametrosEtiquetaList& lista, const QString& sql, bool modelo)
{
    // Offers the label's values to the layout, but adds only those that its SQL declares. `modelo`
    // tells template layouts from field layouts, which differ in a few conversions and in the
    // parameters at the end.
    const QStringList declarados = tavro::etiqueta::ParametrosDeclarados(sql);
    const TEtiqueta& e = etiqueta;
    // The value comes as a function and is called only when the parameter is wanted, so the
    // queries behind CODIGO_EMPRESA, EMPRESA and MAQUINA are not run for layouts that do not use
    // them. A parameter already on the list keeps its value.
    auto add = [&](const char* nome, QMetaType::Type tipo, const std::function<QVariant()>& valor) {
        const QString n = QLatin1String(nome);
        if (declarados.contains(n, Qt::CaseInsensitive) && !lista.GetParam(n))
            lista.Add(n, valor(), tipo);
    };
    using T = QMetaType::Type;
    const T S = QMetaType::QString, I = QMetaType::Int, F = QMetaType::Double, DT = QMetaType::QDateTime;
    // The company of the production line comes first. For a field layout a line without a company
    // falls back to the label's own; for a template the line's answer stands even when it is null.
    auto empresa = [&]() -> QVariant {
        if (e.idLinhaProducao != 0) {
            const QVariant v = Valor(
                QStringLiteral("SELECT codigo_empresa FROM tavro_pcp.linha_producao WHERE id_linha_producao = :id"),
                {{QStringLiteral("id"), e.idLinhaProducao}});
            if (modelo || !vazio(v))
                return v;
        }
        return e.codigoEmpresa;
    };
    add("ID_LOTE_ENTRADA", F, [&] { return e.idLoteEntrada; });
    add("NUMERO_CAIXA", S, [&] { return QVariant(e.numeroCaixa); });
    add("ID_IDIOMA", F, [&] { return e.idIdioma; });
    add("MAQUINA", S, [&] {
        // Finds the scale by the station's name without regard to case. The name was read in the
        // constructor, on the main thread.
        return Valor(QStringLiteral("SELECT id_parametro_balanca FROM tavro_pcp.parametro_balanca "
                                    "WHERE upper(estacao) = upper(:estacao)"),
                     {{QStringLiteral("estacao"), m_estacao}});
    });
    add("DATA_IMPRESSA", DT, [&] { return nulo(e.dataImpressa); });
    add("DATA_PRODUCAO", DT, [&] { return nulo(e.dataProducao); });
    if (modelo)
        add("DATA", DT, [&] { return nulo(e.dataProducao); });
    add("PESO", F, [&] { return QVariant(e.pesoLiquido); });
    add("NUMERO_LOTE", F, [&] { return QVariant(e.numeroLote); });
    add("DATA_VALIDADE", DT, [&] {
        // A field layout receives the expiry date at the start of its day, a template the date
        // with the time it carries.
        return modelo || !e.dataValidade.isValid() ? nulo(e.dataValidade)
                                                   : QVariant(e.dataValidade.date().startOfDay());
    });
    add("QUANTIDADE", F, [&] { return QVariant(e.qtdPC); });
    add("CODIGO_PRODUTO", S, [&] { return QVariant(e.codigoProduto); });
    add("TARA_CAIXA", F, [&] { return QVariant(e.taraCaixa); });
    add("TARA_EMBALAGEM", F, [&] { return QVariant(e.taraEmbalagem); });
    add("PESO_BRUTO", F, [&] { return QVariant(e.pesoBruto); });
    add("PESO_LIQUIDO", F, [&] { return QVariant(e.pesoLiquido); });
    add("SEQUENCIAL_PRODUTO", F, [&] { return QVariant(e.sequencialProduto); });
    add("CODIGO_EMPRESA", F, empresa);
    // In an internal label's template this parameter carries the product's code as text, not the
    // company's number, which is why the type changes as well.
    if (modelo && e.etiquetaInterna)
        add("EMPRESA", S, [&] { return QVariant(e.codigoProduto); });
    else
        add("EMPRESA", F, empresa);
    add("CLIENTE", F, [&] { return e.codigoCliente; });
    add("CODIGO_FABRICA", S, [&] { return QVariant(e.codigoFabricaCodBar); });
    add("PRODUTO_SIMILAR", S, [&] {
        return modelo || e.codigoProdutoSimilar.isNull() ? e.codigoProdutoSimilar
                                                         : QVariant(e.codigoProdutoSimilar.toString());
    });
    add("SEQUENCIAL_PRODUTO_SIMILAR", F, [&] { return e.sequencialProdutoSimilar; });
    add("ID_CARCACA_PESAGEM", F, [&] { return e.idCarcacaPesagem; });
    add("CRACHA", S, [&] { return QVariant(e.cracha); });
    add("DATA_ABATE", DT, [&] { return e.dataAbate; });
    add("EMPRESA_CONECTADA", F, [&] { return m_empresa; });
    add("ID_PALLET", F, [&] { return e.idPallet; });
    add("ID_GANCHEIRA", F, [&] { return e.idGancheira; });
    add("BANDA", I, [&] { return QVariant(e.banda); });
    // Field layouts end here; the parameters below exist for templates only.
    if (!modelo)
        return;
    add("RASTREABILIDADE", S, [&] { return QVariant(e.rastreabilidade); });
    add("ID_TABELA_PCP", F, [&] { return e.idTabelaPcp; });
    add("ID_ITEM_TABELA_PCP", F, [&] { return e.idItemTabelaPcp; });
    if (e.etiquetaInterna) {
        add("REPRESENTANTE", I, [&] { return QVariant(quantidadeEtiquetasInternas); });
        add("QUANTIDADE_ETIQUETAS", I, [&] { return QVariant(quantidadeEtiquetasInternas); });
        add("CODIGO_BARRA", S, [&] { return QVariant(e.codigoBarrasEtiquetaInterna); });
    }
    // These come from the caller and are added without the test for declaration or for repetition
    // that add() makes.
    for (const TParametroAdicional& p : e.Q_ParametrosAdicionais)
        lista.Add(p.parametro, p.valor, S);
}

// ---------------------------------------------------------------------------------
// Printing one label

bool TGeraEtiquetaTesteira::ImprimirLayout(bool secundario)
{
    // A secondary layout below 1 means there is none: 0 and 0.5 both truncate to 0. The answer is
    // true because there is nothing to print and so nothing that failed.
    if (secundario && std::trunc(etiqueta.idLayoutImpressaoSecundaria) < 1)
        return true;
    const double layout = secundario ? etiqueta.idLayoutImpressaoSecundaria : etiqueta.idLayoutImpressao;
    const QString n = TextoNumero(layout);
    QSqlQuery& cab = Sql(QStringLiteral("SELECT /*PRG #8214*/ ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO, "
                                        "ID_IDIOMA, SQL, ATIVO, coalesce(NOVO_LAYOUT, 0) AS NOVO_LAYOUT "
                                        "  FROM TAVRO_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :ID_LAYOUT"),
                         {{QStringLiteral("ID_LAYOUT"), layout}});
    // A layout that does not exist ends the whole run, since the following labels would meet the
    // same gap. The box is undone first, and Rodar takes back the mark of a second copy when the
    // exception passes through it.
    if (!cab.next()) {
        cab.finish();
        const QString msg = QStringLiteral("Verifique a existência do Layout Informado(") + n + QStringLiteral(")!");
        MostrarMensagem(msg, 20, true);
        CancelarEtiqueta(QStringLiteral("03-") + msg);
        throw FimDaExecucao{};
    }
    // The values are copied out before finish(), because the query's row is gone after it and the
    // printing below runs further statements.
    const QString descricao = cab.value(1).toString();
    const QString sqlLayout = cab.value(6).toString();
    // A NULL in ATIVO counts as active; only an explicit 0 makes the layout inactive.
    const bool ativo = cab.value(7).isNull() || cab.value(7).toInt() != 0;
    const bool modelo = cab.value(8).toInt() == 1;
    cab.finish();
    if (modelo)
        return ImprimirLayoutModelo(layout, sqlLayout);
    return ImprimirLayoutCampos(layout, descricao, sqlLayout, ativo);
}

QString TGeraEtiquetaTesteira::MensagemSemLinha(const QString& numeroLayout, const QStringList& parametros,
                                                const std::function<QString(const QString&)>& valor) const
{
    QString msg = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") + numeroLayout +
                  QStringLiteral(") ! Parametros: ");
    // Gives one "name = value" for each parameter and then their number, so the operator can see
    // which value found no row.
    for (const QString& p : parametros)
        msg += p + QStringLiteral(" = ") + valor(p) + QLatin1Char('\r');
    msg += QStringLiteral("Total parametros: ") + QString::number(parametros.size());
    return msg;
}

// A template layout. A label that did not go out undoes what it recorded, as a field
// layout does: no row ("02-"), a layout or query error ("03-"), a port that failed
// ("04-Falha na impressão").
bool TGeraEtiquetaTesteira::ImprimirLayoutModelo(double layout, const QString& sqlLayout)
{
    // A fixed query in the label replaces the layout's own, and it decides which parameters are
    // declared.
    const QString dados = etiqueta.sqlFixaImpressao.trimmed().isEmpty() ? sqlLayout : etiqueta.sqlFixaImpressao;
    TParametrosEtiquetaList lista;
    TResultadoModelo resultado;
    bool impresso = false;
    try {
        // Inside the try, because filling the parameters can already run queries and fail.
        PreencheParametros(lista, dados, true);
        impresso = lista.ImprimirLayoutZPL(*m_sql, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, QString(),
                                           layout, &resultado);
    } catch (const Erro& e) {
        MostrarMensagem(e.mensagem(), 20, true);
        // `resultado` is filled while printing, so it can still be read after the exception. A
        // port failure is logged under its own motive; everything else counts as an error of the
        // layout or its query.
        CancelarEtiqueta(resultado.falhaNaPorta ? QStringLiteral("04-Falha na impressão")
                                                : QStringLiteral("03-") + e.mensagem());
        etiquetaImpressa = false;
        return false;
    }
    // Printing without an error but with no label means that the query gave no row. It counts as
    // not printed, so the box is undone and the result is false.
    if (impresso && resultado.etiquetas == 0) {
        const QString msg =
            MensagemSemLinha(TextoNumero(layout), tavro::etiqueta::ParametrosDeclarados(dados), [&](const QString& p) {
                const TParametrosEtiqueta* r = lista.GetParam(p);
                return r ? r->valor.toString() : QString();
            });
        CancelarEtiqueta(QStringLiteral("02-") + msg);
        MostrarMensagem(msg, 20, true);
        impresso = false;
    }
    etiquetaImpressa = impresso;
    return impresso;
}

bool TGeraEtiquetaTesteira::ImprimirLayoutCampos(double layout, const QString& descricao, const QString& sqlLayout,
                                                 bool ativo)
{
    const QString n = TextoNumero(layout);
    const QByteArray codificacao = codificacaoArquivo();
    QFile arquivo;
    // The print file goes however the label ends (an undo that fails included).
    struct ApagaArquivo {
        // Closes and removes the print file in its destructor, so that returns and exceptions
        // alike leave no file behind. It is declared after the file it refers to and is therefore
        // destroyed before it.
        QFile& f;
        ~ApagaArquivo()
        {
            f.close();
            if (!f.fileName().isEmpty() && f.exists())
                f.remove();
        }
    } apaga{arquivo};
    // These two flags say what is ready to send. A failure clears both, nothing is sent, and the
    // end of the method undoes the box.
    bool escrito = false; // the print file holds the label
    bool direto = false;  // direct mode: `texto` holds the label
    QString texto;
    Impressaodll = false;
    try {
        // Print file: a name of its own, created here so that no other run can take it.
        const QString pasta = tavro::etiqueta::PastaArquivosEtiqueta();
        tavro::etiqueta::CriarPastaArquivosEtiqueta();
        const QString base =
            QDir(pasta).filePath(QStringLiteral("etiqueta_") + tavro::etiqueta::ParteNomeArquivo(etiqueta.numeroCaixa));
        arquivo.setFileName(base);
        int renomeacoes = 0;
        // NewOnly makes the test and the creation one step, so two runs cannot both take the same
        // name. A failed open with no such file present has another cause, for instance missing
        // rights, and is not cured by a new name.
        while (!arquivo.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (!arquivo.exists())
                throw Erro(QStringLiteral("Não foi possível criar o arquivo de impressão \"") + arquivo.fileName() +
                           QStringLiteral("\": ") + arquivo.errorString());
            // After the plain name, up to 11 names with date and time added are tried; the next
            // failure gives up.
            if (++renomeacoes > 11)
                throw Erro(QStringLiteral("Não há nome livre para o arquivo de impressão \"") + base +
                           QStringLiteral("\"."));
            arquivo.setFileName(base + QDateTime::currentDateTime().toString(QStringLiteral("ddMMyy_HH_mm_ss")));
        }
        // The exception leads to the common failure branch below, which undoes the box with "03-"
        // and names the layout.
        if (!ativo) {
            const QString msg = QStringLiteral("O Layout Informado(") + n +
                                QStringLiteral(") encontra-se inativo! Por favor, verifique!");
            MostrarMensagem(msg, 20, true);
            throw Erro(QStringLiteral("Layout inativo."));
        }
        const QString fixa = etiqueta.sqlFixaImpressao.trimmed();
        const QString dados = fixa.isEmpty() ? sqlLayout : fixa;
        TParametrosEtiquetaList lista;
        PreencheParametros(lista, dados, false);
        QVariantMap binds;
        QHash<QString, QMetaType::Type> tipos;
        // Collects the values to bind and their types from the list; both go along with each
        // statement built from the data query.
        lista.Vincular(dados, layout, binds, tipos);
        const QSet<QString> proprios = tavro::etiqueta::ParametrosComTipoProprio(*m_sql, dados, binds, tipos);
        QSqlRecord colunas;
        {
            // LIMIT 0 runs the data query for its column names and types alone. SqlLayoutCampos
            // needs them to choose the formatting of each field before the real statement exists.
            QSqlQuery& q =
                Sql(tavro::etiqueta::TipaParametros(
                        QStringLiteral("SELECT * FROM (") + dados + QStringLiteral(") DADOS LIMIT 0"), tipos, proprios),
                    binds);
            colunas = q.record();
        }
        // The statement that formats every field inside the database.
        const QString origem = (fixa.isEmpty() ? sqlLayout : fixa);
        bool unicode = false;
        const QString sql = tavro::etiqueta::SqlLayoutCampos(*m_sql, layout, colunas, origem, &unicode);
        // A field of hexadecimal UTF-16 switches the whole label to direct mode, since the print
        // file is written in a single-code-page encoding chosen by the settings.
        Impressaodll = Impressaodll || unicode;
        // Every row is read before anything else runs on the connection.
        QList<QSqlRecord> linhas;
        {
            QSqlQuery& q = Sql(tavro::etiqueta::TipaParametros(sql, tipos, proprios), binds);
            while (q.next())
                linhas << q.record();
        }
        // Neither flag is set, so the method reaches its end as not printed. The "04-" undo made
        // there finds the label already undone, and "02-" remains the logged motive.
        if (linhas.isEmpty()) {
            const QString msg = MensagemSemLinha(n, tavro::etiqueta::ParametrosDeclarados(dados),
                                                 [&](const QString& p) { return binds.value(p).toString(); });
            CancelarEtiqueta(QStringLiteral("02-") + msg);
            MostrarMensagem(msg, 20, true);
        } else if (Impressaodll) {
            // Sent in the closing steps, after the slaughter register, like a print file.
            texto = tavro::etiqueta::TextoDiretoCampos(linhas);
            direto = true;
        } else {
            // A code page that Qt does not know falls back to Latin-1, so a wrong setting does not
            // stop the printing.
            QStringEncoder codificador(codificacao.constData());
            if (!codificador.isValid())
                codificador = QStringEncoder(QStringEncoder::Latin1);
            QByteArray conteudo;
            auto escreve = [&](const QString& linha) {
                // Each line is trimmed, encoded and closed with carriage return and line feed. The
                // contents are gathered first and written in one go, so one comparison of sizes
                // shows whether all of it was written.
                conteudo += QByteArray(codificador(tavro::etiqueta::aparaLinha(linha))) + "\r\n";
            };
            for (const QString& linha : tavro::etiqueta::LinhasArquivoCampos(linhas))
                escreve(linha);
            // The flush belongs to the test: data still in the buffer could fail later, when
            // nobody looks, and the file is sent by name afterwards.
            if (arquivo.write(conteudo) != conteudo.size() || !arquivo.flush())
                throw Erro(QStringLiteral("Problemas ao gravar o arquivo de impressão \"") + arquivo.fileName() +
                           QStringLiteral("\": ") + arquivo.errorString());
            escrito = true;
        }
    } catch (const FimDaExecucao&) {
        throw;
    } catch (const Erro& e) {
        const QString msg = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") + n +
                            QStringLiteral(" - ") + descricao + QStringLiteral("!\r\r") + e.mensagem();
        MostrarMensagem(msg, 9, true);
        CancelarEtiqueta(QStringLiteral("03-") + msg);
        // Covers an error raised after a flag was set. The closing steps below still run, but
        // there is nothing left to send.
        escrito = false;
        direto = false;
    }
    // Closed before it is sent, as the spooler and the port are given the file's name and not this
    // handle.
    arquivo.close();

    // Closing steps, after success and after every failure.
    if (layout != 0) {
        // Noting that the layout was used is secondary; an error here does not cost the operator
        // the label.
        try {
            tavro::etiqueta::RegistraUsoLayoutEtiqueta(*m_sql, layout);
        } catch (const Erro&) {
        }
    }
    // The slaughter register is marked before anything goes to the printer. If the mark fails,
    // both flags are cleared, so no label leaves without it.
    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !etiqueta.cracha.trimmed().isEmpty()) {
        try {
            AtualizarRegistroAbate(etiqueta);
        } catch (const Erro& e) {
            // The label does not go out: its box would stand without the register's mark.
            const QString msg = QStringLiteral("Problemas ao atualizar o registro de abate! \r") + e.mensagem();
            MostrarMensagem(msg, 12, true);
            CancelarEtiqueta(QStringLiteral("03-") + msg);
            escrito = false;
            direto = false;
        }
    }
    bool impresso = false;
    if (direto) {
        try {
            tavro::impressao::EnviarTextoImpressora(texto, etiqueta.portaImpressora);
            impresso = true;
        } catch (const Erro& e) {
            MostrarMensagem(e.mensagem(), 20, true);
        }
    } else if (escrito) {
        // The spooler gets the station's current printer, while the port gets the label's own port
        // and the code page in which the file was written. Only the port's answer may carry
        // several messages, and they can appear although the label was printed; `naoImpresso`
        // decides.
        if (etiqueta.usaSpoolImpressora) {
            const auto r =
                tavro::impressao::EnviarArquivoSpooler(arquivo.fileName(), tavro::impressao::ImpressoraAtual());
            if (r.codigo != 0)
                MostrarMensagem(r.mensagem, 9, true);
            impresso = r.codigo == 0;
        } else {
            const auto r =
                tavro::impressao::EnviarArquivoPorta(arquivo.fileName(), etiqueta.portaImpressora, codificacao);
            for (const QString& m : r.mensagens)
                MostrarMensagem(m, 20, true);
            impresso = !r.naoImpresso;
        }
    }
    // Reached for a failed send and for every earlier failure. For the earlier ones the box is
    // already undone, and this call returns at once.
    if (!impresso)
        CancelarEtiqueta(QStringLiteral("04-Falha na impressão"));
    Impressaodll = false;
    // Set for each layout, so after a secondary layout it holds the result of that one; Rodar
    // reads it to report the label.
    etiquetaImpressa = impresso;
    return impresso;
}
