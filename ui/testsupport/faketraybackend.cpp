/*
 * Logs calls in order. Hiding clears only the visible flag, so the last icon and tip stay
 * readable; a message changes none of them.
 */
#include "faketraybackend.h"

void FakeTrayBackend::show(const QIcon& icon, const QString& tip)
{
    m_calls.append({Call::Show, icon, tip, {}, false});
    m_visible = true;
    m_icon = icon;
    m_tip = tip;
}

void FakeTrayBackend::showMessage(const QString& title, const QString& text, bool warning)
{
    m_calls.append({Call::Message, {}, title, text, warning});
}

void FakeTrayBackend::hide()
{
    m_calls.append({Call::Hide, {}, {}, {}, false});
    m_visible = false;
}
