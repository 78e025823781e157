/*
 * Stands in for the installed message boxes, logging each box before answering it. The destructor
 * installs nullptr rather than an earlier instance, so these objects do not nest.
 */
#include "scriptedmessageboxes.h"

ScriptedMessageBoxes::ScriptedMessageBoxes()
{
    MessageBoxes::install(this);
}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    MessageBoxes::install(nullptr);
}

MessageBoxes::Answer ScriptedMessageBoxes::ask(const QString& text, const QString& title, Icon icon,
                                               Buttons buttons)
{
    m_boxes.append({text, title, icon, buttons});
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    // Unscripted: the answer that changes nothing.
    return dismissedAnswer(buttons);
}
