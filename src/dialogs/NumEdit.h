#pragma once
// TNumEdit: the numeric entry field for codes, quantities, weights and tares.
// Typing accepts digits, one decimal separator (comma or full stop typed) and "-"
// (which toggles the sign); while it has no focus the field paints its value with
// thousands separators. A range (MinValue..MaxValue, both 0 = none) is checked on
// leaving: out of range, the focus stays.
#include "C_Global_Form5.h"

#include <QLineEdit>
#include <functional>

class TNumEdit : public QLineEdit, public tavro::ValidaSaida {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE setValue)
    Q_PROPERTY(int Decimals READ Decimals WRITE setDecimals)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE setShowSeparator)
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    double Value() const;
    void setValue(double v);
    int Decimals() const { return m_decimals; }
    void setDecimals(int d);
    bool ShowSeparator() const { return m_separador; }
    void setShowSeparator(bool s);
    double MinValue() const { return m_min; }
    void setMinValue(double v) { m_min = v; }
    double MaxValue() const { return m_max; }
    void setMaxValue(double v) { m_max = v; }

    // Raised when the value is outside the range on leaving (without it: a beep).
    std::function<void()> OnOutOfRange;

    bool PodeSair() const override;
    // The value a text stands for, with the given decimal separator.
    static double ValorDoTexto(const QString& texto, QChar separadorDecimal);
    // The text shown while not focused.
    QString TextoExibido() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QChar separador() const;
    bool Digitar(QChar c);
    void escreverValor(double v);

    int m_decimals = 2;
    bool m_separador = true;
    double m_min = 0;
    double m_max = 0;
    bool m_cliqueDeEntrada = false; // the focus came with a mouse press not yet seen
};
