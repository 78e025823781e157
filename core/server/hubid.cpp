#include "server/hubid.h"

#include <QByteArray>

namespace {
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

bool IsAlphanumeric(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool KeptInLevel(char c)
{
    return IsAlphanumeric(c) || c == '_' || c == '.' || c == ':' || c == '~' || c == '-';
}

QString Escape(const QString& name, char mark, bool (*kept)(char))
{
    QString out;
    const QByteArray bytes = name.toUtf8();
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (kept(c)) {
            out += QLatin1Char(c);
            continue;
        }
        out += QLatin1Char(mark);
        out += QLatin1Char(HEX_DIGITS[quint8(c) >> 4]);
        out += QLatin1Char(HEX_DIGITS[quint8(c) & 0x0F]);
    }
    return out;
}

// Upper-case only: each name has one spelling.
int HexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Exactly what Escape makes: kept bytes as they are, escapes in upper-case hex of bytes that
// are not kept, and UTF-8 underneath.
std::optional<QString> Unescape(const QString& text, char mark, bool (*kept)(char))
{
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c.unicode() >= 128)
            return std::nullopt;
        if (c != QLatin1Char(mark)) {
            if (!kept(char(c.unicode())))
                return std::nullopt;
            bytes += char(c.unicode());
            continue;
        }
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = HexValue(text.at(at + 1));
        const int low = HexValue(text.at(at + 2));
        if (high < 0 || low < 0)
            return std::nullopt;
        const char byte = char(high * 16 + low);
        if (kept(byte))
            return std::nullopt;
        bytes += byte;
        at += 2;
    }
    const QString name = QString::fromUtf8(bytes);
    if (name.toUtf8() != bytes)
        return std::nullopt;
    return name;
}
} // namespace

namespace HubId {

QString TopicLevel(const QString& name)
{
    return Escape(name, '%', KeptInLevel);
}

std::optional<QString> FromTopicLevel(const QString& level)
{
    return Unescape(level, '%', KeptInLevel);
}

QString IdPart(const QString& name)
{
    return Escape(name, '_', IsAlphanumeric);
}

std::optional<QString> FromIdPart(const QString& part)
{
    return Unescape(part, '_', IsAlphanumeric);
}

QString DeviceId(const QString& site, const QString& terminal)
{
    return QStringLiteral("quillon-") + IdPart(site) + QLatin1Char('-') + IdPart(terminal);
}

QString UnitId(const QString& site, const QString& terminal, int unit)
{
    return DeviceId(site, terminal) + QLatin1Char('-') + QString::number(unit);
}

} // namespace HubId
