#pragma once

#include <QtGlobal>

// While it lives, a fatal message (Qt's "no platform plugin could be initialized" for a display
// that cannot be opened) is written as usual and then ends the process with a status of the
// program's choosing, instead of an abort (134) that a supervisor takes for a crash.
class FatalExit
{
public:
    explicit FatalExit(int status);
    ~FatalExit();
    FatalExit(const FatalExit&) = delete;
    FatalExit& operator=(const FatalExit&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QtMessageHandler m_previous = nullptr;
};
