#include "widgets/xpcontainer.h"

#include "leadingnumber.h"
#include "songfont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <array>

namespace {
// One row of THEMES. The rows are filled by position, so the field order must match the order of
// the numbers there.
struct ThemeColors
{
    quint32 headerLight, headerDark, backLight, backDark, border, text;
};

// Row 0 holds the same numbers as the member defaults, so a new panel already looks like theme 0
// without a call to setTheme.
constexpr std::array<ThemeColors, XPContainer::THEME_COUNT> THEMES = {{
    {16244947, 15582631, 16577775, 16443612, 14467501, 8072450}, // blue
    {15523027, 14334632, 16315119, 15853021, 14070944, 4925975}, // slate blue
    {14214600, 11651986, 15857131, 14805973, 11191944, 2177792}, // green
    {14740200, 12768977, 16054519, 15200237, 12374989, 3295041}, // olive
    {15852488, 14993810, 16446955, 16116437, 14861448, 5585152}, // sky blue
    {14349027, 11920840, 15858421, 14939626, 11461571, 2381624}, // light green
    {13820669, 10995450, 15726078, 14543357, 10469626, 1455725}, // orange
    {14934998, 13224366, 16119280, 15395552, 12895398, 3750173}, // teal
    {15390687, 14004415, 16249331, 15720934, 13740473, 4595759}, // violet
    {14078715, 11446008, 15790078, 14736892, 10985207, 1906026}, // rose
    {15526633, 14276307, 16316407, 15855598, 14078671, 4867908}, // grey
    {15006460, 12185332, 15662333, 14481402, 9822698, 6739425},  // yellow
}};

// The top byte of a colour number tells its type; the lower 24 bits are either the colour itself
// or a system colour index.
constexpr quint32 SYSTEM_COLOR_FLAG = 0x80000000u;
constexpr quint32 COLOR_TYPE_MASK = 0xFF000000u;
constexpr quint32 COLOR_VALUE_MASK = 0x00FFFFFFu;

// The table below is indexed directly by the system colour number, so its entries must not be
// reordered or left out.
struct SystemColor
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The Windows system colour indexes, by number, on the nearest palette role.
constexpr std::array<SystemColor, 31> SYSTEM_COLORS = {{
    {QPalette::Active, QPalette::Mid},               // 0 scroll bar
    {QPalette::Active, QPalette::Dark},              // 1 desktop
    {QPalette::Active, QPalette::Highlight},         // 2 active caption
    {QPalette::Inactive, QPalette::Highlight},       // 3 inactive caption
    {QPalette::Active, QPalette::Window},            // 4 menu
    {QPalette::Active, QPalette::Base},              // 5 window
    {QPalette::Active, QPalette::Shadow},            // 6 window frame
    {QPalette::Active, QPalette::WindowText},        // 7 menu text
    {QPalette::Active, QPalette::Text},              // 8 window text
    {QPalette::Active, QPalette::HighlightedText},   // 9 caption text
    {QPalette::Active, QPalette::Window},            // 10 active border
    {QPalette::Inactive, QPalette::Window},          // 11 inactive border
    {QPalette::Active, QPalette::Dark},              // 12 application workspace
    {QPalette::Active, QPalette::Highlight},         // 13 highlight
    {QPalette::Active, QPalette::HighlightedText},   // 14 highlight text
    {QPalette::Active, QPalette::Button},            // 15 button face
    {QPalette::Active, QPalette::Dark},              // 16 button shadow
    {QPalette::Disabled, QPalette::Text},            // 17 grey text
    {QPalette::Active, QPalette::ButtonText},        // 18 button text
    {QPalette::Inactive, QPalette::HighlightedText}, // 19 inactive caption text
    {QPalette::Active, QPalette::Light},             // 20 button highlight
    {QPalette::Active, QPalette::Shadow},            // 21 3D dark shadow
    {QPalette::Active, QPalette::Midlight},          // 22 3D light
    {QPalette::Active, QPalette::ToolTipText},       // 23 info text
    {QPalette::Active, QPalette::ToolTipBase},       // 24 info background
    {QPalette::Active, QPalette::Button},            // 25 unused by the platform
    {QPalette::Active, QPalette::Link},              // 26 hot light
    {QPalette::Active, QPalette::Highlight},         // 27 active caption gradient
    {QPalette::Inactive, QPalette::Highlight},       // 28 inactive caption gradient
    {QPalette::Active, QPalette::Highlight},         // 29 menu highlight
    {QPalette::Active, QPalette::Window},            // 30 menu bar
}};

constexpr int CHANNEL_MAX = 255;

// One gradient from light to dark, one line per pixel row; stops silently at the first error.
void PaintGradient(QPainter& painter, int left, int width, int firstLine, int lastLine,
                   int gradientHeight, quint32 light, quint32 dark)
{
    const auto lightColor = XPContainer::translateColor(light);
    const auto darkColor = XPContainer::translateColor(dark);
    if (!lightColor || !darkColor)
        return;
    const int divisor = gradientHeight - 1;
    if (divisor == 0)
        return;
    double red = lightColor->red(), green = lightColor->green(), blue = lightColor->blue();
    const double redStep = (red - darkColor->red()) / divisor;
    const double greenStep = (green - darkColor->green()) / divisor;
    const double blueStep = (blue - darkColor->blue()) / divisor;
    for (int y = firstLine; y <= lastLine; ++y) {
        const double r = RoundHalfEven(red), g = RoundHalfEven(green), b = RoundHalfEven(blue);
        if (r < 0 || r > CHANNEL_MAX || g < 0 || g > CHANNEL_MAX || b < 0 || b > CHANNEL_MAX)
            return;
        painter.fillRect(left, y, width, 1, QColor(int(r), int(g), int(b)));
        red -= redStep;
        green -= greenStep;
        blue -= blueStep;
    }
}

qint16 ButtonMask(Qt::MouseButtons buttons)
{
    qint16 mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::RightButton)
        mask |= 2;
    if (buttons & Qt::MiddleButton)
        mask |= 4;
    return mask;
}

