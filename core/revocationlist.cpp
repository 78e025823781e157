/*
 * Keeps one OpenSSL revocation list in memory and answers whether a certificate is on it. load()
 * parses the PEM file and stores the list only after one of the given authorities has verified its
 * signature, so revokes() never consults an unverified one. A failed load leaves no list, only a
 * cause in the error text.
 */
#include "revocationlist.h"

#include "linktlstexts.h"

#include <QFile>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

struct RevocationList::Entries
{
    X509_CRL* crl = nullptr;
    ~Entries() { X509_CRL_free(crl); }
};

namespace {
// Converts by way of DER. The caller owns the result and must free it; null means the bytes did
// not parse.
X509* toX509(const QSslCertificate& certificate)
{
    const QByteArray der = certificate.toDer();
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_X509(nullptr, &bytes, long(der.size()));
}
} // namespace

RevocationList::RevocationList() = default;
RevocationList::~RevocationList() = default;
RevocationList::RevocationList(RevocationList&&) noexcept = default;
RevocationList& RevocationList::operator=(RevocationList&&) noexcept = default;

bool RevocationList::load(const QString& path, const QList<QSslCertificate>& authorities)
{
    m_entries.reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = LinkTlsTexts::CannotReadListDetail(path, file.errorString());
        return false;
    }
    const QByteArray pem = file.readAll();
    // The BIO reads pem's memory in place, so pem must outlive it.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    auto entries = std::make_unique<Entries>();
    entries->crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!entries->crl) {
        m_error = LinkTlsTexts::NoListDetail(path);
        return false;
    }
    bool signedBySite = false;
    for (const QSslCertificate& authority : authorities) {
        X509* ca = toX509(authority);
        if (!ca)
            continue;
        // The key is borrowed from ca, so ca may be freed only after the verification.
        EVP_PKEY* key = X509_get0_pubkey(ca);
        signedBySite = key && X509_CRL_verify(entries->crl, key) == 1;
        X509_free(ca);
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
    X509* x509 = toX509(certificate);
    if (!x509)
        return false;
    X509_REVOKED* entry = nullptr;
    // 1 means revoked; an entry marked as removed from the list gives 2 and does not count. The
    // entry stays the list's property.
    const bool found = X509_CRL_get0_by_cert(m_entries->crl, &entry, x509) == 1;
    X509_free(x509);
    return found;
}
