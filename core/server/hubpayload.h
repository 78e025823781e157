#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What an MQTT command payload asks for, and the names the hub publishes: commands by the
// button captions, by English keys or by the unit's mode number, plain or as JSON.
namespace HubPayload {
// The button a silent "ON" sounds: 声音1+闪光.
constexpr int DEFAULT_TONE_BUTTON = 0;
constexpr int OFF_BUTTON = 5;

// Command button 0 to 5 a payload names, nothing with the reason in *error. Understood:
// a caption ("声音1+闪光"), a key ("sound1_flash"), the mode number 0 to 5 the unit gets
// (0 is 全关闭), ON / OFF, {"mode": name or number}, {"state": "ON", "tone": name} and
// {"state": "OFF"}.
std::optional<int> ParseCommand(const QByteArray& payload, QString* error);

// "sound1_flash" and the like, for button 0 to 5.
QString ModeKey(int button);
// The unit's mode number of button 0 to 5.
int ModeNumber(int button);
// The five captions that sound or flash, in button order: Home Assistant's tones.
QStringList Tones();
// text as a JSON string, quotes included, byte for byte as QJsonDocument writes it.
QByteArray JsonString(const QString& text);
} // namespace HubPayload