qint16 ShiftMask(Qt::KeyboardModifiers modifiers)
{
    qint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 2;
    if (modifiers & Qt::AltModifier)
        mask |= 4;
    return mask;
}
} // namespace

XPContainer::XPContainer(QWidget* parent) : QWidget(parent)
{
    // Moves over the header are raised without a button held, too.
    setMouseTracking(true);
    // The caption is painted, not a label: a screen reader gets it as the panel's name.
    setAccessibleName(m_caption);
}

// Common path of the six colour setters. It leaves m_theme alone, so Theme() still reports the
// last number set after a single colour has been changed.
void XPContainer::setColor(quint32& member, quint32 color)
{
    if (member == color)
        return;
    member = color;
    update();
}

void XPContainer::setHeaderLightColor(quint32 color)
{
    setColor(m_headerLightColor, color);
}

void XPContainer::setHeaderDarkColor(quint32 color)
{
    setColor(m_headerDarkColor, color);
}

void XPContainer::setBackLightColor(quint32 color)
{
    setColor(m_backLightColor, color);
}

void XPContainer::setBackDarkColor(quint32 color)
{
    setColor(m_backDarkColor, color);
}

void XPContainer::setBorderColor(quint32 color)
{
    setColor(m_borderColor, color);
}

void XPContainer::setTextColor(quint32 color)
{
    setColor(m_textColor, color);
}

void XPContainer::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

void XPContainer::setStyle(int style)
{
    if (style == m_style)
        return;
    m_style = style;
    // The header may just have vanished, so a press in progress is dropped: its remaining moves
    // and release no longer count as header events on its account.
    m_headerPressed = false;
    update();
}

void XPContainer::setTheme(int theme)
{
    // Stored even when it names no theme; applying again restores the theme's colours.
    m_theme = theme;
    if (theme < 0 || theme >= THEME_COUNT)
        return;
    const ThemeColors& colors = THEMES[theme];
    // Each setter may ask for a repaint, but Qt merges these update() calls into one paint event.
    setHeaderLightColor(colors.headerLight);
    setHeaderDarkColor(colors.headerDark);
    setBackLightColor(colors.backLight);
    setBackDarkColor(colors.backDark);
    setBorderColor(colors.border);
    setTextColor(colors.text);
}

