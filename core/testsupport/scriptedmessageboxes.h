#pragma once

#include "messageboxes.h"

#include <QList>
#include <QQueue>

// Test stand-in for the message boxes: records every box and answers from a queue.
// Installs itself while it lives.
class ScriptedMessageBoxes : public MessageBoxes
{
public:
    struct Box
    {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
    };

    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;

    void queue(Answer answer) { m_answers.enqueue(answer); }
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override;

    const QList<Box>& boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }

private:
    QList<Box> m_boxes;
    QQueue<Answer> m_answers;
};
