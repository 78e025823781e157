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

} // namespace LinkTlsTexts