// Any style other than 0 gives an empty rectangle. So does a panel at most 2 pixels wide, which is
// then painted as if it had no header.
QRect XPContainer::headerRect() const
{
    if (m_style != 0)
        return {};
    return {HEADER_INSET, HEADER_INSET, width() - 2 * HEADER_INSET, HEADER_HEIGHT};
}

std::optional<QColor> XPContainer::translateColor(quint32 color)
{
    const quint32 type = color & COLOR_TYPE_MASK;
    const quint32 value = color & COLOR_VALUE_MASK;
    // Example: 16244947 is 0xF7E0D3, which gives red 211, green 224 and blue 247.
    if (type == 0)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    // 0x8000000F has index 15 and takes the palette's Button colour. An index past the table, or
    // any other top byte, ends in nullopt.
    if (type == SYSTEM_COLOR_FLAG && value < SYSTEM_COLORS.size()) {
        const SystemColor& system = SYSTEM_COLORS[value];
        return QApplication::palette().color(system.group, system.role);
    }
    return std::nullopt;
}

QFont XPContainer::captionFont()
{
    return SongFont(CAPTION_POINT_SIZE, true);
}

void XPContainer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), palette().color(QPalette::Button));

    const QRect header = headerRect();
    if (!header.isEmpty()) {
        PaintGradient(painter, header.left(), header.width(), header.top(), header.bottom(),
                      HEADER_HEIGHT, m_headerLightColor, m_headerDarkColor);
        if (const auto text = translateColor(m_textColor)) {
            painter.save();
            painter.setClipRect(header);
            painter.setFont(captionFont());
            painter.setPen(*text);
            painter.drawText(header.adjusted(CAPTION_INDENT, 0, 0, 0),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
            painter.restore();
        }
        PaintGradient(painter, 0, w, BODY_TOP, h - 1, h - HEADER_HEIGHT - 2, m_backLightColor,
                      m_backDarkColor);
    } else {
        PaintGradient(painter, 0, w, 0, h - 1, h, m_backLightColor, m_backDarkColor);
    }

    if (const auto border = translateColor(m_borderColor)) {
        painter.fillRect(0, 0, w, 1, *border);
        painter.fillRect(0, h - 1, w, 1, *border);
        painter.fillRect(0, 0, 1, h, *border);
        painter.fillRect(w - 1, 0, 1, h, *border);
    }
}

bool XPContainer::inHeader(const QPointF& position) const
{
    const QRect header = headerRect();
    return !header.isEmpty() && header.contains(position.toPoint());
}

// Panel point (1, 1) becomes (0, 0). During a drag the result can be negative or lie beyond the
// band, as positions are not clamped.
QPointF XPContainer::toHeader(const QPointF& position) const
{
    return position - QPointF(HEADER_INSET, HEADER_INSET);
}

void XPContainer::mousePressEvent(QMouseEvent* event)
{
    if (!inHeader(event->position()))
        return QWidget::mousePressEvent(event);
    m_headerPressed = true;
    const QPointF p = toHeader(event->position());
    emit MouseDown(ButtonMask(event->button()), ShiftMask(event->modifiers()), float(p.x()),
                   float(p.y()));
}

void XPContainer::mouseMoveEvent(QMouseEvent* event)
{
    // While a press on the body holds the mouse, the header sees nothing.
    const bool hovering = event->buttons() == Qt::NoButton && inHeader(event->position());
    if (!m_headerPressed && !hovering)
        return QWidget::mouseMoveEvent(event);
    const QPointF p = toHeader(event->position());
    emit MouseMove(ButtonMask(event->buttons()), ShiftMask(event->modifiers()), float(p.x()),
                   float(p.y()));
}

void XPContainer::mouseReleaseEvent(QMouseEvent* event)
{
    const bool raise = m_headerPressed;
    if (event->buttons() == Qt::NoButton)
        m_headerPressed = false;
    if (!raise)
        return QWidget::mouseReleaseEvent(event);
    const QPointF p = toHeader(event->position());
    emit MouseUp(ButtonMask(event->button()), ShiftMask(event->modifiers()), float(p.x()),
                 float(p.y()));
}
