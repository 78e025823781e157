#include "returnkeybuttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

void ReturnKeyButtons::install()
{
    static ReturnKeyButtons* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ReturnKeyButtons(qApp);
    qApp->installEventFilter(filter);
}

bool ReturnKeyButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A dialog's push buttons already take Return themselves.
    if (auto* push = qobject_cast<QPushButton*>(button); push && push->autoDefault())
        return false;
    if (!key->isAutoRepeat())
        button->animateClick();
    return true;
}
