#include "processexit.h"

#include <cstdio>
#include <cstdlib>

namespace {
ProcessExit::Handler& Installed()
{
    static ProcessExit::Handler handler;
    return handler;
}
} // namespace

void ProcessExit::now(int code)
{
    if (Installed()) {
        Installed()(code);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void ProcessExit::install(Handler handler)
{
    Installed() = std::move(handler);
}
