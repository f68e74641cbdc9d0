/*
 * Runs the operator's notice or question as a modal dialog and returns the answer as a number.
 * Mostrar prepares texts, style and buttons, then blocks; the button handlers all go through
 * responder, which stores the answer and ends the dialog. The same instance serves call after
 * call, so Mostrar sets again whatever an earlier message may have changed.
 */
#include "ui_U_ImpressaoEtiquetasMensagem.h"

#include "U_ImpressaoEtiquetasMensagem.h"

#include "Modal.h"
#include "Som.h"

#include <QAction>
#include <QKeyEvent>

// Turns null by itself when the owner destroys the dialog; the next MensagemOperador call then
// creates another.
QPointer<TF_ImpressaoEtiquetasMensagem> F_ImpressaoEtiquetasMensagem;
std::function<void()> ReiniciaLeituraPallet;

TF_ImpressaoEtiquetasMensagem* MensagemOperador(QWidget* dono)
{
    // `dono` counts only on creation; later callers get the dialog still owned by the first one.
    if (!F_ImpressaoEtiquetasMensagem)
        F_ImpressaoEtiquetasMensagem = new TF_ImpressaoEtiquetasMensagem(dono);
    return F_ImpressaoEtiquetasMensagem;
}

TF_ImpressaoEtiquetasMensagem::TF_ImpressaoEtiquetasMensagem(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(new Ui::TF_ImpressaoEtiquetasMensagem)
{
    ui->setupUi(this);
    montagem_pallet = false; // FormCreate
    addAction(ui->No2);
    connect(ui->No2, &QAction::triggered, ui->SpeedButton3, &QPushButton::click);
    connect(ui->SpeedButton2, &QPushButton::clicked, this, &TF_ImpressaoEtiquetasMensagem::SpeedButton2Click);
    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TF_ImpressaoEtiquetasMensagem::BitBtn1Click);
    connect(ui->SpeedButton3, &QPushButton::clicked, this, &TF_ImpressaoEtiquetasMensagem::SpeedButton3Click);
    // The buttons take no keys: only a click (or a touch) answers, and Esc answers Não.
    // The Enter, the Space or the letters of the next scan never answer what is asked.
    for (QPushButton* b : {ui->SpeedButton1, ui->SpeedButton2, ui->SpeedButton3}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setDefault(false);
        // Removes the Alt+letter key that Qt takes from the & in the text; a later setText with an
        // & would bring it back.
        b->setShortcut(QKeySequence());
    }
}

TF_ImpressaoEtiquetasMensagem::~TF_ImpressaoEtiquetasMensagem()
{
    delete ui;
}

QLabel* TF_ImpressaoEtiquetasMensagem::Panel1() const
{
    return ui->Panel1;
}
QLabel* TF_ImpressaoEtiquetasMensagem::Label1() const
{
    return ui->Label1;
}
QPushButton* TF_ImpressaoEtiquetasMensagem::SpeedButton1() const
{
    return ui->SpeedButton1;
}
QPushButton* TF_ImpressaoEtiquetasMensagem::SpeedButton2() const
{
    return ui->SpeedButton2;
}
QPushButton* TF_ImpressaoEtiquetasMensagem::SpeedButton3() const
{
    return ui->SpeedButton3;
}

void TF_ImpressaoEtiquetasMensagem::SomErro()
{
    tavro::som::erro();
}

void TF_ImpressaoEtiquetasMensagem::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Played here rather than in Mostrar, so it sounds at every showing.
    SomErro();
}

// The reader is restarted before the dialog closes, and `resultado` is set before done(), because
// Mostrar reads it as soon as the modal loop returns.
void TF_ImpressaoEtiquetasMensagem::responder(int valor, int modal, bool limparFoco)
{
    if (montagem_pallet && ReiniciaLeituraPallet)
        ReiniciaLeituraPallet();
    if (limparFoco && focusWidget())
        focusWidget()->clearFocus();
    resultado = valor;
    done(modal);
}

void TF_ImpressaoEtiquetasMensagem::SpeedButton2Click()
{
    responder(Sim, QDialog::Accepted, true);
}
void TF_ImpressaoEtiquetasMensagem::BitBtn1Click()
{
    responder(OK, QDialog::Accepted, false);
}
void TF_ImpressaoEtiquetasMensagem::SpeedButton3Click()
{
    responder(Nao, QDialog::Rejected, true);
}

// Ends in done(), not in QDialog::reject(), so it does not call itself again.
void TF_ImpressaoEtiquetasMensagem::reject()
{
    SpeedButton3Click();
}

void TF_ImpressaoEtiquetasMensagem::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier)
        reject();
    // The base class is not called, so its Enter handling never runs, and accepting the event
    // keeps it from reaching the parent.
    e->accept(); // any other key is swallowed
}

int TF_ImpressaoEtiquetasMensagem::Mostrar(const QString& titulo, const QString& painel, bool pergunta,
                                           const QColor& cor, int tamanho)
{
    const auto linhas = [](QString t) {
        // The pair goes first: "a\r\nb\rc" becomes three lines, while the reverse order would
        // leave an empty line after "a".
        return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    };
    ui->Label1->setText(linhas(titulo));
    ui->Label1->setVisible(!titulo.isEmpty());
    ui->Panel1->setText(linhas(painel));
    QString estilo = QStringLiteral("font-weight: bold;");
    // Without a valid colour the text is #bf0000, and without a positive size 21 px; a previous
    // call's style is not carried over.
    estilo += QStringLiteral("color: %1;").arg((cor.isValid() ? cor : QColor(191, 0, 0)).name());
    estilo += QStringLiteral("font-size: %1px;").arg(tamanho > 0 ? tamanho : 21);
    ui->Panel1->setStyleSheet(estilo);
    ui->SpeedButton1->setVisible(!pergunta);
    ui->SpeedButton2->setVisible(pergunta);
    ui->SpeedButton3->setVisible(pergunta);
    // 0 is none of the answers, so it shows below whether a button was used.
    resultado = 0;
    adjustSize(); // a long text makes the notice taller
    setProperty("textoMensagem", titulo.isEmpty() ? painel : titulo);
    const int r = tavro::modal::exec(this);
    // For example, an accepted question gives 6, an accepted notice 1, and a rejected dialog 7.
    if (resultado == 0) // closed without a button (a script's answer)
        resultado = r == QDialog::Accepted ? (pergunta ? Sim : OK) : Nao;
    return resultado;
}
