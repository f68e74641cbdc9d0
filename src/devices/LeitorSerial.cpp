/*
 * Turns the bytes of a serial port into whole packets and emits each as a signal. Bytes go from
 * `readyRead` through `chegou` to the splitter, whose buffer holds an unfinished packet until the
 * next piece arrives. The suspension count decides whether arriving bytes are split or dropped.
 * Opening, closing and lifting the last suspension empty the buffer, so half a packet from before
 * never joins what comes after.
 */
#include "LeitorSerial.h"

#include "Registro.h"

#include "U_RotinaBalanca.h"

QStringList DivisorPacotes::alimentar(const QByteArray& dados)
{
    // Latin-1 gives one character per byte, so no byte is lost or merged, even when a piece ends
    // mid-packet.
    QString texto = QString::fromLatin1(dados);
    if (descartarNulos)
        texto.remove(QChar(0));
    m_buffer += texto;
    QStringList pacotes;
    for (;;) {
        qsizetype comeco = 0;
        if (!inicio.isEmpty()) {
            comeco = m_buffer.indexOf(inicio);
            if (comeco < 0) {
                // Keep only what could still be the beginning of a start text.
                m_buffer = m_buffer.right(inicio.size() - 1);
                break;
            }
            comeco += inicio.size();
        }
        // Without a stop text a packet ends where the arrived piece ends.
        if (fim.isEmpty()) {
            if (comeco < m_buffer.size())
                pacotes << m_buffer.mid(comeco);
            m_buffer.clear();
            break;
        }
        // With "\r\n" as stop text, "12\r\n34" yields "12" and leaves "34" waiting for its end.
        const qsizetype f = m_buffer.indexOf(fim, comeco);
        if (f < 0)
            break;
        pacotes << m_buffer.mid(comeco, f - comeco);
        m_buffer.remove(0, f + fim.size());
    }
    if (m_buffer.size() > limite)
        m_buffer = m_buffer.right(limite);
    return pacotes;
}

LeitorSerial::LeitorSerial(QObject* parent) : QObject(parent)
{
    m_porta.setBaudRate(9600);
    m_porta.setDataBits(QSerialPort::Data8);
    m_porta.setParity(QSerialPort::NoParity);
    m_porta.setStopBits(QSerialPort::OneStop);
    m_porta.setPortName(DispositivoDaPorta(QStringLiteral("COM1")));
    // The reader remembers its settings apart from any other serial device (scales).
    m_porta.setObjectName(QStringLiteral("Leitor"));
    connect(&m_porta, &QSerialPort::readyRead, this, &LeitorSerial::chegou);
}

bool LeitorSerial::abrir()
{
    if (m_porta.isOpen())
        return true;
    if (!m_porta.open(QIODevice::ReadWrite)) {
        tavro::registro::registrar(
            tavro::registro::Tipo::Erro,
            QStringLiteral("leitor serial sem ligação: %1: %2").arg(m_porta.portName(), m_porta.errorString()));
        return false;
    }
    tavro::registro::registrar(tavro::registro::Tipo::Dispositivo,
                               QStringLiteral("leitor serial ligado: ") + m_porta.portName());
    m_porta.clear();
    m_divisor.limpar();
    return true;
}

void LeitorSerial::fechar()
{
    if (m_porta.isOpen())
        tavro::registro::registrar(tavro::registro::Tipo::Dispositivo,
                                   QStringLiteral("leitor serial desligado: ") + m_porta.portName());
    FechaDispositivo(&m_porta);
    m_divisor.limpar();
}

void LeitorSerial::suspender()
{
    ++m_suspensoes;
    m_divisor.descartarNulos = true;
}

void LeitorSerial::retomar()
{
    // Two suspensions need two calls: the first leaves 1 and returns. The test for zero keeps an
    // unmatched call from making the count negative.
    if (m_suspensoes > 0 && --m_suspensoes > 0)
        return;
    reiniciar();
    m_divisor.descartarNulos = false;
}

void LeitorSerial::reiniciar()
{
    if (m_porta.isOpen()) {
        m_porta.clear();
        m_porta.readAll();
    }
    m_divisor.limpar();
}

void LeitorSerial::chegou()
{
    // Read before the suspension test, so that dropped bytes do not stay in the port and surface
    // later.
    const QByteArray dados = m_porta.readAll();
    if (suspenso())
        return; // readings made while another is processed are dropped
    const QStringList pacotes = m_divisor.alimentar(dados);
    for (const QString& p : pacotes) {
        if (suspenso())
            break; // the previous packet's processing suspended the reader
        emit pacote(p);
    }
}
