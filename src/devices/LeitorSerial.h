#pragma once
// A serial barcode reader: owns its port, splits the bytes into packets by start
// and stop texts, and emits one signal per reading. While suspended (a reading is
// being processed or a message is up) whatever arrives is thrown away.
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

// Packet splitting as a pure step: feed bytes, get the complete packets.
class DivisorPacotes {
public:
    QString inicio;          // empty: a packet starts anywhere
    QString fim = QStringLiteral("\r\n");
    bool descartarNulos = false;
    int limite = 64 * 1024;  // a buffer without a stop text never grows past this

    QStringList alimentar(const QByteArray& dados);
    void limpar() { m_buffer.clear(); }
    const QString& buffer() const { return m_buffer; }

private:
    QString m_buffer;
};

class LeitorSerial : public QObject {
    Q_OBJECT
public:
    explicit LeitorSerial(QObject* parent = nullptr);

    QSerialPort* porta() { return &m_porta; }
    DivisorPacotes& divisor() { return m_divisor; }
    bool aberto() const { return m_porta.isOpen(); }

    // Opens the port already configured (name, speed...); clears both buffers.
    bool abrir();
    void fechar();
    // Ends the reading that is being processed: buffers cleared, NULs kept again.
    void reiniciar();
    // A reading is being processed: incoming data is dropped, NULs discarded.
    void suspender();
    bool suspenso() const { return m_suspenso; }

signals:
    void pacote(const QString& texto);

private:
    void chegou();
    QSerialPort m_porta;
    DivisorPacotes m_divisor;
    bool m_suspenso = false;
};
