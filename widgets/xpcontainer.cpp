#include "xpcontainer.h"

#include <QPainter>

XPContainer::XPContainer(QWidget* parent) : QWidget(parent) {}

void XPContainer::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void XPContainer::paintEvent(QPaintEvent*)
{
    // Plain framed group with a caption line until the themed look lands.
    QPainter p(this);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(QRect(8, 0, width() - 16, 22), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
    p.drawLine(0, 22, width() - 1, 22);
}
