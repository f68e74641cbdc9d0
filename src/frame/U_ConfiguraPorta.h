#pragma once
// Settings of a serial port (name, speed, data bits, parity, stop bits, flow
// control), applied to the port on OK.
#include <QDialog>

class QSerialPort;
class QComboBox;

class TF_ConfiguraPorta : public QDialog {
    Q_OBJECT
public:
    TF_ConfiguraPorta(QSerialPort* porta, QWidget* parent = nullptr);
    void accept() override;

private:
    QSerialPort* m_porta;
    QComboBox *m_nome, *m_velocidade, *m_dados, *m_paridade, *m_parada, *m_fluxo;
};
