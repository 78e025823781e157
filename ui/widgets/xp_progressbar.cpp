#include "widgets/xp_progressbar.h"

#include "messageboxes.h"
#include "sharedtexts.h"
#include "widgets/progressbaraccessible.h"

#include <QAccessible>
#include <QPainter>

namespace {

void ShowError(const QString& text)
{
    MessageBoxes::show(text, SharedTexts::PROGRESS_ERROR_TITLE, MessageBoxes::Icon::Stop,
                       MessageBoxes::Buttons::Ok);
}

// Where the pieces of the frame picture lie.
constexpr int CORNER = 3; // pixels, square
// Source areas in the frame picture, which must be at least 59 by 13 pixels for the right and
// bottom corners to exist.
constexpr QRect TOP_LEFT(0, 0, CORNER, CORNER);
constexpr QRect TOP_RIGHT(56, 0, CORNER, CORNER);
constexpr QRect BOTTOM_LEFT(0, 10, CORNER, CORNER);
constexpr QRect BOTTOM_RIGHT(56, 10, CORNER, CORNER);
constexpr QRect TOP_EDGE(3, 0, 12, CORNER);
constexpr QRect BOTTOM_EDGE(3, 10, 1, CORNER);
constexpr QRect LEFT_EDGE(0, 3, CORNER, CORNER);
constexpr QRect RIGHT_EDGE(56, 3, CORNER, CORNER);
constexpr QRect INSIDE(4, 4, 51, 7);
} // namespace

Xp_ProgressBar::Xp_ProgressBar(QWidget* parent) : QWidget(parent)
{
    // The static initialiser runs once, with the first bar, so later bars don't install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&ProgressBarAccessible::factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void Xp_ProgressBar::setMin(int value)
{
    if (value > m_max)
        return ShowError(SharedTexts::PROGRESS_MIN_ABOVE_MAX);
    if (value < 0)
        return ShowError(SharedTexts::PROGRESS_MIN_BELOW_ZERO);
    m_min = value;
}

void Xp_ProgressBar::setMax(int value)
{
    if (value < m_min)
        return ShowError(SharedTexts::PROGRESS_MAX_BELOW_MIN);
    m_max = value;
}

void Xp_ProgressBar::setValue(int value)
{
    if (value > m_max)
        return ShowError(SharedTexts::PROGRESS_VALUE_ABOVE_MAX);
    if (value < m_min)
        return ShowError(SharedTexts::PROGRESS_VALUE_BELOW_MIN);
    m_value = value;
    drawValue();
    QAccessibleValueChangeEvent changed(this, m_value);
    QAccessible::updateAccessibility(&changed);
}

void Xp_ProgressBar::setStyle(int style)
{
    m_style = style;
}

void Xp_ProgressBar::setProgressLook(int look)
{
    m_progressLook = look;
    if (look >= 0 && look < ProgressPictures::LOOK_COUNT)
        m_pc = ProgressPictures::ForLook(look);
}

void Xp_ProgressBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size empties the bar. The next setValue() then draws the fill again from START_X.
    reset();
}

void Xp_ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_canvas.size() != size())
        painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, m_canvas);
}

