/*
 * Keeps the printer port in its file and runs the window that edits it. On showing, the window
 * fills the combo from LerArquivoPorta when the file exists. OK trims the text, refuses an empty
 * one and hands it to GravarArquivoPorta, whose result is the error text, empty on success. The
 * window closes after a successful write and otherwise stays open behind the message.
 */
#include "U_PortaImpressaoForm.h"

#include "Modal.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::impressao {

namespace {
const QByteArray Marca("[PORTA]");
}

QString LerArquivoPorta(const QString& caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The seven characters dropped are the length of "[PORTA]": "[PORTA] LPT1" leaves " LPT1", and
    // trimming makes it "LPT1".
    return QString::fromLocal8Bit(f.readLine()).mid(7).trimmed();
}

QString GravarArquivoPorta(const QString& porta, const QString& caminho)
{
    QFile antigo(caminho);
    if (antigo.exists()) {
        if (!antigo.open(QIODevice::ReadOnly))
            return QStringLiteral("O arquivo %1 não pode ser lido.").arg(QFileInfo(caminho).absoluteFilePath());
        // An existing but empty file is refused too, since its first line does not start with the
        // mark.
        if (!antigo.readLine().startsWith(Marca))
            return QStringLiteral("O arquivo %1 não é o arquivo de porta de impressão e não foi alterado.")
                .arg(QFileInfo(caminho).absoluteFilePath());
    }
    QSaveFile f(caminho);
    // The tests run left to right, so commit() is reached only after open and write have
    // succeeded; until it renames, the old content stays in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(Marca + ' ' + porta.toLocal8Bit()) < 0 || !f.commit())
        return QStringLiteral("O arquivo %1 não pode ser gravado: %2")
            .arg(QFileInfo(caminho).absoluteFilePath(), f.errorString());
    return {};
}

} // namespace tavro::impressao

TF_PortaImpressao::TF_PortaImpressao(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_PortaImpressao"));
    setWindowTitle(QStringLiteral("Porta Impressão"));
    auto* grupo = new QGroupBox(QStringLiteral("Porta"), Conteudo());
    ComboBox1 = new QComboBox(grupo);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("PRN"), QStringLiteral("TSPRN"), QStringLiteral("GENERIC"),
                         QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"), QStringLiteral("LPT4"),
                         QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                         QStringLiteral("COM4")});
    // addItems selects the first entry of an empty combo; -1 undoes that, so that OK without a
    // choice meets the empty-text check.
    ComboBox1->setCurrentIndex(-1);
    (new QVBoxLayout(grupo))->addWidget(ComboBox1);
    (new QVBoxLayout(Conteudo()))->addWidget(grupo);
    b_OK =
        AdicionaBotao(QStringLiteral("b_OK"), QStringLiteral("&OK"), QStringLiteral("Confirma a Porta de Impressão"));
    connect(b_OK, &QToolButton::clicked, this, &TF_PortaImpressao::b_OKClick);
    resize(320, 140);
}

void TF_PortaImpressao::showEvent(QShowEvent* e)
{
    TF_Single_Form5::showEvent(e);
    if (QFile::exists(QStringLiteral("PORT.INI")))
        ComboBox1->setCurrentText(tavro::impressao::LerArquivoPorta());
}

void TF_PortaImpressao::b_OKClick()
{
    const QString porta = ComboBox1->currentText().trimmed();
    if (porta.isEmpty()) {
        tavro::modal::erro(QStringLiteral("A porta de impressão não foi selecionada!"), this);
        return;
    }
    const QString falha = tavro::impressao::GravarArquivoPorta(porta);
    if (!falha.isEmpty()) {
        tavro::modal::erro(falha, this);
        return;
    }
    close();
}
