#include "revocationlist.h"

#include "lazycrypto.h"
#include "linktlstexts.h"
#include "regularfile.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {
// libcrypto's functions that a list needs, found when the first list is read: a program that
// reads none never maps the library.
struct Crypto
{
#define QUILLON_CRYPTO(name) decltype(&::name) name = LazyCrypto::Function<decltype(::name)>(#name)
    QUILLON_CRYPTO(BIO_new_mem_buf);
    QUILLON_CRYPTO(BIO_free);
    QUILLON_CRYPTO(PEM_read_bio_X509_CRL);
    QUILLON_CRYPTO(X509_CRL_free);
    QUILLON_CRYPTO(X509_CRL_verify);
    QUILLON_CRYPTO(X509_CRL_get0_by_cert);
    QUILLON_CRYPTO(X509_get0_pubkey);
    QUILLON_CRYPTO(X509_free);
    QUILLON_CRYPTO(d2i_X509);
    QUILLON_CRYPTO(X509_CRL_get0_nextUpdate);
    QUILLON_CRYPTO(ASN1_TIME_to_tm);
#undef QUILLON_CRYPTO

    bool complete() const
    {
        return BIO_new_mem_buf && BIO_free && PEM_read_bio_X509_CRL && X509_CRL_free &&
               X509_CRL_verify && X509_CRL_get0_by_cert && X509_get0_pubkey && X509_free &&
               d2i_X509 && X509_CRL_get0_nextUpdate && ASN1_TIME_to_tm;
    }
};

// The functions, or nullptr when libcrypto or one of them is missing.
const Crypto* TheCrypto()
{
    static const Crypto crypto;
    return crypto.complete() ? &crypto : nullptr;
}

X509* ToX509(const Crypto& c, const QSslCertificate& certificate)
{
    const QByteArray der = certificate.toDer();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return c.d2i_X509(nullptr, &bytes, long(der.size()));
}
} // namespace

struct RevocationList::Entries
{
    const Crypto& crypto;
    X509_CRL* crl = nullptr;
    explicit Entries(const Crypto& c) : crypto(c) {}
    ~Entries() { crypto.X509_CRL_free(crl); }
};

RevocationList::RevocationList() = default;
RevocationList::~RevocationList() = default;
RevocationList::RevocationList(RevocationList&&) noexcept = default;
RevocationList& RevocationList::operator=(RevocationList&&) noexcept = default;

bool RevocationList::load(const QString& path, const QList<QSslCertificate>& authorities)
{
    m_entries.reset();
    QString why;
    const std::optional<QByteArray> read = RegularFile::Read(path, &why);
    if (!read) {
        m_error = LinkTlsTexts::CannotReadListDetail(path, why);
        return false;
    }
    const QByteArray& pem = *read;
    const Crypto* c = TheCrypto();
    if (!c) {
        m_error = LinkTlsTexts::NoCryptoLibraryDetail(
            path, QString::fromLatin1(LazyCrypto::LibraryName()));
        return false;
    }
    BIO* bio = c->BIO_new_mem_buf(pem.constData(), int(pem.size()));
    auto entries = std::make_unique<Entries>(*c);
    entries->crl = c->PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
    c->BIO_free(bio);
    if (!entries->crl) {
        m_error = LinkTlsTexts::NoListDetail(path);
        return false;
    }
    bool signedBySite = false;
    for (const QSslCertificate& authority : authorities) {
        X509* ca = ToX509(*c, authority);
        if (!ca)
            continue;
        EVP_PKEY* key = c->X509_get0_pubkey(ca);
        signedBySite = key && c->X509_CRL_verify(entries->crl, key) == 1;
        c->X509_free(ca);
        if (signedBySite)
            break;
    }
    if (!signedBySite) {
        m_error = LinkTlsTexts::ListNotSignedDetail(path);
        return false;
    }
    m_entries = std::move(entries);
    m_error.clear();
    return true;
}

bool RevocationList::revokes(const QSslCertificate& certificate) const
{
    if (!m_entries || certificate.isNull())
        return false;
    const Crypto& c = m_entries->crypto;
    X509* x509 = ToX509(c, certificate);
    if (!x509)
        return false;
    X509_REVOKED* entry = nullptr;
    const bool found = c.X509_CRL_get0_by_cert(m_entries->crl, &entry, x509) == 1;
    c.X509_free(x509);
    return found;
}

QDateTime RevocationList::nextUpdate() const
{
    if (!m_entries)
        return {};
    const Crypto& c = m_entries->crypto;
    const ASN1_TIME* next = c.X509_CRL_get0_nextUpdate(m_entries->crl);
    struct tm parts
    {
    };
    if (!next || c.ASN1_TIME_to_tm(next, &parts) != 1)
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}
