#pragma once
// The weighing station for the benchmarks: the login is shown modally, the application
// role's password is typed into it with Enter, and once the station is on screen with
// its set-up done `trabalho` runs on it; the station is closed after it. Returns when
// the login is gone. Ends the process when the station does not open in 20 s.
#include "Modal.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <functional>

inline void naEstacaoBench(const std::function<void(TF_ImpressaoEtiquetas&)>& trabalho)
{
    TF_ImpressaoEtiquetasLogin login;
    QTimer::singleShot(0, &login, [&] {
        (void)QTest::qWaitFor([&] { return login.isVisible(); }, 10000);
        login.Edit2()->setFocus();
        // The application role's password as it is (typing would lower its case).
        login.Edit2()->setText(qEnvironmentVariable("TAVRO_DB_PASSWORD"));
        // The station is worked once its own loop runs and its set-up is done.
        auto* sondagem = new QTimer(&login);
        QElapsedTimer prazo;
        prazo.start();
        QObject::connect(sondagem, &QTimer::timeout, &login, [&, sondagem] {
            if (!(F_ImpressaoEtiquetas && F_ImpressaoEtiquetas->isVisible() &&
                  F_ImpressaoEtiquetas->SetupConcluido())) {
                if (prazo.elapsed() < 20000)
                    return;
                std::fprintf(stderr, "the station did not open\n");
                std::exit(1);
            }
            sondagem->stop();
            TF_ImpressaoEtiquetas& e = *F_ImpressaoEtiquetas;
            trabalho(e);
            QTest::mouseClick(e.B_Sair(), Qt::LeftButton);
        });
        sondagem->start(50);
        QTest::keyClick(login.Edit2(), Qt::Key_Return); // returns when the station is closed
        if (login.isVisible())
            QTest::mouseClick(login.SpeedButton1(), Qt::LeftButton);
    });
    tavro::modal::exec(&login);
}
