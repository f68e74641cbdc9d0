#pragma once
// Where a report goes when the operator prints it: the default printer, or a PDF
// file when the setting module/report_folder names a folder or no printer exists
// (the operator is told the file's name).
#include "Relatorio.h"

class QWidget;

namespace tavro {
// Returns the PDF file written, or an empty text when the report went to a printer.
QString ImprimirRelatorio(const Relatorio& relatorio, QWidget* pai = nullptr);
} // namespace tavro
