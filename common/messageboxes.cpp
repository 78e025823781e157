/*
 * Puts modal questions to the user through a replaceable object. The static show() asks instance()
 * for the installed MessageBoxes, or for the built-in Qt one when none is installed, and passes
 * the question to its ask(). The Qt version translates icon and buttons, blocks in exec() and
 * translates the pressed button back. The installed pointer is shared by the whole program.
 */
#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxes* g_installed = nullptr;

QMessageBox::Icon toQt(MessageBoxes::Icon icon)
{
    switch (icon) {
    case MessageBoxes::Icon::Stop:
        return QMessageBox::Critical;
    case MessageBoxes::Icon::Question:
        return QMessageBox::Question;
    case MessageBoxes::Icon::Exclamation:
        return QMessageBox::Warning;
    case MessageBoxes::Icon::Information:
        return QMessageBox::Information;
    case MessageBoxes::Icon::None:
        break;
    }
    // Reached for None, and for a value outside the enumeration.
    return QMessageBox::NoIcon;
}
} // namespace

MessageBoxes::Answer MessageBoxes::show(const QString& text, const QString& title, Icon icon,
                                        Buttons buttons)
{
    return instance().ask(text, title, icon, buttons);
}

void MessageBoxes::install(MessageBoxes* boxes)
{
    // The object is not owned: it must stay alive while installed. Passing nullptr brings the Qt
    // boxes back.
    g_installed = boxes;
}

MessageBoxes& MessageBoxes::instance()
{
    // Constructed on the first call, even when a replacement is installed.
    static QtMessageBoxes real;
    return g_installed ? *g_installed : real;
}

MessageBoxes::Answer QtMessageBoxes::ask(const QString& text, const QString& title, Icon icon,
                                         Buttons buttons)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::AbortRetryIgnore:
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        break;
    }
    // Ok has no case of its own: it takes the default branch, and dismissedAnswer(Buttons::Ok)
    // turns it into Answer::Ok.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Abort:
        return Answer::Abort;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    default:
        break;
    }
    // A box closed with Escape or its close box.
    return dismissedAnswer(buttons);
}

// Gives the answer that declines or stops wherever the buttons offer one, so closing a box never
// counts as Yes, Retry or Ignore.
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
