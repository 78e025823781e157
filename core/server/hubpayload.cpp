#include "server/hubpayload.h"

#include "alarmmodenames.h"
#include "linkprotocol.h"
#include "server/servertexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace {
std::optional<int> ButtonOfNumber(qint64 number)
{
    return AlarmModeNames::ButtonOf(QString::number(number));
}

std::optional<int> ButtonOfText(const QString& text)
{
    if (const auto button = AlarmModeNames::ButtonOf(text))
        return button;
    const QString word = text.trimmed();
    if (word.compare(QStringLiteral("ON"), Qt::CaseInsensitive) == 0)
        return HubPayload::DEFAULT_TONE_BUTTON;
    if (word.compare(QStringLiteral("OFF"), Qt::CaseInsensitive) == 0)
        return HubPayload::OFF_BUTTON;
    return std::nullopt;
}

std::optional<int> ButtonOfValue(const QJsonValue& value)
{
    if (value.isString())
        return ButtonOfText(value.toString());
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Fractions are refused, not rounded: 2.5 becomes 2 and differs, while 2.0 passes as 2.
        if (number != double(qint64(number)))
            return std::nullopt;
        return ButtonOfNumber(qint64(number));
    }
    return std::nullopt;
}

std::optional<int> ParseObject(const QJsonObject& object, QString* error)
{
    // A mode decides alone, even a bad one: {"mode": "x", "state": "OFF"} is an error and does not
    // switch off.
    if (object.contains(QStringLiteral("mode"))) {
        const auto button = ButtonOfValue(object.value(QStringLiteral("mode")));
        if (!button)
            *error = ServerTexts::PAYLOAD_BAD_MODE;
        return button;
    }
    const QJsonValue state = object.value(QStringLiteral("state"));
    if (!state.isString()) {
        *error = ServerTexts::PAYLOAD_NO_MODE_OR_STATE;
        return std::nullopt;
    }
    if (state.toString().compare(QStringLiteral("OFF"), Qt::CaseInsensitive) == 0)
        return HubPayload::OFF_BUTTON;
    if (state.toString().compare(QStringLiteral("ON"), Qt::CaseInsensitive) != 0) {
        *error = ServerTexts::PAYLOAD_BAD_STATE;
        return std::nullopt;
    }
    if (!object.contains(QStringLiteral("tone")))
        return HubPayload::DEFAULT_TONE_BUTTON;
    const auto tone = ButtonOfValue(object.value(QStringLiteral("tone")));
    // Off as a tone would contradict the ON that came with it.
    if (!tone || *tone == HubPayload::OFF_BUTTON) {
        *error = ServerTexts::PAYLOAD_BAD_TONE;
        return std::nullopt;
    }
    return tone;
}
} // namespace

namespace HubPayload {
// *error is written only on failure and must point to a string then; on success it keeps its old
// text, so go by the returned optional.
std::optional<int> ParseCommand(const QByteArray& payload, QString* error)
{
    const QByteArray trimmed = payload.trimmed();
    if (trimmed.isEmpty()) {
        *error = ServerTexts::PAYLOAD_EMPTY;
        return std::nullopt;
    }
    // Other JSON, such as [1], is read as plain text and matches no command.
    if (trimmed.startsWith('{')) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(trimmed, &parseError);
        if (!document.isObject()) {
            *error = ServerTexts::PayloadJsonDetail(parseError.errorString());
            return std::nullopt;
        }
        return ParseObject(document.object(), error);
    }
    // Plain text must be valid UTF-8: nothing is guessed from broken bytes.
    const QString text = QString::fromUtf8(trimmed);
    // fromUtf8 puts a replacement character in place of broken bytes, so encoding the text again
    // gives different bytes.
    if (text.toUtf8() != trimmed) {
        *error = ServerTexts::PAYLOAD_NOT_UTF8;
        return std::nullopt;
    }
    const auto button = ButtonOfText(text);
    if (!button)
        *error = ServerTexts::PAYLOAD_NO_COMMAND;
    return button;
}

QString ModeKey(int button)
{
    return AlarmModeNames::Key(button);
}

int ModeNumber(int button)
{
    // The range is checked before the table is read; an index outside it gives -1.
    return button >= 0 && button < ALARM_COMMAND_COUNT ? int(AlarmCommands()[size_t(button)].mode)
                                                       : -1;
}

QStringList Tones()
{
    QStringList tones;
    for (int button = 0; button < ALARM_COMMAND_COUNT; ++button) {
        if (button != OFF_BUTTON)
            tones << AlarmCommands()[size_t(button)].caption;
    }
    return tones;
}

QByteArray JsonString(const QString& text)
{
    // Most texts need no escape: quoted UTF-8. The others (controls, quotes, backslashes and
    // surrogates) are written by QJsonDocument itself.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c != QLatin1Char('"') && c != QLatin1Char('\\') &&
               !c.isSurrogate();
    });
    if (plain)
        return '"' + text.toUtf8() + '"';
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
} // namespace HubPayload
