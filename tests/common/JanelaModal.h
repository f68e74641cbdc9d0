#pragma once
// Works a window while it is really on screen in its own modal loop (no script
// answers it): a timer looks for the visible window by its name and runs the action
// on it once, from inside that loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tavro::teste {

// The visible top-level window named `nome` (the active modal one first), or null.
inline QWidget* janelaVisivel(const QString& nome)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == nome && modal->isVisible())
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == nome && w->isVisible() && w->isModal())
            return w;
    return nullptr;
}

// Runs `acao` on the window named `nome` once it is visible and modal; gives up
// silently after `limiteMs` (the test then sees that the action never ran), or when
// `escopo` (an object of the test) goes away first.
inline void quandoModal(const QString& nome, std::function<void(QWidget*)> acao, QObject* escopo = nullptr,
                        int limiteMs = 10000)
{
    auto* timer = new QTimer(escopo);
    QElapsedTimer relogio;
    relogio.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, relogio, nome, acao = std::move(acao), limiteMs] {
        QWidget* w = janelaVisivel(nome);
        if (!w && relogio.elapsed() < limiteMs)
            return;
        timer->stop();
        timer->deleteLater();
        if (w) {
            const auto agir = acao; // the timer goes away while the action may still run
            agir(w);
        }
    });
    timer->start(20);
}

} // namespace tavro::teste