void Xp_ProgressBar::reset()
{
    const int w = width(), h = height();
    m_canvas = QImage(size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    m_canvas.fill(Qt::white);
    {
        QPainter painter(&m_canvas);
        const int innerW = w - 2 * CORNER, innerH = h - 2 * CORNER;
        painter.drawImage(QRect(0, 0, CORNER, CORNER), m_img, TOP_LEFT);
        painter.drawImage(QRect(w - CORNER, 0, CORNER, CORNER), m_img, TOP_RIGHT);
        painter.drawImage(QRect(0, h - CORNER, CORNER, CORNER), m_img, BOTTOM_LEFT);
        painter.drawImage(QRect(w - CORNER, h - CORNER, CORNER, CORNER), m_img, BOTTOM_RIGHT);
        // Up to 6 pixels of width the corners leave no gap, so there is nothing to stretch between
        // them.
        if (innerW > 0) {
            painter.drawImage(QRect(CORNER, 0, innerW, CORNER), m_img, TOP_EDGE);
            painter.drawImage(QRect(CORNER, h - CORNER, innerW, CORNER), m_img, BOTTOM_EDGE);
        }
        if (innerH > 0) {
            painter.drawImage(QRect(0, CORNER, CORNER, innerH), m_img, LEFT_EDGE);
            painter.drawImage(QRect(w - CORNER, CORNER, CORNER, innerH), m_img, RIGHT_EDGE);
        }
        if (innerW > 0 && innerH > 0)
            painter.drawImage(QRect(CORNER, CORNER, innerW, innerH), m_img, INSIDE);
    }
    m_nextX = START_X;
    m_groupX = START_X;
    m_filled = false;
    m_lastDrawn = m_min;
    update();
}

void Xp_ProgressBar::drawPicture(const QImage& picture, int x, int width)
{
    const int innerH = height() - 2 * FRAME_EDGE;
    // Callers pass whatever width remains before the right frame, which can be zero or negative in
    // a narrow bar.
    if (width <= 0 || innerH <= 0)
        return;
    QPainter painter(&m_canvas);
    painter.drawImage(QRect(x, FRAME_EDGE, width, innerH), picture);
    update(x, FRAME_EDGE, width, innerH);
}

void Xp_ProgressBar::drawValue()
{
    // Not yet laid out: start from an empty frame of the current size.
    if (m_canvas.size() != size())
        reset();
    if (m_style == 0)
        drawFill();
    else
        drawGroup();
}

void Xp_ProgressBar::drawFill()
{
    // Blocks are only ever added, so a lower value needs an empty frame first.
    if (m_value <= m_min || m_value < m_lastDrawn)
        reset();
    m_lastDrawn = m_value;
    // Equal bounds leave no range to fill: the bar stays empty.
    if (m_max == m_min)
        return;
    const int w = width();
    // Width 100 and value 25 of 0..100 give a target of 25: blocks go to 4, 14 and 24, and the
    // loop stops at 34. At 100 the last block starts at 94 and is cut to 100 - 3 - 94 = 3 pixels.
    const double target = double(m_value - m_min) * w / (double(m_max) - m_min);
    while (!m_filled && m_nextX < target) {
        if (m_nextX + BLOCK_STEP >= w) {
            drawPicture(m_pc[2], m_nextX, w - FRAME_EDGE - m_nextX);
            m_filled = true;
            return;
        }
        drawPicture(m_pc[2], m_nextX, ProgressPictures::BLOCK_WIDTH);
        m_nextX += BLOCK_STEP;
    }
}

void Xp_ProgressBar::drawGroup()
{
    // Reaching the maximum ends the animation with an empty frame. Otherwise each accepted value
    // moves the group 5 pixels, whatever its size.
    if (m_value == m_max) {
        reset();
        return;
    }
    const int w = width();
    const int p = m_groupX;
    // Erases the block left behind by the previous step. At the two starting positions that would
    // be x = -3 or -1, on the left frame.
    if (p != GROUP_RESTART && p != START_X)
        drawPicture(m_blank, p - GROUP_STEP, GROUP_BLOCK);
    if (p + 4 * GROUP_STEP < w)
        drawPicture(m_pc[2], p + 2 * GROUP_STEP, GROUP_BLOCK);
    if (p + 2 * GROUP_STEP < w)
        drawPicture(m_pc[1], p + GROUP_STEP, GROUP_BLOCK);
    if (p + GROUP_STEP < w)
        drawPicture(m_pc[0], p, GROUP_BLOCK);
    m_groupX += GROUP_STEP;
    if (m_groupX + GROUP_STEP >= w) {
        drawPicture(m_blank, m_groupX, w - FRAME_EDGE - m_groupX);
        m_groupX = GROUP_RESTART;
    }
}
