#include "loggingmessageboxes.h"

#include "logcategories.h"
#include "sharedtexts.h"

MessageBoxes::Answer LoggingMessageBoxes::ask(const QString& text, const QString& title, Icon,
                                              Buttons buttons)
{
    const Answer answer = dismissedAnswer(buttons);
    qCWarning(lcApp).noquote() << SharedTexts::BoxAnsweredDetail(title, text.trimmed(), answer);
    return answer;
}
