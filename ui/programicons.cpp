#include "programicons.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {
constexpr int ICON_SIZES[] = {16, 32, 48}; // pixels
constexpr qreal GRID = 48;                 // drawing units per side, scaled to each size

const QColor OUTLINE(40, 40, 40);
const QColor CASE_GREY(176, 180, 188);
const QColor CASE_DARK(96, 100, 108);
const QColor CABLE(70, 70, 70);
const QColor RED(224, 32, 32);
const QColor GREEN(32, 176, 48);
const QColor SCREEN_BLUE(40, 100, 210);
const QColor AMBER(255, 176, 0);

constexpr qreal LINK_DOT_RADIUS = 2; // drawing units
constexpr qreal LINK_DOT_STEP = 5.5; // drawing units between dot centres

using Drawing = std::function<void(QPainter&)>;

QIcon DrawnIcon(const Drawing& draw)
{
    QIcon icon;
    for (const int size : ICON_SIZES) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / GRID, size / GRID);
        draw(painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Outlines stay one pixel wide at every size.
QPen OutlinePen(const QColor& colour = OUTLINE)
{
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    return pen;
}

// A monitor on a stand whose screen shows the colour; frame is the bezel's outer rectangle.
void DrawMonitor(QPainter& p, const QRectF& frame, const QColor& screen)
{
    const qreal border = frame.width() / 9;
    const qreal neckWidth = frame.width() / 5;
    const qreal footWidth = frame.width() / 2;
    const qreal standHeight = frame.height() / 5;
    p.setPen(OutlinePen());
    p.setBrush(CASE_GREY);
    p.drawRect(QRectF(frame.center().x() - neckWidth / 2, frame.bottom(), neckWidth, standHeight));
    p.drawRect(QRectF(frame.center().x() - footWidth / 2, frame.bottom() + standHeight, footWidth,
                      standHeight * 0.6));
    p.drawRoundedRect(frame, border / 2, border / 2);
    const QRectF glass = frame.adjusted(border, border, -border, -border);
    QLinearGradient shine(glass.topLeft(), glass.bottomRight());
    shine.setColorAt(0, screen.lighter(150));
    shine.setColorAt(1, screen);
    p.setBrush(shine);
    p.drawRect(glass);
}

void DrawLamp(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour)
{
    QRadialGradient glow(centre - QPointF(radius / 3, radius / 3), radius);
    glow.setColorAt(0, colour.lighter(170));
    glow.setColorAt(1, colour);
    p.setPen(OutlinePen());
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
}

// A PC with a tower whose status lamp shows the colour, standing on a network line.
void DrawTerminalState(QPainter& p, const QColor& colour)
{
    p.setPen(QPen(CABLE, 3));
    p.drawLine(QPointF(2, 45), QPointF(46, 45));
    p.drawLine(QPointF(41, 40), QPointF(41, 45));
    p.setPen(OutlinePen());
    p.setBrush(CASE_DARK);
    p.drawRect(QRectF(35, 10, 12, 30));
    DrawLamp(p, QPointF(41, 17), 4, colour);
    DrawMonitor(p, QRectF(1, 4, 32, 26), colour);
}

// Two PCs, upper left and lower right, linked by a dotted line in the colour.
void DrawServerState(QPainter& p, const QColor& colour)
{
    DrawMonitor(p, QRectF(1, 2, 22, 16), colour);
    DrawMonitor(p, QRectF(25, 24, 22, 16), colour);
    // From the right side of the first to the top of the second.
    const QPointF corner(36, 10);
    const QList<QLineF> legs = {QLineF(QPointF(25, 10), corner), QLineF(corner, QPointF(36, 22))};
    p.setPen(OutlinePen(colour.darker(140)));
    p.setBrush(colour);
    for (const QLineF& leg : legs) {
        for (qreal at = 0; at <= leg.length() + 0.01; at += LINK_DOT_STEP)
            p.drawEllipse(leg.pointAt(at / leg.length()), LINK_DOT_RADIUS, LINK_DOT_RADIUS);
    }
}

// The terminal's window: a PC with an amber alarm beacon.
void DrawTerminalWindow(QPainter& p)
{
    DrawMonitor(p, QRectF(1, 10, 32, 26), SCREEN_BLUE);
    p.setPen(OutlinePen());
    p.setBrush(CASE_DARK);
    p.drawRect(QRectF(34, 38, 13, 6));
    QPainterPath dome;
    dome.moveTo(35, 38);
    dome.arcTo(QRectF(35, 20, 11, 36), 180, -180);
    dome.closeSubpath();
    p.setBrush(AMBER);
    p.drawPath(dome);
    p.setPen(QPen(AMBER.darker(130), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40.5, 4), QPointF(40.5, 12));
    p.drawLine(QPointF(33, 9), QPointF(35.5, 14));
    p.drawLine(QPointF(48, 9), QPointF(45.5, 14));
}

// The server's window: a rack of three units with lamps, sending waves.
void DrawServerWindow(QPainter& p)
{
    p.setPen(OutlinePen());
    for (int unit = 0; unit < 3; ++unit) {
        const QRectF box(4, 18 + unit * 10, 28, 9);
        p.setBrush(CASE_GREY);
        p.drawRect(box);
        p.setBrush(SCREEN_BLUE);
        p.drawRect(QRectF(box.left() + 3, box.top() + 3.5, 14, 2.5));
        p.setBrush(AMBER);
        p.drawEllipse(QPointF(box.right() - 5, box.center().y()), 2.5, 2.5);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(SCREEN_BLUE, 3, Qt::SolidLine, Qt::RoundCap));
    for (int wave = 0; wave < 3; ++wave) {
        const qreal r = 5 + wave * 5;
        p.drawArc(QRectF(30 - r, 18 - r, 2 * r, 2 * r), 0, 90 * 16); // a quarter, in 1/16 degrees
    }
}

Drawing WindowDrawing(Program program)
{
    return program == Program::Terminal ? Drawing(DrawTerminalWindow) : Drawing(DrawServerWindow);
}
} // namespace

QIcon StateIcon(Program program, TrayState state)
{
    const QColor colour = state == TrayState::Running ? GREEN : RED;
    if (program == Program::Terminal)
        return DrawnIcon([&](QPainter& p) { DrawTerminalState(p, colour); });
    return DrawnIcon([&](QPainter& p) { DrawServerState(p, colour); });
}

QIcon WindowIcon(Program program)
{
    return DrawnIcon(WindowDrawing(program));
}

void PaintWindowIcon(Program program, QPaintDevice& device, int side)
{
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / GRID, side / GRID);
    WindowDrawing(program)(painter);
}
