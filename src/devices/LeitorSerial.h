#pragma once
// A serial barcode reader: owns its port, splits the bytes into packets by start
// and stop texts, and emits one signal per reading. While suspended (a reading is
// being processed or a message is up) whatever arrives is thrown away. Suspensions
// nest: the reader reads again when the last one is lifted.
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

// Packet splitting as a pure step: feed bytes, get the complete packets.
class DivisorPacotes {
public:
    QString inicio; // empty: a packet starts anywhere
    QString fim = QStringLiteral("\r\n");
    bool descartarNulos = false;
    int limite = 64 * 1024; // a buffer without a stop text never grows past this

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
    // Clears both buffers: what arrived so far is dropped.
    void reiniciar();
    // A reading is being processed or a question is up: incoming data is dropped, NULs
    // discarded, until the matching `retomar` (scope guard: tavro::leitura::SuspensaoLeitor).
    void suspender();
    // Lifts one suspension; the last one clears the buffers and reads again.
    void retomar();
    bool suspenso() const { return m_suspensoes > 0; }

signals:
    void pacote(const QString& texto);

private:
    void chegou();
    QSerialPort m_porta;
    DivisorPacotes m_divisor;
    int m_suspensoes = 0;
};
