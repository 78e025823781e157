#pragma once

#include <cstdio>
#include <cstdlib>

// An oracle of a fuzz target that does not hold: libFuzzer keeps the input as a crash.
inline void FuzzCheck(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz oracle failed: %s\n", what);
    std::abort();
}
