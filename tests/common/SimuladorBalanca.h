#pragma once
// The scale simulator of the tests (tavro-balanca-simulada, whose path the test target
// defines as TAVRO_BALANCA_SIMULADA) playing a generic scale, and where a key goes.
#include "Banco.h"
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

// The workstation's one scale: the generic network scale of the simulator listening on
// `porta` (frames of STX and the weight in 7 digits with 3 decimals, "S" when stable).
inline void balancaDaEstacao(const QSqlDatabase& adm, quint16 porta)
{
    tavro::executa(adm, QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca_item"));
    tavro::executa(adm,
                   QStringLiteral("INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item,"
                                  " id_parametro_balanca, id_balanca, padrao, comunicacao, ip, ip_porta, inicio_string,"
                                  " posicoes_peso, posicoes_estab, tamanho_string, numero_decimais, caracter_estab,"
                                  " caracter_zerada, utiliza_estabilizacao_balanca)"
                                  " VALUES (12, 1, 1, 1, 'I', '127.0.0.1', :porta, 2, 1, 8, 7, 3, 'S', 'M', 1)"),
                   {{QStringLiteral("porta"), int(porta)}});
}

// Where a key typed now goes: the focused control, else the window.
inline QWidget* alvo(QWidget& janela)
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : &janela;
}

} // namespace tavro::teste
