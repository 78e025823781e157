#pragma once

#include <functional>

// Ending the process at once, behind a seam so that tests see it without dying.
// The real one never returns; callers return right after calling it, for the fake returns.
class ProcessExit
{
public:
    using Handler = std::function<void(int code)>;

    static void now(int code = 0);
    // An empty handler puts the real exit back.
    static void install(Handler handler);
};
