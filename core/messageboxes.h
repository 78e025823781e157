#pragma once

#include <QString>

// Modal message boxes behind one seam, so that tests can script the answers.
class MessageBoxes
{
public:
    enum class Icon
    {
        None,
        Stop,
        Question,
        Exclamation,
        Information
    };
    enum class Buttons
    {
        Ok,
        YesNo,
        AbortRetryIgnore
    };
    enum class Answer
    {
        Ok,
        Yes,
        No,
        Abort,
        Retry,
        Ignore
    };

    virtual ~MessageBoxes() = default;
    virtual Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) = 0;

    // Shows one box through the installed seam (the windows install the real one, tests theirs).
    static Answer show(const QString& text, const QString& title, Icon icon = Icon::None,
                       Buttons buttons = Buttons::Ok);
    // nullptr leaves nobody to answer: boxes go to standard error, answered as dismissed.
    static void install(MessageBoxes* boxes);
    static MessageBoxes& instance();
    // The answer that changes nothing, for a box dismissed without a button.
    static Answer dismissedAnswer(Buttons buttons);
};
