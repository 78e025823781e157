#pragma once

#include <QObject>

// Return and the keypad's Enter press a focused button as Space does, in every window of the
// program; a dialog's own default-button handling is left alone.
class ReturnKeyButtons : public QObject
{
    Q_OBJECT
public:
    // Once per program; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
