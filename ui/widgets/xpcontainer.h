#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

// The captioned panel that frames every group of controls in both windows.
class XPContainer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(quint32 HeaderLightColor READ HeaderLightColor WRITE setHeaderLightColor)
    Q_PROPERTY(quint32 HeaderDarkColor READ HeaderDarkColor WRITE setHeaderDarkColor)
    Q_PROPERTY(quint32 BackLightColor READ BackLightColor WRITE setBackLightColor)
    Q_PROPERTY(quint32 BackDarkColor READ BackDarkColor WRITE setBackDarkColor)
    Q_PROPERTY(quint32 BorderColor READ BorderColor WRITE setBorderColor)
    Q_PROPERTY(quint32 TextColor READ TextColor WRITE setTextColor)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(int Theme READ Theme WRITE setTheme)

public:
    static constexpr int HEADER_HEIGHT = 23;     // pixels
    static constexpr int HEADER_INSET = 1;       // pixels from the left, top and right edges
    static constexpr int BODY_TOP = 24;          // pixels; first body line below the header
    static constexpr int CAPTION_INDENT = 10;    // pixels from the header's left edge
    static constexpr int CAPTION_POINT_SIZE = 9; // points
    static constexpr int THEME_COUNT = 12;

    explicit XPContainer(QWidget* parent = nullptr);

    // Colour numbers: red in the low byte, green, blue; the top bit names a system colour.
    quint32 HeaderLightColor() const { return m_headerLightColor; }
    quint32 HeaderDarkColor() const { return m_headerDarkColor; }
    quint32 BackLightColor() const { return m_backLightColor; }
    quint32 BackDarkColor() const { return m_backDarkColor; }
    quint32 BorderColor() const { return m_borderColor; }
    quint32 TextColor() const { return m_textColor; }
    QString Caption() const { return m_caption; }
    int Style() const { return m_style; }
    int Theme() const { return m_theme; }

    void setHeaderLightColor(quint32 color);
    void setHeaderDarkColor(quint32 color);
    void setBackLightColor(quint32 color);
    void setBackDarkColor(quint32 color);
    void setBorderColor(quint32 color);
    void setTextColor(quint32 color);
    void setCaption(const QString& caption);
    using QWidget::setStyle;
    void setStyle(int style);
    // 0 to 11 set the six colours of that theme; any other number is only stored.
    void setTheme(int theme);

    // The header band in panel coordinates; empty when the style hides it.
    QRect headerRect() const;
    // Translates a colour number to an actual colour; nothing when it names no colour.
    static std::optional<QColor> translateColor(quint32 color);
    // 9-point bold font with Chinese glyphs: SimSun where present, else an installed CJK font.
    static QFont captionFont();

signals:
    // Mouse events on the header band, in header coordinates; button and shift as bit masks
    // (left 1, right 2, middle 4; shift 1, ctrl 2, alt 4).
    void MouseDown(qint16 button, qint16 shift, float x, float y);
    void MouseMove(qint16 button, qint16 shift, float x, float y);
    void MouseUp(qint16 button, qint16 shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setColor(quint32& member, quint32 color);
    bool inHeader(const QPointF& position) const;
    QPointF toHeader(const QPointF& position) const;

    quint32 m_headerLightColor = 16244947;
    quint32 m_headerDarkColor = 15582631;
    quint32 m_backLightColor = 16577775;
    quint32 m_backDarkColor = 16443612;
    quint32 m_borderColor = 14467501;
    quint32 m_textColor = 8072450;
    QString m_caption = QStringLiteral("XPContainer");
    int m_style = 0;
    int m_theme = 0;
    // A press on the header keeps the following moves and the release on the header,
    // as a header control of its own would.
    bool m_headerPressed = false;
};
