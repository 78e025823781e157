#pragma once

#include <QString>
#include <optional>

// The lines of both programs' --check-config: what is wrong in a configuration, and what the
// program would do with it. English, as the other lines on standard output and error; filled
// in one pass, so that a path or value holding "%1" stays as it is.
namespace ConfigCheckTexts {
inline QString ConfigurationLine(const QString& path)
{
    return QStringLiteral("configuration: %1").arg(path);
}
inline QString NoFileLine(const QString& path)
{
    return QStringLiteral("configuration: none (%1 does not exist): the defaults apply").arg(path);
}
inline QString WarningLine(const QString& text)
{
    return QStringLiteral("warning: %1").arg(text);
}
inline QString SummaryLine(int warnings)
{
    return warnings == 0 ? QStringLiteral("result: no warnings")
                         : QStringLiteral("result: %1 warning(s)").arg(warnings);
}
inline QString EmptyFileWarning(const QString& path)
{
    return QStringLiteral("%1 is empty: nothing is set, the defaults apply").arg(path);
}
inline QString EmptySaveIniWarning(const QString& path)
{
    return QStringLiteral("%1 is empty: no server and no unit, the terminal would not connect")
        .arg(path);
}
inline QString MissingSectionWarning(const QString& section, const QString& keys)
{
    return QStringLiteral("[%1]: missing (%2)").arg(section, keys);
}
inline QString NotFoundWarning(const QString& path)
{
    return QStringLiteral("%1 not found").arg(path);
}
inline QString UnreadableWarning(const QString& path, const QString& error)
{
    return QStringLiteral("%1 cannot be read: %2").arg(path, error);
}
// A key of the file without its value, "[Server] Port".
inline QString KeyName(const QString& section, const QString& key)
{
    return QStringLiteral("[%1] %2").arg(section, key);
}
// A key or section of the file as it stands there, "[Server] Prot=57013".
inline QString KeyText(const QString& section, const QString& key, const QString& value)
{
    return QStringLiteral("[%1] %2=%3").arg(section, key, value);
}
inline QString UnknownKeyWarning(const QString& keyText, const QString& nearest)
{
    return nearest.isEmpty() ? QStringLiteral("%1: unknown key, not used").arg(keyText)
                             : QStringLiteral("%1: unknown key, not used (did you mean %2?)")
                                   .arg(keyText, nearest);
}
inline QString UnknownSectionWarning(const QString& section, const QString& nearest)
{
    return nearest.isEmpty()
               ? QStringLiteral("[%1]: unknown section, not used").arg(section)
               : QStringLiteral("[%1]: unknown section, not used (did you mean [%2]?)")
                     .arg(section, nearest);
}
inline QString BadValueWarning(const QString& keyText, const QString& expected)
{
    return QStringLiteral("%1: %2").arg(keyText, expected);
}
inline QString FileWarning(const QString& keyText, const QString& cause)
{
    return QStringLiteral("%1: %2").arg(keyText, cause);
}
inline QString NotKeyLineWarning(int lineNumber, const QString& section)
{
    return QStringLiteral("line %1 in [%2] is no key line (key=value): the key on the line after "
                          "it cannot be read")
        .arg(QString::number(lineNumber), section);
}
inline QString OutsideSectionWarning(int lineNumber)
{
    return QStringLiteral("line %1 stands before any [section]: not used").arg(lineNumber);
}
inline QString TwiceWarning(const QString& section, const QString& key)
{
    return QStringLiteral("[%1] %2 stands twice: the first one is used").arg(section, key);
}
// What the program itself would end with at start.
inline QString RefusedWarning(const QString& error)
{
    return QStringLiteral("the program would not start: %1").arg(error);
}
inline QString MissingKeyWarning(const QString& section, const QString& key)
{
    return QStringLiteral("[%1] %2: missing").arg(section, key);
}

inline const QString EXPECTED_BOOLEAN = QStringLiteral("not a boolean (true or false)");
inline const QString EXPECTED_PORT = QStringLiteral("not a port number from 1 to 65535");
inline const QString EXPECTED_BROKER = QStringLiteral("not mqtt://HOST:PORT or mqtts://HOST:PORT");
inline const QString EXPECTED_ZERO_ONE = QStringLiteral("not 0 or 1");
inline const QString EXPECTED_COM_NUMBER = QStringLiteral("not a port number from 1 to 16");
inline const QString EXPECTED_RATE = QStringLiteral("not a rate in bits per second");
inline const QString EXPECTED_DAYS = QStringLiteral("not a number of days from 1 to 100000");
inline const QString EXPECTED_MEGABYTES = QStringLiteral("not a number from 1 to 10000000");
inline const QString EXPECTED_DATABASE =
    QStringLiteral("not a file path, sqlite:PATH or postgresql://USER@HOST[:PORT]/DATABASE");

// What the server would do.
inline QString ServerPortLine(quint16 port, bool listenAtStart)
{
    return (listenAtStart ? QStringLiteral("port: %1 on every IPv4 address (headless: listening "
                                           "at once; window: listening at start)")
                          : QStringLiteral("port: %1 on every IPv4 address (headless: listening "
                                           "at once; window: waiting for 开始侦听)"))
        .arg(port);
}
inline const QString NO_BROKER_LINE = QStringLiteral("broker: none, no MQTT");
inline QString BrokerLine(const QString& url, const QString& user, const QString& prefix,
                          const QString& discovery)
{
    if (user.isEmpty() && discovery.isEmpty())
        return QStringLiteral("broker: %1 as no user, topics under %2/, discovery off")
            .arg(url, prefix);
    if (user.isEmpty())
        return QStringLiteral("broker: %1 as no user, topics under %2/, discovery %3/")
            .arg(url, prefix, discovery);
    if (discovery.isEmpty())
        return QStringLiteral("broker: %1 as %2, topics under %3/, discovery off")
            .arg(url, user, prefix);
    return QStringLiteral("broker: %1 as %2, topics under %3/, discovery %4/")
        .arg(url, user, prefix, discovery);
}
inline const QString NO_TLS_LINE = QStringLiteral("TLS: none, every terminal plain");
inline QString TlsLine(const QString& certificateName, const QString& caFile, bool crl,
                       bool tlsOnly)
{
    if (crl)
        return (tlsOnly ? QStringLiteral("TLS: certificate %1, terminals' CA %2, with a revocation "
                                         "list, plain terminals refused")
                        : QStringLiteral("TLS: certificate %1, terminals' CA %2, with a revocation "
                                         "list, plain terminals too"))
            .arg(certificateName, caFile);
    return (tlsOnly
                ? QStringLiteral("TLS: certificate %1, terminals' CA %2, plain terminals refused")
                : QStringLiteral("TLS: certificate %1, terminals' CA %2, plain terminals too"))
        .arg(certificateName, caFile);
}
// where: the file, or the PostgreSQL URL without its password.
inline QString HistoryLine(const QString& where, int days, qint64 megabytes)
{
    return QStringLiteral("history: %1, rows kept %2 days, at most %3 MB")
        .arg(where, QString::number(days), QString::number(megabytes));
}
// set: [Log] File as the file gives it; without it the journal decides.
inline QString LogFileLine(std::optional<bool> set)
{
    if (!set)
        return QStringLiteral("log file: on, but off under the journal (the service)");
    return *set ? QStringLiteral("log file: on") : QStringLiteral("log file: off (journal only)");
}

// What the terminal would do.
inline QString ServerLine(const QString& address, const QString& port, bool tls)
{
    return (tls ? QStringLiteral("server: %1:%2, TLS") : QStringLiteral("server: %1:%2, plain"))
        .arg(address, port);
}
inline QString TerminalTlsLine(const QString& certificateName, const QString& caFile, bool crl)
{
    return (crl ? QStringLiteral("TLS: certificate %1, server's CA %2, with a revocation list")
                : QStringLiteral("TLS: certificate %1, server's CA %2"))
        .arg(certificateName, caFile);
}
inline QString UnitLine(int unit, int comNumber, const QString& device, const QString& rate)
{
    return QStringLiteral("unit %1: COM%2 (%3) at %4 bit/s")
        .arg(QString::number(unit), QString::number(comNumber), device, rate);
}
inline const QString NO_UNIT_LINE = QStringLiteral("units: none in use, the link stays off");
} // namespace ConfigCheckTexts
