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

// The production day the stations take now: before the company's start of day
// (hora_inicio_dia, "05:00" in the demo) it is still the previous calendar day. An
// order prepared for a station is an order of this day, whatever the hour.
#define DIA_PRODUCAO_ESTACAO                                                                                           \
    "(SELECT current_date - CASE WHEN localtimestamp(0) < current_date + CAST(coalesce(nullif(trim("                   \
    "p.hora_inicio_dia), ''), '0') AS interval) THEN 1 ELSE 0 END FROM tavro_pcp.parametros p "                        \
    "WHERE p.codigo_empresa = 1)"

// The value below which the share `p` of the samples lies (0 with no sample).
inline double percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// A check of the work a benchmark timed. A failed check is printed ("check failed: ...")
// and counted; a benchmark with failed checks prints none of the figures of that work and
// ends with status 1, so that bench/run.sh lists it.
inline int& verificacoesFalhas()
{
    static int n = 0;
    return n;
}
inline bool confere(bool ok, const char* oque, double obtido, double esperado)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s: %.0f, expected %.0f\n", oque, obtido, esperado);
        ++verificacoesFalhas();
    }
    return ok;
}
inline bool confereIgual(const char* oque, double obtido, double esperado)
{
    return confere(obtido == esperado, oque, obtido, esperado);
}

// One figure with its goal beside it: "name: value unit (goal: ...)".
inline void figura(const char* nome, double valor, const char* unidade, const char* meta = nullptr, int casas = 2)
{
    if (meta)
        std::printf("%s: %.*f %s (goal: %s)\n", nome, casas, valor, unidade, meta);
    else
        std::printf("%s: %.*f %s\n", nome, casas, valor, unidade);
    std::fflush(stdout);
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

// This computer as a station of company 1 (rows `bancada` of the station tables) with one
// network scale at 127.0.0.1:`porta`, printing to "PRN", and the benchmark's user as its
// operator on line 1 with the company's lots (run with executaPreparo).
inline const char* const PreparoEstacaoComBalanca = R"(
DELETE FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca IN
  (SELECT id_parametro_balanca FROM tavro_pcp.parametro_balanca WHERE estacao = :estacao);
DELETE FROM tavro_pcp.parametro_balanca WHERE estacao = :estacao;
INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, tipo_leitor, porta_impressora_1)
VALUES (:bancada, 1, :estacao, 'T', 'PRN');
INSERT INTO tavro_pcp.parametro_balanca_item
    (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao, comunicacao, ip, ip_porta,
     inicio_string, posicoes_peso, tamanho_string, numero_decimais, posicoes_estab, caracter_estab, caracter_zerada,
     utiliza_estabilizacao_balanca, tamanho_buffer)
VALUES (:bancada, :bancada, 61, 1, 'I', '127.0.0.1', :porta, 2, 1, 7, 3, 8, 'S', 'M', 1, 0);
INSERT INTO tavro_rh.funcionario (id_funcionario, nome, username, imprimir_etiqueta_desossa)
SELECT CAST(:bancada AS integer), 'Bench', session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_rh.funcionario WHERE upper(username) = upper(session_user));
INSERT INTO tavro_pcp.usuario_linha_producao (usuario, id_linha_producao)
SELECT session_user, 1 WHERE NOT EXISTS
  (SELECT 1 FROM tavro_pcp.usuario_linha_producao WHERE upper(usuario) = upper(session_user) AND id_linha_producao = 1);
INSERT INTO tavro_pcp.parametro_lote_usuario (id_parametro_lote, usuario)
SELECT l.id_parametro_lote, session_user::text FROM tavro_pcp.parametro_lote l WHERE l.codigo_empresa = 1
   AND NOT EXISTS (SELECT 1 FROM tavro_pcp.parametro_lote_usuario u
                    WHERE u.id_parametro_lote = l.id_parametro_lote AND u.usuario = session_user::text)
)";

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
