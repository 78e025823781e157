#pragma once

#include <QString>
#include <QStringList>

// The log lines of TLS on the link, for the server's and the terminal's log panes alike; filled
// in one pass, so that a certificate's name or a cause holding "%1" stays as it is.
namespace LinkTlsTexts {

inline QString TerminalSecuredLine(const QString& address, const QString& certificate)
{
    return QStringLiteral("◆终端设备[%1]已通过TLS加密联接，证书【%2】").arg(address, certificate);
}
inline QString PlainRefusedLine(const QString& address)
{
    return QStringLiteral("◆终端设备[%1]未加密，已拒绝联接！").arg(address);
}
inline QString TlsUnconfiguredLine(const QString& address)
{
    return QStringLiteral("◆终端设备[%1]请求TLS加密，服务器未配置证书，已拒绝联接！").arg(address);
}
inline QString TerminalRefusedLine(const QString& address, const QString& cause)
{
    return QStringLiteral("◆终端设备[%1]证书无效，已拒绝联接：%2").arg(address, cause);
}
// A handshake that ended before any certificate was checked: none shown, no common protocol.
inline QString HandshakeFailedLine(const QString& address, const QString& cause)
{
    return QStringLiteral("◆终端设备[%1]TLS握手失败，已拒绝联接：%2").arg(address, cause);
}
// A terminal that showed no certificate at all: nothing was there to be invalid.
inline QString NoCertificateLine(const QString& address)
{
    return QStringLiteral("◆终端设备[%1]未出示证书，已拒绝联接！").arg(address);
}
inline QString ServerSecuredLine(const QString& addressAndPort, const QString& certificate)
{
    return QStringLiteral("◆服务器IP【%1】已通过TLS加密联接，证书【%2】")
        .arg(addressAndPort, certificate);
}
inline QString ServerRefusedLine(const QString& addressAndPort, const QString& cause)
{
    return QStringLiteral("◆服务器IP【%1】证书验证失败：%2").arg(addressAndPort, cause);
}
inline QString TlsUnusableLine(const QString& cause)
{
    return QStringLiteral("◆TLS配置无效，不联接服务器：%1").arg(cause);
}

// The lasting log's details of TLS, in English.
// The protocol's version, "1.3" or "1.2", as the lines below give it.
inline QString VersionNumber(bool tls13)
{
    return tls13 ? QStringLiteral("1.3") : QStringLiteral("1.2");
}
// The terminal's.
inline QString OwnCertificateDetail(const QString& certificate)
{
    return QStringLiteral("TLS to the server with certificate %1").arg(certificate);
}
inline QString UnusableDetail(const QString& error)
{
    return QStringLiteral("TLS unusable: %1").arg(error);
}
inline QString ServerCertificateRefusedDetail(const QString& endpoints, const QString& cause)
{
    return QStringLiteral("server certificate refused, %1: %2").arg(endpoints, cause);
}
inline QString ServerSessionDetail(bool tls13, const QString& cipher, const QString& certificate,
                                   const QString& issuer, const QString& endpoints)
{
    return QStringLiteral("TLS %1, %2, server certificate \"%3\" issued by \"%4\", %5")
        .arg(VersionNumber(tls13), cipher, certificate, issuer, endpoints);
}
// The server's.
inline QString ListenerCertificateDetail(const QString& certificate, bool tlsOnly)
{
    return (tlsOnly ? QStringLiteral("TLS with certificate %1 for every terminal (TLS only)")
                    : QStringLiteral("TLS with certificate %1 beside plain terminals"))
        .arg(certificate);
}
inline QString TerminalSessionDetail(int slot, bool tls13, const QString& cipher,
                                     const QString& certificate, const QString& issuer)
{
    return QStringLiteral("slot %1: TLS %2, %3, certificate \"%4\" issued by \"%5\"")
        .arg(QString::number(slot), VersionNumber(tls13), cipher, certificate, issuer);
}
inline QString HandshakeFailedDetail(int slot, const QString& address, const QString& cause)
{
    return QStringLiteral("slot %1: TLS handshake with %2 failed: %3")
        .arg(QString::number(slot), address, cause);
}
inline QString CertificateRefusedDetail(int slot, const QString& address, const QString& cause)
{
    return QStringLiteral("slot %1: terminal certificate refused, %2: %3")
        .arg(QString::number(slot), address, cause);
}
inline QString RefusedDetail(int slot, const QString& address, quint16 port, const QString& detail)
{
    return QStringLiteral("slot %1: %2:%3 refused: %4")
        .arg(QString::number(slot), address, QString::number(port), detail);
}
inline const QString PLAIN_REFUSED_DETAIL = QStringLiteral("plain connection refused, TLS only");
inline const QString TLS_UNCONFIGURED_DETAIL =
    QStringLiteral("TLS offered, but this server has no usable certificate");

// Why TLS cannot be used, and why a peer's certificate is refused: the causes in the lines above.
inline const QString NO_BACKEND = QStringLiteral("this system's Qt has no TLS backend");
inline const QString FILES_MISSING =
    QStringLiteral("TLS needs a certificate, its key and the site CA file");
// The three files TLS needs.
enum class TlsFile
{
    Certificate,
    Key,
    SiteCa,
};
inline QString CannotReadFileDetail(TlsFile file, const QString& path, const QString& error)
{
    switch (file) {
    case TlsFile::Certificate:
        return QStringLiteral("cannot read the certificate %1: %2").arg(path, error);
    case TlsFile::Key:
        return QStringLiteral("cannot read the key %1: %2").arg(path, error);
    case TlsFile::SiteCa:
        break;
    }
    return QStringLiteral("cannot read the site CA %1: %2").arg(path, error);
}
inline QString NoCertificateDetail(const QString& path)
{
    return QStringLiteral("no PEM certificate in %1").arg(path);
}
inline QString NoKeyDetail(const QString& path)
{
    return QStringLiteral("no unencrypted PEM key (EC or RSA) in %1").arg(path);
}
inline QString NoCaCertificateDetail(const QString& path)
{
    return QStringLiteral("no PEM certificate in the site CA file %1").arg(path);
}
inline QString CannotReadListDetail(const QString& path, const QString& error)
{
    return QStringLiteral("cannot read %1: %2").arg(path, error);
}
inline QString NoCryptoLibraryDetail(const QString& path, const QString& library)
{
    return QStringLiteral("%1 cannot be checked: %2 cannot be opened").arg(path, library);
}
inline QString NoListDetail(const QString& path)
{
    return QStringLiteral("%1 holds no revocation list in PEM").arg(path);
}
inline QString ListNotSignedDetail(const QString& path)
{
    return QStringLiteral("%1 is not signed by the site CA").arg(path);
}
inline QString StaleListDetail(const QString& path, const QString& nextUpdate)
{
    return QStringLiteral("the revocation list %1 was due to be replaced at %2: certificates "
                          "revoked since are not known; issue a new list (quillon-site-certs.sh "
                          "crl)")
        .arg(path, nextUpdate);
}
inline const QString NO_PEER_CERTIFICATE = QStringLiteral("no certificate presented");
inline QString RevokedDetail(const QString& certificate, const QString& serial)
{
    return QStringLiteral("certificate \"%1\" is revoked (serial %2)").arg(certificate, serial);
}
// A TLS error of Qt's with the certificate it is about, and several such errors in one cause.
inline QString CertificateErrorDetail(const QString& error, const QString& certificate)
{
    return QStringLiteral("%1 (\"%2\")").arg(error, certificate);
}
inline QString ErrorsDetail(const QStringList& errors)
{
    return errors.join(QStringLiteral("; "));
}

} // namespace LinkTlsTexts
