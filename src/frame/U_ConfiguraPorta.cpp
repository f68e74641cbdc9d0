/*
 * Shows the current settings of a serial port in combo boxes and writes the choices back when the
 * operator confirms. The constructor fills each list and selects the entry that matches the port;
 * accept does the reverse. Apart from the port name, each entry carries the Qt value as item data,
 * so the labels are free to change. The port belongs to the caller and must exist until the dialog
 * closes.
 */
#include "U_ConfiguraPorta.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSerialPort>
#include <QSerialPortInfo>

TF_ConfiguraPorta::TF_ConfiguraPorta(QSerialPort* porta, QWidget* parent) : QDialog(parent), m_porta(porta)
{
    setObjectName(QStringLiteral("F_ConfiguraPorta"));
    setWindowTitle(QStringLiteral("Configuração da Porta"));
    auto* f = new QFormLayout(this);
    const auto combo = [this](const char* nome) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(nome));
        return c;
    };
    m_nome = combo("cbPorta");
    // Editable, so a port that the system does not list can be typed.
    m_nome->setEditable(true);
    for (const QSerialPortInfo& i : QSerialPortInfo::availablePorts())
        m_nome->addItem(i.systemLocation());
    m_nome->setCurrentText(porta->portName());
    m_velocidade = combo("cbVelocidade");
    for (int v : {2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200})
        m_velocidade->addItem(QString::number(v), v);
    // findData compares the stored number, not the text shown.
    m_velocidade->setCurrentIndex(m_velocidade->findData(porta->baudRate()));
    m_dados = combo("cbBitsDados");
    for (int v : {5, 6, 7, 8})
        m_dados->addItem(QString::number(v), v);
    m_dados->setCurrentIndex(m_dados->findData(int(porta->dataBits())));
    m_paridade = combo("cbParidade");
    const std::pair<const char*, QSerialPort::Parity> paridades[] = {{"Nenhum", QSerialPort::NoParity},
                                                                     {"Par", QSerialPort::EvenParity},
                                                                     {"Ímpar", QSerialPort::OddParity},
                                                                     {"Marca", QSerialPort::MarkParity},
                                                                     {"Espaço", QSerialPort::SpaceParity}};
    // The labels are UTF-8 bytes because of the accents in "Ímpar" and "Espaço".
    for (const auto& [t, v] : paridades)
        m_paridade->addItem(QString::fromUtf8(t), int(v));
    m_paridade->setCurrentIndex(m_paridade->findData(int(porta->parity())));
    m_parada = combo("cbBitsParada");
    m_parada->addItem(QStringLiteral("1"), int(QSerialPort::OneStop));
    // Qt numbers 1.5 stop bits as 3 and 2 stop bits as 2, so the value comes from the item data
    // and not from the position in the list.
    m_parada->addItem(QStringLiteral("1,5"), int(QSerialPort::OneAndHalfStop));
    m_parada->addItem(QStringLiteral("2"), int(QSerialPort::TwoStop));
    m_parada->setCurrentIndex(m_parada->findData(int(porta->stopBits())));
    m_fluxo = combo("cbFluxo");
    m_fluxo->addItem(QStringLiteral("Nenhum"), int(QSerialPort::NoFlowControl));
    m_fluxo->addItem(QStringLiteral("Hardware"), int(QSerialPort::HardwareControl));
    m_fluxo->addItem(QStringLiteral("Software"), int(QSerialPort::SoftwareControl));
    m_fluxo->setCurrentIndex(m_fluxo->findData(int(porta->flowControl())));
    f->addRow(QStringLiteral("Porta"), m_nome);
    f->addRow(QStringLiteral("Bits por segundo"), m_velocidade);
    f->addRow(QStringLiteral("Bits de dados"), m_dados);
    f->addRow(QStringLiteral("Paridade"), m_paridade);
    f->addRow(QStringLiteral("Bits de parada"), m_parada);
    f->addRow(QStringLiteral("Controle de fluxo"), m_fluxo);
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK runs the override below; Cancel goes to reject and leaves the port
    // untouched.
    connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(b);
}

// Turns the item data back into Qt's enums and sets them on the port. ConfiguraLeitorJanela closes
// the port beforehand, so they take effect when it is opened again.
void TF_ConfiguraPorta::accept()
{
    m_porta->setPortName(m_nome->currentText().trimmed());
    m_porta->setBaudRate(m_velocidade->currentData().toInt());
    m_porta->setDataBits(static_cast<QSerialPort::DataBits>(m_dados->currentData().toInt()));
    m_porta->setParity(static_cast<QSerialPort::Parity>(m_paridade->currentData().toInt()));
    m_porta->setStopBits(static_cast<QSerialPort::StopBits>(m_parada->currentData().toInt()));
    m_porta->setFlowControl(static_cast<QSerialPort::FlowControl>(m_fluxo->currentData().toInt()));
    // Last, so the port already has its new settings when the modal loop returns.
    QDialog::accept();
}
