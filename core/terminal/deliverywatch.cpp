#include "deliverywatch.h"

DeliveryWatch::DeliveryWatch(int unit, QObject* parent) : QObject(parent), m_unit(unit)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DeliveryReport::REPLY_WAIT);
    connect(&m_timer, &QTimer::timeout, this, &DeliveryWatch::finish);
}

void DeliveryWatch::start()
{
    if (watching())
        finish();
    m_reply.clear();
    m_watching = true;
    m_timer.start();
}

void DeliveryWatch::feed(QByteArrayView bytes)
{
    if (!watching())
        return;
    m_reply.append(bytes);
    switch (DeliveryReport::CheckReply(m_reply)) {
    case DeliveryReport::ReplyVerdict::Incomplete:
        break;
    case DeliveryReport::ReplyVerdict::Confirmed:
        conclude(DeliveryOutcome::Confirmed);
        break;
    case DeliveryReport::ReplyVerdict::Wrong:
        conclude(DeliveryOutcome::WrongAnswer);
        break;
    }
}

void DeliveryWatch::finish()
{
    if (!m_watching)
        return;
    conclude(DeliveryReport::OutcomeAtTimeout(m_reply));
}

void DeliveryWatch::cancel()
{
    m_timer.stop();
    m_watching = false;
    m_reply.clear();
}

void DeliveryWatch::conclude(DeliveryOutcome outcome)
{
    m_timer.stop();
    m_watching = false;
    m_reply.clear();
    emit concluded(m_unit, outcome);
}
