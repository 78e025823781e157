/*
 * Keeps a value within a range and paints it as a bar; a setter ignores a number that fails its
 * check.
 */
#include "xp_progressbar.h"

#include <QPainter>

Xp_ProgressBar::Xp_ProgressBar(QWidget* parent) : QWidget(parent) {}

void Xp_ProgressBar::setMin(int value)
{
    if (value < 0 || value > m_max)
        return;
    m_min = value;
    update();
}

void Xp_ProgressBar::setMax(int value)
{
    if (value < m_min)
        return;
    m_max = value;
    update();
}

void Xp_ProgressBar::setValue(int value)
{
    if (value < m_min || value > m_max)
        return;
    m_value = value;
    update();
}

void Xp_ProgressBar::paintEvent(QPaintEvent*)
{
    // Plain fill until the themed look lands.
    QPainter p(this);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_max > m_min) {
        // The 2 leaves room for the frame: at width 102, value 25 of 0 to 100 fills 25 pixels.
        const int w = (width() - 2) * (m_value - m_min) / (m_max - m_min);
        p.fillRect(1, 1, w, height() - 2, Qt::darkGreen);
    }
}
