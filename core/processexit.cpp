/*
 * Passes an exit request to the installed handler, or flushes the C output streams and ends the
 * process without running destructors.
 */
#include "processexit.h"

#include <cstdio>
#include <cstdlib>

namespace {
ProcessExit::Handler& installed()
{
    static ProcessExit::Handler handler;
    return handler;
}
} // namespace

void ProcessExit::now(int code)
{
    if (installed()) {
        installed()(code);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void ProcessExit::install(Handler handler)
{
    installed() = std::move(handler);
}
