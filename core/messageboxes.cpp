#include "messageboxes.h"

#include "sharedtexts.h"

#include <QDebug>

namespace {
MessageBoxes* g_installed = nullptr;

// With no boxes installed (a program without windows) nobody can answer: the box is written
// to standard error and answered as if dismissed.
class UnansweredBoxes : public MessageBoxes
{
public:
    Answer ask(const QString& text, const QString& title, Icon, Buttons buttons) override
    {
        qWarning().noquote() << SharedTexts::BoxDetail(title, text);
        return dismissedAnswer(buttons);
    }
};
} // namespace

MessageBoxes::Answer MessageBoxes::show(const QString& text, const QString& title, Icon icon,
                                        Buttons buttons)
{
    return instance().ask(text, title, icon, buttons);
}

void MessageBoxes::install(MessageBoxes* boxes)
{
    g_installed = boxes;
}

MessageBoxes& MessageBoxes::instance()
{
    static UnansweredBoxes unanswered;
    return g_installed ? *g_installed : unanswered;
}

MessageBoxes::Answer MessageBoxes::dismissedAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::AbortRetryIgnore:
        return Answer::Abort;
    case Buttons::Ok:
        break;
    }
    return Answer::Ok;
}
