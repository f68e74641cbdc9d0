#pragma once
// Works the windows that come up in their own modal loops, in order: each step names a
// window (its objectName) or a text of a question, and what to do with it once that
// window is the active modal window. Helpers for the label-entry and password dialogs.
#include "U_ImpressaoEtiquetasDetalhe.h"
#include "U_VerificaSenha.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <deque>
#include <functional>

namespace tavro::teste {

// Works the windows that come up, each once it runs its own modal loop: a step names a
// window (its objectName) or a text of a question, and what to do with it.
struct JanelasModais {
    struct Passo {
        QString nome;
        std::function<void(QWidget*)> acao;
    };
    std::deque<Passo> passos;
    QStringList vistos;
    QTimer timer;
    QPointer<QWidget> atual;
    int tentativas = 0;
    JanelasModais()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || passos.empty() || w == atual)
                return;
            auto* mb = qobject_cast<QMessageBox*>(w);
            const Passo& p = passos.front();
            if (w->objectName() != p.nome && !(mb && mb->text().contains(p.nome)))
                return;
            // No window manager here: the window is activated as the operator's click would,
            // and worked once it is the active window.
            if (!w->isActiveWindow() && ++tentativas < 200) {
                w->activateWindow();
                return;
            }
            tentativas = 0;
            atual = w;
            vistos << p.nome;
            const auto acao = p.acao;
            passos.pop_front();
            acao(w);
        });
        timer.start(5);
    }
    JanelasModais& quando(const QString& nome, std::function<void(QWidget*)> acao)
    {
        passos.push_back({nome, std::move(acao)});
        return *this;
    }
    JanelasModais& responde(const QString& pergunta, QMessageBox::StandardButton botao)
    {
        return quando(pergunta, [botao](QWidget* w) {
            QTest::mouseClick(static_cast<QMessageBox*>(w)->button(botao), Qt::LeftButton);
        });
    }
    bool feito() const { return passos.empty(); }
};

// The label-entry dialog: the label typed and left, the reason typed, OK.
inline std::function<void(QWidget*)> informa(const QString& numero, const QString& motivo, bool* aceitou = nullptr)
{
    return [numero, motivo, aceitou](QWidget* w) {
        auto* d = static_cast<TF_ImpressaoEtiquetasDetalhe*>(w);
        d->Edit1->setFocus();
        QTest::keyClicks(d->Edit1, numero);
        QTest::keyClick(d->Edit1, Qt::Key_Return);
        (void)QTest::qWaitFor([&] { return d->SpeedButton2()->isEnabled(); }, 1500);
        if (aceitou)
            *aceitou = d->SpeedButton2()->isEnabled();

        if (!d->SpeedButton2()->isEnabled()) {
            QTimer::singleShot(0, d, [d] { QTest::mouseClick(d->SpeedButton1(), Qt::LeftButton); });
            return;
        }
        QLineEdit* campo = d->pnlMotivoEstorno->isVisibleTo(d) ? d->edtMotivoEstorno : d->Edit3;
        campo->setFocus();
        QTest::keyClicks(campo, motivo);
        QTest::keyClick(campo, Qt::Key_Tab);
        QTest::mouseClick(d->SpeedButton2(), Qt::LeftButton);
    };
}

inline std::function<void(QWidget*)> senha(const QString& usuario, const QString& chave)
{
    return [usuario, chave](QWidget* w) {
        auto* f = static_cast<TF_VerificaSenha*>(w);
        f->Usuario()->setText(usuario);
        f->Senha()->setText(chave);
        QTest::mouseClick(f->SpeedButton2(), Qt::LeftButton);
    };
}

} // namespace tavro::teste
