/*
 * Delivers finished printer text or print files to whichever channel a port name selects: a CUPS
 * queue, a page painted through Qt, a TCP socket, or a device or plain file. The public functions
 * pick the channel. Port writes all pass through the logging wrapper, which reports the first step
 * that failed, and each public function turns that into its own form: an exception, a text or a
 * list of messages. The queue channels share one process-wide current queue, so a raw print that
 * selects a queue by name also redirects later prints that name none.
 */
#include "U_PortaImpressao.h"

#include "Configuracao.h"
#include "Erros.h"
#include "Registro.h"
#include "U_RotinaBalanca.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QUrl>
#include <cups/cups.h>
#include <memory>
#include <mutex>

namespace tavro::impressao {

namespace {
// Guards g_atual, which label threads and the main thread may use at once. Readers take a copy
// under the lock and release it before talking to CUPS, so a slow print server does not hold up
// other threads here.
std::mutex g_mutex;
QString g_atual; // the process's current queue; empty = the default one

const QByteArray FimDeLinha("\r\n");

bool ehTcp(const QString& porta)
{
    return porta.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

// The printer port named PRN, in any case (a device name, like LPT1 and COM1).
bool ehPrn(const QString& porta)
{
    return porta.trimmed().compare(QLatin1String("PRN"), Qt::CaseInsensitive) == 0;
}

// Paths under /dev name devices: nothing is ever created there, and a regular file
// found there is not the device.
bool esperaDispositivo(const QString& caminho)
{
    // The path is cleaned first so that the test sees where it really leads: "//dev//lp0" counts
    // as a device, while "/dev/../tmp/x" becomes "/tmp/x" and does not.
    return QDir::cleanPath(caminho).startsWith(QLatin1String("/dev/"));
}

// Device file or path of a port name that is not a socket.
QString arquivoDaPorta(const QString& porta)
{
    const QString p = porta.trimmed();
    std::unique_ptr<QSettings> s(novaConfiguracao());
    const QString mapeada = s->value(QStringLiteral("printer/") + p.toUpper()).toString();
    if (!mapeada.isEmpty())
        return mapeada;
    if (ehPrn(p))
        return QStringLiteral("/dev/usb/lp0");
    // Port names count from 1 and the devices from 0: LPT1 becomes /dev/lp0 and LPT2 becomes
    // /dev/lp1. Longer names such as LPT10 do not match and are taken as paths.
    if (p.size() == 4 && p.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive) && p[3].isDigit())
        return QStringLiteral("/dev/lp%1").arg(p[3].digitValue() - 1);
    if (p.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) && p.size() <= 5)
        return DispositivoDaPorta(p);
    return p;
}

// Writes bytes to a port (file, device or socket); false on failure, with the step that failed.
enum class Falha { Nenhuma, Abrir, Escrever, Fechar };
Falha escreverPorta(const QString& nomePorta, const QByteArray& dados);

// Every print job to a port goes into the workstation's log, with how it ended.
Falha escrever(const QString& nomePorta, const QByteArray& dados)
{
    const Falha f = escreverPorta(nomePorta, dados);
    // Indexed by the value of Falha, so these texts must stay in the order of its enumerators; a
    // new enumerator needs a text here too.
    static const char* const passo[] = {"enviada", "falha ao abrir a porta", "falha ao escrever", "falha ao fechar"};
    registro::registrar(f == Falha::Nenhuma ? registro::Tipo::Etiqueta : registro::Tipo::Erro,
                        QStringLiteral("impressão para a porta %1 (%2 bytes): %3")
                            .arg(nomePorta)
                            .arg(dados.size())
                            .arg(QLatin1String(passo[int(f)])));
    return f;
}

// Stops at the first step that fails. The early returns need no cleanup because the socket and the
// file close in their destructors.
Falha escreverPorta(const QString& nomePorta, const QByteArray& dados)
{
    // A port name may be mapped by the settings to a device, a file or a socket.
    const QString porta = ehTcp(nomePorta) ? nomePorta : arquivoDaPorta(nomePorta);
    // Tests the resolved name, not the one passed in, because the settings may have mapped an
    // ordinary port name to a socket.
    if (ehTcp(porta)) {
        const QUrl url(porta);
        QTcpSocket s;
        s.connectToHost(url.host(), quint16(url.port(9100)));
        if (!s.waitForConnected(5000))
            return Falha::Abrir;
        if (s.write(dados) != dados.size())
            return Falha::Escrever;
        // write() only queues the bytes in the socket, so the buffer must drain before closing.
        // The 10 seconds apply to each wait, not to the whole job, so a slow printer that keeps
        // accepting data is not cut off.
        while (s.bytesToWrite() > 0)
            if (!s.waitForBytesWritten(10000))
                return Falha::Escrever;
        s.disconnectFromHost();
        // With nothing left to send, the disconnect may already be complete, and waiting on an
        // unconnected socket would return false and be reported as a failed close.
        if (s.state() != QAbstractSocket::UnconnectedState && !s.waitForDisconnected(5000))
            return Falha::Fechar;
        return Falha::Nenhuma;
    }
    QFile f(porta);
    // Unbuffered, so that a device's refusal shows in the result of write() instead of surfacing
    // later at close.
    QIODevice::OpenMode modo = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (esperaDispositivo(porta)) {
        // A missing device is a failure the operator sees, never a new file.
        const QFileInfo info(porta);
        if (!info.exists() || info.isFile() || info.isDir())
            return Falha::Abrir;
        // Covers the moment between the check above and the open: a device unplugged in between
        // makes the open fail instead of leaving a regular file under /dev.
        modo |= QIODevice::ExistingOnly;
    } else {
        // A plain path holds only the latest job; each one replaces the previous content.
        modo |= QIODevice::Truncate;
    }
    if (!f.open(modo))
        return Falha::Abrir;
    if (f.write(dados) != dados.size())
        return Falha::Escrever;
    f.close();
    // close() returns nothing, so its failure can only be read from error().
    if (f.error() != QFileDevice::NoError)
        return Falha::Fechar;
    return Falha::Nenhuma;
}

// The default printer as a text device: one line of text per printed line.
bool imprimirTexto(const QString& texto)
{
    const QString nome = ImpressoraAtual();
    // An empty current queue means the system default. An unknown name or a missing default gives
    // a null info, which ends the print below.
    const QPrinterInfo info = nome.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(nome);
    if (info.isNull())
        return false;
    QPrinter impressora(info);
    impressora.setDocName(QStringLiteral("Spooler Document Name"));
    QPainter p;
    if (!p.begin(&impressora))
        return false;
    QFont fonte(QStringLiteral("Monospace"), 10);
    fonte.setStyleHint(QFont::TypeWriter);
    p.setFont(fonte);
    const int altura = p.fontMetrics().lineSpacing();
    const int limite = impressora.pageLayout().paintRectPixels(impressora.resolution()).height();
    // y is the text baseline, so it starts one line down to keep the first line on the page. With
    // a height of 100 and lines of 30, baselines fall at 30, 60 and 90; the next, 120, exceeds the
    // limit and starts a new page at 30.
    int y = altura;
    // CR LF comes first in the pattern so that it counts as one line break; otherwise each such
    // line end would also print a blank line.
    for (const QString& linha : texto.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (y > limite) {
            impressora.newPage();
            y = altura;
        }
        p.drawText(0, y, linha);
        y += altura;
    }
    return p.end();
}

// Returns the first match in the order CUPS lists the queues, ignoring case, or an empty string
// when none matches. The name is copied before the list is freed.
QString escolherFila(const QString& fragmento)
{
    cups_dest_t* destinos = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    QString achada;
    for (int i = 0; i < n && achada.isEmpty(); ++i) {
        const QString nome = QString::fromUtf8(destinos[i].name);
        if (nome.toUpper().contains(fragmento.toUpper()))
            achada = nome;
    }
    cupsFreeDests(n, destinos);
    return achada;
}

QString filaPadrao()
{
    // The returned string belongs to CUPS: it is copied, not freed, and is null when no default is
    // set.
    const char* padrao = cupsGetDefault2(CUPS_HTTP_DEFAULT);
    return padrao ? QString::fromUtf8(padrao) : QString();
}

bool filaExiste(const QString& nome)
{
    if (nome.isEmpty())
        return false;
    cups_dest_t* d = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nome.toUtf8().constData(), nullptr);
    if (!d)
        return false;
    // cupsGetNamedDest hands over an allocated destination, which must be freed even though only
    // its existence matters.
    cupsFreeDests(1, d);
    return true;
}
} // namespace

