#include "fatalexit.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {
QtMessageHandler s_previous = nullptr;
int s_status = 1;
} // namespace

FatalExit::FatalExit(int status)
{
    s_status = status;
    m_previous = qInstallMessageHandler(&FatalExit::handle);
    s_previous = m_previous;
}

FatalExit::~FatalExit()
{
    qInstallMessageHandler(m_previous);
    s_previous = nullptr;
}

void FatalExit::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (s_previous)
        s_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(s_status);
    }
}
