#include "linktls.h"

#include "linktlstexts.h"
#include "regularfile.h"

#include <QDateTime>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>

namespace {
QByteArray ReadAll(const QString& path, LinkTlsTexts::TlsFile what, QString* error)
{
    QString why;
    const std::optional<QByteArray> bytes = RegularFile::Read(path, &why);
    if (!bytes) {
        *error = LinkTlsTexts::CannotReadFileDetail(what, path, why);
        return {};
    }
    return *bytes;
}
} // namespace

LinkTls LinkTls::fromFiles(const Files& files)
{
    LinkTls tls;
    tls.m_files = files;
    tls.m_requested = !files.isEmpty();
    if (!tls.m_requested)
        return tls;
    QString& error = tls.m_error;
    if (!QSslSocket::supportsSsl()) {
        error = LinkTlsTexts::NO_BACKEND;
        return tls;
    }
    if (files.certFile.isEmpty() || files.keyFile.isEmpty() || files.caFile.isEmpty()) {
        error = LinkTlsTexts::FILES_MISSING;
        return tls;
    }
    const QByteArray certPem = ReadAll(files.certFile, LinkTlsTexts::TlsFile::Certificate, &error);
    if (!error.isEmpty())
        return tls;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certPem, QSsl::Pem);
    if (chain.isEmpty()) {
        error = LinkTlsTexts::NoCertificateDetail(files.certFile);
        return tls;
    }
    const QByteArray keyPem = ReadAll(files.keyFile, LinkTlsTexts::TlsFile::Key, &error);
    if (!error.isEmpty())
        return tls;
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        error = LinkTlsTexts::NoKeyDetail(files.keyFile);
        return tls;
    }
    const QByteArray caPem = ReadAll(files.caFile, LinkTlsTexts::TlsFile::SiteCa, &error);
    if (!error.isEmpty())
        return tls;
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(caPem, QSsl::Pem);
    if (authorities.isEmpty()) {
        error = LinkTlsTexts::NoCaCertificateDetail(files.caFile);
        return tls;
    }
    if (!files.crlFile.isEmpty() && !tls.m_revoked.load(files.crlFile, authorities)) {
        error = tls.m_revoked.error();
        return tls;
    }

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setLocalCertificate(chain.first());
    if (chain.size() > 1)
        config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // The site CA alone: a certificate from any public authority is a stranger here.
    config.setCaCertificates(authorities);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.m_configuration = config;
    return tls;
}

LinkTls LinkTls::unusable(const QString& cause)
{
    LinkTls tls;
    tls.m_requested = true;
    tls.m_error = cause;
    return tls;
}

bool LinkTls::apply(QSslSocket& socket) const
{
    if (!isUsable())
        return false;
    socket.setSslConfiguration(*m_configuration);
    return true;
}

QString LinkTls::staleListWarning() const
{
    const QDateTime next = m_revoked.nextUpdate();
    if (!next.isValid() || next > QDateTime::currentDateTimeUtc())
        return {};
    return LinkTlsTexts::StaleListDetail(m_files.crlFile, next.toString(Qt::ISODate));
}

void LinkTls::warnAtStart(const QLoggingCategory& (*category)()) const
{
    if (!isUsable())
        return;
    if (const QString stale = staleListWarning(); !stale.isEmpty())
        qCWarning(category).noquote() << stale;
    RegularFile::WarnIfOpenToOthers(m_files.keyFile, category);
}

QString LinkTls::refusal(const QSslSocket& socket) const
{
    const QSslCertificate peer = socket.peerCertificate();
    if (peer.isNull())
        return LinkTlsTexts::NO_PEER_CERTIFICATE;
    if (m_revoked.revokes(peer))
        return LinkTlsTexts::RevokedDetail(certificateName(peer),
                                           QString::fromLatin1(peer.serialNumber()));
    return {};
}

QString LinkTls::certificateName(const QSslCertificate& certificate)
{
    const QStringList common = certificate.subjectInfo(QSslCertificate::CommonName);
    if (!common.isEmpty() && !common.first().isEmpty())
        return common.first();
    // The map is sorted by entry type, so an e-mail entry comes before a DNS one, whatever their
    // order in the certificate.
    const auto alternatives = certificate.subjectAlternativeNames();
    if (!alternatives.isEmpty())
        return alternatives.first();
    return QString::fromLatin1(certificate.serialNumber());
}

QString LinkTls::describe(const QList<QSslError>& errors)
{
    QStringList parts;
    for (const QSslError& error : errors) {
        parts.append(error.certificate().isNull()
                         ? error.errorString()
                         : LinkTlsTexts::CertificateErrorDetail(
                               error.errorString(), certificateName(error.certificate())));
    }
    return LinkTlsTexts::ErrorsDetail(parts);
}
