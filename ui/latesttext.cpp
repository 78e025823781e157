#include "latesttext.h"

#include <QLineEdit>

LatestText::LatestText(QLineEdit* edit) : QObject(edit), m_edit(edit)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(INTERVAL);
    connect(&m_quiet, &QTimer::timeout, this, &LatestText::showWaiting);
}

void LatestText::show(const QString& text)
{
    if (m_quiet.isActive()) {
        m_waiting = text;
        m_hasWaiting = true;
        return;
    }
    m_edit->setText(text);
    m_quiet.start();
}

void LatestText::showWaiting()
{
    if (!m_hasWaiting)
        return;
    m_hasWaiting = false;
    m_edit->setText(m_waiting);
    m_quiet.start();
}
