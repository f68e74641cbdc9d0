#pragma once
// Printer output channels. The port name chooses the channel:
//   "GENERIC" (any case)  a raw job to the first print queue whose name contains it
//   "TSPRN"               the default printer as a text device
//   "PRN" (any case)      like TSPRN for print files; a device file for direct text
//   "tcp://host:port"     a raw socket (label printers on port 9100)
//   anything else         a device file or a plain path, written like a text file
// Device names (PRN, LPT1, COM1) are matched in any case. A device is never created:
// a device path that does not exist (or holds a regular file) fails to open.
// The channels format nothing: they get finished printer text or a print file.
#include <QString>
#include <QStringList>

namespace tavro::impressao {

// Direct text: nothing for blank text; throws Erro("Problemas ao abrir conexão com a
// porta X da impressora !") on any failure. Text goes out as UTF-8 plus CR LF.
void EnviarTextoImpressora(const QString& texto, const QString& porta);

// A print file to a port: its lines joined without line ends, plus one CR LF.
struct ResultadoArquivo {
    bool naoImpresso = false; // the label counts as not printed
    QStringList mensagens;    // for the operator (font size 20, error sound)
};
// `codificacao`: the print file's code page (default Latin-1).
ResultadoArquivo EnviarArquivoPorta(const QString& arquivo, const QString& porta,
                                    const QByteArray& codificacao = QByteArrayLiteral("ISO-8859-1"));

// Bytes as they stand (no line end added) to a port: "TSPRN" the default printer as a
// text device, anything else as above. Empty on success, else what failed: "Acesso
// Negado" when the port could not be opened, the failing step otherwise.
QString EnviarDadosPorta(const QByteArray& dados, const QString& porta);

// A print file as a raw job of a print queue (empty = the current queue).
struct ResultadoSpooler {
    int codigo = 0;   // 0 = scheduled
    QString mensagem; // for the operator (font size 9, error sound)
};
ResultadoSpooler EnviarArquivoSpooler(const QString& arquivo, const QString& impressora);

// A raw job with the UTF-8 bytes of the text to the first queue whose name contains
// `fragmento` (which becomes the process's current queue); failures are silent.
void ImprimirRawSpooler(const QString& fragmento, const QString& texto);

// The process's current print queue (the default one until a GENERIC print chose another).
QString ImpressoraAtual();
void DefinirImpressoraAtual(const QString& nome);
QStringList ImpressorasInstaladas();

// Progress texts of a print run.
inline QString TextoInicioProgresso(int total)
{
    return QStringLiteral("Etiquetas : 1 de %1").arg(total);
}
inline QString TextoProgresso(int feitas, int total)
{
    return QStringLiteral("Etiquetas Impressas: %1 de %2").arg(feitas).arg(total);
}

} // namespace tavro::impressao