QString ImpressoraAtual()
{
    std::lock_guard<std::mutex> l(g_mutex);
    return g_atual;
}

void DefinirImpressoraAtual(const QString& nome)
{
    std::lock_guard<std::mutex> l(g_mutex);
    g_atual = nome;
}

QStringList ImpressorasInstaladas()
{
    cups_dest_t* destinos = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinos);
    QStringList r;
    for (int i = 0; i < n; ++i)
        r << QString::fromUtf8(destinos[i].name);
    cupsFreeDests(n, destinos);
    return r;
}

void ImprimirRawSpooler(const QString& fragmento, const QString& texto)
{
    const QString achada = escolherFila(fragmento);
    // Without a match the current queue is kept and used, and after that the system default; with
    // neither, nothing is printed.
    if (!achada.isEmpty())
        DefinirImpressoraAtual(achada);
    QString fila = ImpressoraAtual();
    if (fila.isEmpty())
        fila = filaPadrao();
    if (fila.isEmpty())
        return;
    const QByteArray nome = fila.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, nome.constData(), "Spooler Document Name", 0, nullptr);
    if (job <= 0)
        return;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, nome.constData(), job, "Spooler Document Name", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        // The job already exists at this point, so it is cancelled to avoid leaving one without a
        // document in the queue.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, nome.constData(), job, 0);
        return;
    }
    const QByteArray dados = texto.toUtf8();
    cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.constData(), size_t(dados.size()));
    cupsFinishDocument(CUPS_HTTP_DEFAULT, nome.constData());
}

