#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The one set of names a command goes by outside the windows, for MQTT and --test alike: the
// unit's mode byte 0 to 5, the button's caption, and an English key for scripts.
namespace AlarmModeNames {
// The command button (0 to 5, button order) a name stands for: a caption, a key in any letter
// case, or the unit's mode number; nothing for any other text.
std::optional<int> ButtonOf(const QString& text);
// "sound1_flash", ... for button 0 to 5; empty for any other number.
QString Key(int button);
// The forms ButtonOf takes, by mode number: "0 全关闭 off, 1 声音1+闪光 sound1_flash, ...".
QString Listing();
// The key or caption nearest to a text that is neither, for a refusal; empty when none is near.
QString Nearest(const QString& text);
} // namespace AlarmModeNames
