#include "lazycrypto.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

namespace {
#define QUILLON_TEXT(x) #x
#define QUILLON_SONAME(version) "libcrypto.so." QUILLON_TEXT(version)
constexpr char LIBRARY[] = QUILLON_SONAME(OPENSSL_SHLIB_VERSION);
#undef QUILLON_SONAME
#undef QUILLON_TEXT
} // namespace

const char* LazyCrypto::LibraryName()
{
    return LIBRARY;
}

void* LazyCrypto::Find(const char* name)
{
    // Opened once and kept: its functions are called for as long as the program runs.
    static void* const library = ::dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library ? ::dlsym(library, name) : nullptr;
}
