#pragma once

#include <QString>
#include <optional>

// The names of sites and terminals as the hub writes them into MQTT topic levels and Home
// Assistant ids: byte-wise escapes of their UTF-8, so that two names never give one level or id
// and each can be read back.
namespace HubId {
// A topic level: bytes of [A-Za-z0-9_.:~-] stay, every other byte is %XX ("一" is %E4%B8%80).
// An address, and an address with its slot ("10.0.0.5_3"), stay as they are.
QString TopicLevel(const QString& name);
// The name a topic level stands for; nothing for a level TopicLevel does not make.
std::optional<QString> FromTopicLevel(const QString& level);
// A part of a Home Assistant id: bytes of [A-Za-z0-9] stay, every other byte is _XX; the result
// holds no '-', which joins the parts.
QString IdPart(const QString& name);
std::optional<QString> FromIdPart(const QString& part);
// "quillon-<site>-<terminal>", and with "-<unit>" for a unit's entity.
QString DeviceId(const QString& site, const QString& terminal);
QString UnitId(const QString& site, const QString& terminal, int unit);
} // namespace HubId
