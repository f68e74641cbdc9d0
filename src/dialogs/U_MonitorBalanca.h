#pragma once
// The scale's frame monitor, for administrators: the raw text arriving from the scale
// with its time (control characters shown by name), what the reading settings make
// of it (weight, stable or not, or why it was rejected), and a trial of other generic
// settings on the same text before they are saved to the workstation's scale row.
#include "C_Form5.h"
#include "DispositivoBalanca.h"

#include <QDateTime>
#include <QList>
#include <QPair>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// Text with its control characters made visible ("<STX>12.345<CR><LF>").
QString TextoVisivel(QByteArrayView dados);

class TF_MonitorBalanca : public TF_Single_Form5 {
    Q_OBJECT
public:
    // Watches `dispositivo` (the station's; not owned), or opens its own device on the
    // scale of `parametros` when `dispositivo` is null.
    TF_MonitorBalanca(const TParametrizacaoPeriferico& parametros, tavro::balanca::DispositivoBalanca* dispositivo,
                      QWidget* parent = nullptr);
    ~TF_MonitorBalanca() override;

    tavro::balanca::DispositivoBalanca* dispositivo() const { return m_dispositivo; }
    // The settings in the fields (the record with the generic fields changed).
    TParametrizacaoPeriferico parametrosEmTeste() const;
    // Reads everything received again with the settings in the fields.
    void testar();
    // Saves the settings in the fields to the workstation's scale row.
    void gravar();

    static constexpr int LimiteLinhas = 500;

private:
    void recebido(const QByteArray& dados, const QDateTime& quando);
    void acrescentaLinha(const QByteArray& dados, const QDateTime& quando);
    void mostraParametros(const TParametrizacaoPeriferico& p);
    void mostraEstado();

    TParametrizacaoPeriferico m_parametros;
    tavro::balanca::DispositivoBalanca* m_dispositivo = nullptr;
    bool m_proprio = false;
    tavro::balanca::TBalanca m_teste;
    QList<QPair<QDateTime, QByteArray>> m_recebidos;

    QLabel* m_estado = nullptr;
    QLabel* m_resultado = nullptr;
    QTableWidget* m_grade = nullptr;
    QSpinBox *m_inicio = nullptr, *m_fim = nullptr, *m_posPeso = nullptr, *m_tamPeso = nullptr, *m_decimais = nullptr,
             *m_posEstab = nullptr, *m_iguais = nullptr, *m_tamQuadro = nullptr;
    QLineEdit *m_carEstab = nullptr, *m_carOsc = nullptr;
    QCheckBox* m_estabBalanca = nullptr;
};

// Opens the monitor on the workstation's default scale (a window of its own).
void AbrirMonitorBalanca(QWidget* dono);
