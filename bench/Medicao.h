#pragma once
// What the benchmarks share: percentiles, waiting with the event loop running, a
// watcher of the messages that come on screen, and set-up scripts run statement by
// statement with the values they name.
#include "Banco.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// The value below which the share `p` of the samples lies (0 with no sample).
inline double percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Serves events until `condicao` holds (checked every millisecond), sleeping meanwhile:
// a busy loop here would take a core from what is measured. False after `ms` milliseconds.
inline bool espera(const std::function<bool()>& condicao, int ms)
{
    if (condicao())
        return true;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer sonda;
    bool ok = false;
    QObject::connect(&sonda, &QTimer::timeout, &loop, [&] {
        ok = condicao();
        if (ok || t.elapsed() > ms)
            loop.quit();
    });
    sonda.start(1);
    loop.exec();
    return ok;
}

// The active modal window when it is named `nome` and is the active window (null
// otherwise; with no window manager here it is activated as the operator's click would).
inline QWidget* modal(const char* nome)
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != QLatin1String(nome))
        return nullptr;
    if (!w->isActiveWindow()) {
        w->activateWindow();
        return nullptr;
    }
    return w;
}

// Watches the screen for messages every `ms`: each is printed; with `fatal` the benchmark
// ends there (a message would wait for an answer), otherwise it is answered and counted.
inline void vigiaMensagens(QTimer& vigia, bool fatal, int ms = 100, int* contador = nullptr)
{
    QObject::connect(&vigia, &QTimer::timeout, [fatal, contador] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            QString texto;
            auto* mb = qobject_cast<QMessageBox*>(w);
            if (mb) {
                texto = mb->text();
            } else if (w->objectName() == QLatin1String("F_MensagemPadrao") ||
                       w->objectName() == QLatin1String("F_ImpressaoEtiquetasMensagem") ||
                       w->objectName() == QLatin1String("F_Erro")) {
                for (QLabel* l : w->findChildren<QLabel*>())
                    if (!l->text().isEmpty())
                        texto += l->text() + QLatin1Char(' ');
            } else {
                continue;
            }
            std::fprintf(stderr, "%s: %s\n", fatal ? "unexpected message" : "message", qPrintable(texto));
            if (fatal)
                std::exit(1);
            if (contador)
                ++*contador;
            if (mb && mb->button(QMessageBox::Ok))
                mb->button(QMessageBox::Ok)->click();
            else if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
    });
    vigia.start(ms);
}

// Runs a script of statements separated by ";\n", each with those of `valores` it names.
inline void executaPreparo(const QSqlDatabase& db, const char* script, const QVariantMap& valores = {})
{
    for (const QString& s : QString::fromUtf8(script).split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
        if (s.trimmed().isEmpty())
            continue;
        QVariantMap binds;
        for (auto v = valores.cbegin(); v != valores.cend(); ++v)
            if (s.contains(QLatin1Char(':') + v.key()))
                binds.insert(v.key(), v.value());
        tavro::executa(db, s, binds);
    }
}
