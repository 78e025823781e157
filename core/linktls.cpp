#include "linktls.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>

namespace {
QByteArray readAll(const QString& path, const QString& what, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the %1 %2: %3").arg(what, path, file.errorString());
        return {};
    }
    return file.readAll();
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
        error = QStringLiteral("this system's Qt has no TLS backend");
        return tls;
    }
    if (files.certFile.isEmpty() || files.keyFile.isEmpty() || files.caFile.isEmpty()) {
        error = QStringLiteral("TLS needs a certificate, its key and the site CA file");
        return tls;
    }
    const QByteArray certPem = readAll(files.certFile, QStringLiteral("certificate"), &error);
    if (!error.isEmpty())
        return tls;
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certPem, QSsl::Pem);
    if (chain.isEmpty()) {
        error = QStringLiteral("no PEM certificate in %1").arg(files.certFile);
        return tls;
    }
    const QByteArray keyPem = readAll(files.keyFile, QStringLiteral("key"), &error);
    if (!error.isEmpty())
        return tls;
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        error = QStringLiteral("no unencrypted PEM key (EC or RSA) in %1").arg(files.keyFile);
        return tls;
    }
    const QByteArray caPem = readAll(files.caFile, QStringLiteral("site CA"), &error);
    if (!error.isEmpty())
        return tls;
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(caPem, QSsl::Pem);
    if (authorities.isEmpty()) {
        error = QStringLiteral("no PEM certificate in the site CA file %1").arg(files.caFile);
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
    socket.setSslConfiguration(m_configuration);
    return true;
}

QString LinkTls::refusal(const QSslSocket& socket) const
{
    const QSslCertificate peer = socket.peerCertificate();
    if (peer.isNull())
        return QStringLiteral("no certificate presented");
    if (m_revoked.revokes(peer))
        return QStringLiteral("certificate \"%1\" is revoked (serial %2)")
            .arg(certificateName(peer), QString::fromLatin1(peer.serialNumber()));
    return {};
}

QString LinkTls::certificateName(const QSslCertificate& certificate)
{
    const QStringList common = certificate.subjectInfo(QSslCertificate::CommonName);
    if (!common.isEmpty() && !common.first().isEmpty())
        return common.first();
    const auto alternatives = certificate.subjectAlternativeNames();
    if (!alternatives.isEmpty())
        return alternatives.first();
    return QString::fromLatin1(certificate.serialNumber());
}

QString LinkTls::describe(const QList<QSslError>& errors)
{
    QStringList parts;
    for (const QSslError& error : errors) {
        QString part = error.errorString();
        if (!error.certificate().isNull())
            part += QStringLiteral(" (\"%1\")").arg(certificateName(error.certificate()));
        parts.append(part);
    }
    return parts.join(QStringLiteral("; "));
}
