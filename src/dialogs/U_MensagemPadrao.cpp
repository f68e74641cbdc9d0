/*
 * Shows a message and waits until it is closed. ExibeMensagemPadrao builds a dialog for each call,
 * fills it, leaves only the OK button visible and runs it modally; the error sound comes from
 * showEvent.
 */
#include "ui_U_MensagemPadrao.h"

#include "U_MensagemPadrao.h"

#include "Modal.h"
#include "Som.h"

#include <QCoreApplication>
#include <memory>

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      ui(new Ui::TF_MensagemPadrao)
{
    ui->setupUi(this);
    connect(ui->btnOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ui->btnSim, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(ui->btnNao, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
}

TF_MensagemPadrao::~TF_MensagemPadrao()
{
    delete ui;
}

void TF_MensagemPadrao::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (DisparaSomErro)
        tavro::som::erro();
    // Lets waiting events, such as painting, be handled before the showing goes on.
    QCoreApplication::processEvents();
}

void ExibeMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro)
{
    auto f = std::make_unique<TF_MensagemPadrao>();
    QFont fonte = f->ui->lblMsg->font();
    // Zero or less keeps the font size of the form.
    if (tamanhoFonte > 0)
        fonte.setPointSize(tamanhoFonte);
    f->ui->lblMsg->setFont(fonte);
    // A carriage return is the messages' line break (a label would show it as a blank).
    QString linhas = texto.trimmed();
    // The pair is replaced first, or "\r\n" would give two line breaks.
    linhas.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    f->ui->lblMsg->setText(linhas);
    f->setProperty("textoMensagem", texto.trimmed());
    // Must be set before exec, since showEvent reads it.
    f->DisparaSomErro = somErro;
    f->ui->btnSim->hide();
    f->ui->btnNao->hide();
    f->ui->btnOk->show();
    tavro::modal::exec(f.get());
}
