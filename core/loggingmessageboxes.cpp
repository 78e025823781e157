/*
 * Answers a box at once, without waiting for anyone: the answer comes from dismissedAnswer for the
 * buttons offered, is logged with the title and text, and is then returned.
 */
#include "loggingmessageboxes.h"

#include "logcategories.h"
#include "sharedtexts.h"

MessageBoxes::Answer LoggingMessageBoxes::ask(const QString& text, const QString& title, Icon,
                                              Buttons buttons)
{
    const Answer answer = dismissedAnswer(buttons);
    // Any answer other than Abort or No is logged as OK.
    qCWarning(lcApp).noquote() << title << text.trimmed()
                               << (answer == Answer::Abort ? SharedTexts::ANSWERED_ABORT
                                   : answer == Answer::No  ? SharedTexts::ANSWERED_NO
                                                           : SharedTexts::ANSWERED_OK);
    return answer;
}
