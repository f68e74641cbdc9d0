/*
 * Prints a report straight to the default printer or saves it as a PDF; the folder setting is read
 * first because it takes precedence over a printer.
 */
#include "Impressao.h"

#include "Configuracao.h"
#include "Modal.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSettings>
#include <memory>

namespace tavro {

QString ImprimirRelatorio(const Relatorio& relatorio, QWidget* pai)
{
    std::unique_ptr<QSettings> s(novaConfiguracao());
    QString pasta = s->value(QStringLiteral("module/report_folder")).toString();
    if (pasta.isEmpty() && !QPrinterInfo::defaultPrinter().isNull()) {
        QPrinter impressora(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        impressora.setDocName(relatorio.titulo);
        relatorio.imprimir(&impressora);
        return {};
    }
    // Reached with an empty folder only when there is no default printer.
    if (pasta.isEmpty())
        pasta = QDir::tempPath() + QStringLiteral("/VELMORA");
    QDir().mkpath(pasta);
    QString nome = relatorio.titulo;
    // Without the Unicode option \w covers ASCII letters only, so accented letters are replaced
    // along with slashes: "Relação 01/02" becomes "Rela__o 01_02".
    nome.replace(QRegularExpression(QStringLiteral("[^\\w\\- ]")), QStringLiteral("_"));
    const QString arquivo = QDir(pasta).filePath(
        nome + QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
        QStringLiteral(".pdf"));
    relatorio.salvarPdf(arquivo);
    modal::informacao(QStringLiteral("Relatório gravado em ") + QDir::toNativeSeparators(arquivo), pai);
    return arquivo;
}

} // namespace tavro
