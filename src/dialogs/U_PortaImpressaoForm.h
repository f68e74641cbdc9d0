#pragma once
// The printer port for graphics uploads, kept in the one-line file "PORT.INI" of the
// current folder: "[PORTA] " and the port name.
#include "C_Form5.h"

#include <QString>

class QComboBox;
class QToolButton;

namespace tavro::impressao {

// The port kept in the file (first line, without its first seven characters, trimmed);
// empty when there is no file.
QString LerArquivoPorta(const QString& caminho = QStringLiteral("PORT.INI"));
// Writes the port: a temporary file renamed over the old one, so that a failure never
// leaves the port lost. A file that is not this one's (its first line does not start
// with "[PORTA]") is not overwritten: empty on success, else why.
QString GravarArquivoPorta(const QString& porta, const QString& caminho = QStringLiteral("PORT.INI"));

} // namespace tavro::impressao

class TF_PortaImpressao : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_PortaImpressao(QWidget* parent = nullptr);
    void b_OKClick();

    QComboBox* ComboBox1;
    QToolButton* b_OK;

protected:
    void showEvent(QShowEvent* e) override;
};
