#pragma once

#include <QMetaObject>
#include <QObject>
#include <utility>

// A call put off to a later turn of the event loop, with at most one waiting at a time: a
// flood's further chunks wait behind the other events instead of starving them. Kept as a member
// of the context object, so that it lives as long as the calls queued there.
class QueuedCall
{
public:
    // Queues call for a later turn in context's thread, unless one is waiting already.
    template <typename Call> void queue(QObject* context, Call call)
    {
        if (m_waiting)
            return;
        m_waiting = true;
        QMetaObject::invokeMethod(
            context,
            [this, call = std::move(call)] {
                if (std::exchange(m_waiting, false))
                    call();
            },
            Qt::QueuedConnection);
    }
    // The waiting call, if any, does nothing when its turn comes.
    void cancel() { m_waiting = false; }

private:
    bool m_waiting = false;
};
