/*
 * Sizes a text widget to its caption and paints that caption in relief. Changes of caption, font,
 * depth or wrapping go through ajustarTamanho, which measures with medirTexto and resizes when
 * auto-size is on; paintEvent draws with the same flagsTexto flags used for measuring. The letter
 * after & in the caption is registered as a shortcut, and event answers it by moving the focus to
 * the linked widget.
 */
#include "Label3D.h"

#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>

TLabel3D::TLabel3D(QWidget* parent) : QWidget(parent)
{
    m_cor = palette().color(QPalette::Window);
}

int TLabel3D::flagsTexto() const
{
    // Only the horizontal part of the alignment is passed on. The vertical part is applied by
    // paintEvent, which shifts the drawing area and so needs the text fixed to its top.
    int f = static_cast<int>(m_alinhamento & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextExpandTabs;
    if (m_quebra)
        f |= Qt::TextWordWrap;
    f |= m_acelerador ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    return f;
}

QRect TLabel3D::medirTexto(int largura) const
{
    const QFontMetrics fm(font());
    const int d = m_depthHigh + m_depthShadow;
    return fm.boundingRect(QRect(0, 0, m_quebra ? qMax(1, largura - d) : 100000, 100000), flagsTexto(), m_caption);
}

QSize TLabel3D::sizeHint() const
{
    const QRect r = medirTexto(width());
    return {r.width() + m_depthShadow, r.height() + m_depthShadow};
}

void TLabel3D::ajustarTamanho()
{
    if (!m_autoSize)
        return;
    const QSize s = sizeHint();
    if (m_alinhamento & Qt::AlignRight) {
        // Keeps the right edge in place while the width changes: with x 10 and width 50, right()
        // is 59, so a new width of 30 gives x = 59 - 30 + 1 = 30.
        const int direita = geometry().right();
        setGeometry(direita - s.width() + 1, y(), s.width(), s.height());
    } else {
        resize(s);
    }
    update();
}

void TLabel3D::registrarAtalho()
{
    // The old key is released before the caption is read again, or the former letter would stay
    // grabbed; 0 means that no shortcut is held.
    if (m_atalho)
        releaseShortcut(m_atalho);
    m_atalho = 0;
    const QKeySequence seq = QKeySequence::mnemonic(m_caption);
    if (m_acelerador && !seq.isEmpty())
        m_atalho = grabShortcut(seq);
}

void TLabel3D::setCaption(const QString& c)
{
    m_caption = c;
    registrarAtalho();
    ajustarTamanho();
}

void TLabel3D::setStyle(TLabelStyle s)
{
    if (s == m_style)
        return;
    // The two colours are held swapped while the style is lsLowered, so they change places on
    // entering and on leaving it. Going between lsRaised and lsFloating leaves them alone.
    const bool troca = (m_style == TLabelStyle::lsRaised && s == TLabelStyle::lsLowered) ||
                       (m_style == TLabelStyle::lsLowered && s != TLabelStyle::lsLowered) ||
                       (m_style == TLabelStyle::lsFloating && s == TLabelStyle::lsLowered);
    if (troca)
        std::swap(m_high, m_shadow);
    m_style = s;
    // A change of style overwrites both depths, so custom depths have to be set after the style.
    if (s == TLabelStyle::lsFloating) {
        m_depthShadow = 5;
        m_depthHigh = 0;
    } else {
        m_depthShadow = 1;
        m_depthHigh = 1;
    }
    ajustarTamanho();
}

void TLabel3D::setColorHigh(const QColor& c)
{
    m_high = c;
    update();
}
void TLabel3D::setColorShadow(const QColor& c)
{
    m_shadow = c;
    update();
}
void TLabel3D::setDepthHigh(int d)
{
    m_depthHigh = qMax(0, d);
    ajustarTamanho();
}
void TLabel3D::setDepthShadow(int d)
{
    m_depthShadow = qMax(0, d);
    ajustarTamanho();
}
void TLabel3D::setAlignment(Qt::Alignment a)
{
    m_alinhamento = a;
    update();
}
void TLabel3D::setLayout(Qt::Alignment l)
{
    m_layout = l;
    update();
}
void TLabel3D::setAutoSize(bool a)
{
    m_autoSize = a;
    ajustarTamanho();
}
void TLabel3D::setTransparent(bool t)
{
    m_transparente = t;
    update();
}
void TLabel3D::setWordWrap(bool w)
{
    m_quebra = w;
    ajustarTamanho();
}
void TLabel3D::setShowAccelChar(bool s)
{
    m_acelerador = s;
    registrarAtalho();
    ajustarTamanho();
}
void TLabel3D::setFontColor(const QColor& c)
{
    m_corFonte = c;
    update();
}
void TLabel3D::setColor(const QColor& c)
{
    m_cor = c;
    update();
}

void TLabel3D::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange)
        ajustarTamanho();
    QWidget::changeEvent(e);
}

bool TLabel3D::event(QEvent* e)
{
    // The event counts as handled even when the linked widget is gone, hidden, disabled or refuses
    // focus.
    if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->shortcutId() == m_atalho) {
        if (isEnabled() && m_foco && m_foco->isEnabled() && m_foco->isVisible() && m_foco->focusPolicy() != Qt::NoFocus)
            m_foco->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QWidget::event(e);
}

void TLabel3D::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_transparente)
        p.fillRect(rect(), m_cor);
    p.setFont(font());
    const int d = m_depthHigh + m_depthShadow;
    QRect area = rect().adjusted(0, 0, -d, -d);
    // The spare height becomes a downward shift: height 40 with depths 1 and 1 leaves 38, so a
    // text 16 high moves 22 for bottom or 11 for centre.
    if (m_layout & (Qt::AlignVCenter | Qt::AlignBottom)) {
        const int livre = area.height() - medirTexto(width()).height();
        area.translate(0, (m_layout & Qt::AlignBottom) ? livre : livre / 2);
    }
    const int f = flagsTexto();
    p.setPen(m_high);
    p.drawText(area, f, m_caption);
    p.setPen(m_shadow);
    p.drawText(area.translated(d, d), f, m_caption);
    // The face goes last so that it covers the other two. With depths 1 and 1 the highlight is at
    // offset 0, the shadow at 2 and the face between them at 1; with 0 and 5 the face lies right
    // over the highlight.
    p.setPen(isEnabled() ? m_corFonte : QColor(Qt::gray));
    p.drawText(area.translated(m_depthHigh, m_depthHigh), f, m_caption);
}