void EnviarTextoImpressora(const QString& texto, const QString& porta)
{
    if (texto.trimmed().isEmpty())
        return;
    const QString falha =
        QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
    if (porta.toUpper() == QLatin1String("GENERIC")) {
        ImprimirRawSpooler(QStringLiteral("Generic"), texto);
        return;
    }
    if (porta == QLatin1String("TSPRN")) {
        if (!imprimirTexto(texto))
            throw Erro(falha);
        return;
    }
    if (escrever(porta, texto.toUtf8() + FimDeLinha) != Falha::Nenhuma)
        throw Erro(falha);
}

QString EnviarDadosPorta(const QByteArray& dados, const QString& porta)
{
    // The text device needs characters, so here the bytes are read as UTF-8; the other ports
    // receive them unchanged.
    if (porta == QLatin1String("TSPRN"))
        return imprimirTexto(QString::fromUtf8(dados)) ? QString() : QStringLiteral("Acesso Negado");
    switch (escrever(porta, dados)) {
    case Falha::Nenhuma:
        return {};
    case Falha::Abrir:
        return QStringLiteral("Acesso Negado");
    case Falha::Escrever:
        return QStringLiteral("Falha ao escrever na porta ") + porta;
    case Falha::Fechar:
        break;
    }
    return QStringLiteral("Falha ao fechar a porta ") + porta;
}

