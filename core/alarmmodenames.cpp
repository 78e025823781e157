#include "alarmmodenames.h"

#include "linkprotocol.h"
#include "nearestname.h"

namespace {
const QString KEYS[ALARM_COMMAND_COUNT] = {
    QStringLiteral("sound1_flash"), QStringLiteral("sound2_flash"), QStringLiteral("sound1"),
    QStringLiteral("sound2"),       QStringLiteral("flash"),        QStringLiteral("off")};
} // namespace

std::optional<int> AlarmModeNames::ButtonOf(const QString& text)
{
    const QString name = text.trimmed();
    bool isNumber = false;
    const qint64 number = name.toLongLong(&isNumber);
    for (int button = 0; button < ALARM_COMMAND_COUNT; ++button) {
        const AlarmCommand& command = AlarmCommands()[size_t(button)];
        if (isNumber
                ? int(command.mode) == number
                : name == command.caption || name.compare(KEYS[button], Qt::CaseInsensitive) == 0)
            return button;
    }
    return std::nullopt;
}

QString AlarmModeNames::Key(int button)
{
    return button >= 0 && button < ALARM_COMMAND_COUNT ? KEYS[button] : QString();
}

QString AlarmModeNames::Listing()
{
    QStringList forms;
    for (int mode = 0; mode < ALARM_COMMAND_COUNT; ++mode) {
        const int button = *ButtonOf(QString::number(mode));
        forms << QStringLiteral("%1 %2 %3")
                     .arg(mode)
                     .arg(AlarmCommands()[size_t(button)].caption, KEYS[button]);
    }
    return forms.join(QStringLiteral(", "));
}

QString AlarmModeNames::Nearest(const QString& text)
{
    QStringList names;
    for (int button = 0; button < ALARM_COMMAND_COUNT; ++button)
        names << KEYS[button] << AlarmCommands()[size_t(button)].caption;
    return NearestName(text, names);
}
