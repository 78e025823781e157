#pragma once

#include "messageboxes.h"

// The real boxes: QMessageBox, modal on the active window.
class QtMessageBoxes : public MessageBoxes
{
public:
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
};
