#pragma once
// Works the weighing station as the operator does: logs in through the login window
// (password and Enter), waits for the station's set-up, activates it (no window manager
// here) and runs `passos` on it; then leaves it with its exit button.
#include "Modal.h"
#include "RespondedorMensagens.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace tavro::teste {

inline void naEstacao(const QString& senha, const std::function<void(TF_ImpressaoEtiquetas&)>& passos)
{
    TF_ImpressaoEtiquetasLogin login;
    bool feito = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (login.isVisible() && !F_ImpressaoEtiquetas && !feito) {
            feito = true;
            vigia.stop();
            login.Edit2()->setFocus();
            QTest::keyClicks(login.Edit2(), senha);
            QTest::keyClick(login.Edit2(), Qt::Key_Return); // returns when the station ends
            if (login.isVisible())
                QTest::mouseClick(login.SpeedButton1(), Qt::LeftButton);
        }
    });
    QTimer estacao;
    QObject::connect(&estacao, &QTimer::timeout, [&] {
        TF_ImpressaoEtiquetas* e = F_ImpressaoEtiquetas;
        if (!e || !e->isVisible() || !e->SetupConcluido())
            return;
        estacao.stop();
        e->activateWindow();
        (void)QTest::qWaitForWindowActive(e);
        passos(*e);
        if (F_ImpressaoEtiquetas)
            QTest::mouseClick(e->B_Sair(), Qt::LeftButton);
    });
    vigia.start(10);
    estacao.start(10);
    modal::exec(&login);
}

// The same, with the messages' answerer handed to the steps.
inline void naEstacao(const QString& senha,
                      const std::function<void(TF_ImpressaoEtiquetas&, RespondedorMensagens&)>& passos,
                      RespondedorMensagens& r)
{
    naEstacao(senha, [&](TF_ImpressaoEtiquetas& e) { passos(e, r); });
}

} // namespace tavro::teste
