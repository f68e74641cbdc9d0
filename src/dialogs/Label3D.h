/*
 * Declares a label widget whose look is held in plain fields, with setters that either repaint or
 * also measure the text again. Style, colours and depths depend on each other: changing the style
 * rewrites the depths and may exchange the colours. The label can also pass the focus to another
 * widget through a shortcut taken from its caption.
 */
#pragma once
// TLabel3D: a caption drawn three times (highlight, shadow, face) for a raised,
// lowered or floating look.
#include <QPointer>
#include <QWidget>

enum class TLabelStyle { lsRaised, lsLowered, lsFloating };

class TLabel3D : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
    explicit TLabel3D(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& c);
    TLabelStyle Style() const { return m_style; }
    void setStyle(TLabelStyle s);
    QColor ColorHigh() const { return m_high; }
    void setColorHigh(const QColor& c);
    QColor ColorShadow() const { return m_shadow; }
    void setColorShadow(const QColor& c);
    int DepthHigh() const { return m_depthHigh; }
    void setDepthHigh(int d);
    int DepthShadow() const { return m_depthShadow; }
    void setDepthShadow(int d);
    Qt::Alignment Alignment() const { return m_alinhamento; }
    void setAlignment(Qt::Alignment a);
    Qt::Alignment Layout() const { return m_layout; } // AlignTop, AlignVCenter or AlignBottom
    void setLayout(Qt::Alignment l);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool a);
    bool Transparent() const { return m_transparente; }
    void setTransparent(bool t);
    bool WordWrap() const { return m_quebra; }
    void setWordWrap(bool w);
    bool ShowAccelChar() const { return m_acelerador; }
    void setShowAccelChar(bool s);
    QColor FontColor() const { return m_corFonte; }
    void setFontColor(const QColor& c);
    QColor Color() const { return m_cor; }
    void setColor(const QColor& c);
    void setFocusControl(QWidget* w) { m_foco = w; }
    QWidget* FocusControl() const { return m_foco; }

    // With word wrap on, the result depends on the present width, since that decides where the
    // lines break.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int flagsTexto() const;
    QRect medirTexto(int largura) const;
    void ajustarTamanho();
    void registrarAtalho();

    QString m_caption;
    TLabelStyle m_style = TLabelStyle::lsRaised;
    // Exchanged with m_shadow while the style is lsLowered, so ColorHigh() then returns what was
    // the shadow colour before the change.
    QColor m_high = Qt::white;
    QColor m_shadow = Qt::black;
    // Offset in pixels from the highlight to the face; m_depthShadow is the further offset from
    // the face to the shadow. The setters raise negative values to 0.
    int m_depthHigh = 1;
    int m_depthShadow = 1;
    Qt::Alignment m_alinhamento = Qt::AlignLeft;
    Qt::Alignment m_layout = Qt::AlignTop;
    bool m_autoSize = true;
    bool m_transparente = false;
    bool m_quebra = false;
    bool m_acelerador = true;
    QColor m_corFonte = Qt::gray;
    QColor m_cor;
    // A QPointer turns null when the linked widget is destroyed, so the shortcut handler can test
    // it; the label does not own that widget.
    QPointer<QWidget> m_foco;
    // Id returned by grabShortcut, or 0 when the caption has no usable mnemonic or accelerators
    // are off.
    int m_atalho = 0;
};
