#pragma once
// The scale simulator of the tests (tavro-balanca-simulada, whose path the test target
// defines as TAVRO_BALANCA_SIMULADA) playing a generic scale, and where a key goes.
#include "Pty.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace tavro::teste {

// A generic scale. Over the network: STX and the 25 characters after it, the weight in
// 7 characters with 3 implied decimals at 1 and the stability character ("S" stable,
// "M" moving) at 8. Over a serial port: STX, a blank, the weight at 3, the mark at 10, CR.
inline QStringList parametrosGenerica(bool rede)
{
    QStringList p{QStringLiteral("CaracterInicio=2"), QStringLiteral("TamanhoString=7"),
                  QStringLiteral("NumeroDecimais=3"), QStringLiteral("CaracterEstab=S"),
                  QStringLiteral("CaracterOsc=M")};
    if (rede)
        return p << QStringLiteral("PosicoesInicioPeso=1") << QStringLiteral("PosicoesInicioEstab=8");
    return p << QStringLiteral("CaracterFim=13") << QStringLiteral("PosicoesInicioPeso=3")
             << QStringLiteral("PosicoesInicioEstab=10");
}

// The scale simulator on a TCP port of its own choice or on a pseudo-terminal.
struct SimuladorBalanca {
    QProcess processo;
    std::unique_ptr<ParPty> pty;
    quint16 porta = 0;
    QString erro;

    explicit SimuladorBalanca(bool rede = true)
    {
        QStringList args{QStringLiteral("--marca"), QStringLiteral("generica"), QStringLiteral("--intervalo"),
                         QStringLiteral("40")};
        for (const QString& p : parametrosGenerica(rede))
            args << QStringLiteral("--param") << p;
        if (!rede) {
            pty = std::make_unique<ParPty>();
            if (!pty->ok()) {
                erro = QStringLiteral("no pseudo-terminal");
                return;
            }
            args << QStringLiteral("--pty") << pty->a();
        } else {
            args << QStringLiteral("--tcp") << QStringLiteral("0");
        }
        processo.start(QStringLiteral(TAVRO_BALANCA_SIMULADA), args);
        if (!processo.waitForStarted()) {
            erro = processo.errorString();
            return;
        }
        if (rede) {
            if (!processo.waitForReadyRead(5000)) {
                erro = QStringLiteral("simulator did not say its port");
                return;
            }
            const QByteArray linha = processo.readLine().trimmed();
            porta = quint16(linha.mid(linha.lastIndexOf(':') + 1).toUInt());
        }
    }
    ~SimuladorBalanca()
    {
        processo.kill();
        processo.waitForFinished();
    }
    void comando(const QByteArray& c) { processo.write(c + '\n'); }
};

// Where a key typed now goes: the focused control, else the window.
inline QWidget* alvo(QWidget& janela)
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : &janela;
}

} // namespace tavro::teste
