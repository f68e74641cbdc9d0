#pragma once
// Answers every message that shows up, once it is in its own modal loop (seen on two
// ticks), with its OK button, clicked, and keeps the texts: the standard message
// dialog, the station's message form, message boxes and the error dialog (closed).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace tavro::teste {

struct RespondedorMensagens {
    QStringList textos;
    QTimer timer;
    QPointer<QWidget> visto;
    bool responder = true; // false: messages stay on screen for the test to work them
    // The answer to a question (Yes/No); none: questions are the test's to answer.
    QMessageBox::StandardButton pergunta = QMessageBox::NoButton;

    RespondedorMensagens()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!responder)
                return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                const QString nome = w->objectName();
                auto* mb = qobject_cast<QMessageBox*>(w);
                // A question (no OK button) is the test's to answer, unless told the answer.
                if (mb && !mb->button(QMessageBox::Ok) && (pergunta == QMessageBox::NoButton || !mb->button(pergunta)))
                    continue;
                if (!mb && nome != QLatin1String("F_MensagemPadrao") &&
                    nome != QLatin1String("F_ImpressaoEtiquetasMensagem") && nome != QLatin1String("F_Erro"))
                    continue;
                if (visto != w) {
                    visto = w;
                    return;
                }
                visto = nullptr;
                if (mb) {
                    textos << mb->text();
                    QAbstractButton* b = mb->button(QMessageBox::Ok);
                    if (!b)
                        b = mb->button(pergunta);
                    QTest::mouseClick(b, Qt::LeftButton);
                } else if (nome == QLatin1String("F_MensagemPadrao")) {
                    textos << w->property("textoMensagem").toString(); // as the system wrote it
                    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::LeftButton);
                } else if (nome == QLatin1String("F_ImpressaoEtiquetasMensagem")) {
                    // The panel's text; a message in the heading alone, the heading's.
                    const QString painel = w->findChild<QLabel*>(QStringLiteral("Panel1"))->text();
                    textos << (painel.isEmpty() ? w->property("textoMensagem").toString() : painel);
                    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
                } else {
                    if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))
                        textos << QStringLiteral("ERRO: ") + memo->toPlainText();
                    qobject_cast<QDialog*>(w)->reject();
                }
                return;
            }
        });
        timer.start(10);
    }
    // The message box on screen, if any.
    QMessageBox* aberta() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* mb = qobject_cast<QMessageBox*>(w); mb && mb->isVisible())
                return mb;
        return nullptr;
    }
};

} // namespace tavro::teste
