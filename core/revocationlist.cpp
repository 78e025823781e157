#include "revocationlist.h"

#include "linktlstexts.h"
#include "regularfile.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

struct RevocationList::Entries
{
    X509_CRL* crl = nullptr;
    ~Entries() { X509_CRL_free(crl); }
};

namespace {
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
    QString why;
    const std::optional<QByteArray> read = RegularFile::Read(path, &why);
    if (!read) {
        m_error = LinkTlsTexts::CannotReadListDetail(path, why);
        return false;
    }
    const QByteArray& pem = *read;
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
    const bool found = X509_CRL_get0_by_cert(m_entries->crl, &entry, x509) == 1;
    X509_free(x509);
    return found;
}

QDateTime RevocationList::nextUpdate() const
{
    if (!m_entries)
        return {};
    const ASN1_TIME* next = X509_CRL_get0_nextUpdate(m_entries->crl);
    struct tm parts
    {
    };
    if (!next || ASN1_TIME_to_tm(next, &parts) != 1)
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}
