#include "faketraybackend.h"

void FakeTrayBackend::show(const QIcon& icon, const QString& tip)
{
    m_calls.append({Call::Show, icon, tip});
    m_visible = true;
    m_icon = icon;
    m_tip = tip;
}

void FakeTrayBackend::hide()
{
    m_calls.append({Call::Hide, {}, {}});
    m_visible = false;
}