ResultadoArquivo EnviarArquivoPorta(const QString& arquivo, const QString& porta, const QByteArray& codificacao)
{
    ResultadoArquivo r;
    if (!QFileInfo::exists(arquivo)) {
        // A missing file counts as not printed but adds no message, so callers must check
        // naoImpresso and not just the messages.
        r.naoImpresso = true;
        return r;
    }
    const QString nomeCitado = QStringLiteral("\"") + arquivo + QStringLiteral("\"!");
    QFile f(arquivo);
    QString texto;
    if (!f.open(QIODevice::ReadOnly)) {
        r.mensagens << QStringLiteral("Problemas ao acessar o arquivo de impressão ") + nomeCitado;
    } else {
        QStringDecoder decodificador(codificacao.constData());
        // An unknown code page name falls back to Latin-1, here and in the encoder below, so both
        // directions use the same one.
        if (!decodificador.isValid())
            decodificador = QStringDecoder(QStringDecoder::Latin1);
        const QByteArray bruto = f.readAll();
        if (f.error() != QFileDevice::NoError)
            r.mensagens << QStringLiteral("Problemas ao ler o arquivo de impressão ") + nomeCitado;
        texto = decodificador(bruto);
        // Line ends are dropped, not replaced by spaces: "AB", CR LF, "CD" becomes "ABCD". A file
        // holding only line ends leaves no text, and nothing is sent.
        texto.remove(QLatin1Char('\r'));
        texto.remove(QLatin1Char('\n'));
    }
    if (!texto.isEmpty()) {
        if (porta.toUpper() == QLatin1String("GENERIC")) {
            ImprimirRawSpooler(porta, texto);
        } else if (porta == QLatin1String("TSPRN") || ehPrn(porta)) {
            if (!imprimirTexto(texto))
                r.mensagens << QStringLiteral("Problemas ao abrir a porta ") + porta +
                                   QStringLiteral(" da impressora !");
        } else {
            // Encodes back into the file's own code page, so the printer gets the bytes as stored:
            // in Latin-1 a "ç" read as E7 leaves as E7, not as the UTF-8 pair C3 A7.
            QStringEncoder codificador(codificacao.constData());
            if (!codificador.isValid())
                codificador = QStringEncoder(QStringEncoder::Latin1);
            const QByteArray dados = QByteArray(codificador(texto)) + FimDeLinha;
            switch (escrever(porta, dados)) {
            case Falha::Nenhuma:
                break;
            case Falha::Abrir:
                r.mensagens << QStringLiteral("Problemas ao abrir a porta ") + porta +
                                   QStringLiteral(" da impressora !");
                break;
            case Falha::Escrever:
                r.mensagens << QStringLiteral("Problemas ao enviar dados para a impressora !");
                break;
            case Falha::Fechar:
                r.mensagens << QStringLiteral("Problemas ao fechar a conexão com a impressora !");
                break;
            }
        }
    }
    // Derived from the messages alone, so any failure above must add one to mark the label as not
    // printed.
    r.naoImpresso = !r.mensagens.isEmpty();
    return r;
}

ResultadoSpooler EnviarArquivoSpooler(const QString& arquivo, const QString& impressora)
{
    ResultadoSpooler r;
    QString fila = impressora.trimmed();
    if (fila.isEmpty())
        fila = ImpressoraAtual();
    if (fila.isEmpty())
        fila = filaPadrao();
    if (!filaExiste(fila)) {
        // Zero means scheduled, so when CUPS reports no error of its own, as with an empty queue
        // name that was never looked up, -1 stands in.
        r.codigo = cupsLastError() == IPP_STATUS_OK ? -1 : int(cupsLastError());
        r.mensagem =
            QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou "
                           "use impressão diretamente para porta da Impressora selecionando por exemplo a porta "
                           "\"LPT1\"!");
        return r;
    }
    cups_option_t* opcoes = nullptr;
    // The raw option makes CUPS pass the file on without filtering, since it already holds printer
    // commands.
    const int n = cupsAddOption("raw", "true", 0, &opcoes);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, fila.toUtf8().constData(), QFile::encodeName(arquivo).constData(),
                                   "Spooler Document Name", n, opcoes);
    cupsFreeOptions(n, opcoes);
    // CUPS returns job 0 on failure; for a positive job the result keeps its initial code 0 and
    // empty message.
    if (job <= 0) {
        r.codigo = int(cupsLastError());
        r.mensagem =
            QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!\r\rCódigo Técnico do Erro => ") +
            QString::number(r.codigo);
    }
    return r;
}

} // namespace tavro::impressao
