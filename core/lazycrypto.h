#pragma once

// OpenSSL's libcrypto, opened on the first use: a program whose configuration reads no
// revocation list never maps it (Qt's TLS backend opens the same library when TLS is used).
namespace LazyCrypto {
// The file name dlopen() is given, the library's soname: "libcrypto.so.3".
const char* LibraryName();
// The address of one of libcrypto's functions; nullptr when the library or the name is missing.
void* Find(const char* name);

// Find() as the function's own type: Function<decltype(X509_free)>("X509_free").
template <typename F> F* Function(const char* name)
{
    return reinterpret_cast<F*>(Find(name));
}
} // namespace LazyCrypto
