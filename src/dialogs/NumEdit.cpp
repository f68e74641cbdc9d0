/*
 * Edits a number as plain text and paints it formatted while the focus is elsewhere. The text is
 * the only store of the value: escreverValor writes it and Value parses it back with ValorDoTexto.
 * Printable keys and Backspace pass from keyPressEvent to Digitar, which edits the text or returns
 * false for a beep. Gaining the focus rewrites and selects the text, and losing it checks the
 * range through PodeSair.
 */
#include "NumEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionFrame>

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    escreverValor(0);
}

QChar TNumEdit::separador() const
{
    const QString d = QLocale().decimalPoint();
    return d.isEmpty() ? QLatin1Char('.') : d.front();
}

double TNumEdit::ValorDoTexto(const QString& texto, QChar separadorDecimal)
{
    // The leading 0 lets an empty text give 0 and ",5" give 0.5. Characters that are neither
    // digits nor the first decimal separator are skipped, so "1.234,56" with a comma separator is
    // parsed as 01234.56.
    QString numero = QStringLiteral("0");
    bool temSeparador = false;
    for (const QChar c : texto) {
        if (c >= u'0' && c <= u'9')
            numero += c;
        else if (c == separadorDecimal && !temSeparador) {
            numero += QLatin1Char('.');
            temSeparador = true;
        }
    }
    const double v = numero.toDouble();
    // A lone "-", as when a negative number is being started, gives 0 and not negative zero.
    if (numero != QLatin1String("0") && texto.startsWith(QLatin1Char('-')))
        return -v;
    return v;
}

double TNumEdit::Value() const
{
    return ValorDoTexto(text(), separador());
}

void TNumEdit::escreverValor(double v)
{
    // The value is rounded to the field's decimals here and the rest is lost: 1.239 with two
    // decimals is stored as 1.24. No thousands separators are written, which keeps the text easy
    // to edit.
    QString t = QString::number(v, 'f', m_decimals);
    t.replace(QLatin1Char('.'), separador());
    setText(t);
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setValue(double v)
{
    escreverValor(v);
}

void TNumEdit::setDecimals(int d)
{
    // The value is read before the number of decimals changes, then written again with the new
    // count.
    const double v = Value();
    m_decimals = qBound(0, d, 255);
    escreverValor(v);
}

void TNumEdit::setShowSeparator(bool s)
{
    m_separador = s;
    update();
}

bool TNumEdit::PodeSair() const
{
    // Both limits at 0 switch the check off; otherwise the limits themselves are accepted, so 0 to
    // 10 allows 10 and refuses -1.
    if (m_min == 0 && m_max == 0)
        return true;
    const double v = Value();
    return v >= m_min && v <= m_max;
}

QString TNumEdit::TextoExibido() const
{
    const double v = Value();
    if (m_separador)
        return QLocale().toString(v, 'f', m_decimals);
    QString t = QString::number(v, 'f', m_decimals);
    t.replace(QLatin1Char('.'), separador());
    return t;
}

void TNumEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    escreverValor(Value());
    selectAll();
    // A click gives the focus before the press reaches the field, and the press then
    // places the caret: the press that brought the focus selects the text again.
    m_cliqueDeEntrada = e->reason() == Qt::MouseFocusReason;
}

void TNumEdit::focusOutEvent(QFocusEvent* e)
{
    m_cliqueDeEntrada = false;
    const Qt::FocusReason r = e->reason();
    // Changing to another window or opening a popup does not count as leaving the field, so the
    // range is not checked then.
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason && !PodeSair()) {
        if (OnOutOfRange)
            OnOutOfRange();
        else
            QApplication::beep();
        // QLineEdit finishes its own handling of the loss before the focus is requested back.
        QLineEdit::focusOutEvent(e);
        setFocus(Qt::OtherFocusReason);
        selectAll();
        return;
    }
    QLineEdit::focusOutEvent(e);
    update();
}

void TNumEdit::mousePressEvent(QMouseEvent* e)
{
    // Read before the base call, which may change the state; the flag is used once, so a later
    // click places the caret normally.
    const bool entrando = !hasFocus() || m_cliqueDeEntrada;
    m_cliqueDeEntrada = false;
    QLineEdit::mousePressEvent(e);
    if (entrando)
        selectAll();
}

void TNumEdit::paintEvent(QPaintEvent* e)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(e);
        return;
    }
    // The formatted text is only painted and never stored, so text() keeps its editable form.
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).adjusted(2, 0, -1, 0);
    p.setPen(isEnabled() ? palette().color(QPalette::Text) : QColor(Qt::gray));
    p.setFont(font());
    p.drawText(r, static_cast<int>((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), TextoExibido());
}

bool TNumEdit::Digitar(QChar c)
{
    const QChar ds = separador();
    if (c == u',' || c == u'.')
        c = ds;
    const bool controle = c == u'\b';
    if (!(c.isDigit() || c == ds || c == u'-' || controle))
        return false;
    const QString t = text();
    const int pos = cursorPosition();
    const bool tudoSelecionado = hasSelectedText() && selectedText() == t;
    // Nothing may go in before the minus sign: a 5 typed ahead of "-12" would give "5-12", which
    // parses as 512.
    if (Value() < 0 && pos == 0 && !hasSelectedText() && c != u'-')
        return false;
    if (c == ds && m_decimals == 0)
        return false;
    // With the whole text selected, "-" is inserted below and replaces it, which starts a negative
    // number. Otherwise it toggles the sign and moves the caret along with its digit; a value of 0
    // stays as it is, without a beep.
    if (c == u'-' && !tudoSelecionado) {
        const double v = Value();
        if (v < 0 && t.startsWith(u'-')) {
            setText(t.mid(1));
            setCursorPosition(qMax(0, pos - 1));
        } else if (v > 0) {
            setText(QLatin1Char('-') + t);
            setCursorPosition(pos + 1);
        }
        return true;
    }
    if (c == ds && !tudoSelecionado) {
        const qsizetype existente = t.indexOf(ds);
        if (existente >= 0) {
            deselect();
            setCursorPosition(int(existente) + 1);
        } else {
            // Digits after the caret become decimals and any surplus is cut: "12345" with the
            // caret after 2 and two decimals becomes "12,34".
            QString novo = t.left(pos + m_decimals);
            novo.insert(pos, ds);
            setText(novo);
            setCursorPosition(pos + 1);
        }
        return true;
    }
    const qsizetype sep = t.indexOf(ds);
    // With the decimals full, a digit pushes the later ones right and the last drops off: 9 typed
    // right after the comma of "12,34" gives "12,93". At the end of the text the key is refused.
    if (!controle && !hasSelectedText() && sep >= 0 && pos > sep && t.size() - sep - 1 >= m_decimals) {
        if (pos >= t.size())
            return false;
        QString novo = t.left(t.size() - 1);
        novo.insert(pos, c);
        setText(novo);
        setCursorPosition(pos + 1);
        return true;
    }
    if (controle)
        backspace();
    else
        insert(QString(c));
    return true;
}

void TNumEdit::keyPressEvent(QKeyEvent* e)
{
    // Pasted text does not pass through Digitar; foreign characters in it are skipped when the
    // value is parsed.
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    // Handled before the printable test below, which would send Backspace to the base class
    // instead.
    if (e->key() == Qt::Key_Backspace) {
        if (!Digitar(QChar(u'\b')))
            QApplication::beep();
        return;
    }
    if (t.size() != 1 || !t.front().isPrint() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(e); // navigation and other keys
        return;
    }
    if (!Digitar(t.front()))
        QApplication::beep();
}
