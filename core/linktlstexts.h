#pragma once

#include <QString>

// The log lines of TLS on the link, for the server's and the terminal's log panes alike.
namespace LinkTlsTexts {

inline QString TerminalSecuredLine(const QString& address, const QString& certificate)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]已通过TLS加密联接，证书【") +
           certificate + QStringLiteral("】");
}
inline QString PlainRefusedLine(const QString& address)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]未加密，已拒绝联接！");
}
inline QString TlsUnconfiguredLine(const QString& address)
{
    return QStringLiteral("◆终端设备[") + address +
           QStringLiteral("]请求TLS加密，服务器未配置证书，已拒绝联接！");
}
inline QString TerminalRefusedLine(const QString& address, const QString& cause)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]证书无效，已拒绝联接：") +
           cause;
}
// A handshake that ended before any certificate was checked: none shown, no common protocol.
inline QString HandshakeFailedLine(const QString& address, const QString& cause)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]TLS握手失败，已拒绝联接：") +
           cause;
}
// A terminal that showed no certificate at all: nothing was there to be invalid.
inline QString NoCertificateLine(const QString& address)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]未出示证书，已拒绝联接！");
}
inline QString ServerSecuredLine(const QString& addressAndPort, const QString& certificate)
{
    return QStringLiteral("◆服务器IP【") + addressAndPort +
           QStringLiteral("】已通过TLS加密联接，证书【") + certificate + QStringLiteral("】");
}
inline QString ServerRefusedLine(const QString& addressAndPort, const QString& cause)
{
    return QStringLiteral("◆服务器IP【") + addressAndPort + QStringLiteral("】证书验证失败：") +
           cause;
}
inline QString TlsUnusableLine(const QString& cause)
{
    return QStringLiteral("◆TLS配置无效，不联接服务器：") + cause;
}
// The grid's and the accessible name's word for a link over TLS.
inline const QString TLS_MARK = QStringLiteral("TLS");

// The lasting log's details of TLS, in English.
inline QString VersionDetail(bool tls13)
{
    return tls13 ? QStringLiteral("1.3") : QStringLiteral("1.2");
}
// The terminal's.
inline QString OwnCertificateDetail(const QString& certificate)
{
    return QStringLiteral("TLS to the server with certificate ") + certificate;
}
inline QString UnusableDetail(const QString& error)
{
    return QStringLiteral("TLS unusable: ") + error;
}
inline QString ServerCertificateRefusedDetail(const QString& endpoints, const QString& cause)
{
    return QStringLiteral("server certificate refused, ") + endpoints + QStringLiteral(": ") +
           cause;
}
// The endpoints follow this one.
inline QString ServerSessionDetail(bool tls13, const QString& cipher, const QString& certificate,
                                   const QString& issuer)
{
    return QStringLiteral("TLS %1, %2, server certificate \"%3\" issued by \"%4\",")
        .arg(VersionDetail(tls13), cipher, certificate, issuer);
}
// The server's.
inline QString ListenerCertificateDetail(const QString& certificate, bool tlsOnly)
{
    return QStringLiteral("TLS with certificate ") + certificate +
           (tlsOnly ? QStringLiteral(" for every terminal (TLS only)")
                    : QStringLiteral(" beside plain terminals"));
}
inline QString TerminalSessionDetail(int slot, bool tls13, const QString& cipher,
                                     const QString& certificate, const QString& issuer)
{
    return QStringLiteral("slot %1: TLS %2, %3, certificate \"%4\" issued by \"%5\"")
        .arg(slot)
        .arg(VersionDetail(tls13))
        .arg(cipher, certificate, issuer);
}
// The cause follows these two.
inline QString HandshakeFailedDetail(int slot, const QString& address)
{
    return QStringLiteral("slot %1: TLS handshake with %2 failed:").arg(slot).arg(address);
}
inline QString CertificateRefusedDetail(int slot, const QString& address)
{
    return QStringLiteral("slot %1: terminal certificate refused, %2:").arg(slot).arg(address);
}
inline QString RefusedDetail(int slot, const QString& address, quint16 port, const QString& detail)
{
    return QStringLiteral("slot %1: %2:%3 refused: %4")
        .arg(slot)
        .arg(address)
        .arg(port)
        .arg(detail);
}
inline const QString PLAIN_REFUSED_DETAIL = QStringLiteral("plain connection refused, TLS only");
inline const QString TLS_UNCONFIGURED_DETAIL =
    QStringLiteral("TLS offered, but this server has no usable certificate");

// Why TLS cannot be used, and why a peer's certificate is refused: the causes in the lines above.
inline const QString NO_BACKEND = QStringLiteral("this system's Qt has no TLS backend");
inline const QString FILES_MISSING =
    QStringLiteral("TLS needs a certificate, its key and the site CA file");
// what: one of the three files' names below.
inline QString CannotReadFileDetail(const QString& what, const QString& path, const QString& error)
{
    return QStringLiteral("cannot read the %1 %2: %3").arg(what, path, error);
}
inline const QString CERTIFICATE_FILE = QStringLiteral("certificate");
inline const QString KEY_FILE = QStringLiteral("key");
inline const QString CA_FILE = QStringLiteral("site CA");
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
// After a TLS error of Qt's: the certificate it is about. Several errors are joined by "; ".
inline QString ErrorCertificateDetail(const QString& certificate)
{
    return QStringLiteral(" (\"%1\")").arg(certificate);
}
inline const QString ERRORS_SEPARATOR = QStringLiteral("; ");

} // namespace LinkTlsTexts
