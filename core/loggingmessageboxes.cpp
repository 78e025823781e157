#include "loggingmessageboxes.h"

#include "logcategories.h"

MessageBoxes::Answer LoggingMessageBoxes::ask(const QString& text, const QString& title, Icon,
                                              Buttons buttons)
{
    const Answer answer = dismissedAnswer(buttons);
    qCWarning(lcApp).noquote() << title << text.trimmed() << "(answered"
                               << (answer == Answer::Abort ? "Abort)"
                                   : answer == Answer::No  ? "No)"
                                                           : "OK)");
    return answer;
}
