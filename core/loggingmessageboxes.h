#pragma once

#include "messageboxes.h"

// The message boxes of a program without a display: each box goes to the log as a warning and
// is answered as if dismissed (Abort, No or OK), the answer that changes nothing.
class LoggingMessageBoxes : public MessageBoxes
{
public:
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
};
