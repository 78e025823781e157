#include "framecentring.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
QPoint CentredCorner(const QRect& area, const QSize& size)
{
    return area.topLeft() +
           QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}
} // namespace

void FrameCentring::install(QWidget* window)
{
    if (const QScreen* screen = window->screen())
        window->move(CentredCorner(screen->availableGeometry(), window->size()));
    new FrameCentring(window);
}

FrameCentring::FrameCentring(QWidget* window) : QObject(window), m_window(window)
{
    m_recheck.setSingleShot(true);
    m_recheck.setInterval(RECHECK);
    connect(&m_recheck, &QTimer::timeout, this, &FrameCentring::centreByFrame);
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(FRAME_WAIT);
    connect(&m_giveUp, &QTimer::timeout, this, &FrameCentring::stop);
    window->installEventFilter(this);
}

bool FrameCentring::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        // A repeated show during the wait does not extend it.
        if (!m_giveUp.isActive())
            m_giveUp.start();
        m_recheck.start();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Reparenting into the frame and the manager's configure arrive as moves.
        if (m_giveUp.isActive())
            centreByFrame();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FrameCentring::centreByFrame()
{
    const QWindow* handle = m_window->windowHandle();
    const QScreen* screen = m_window->screen();
    if (!handle || !screen || handle->frameMargins().isNull())
        return;
    stop();
    // move() places the frame's corner, so the frame's own size centres it.
    m_window->move(CentredCorner(screen->availableGeometry(), m_window->frameGeometry().size()));
}

void FrameCentring::stop()
{
    m_recheck.stop();
    m_giveUp.stop();
    m_window->removeEventFilter(this);
}
