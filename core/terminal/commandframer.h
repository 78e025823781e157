#pragma once

#include "linkconstants.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// Cuts what arrives on the server connection into whole command frames, so that TCP joining or
// splitting frames never sends a unit a corrupted or partial command. The link cuts the bytes
// themselves (CommandByteFramer); the same rules cut a frame's hex text (CommandFramer).
template <typename Text> class CommandFramerOf
{
public:
    // A new connection starts with nothing kept.
    void reset() { m_buffer.clear(); }
    // Adds one arrival and returns the whole commands it completes, in order.
    QList<Text> feed(const Text& arrival);
    // The beginning of a command kept for the next arrival.
    Text pending() const { return m_buffer; }

private:
    // Drops what cannot belong to a frame: everything before the first FA 01 at a byte
    // boundary, or, without one, all but an end that may still become one.
    void resynchronise();

    Text m_buffer;
};

namespace CommandFraming {
template <typename Text> struct Form;
// Bytes: a byte is one element.
template <> struct Form<QByteArray>
{
    using View = QByteArrayView;
    static constexpr qsizetype STEP = 1;
    static constexpr qsizetype COMMAND = LinkFrame::COMMAND_BYTES;
    static View start()
    {
        static constexpr char START[] = {char(LinkFrame::START_0), char(LinkFrame::START_1)};
        return View(START, sizeof START);
    }
};
// Hex text: a byte is two digits.
template <> struct Form<QString>
{
    using View = QStringView;
    static constexpr qsizetype STEP = LinkFrame::BYTE_DIGITS;
    static constexpr qsizetype COMMAND = LinkFrame::COMMAND_DIGITS;
    static View start() { return LinkFrame::START_TEXT; }
};
} // namespace CommandFraming

template <typename Text> QList<Text> CommandFramerOf<Text>::feed(const Text& arrival)
{
    using Form = CommandFraming::Form<Text>;
    // A kept piece whose rest never came is dropped when a new frame starts.
    if (!m_buffer.isEmpty() && typename Form::View(arrival).startsWith(Form::start()))
        m_buffer.clear();
    m_buffer += arrival;

    QList<Text> commands;
    for (;;) {
        resynchronise();
        if (m_buffer.size() < Form::COMMAND)
            break;
        commands.append(m_buffer.left(Form::COMMAND));
        m_buffer.remove(0, Form::COMMAND);
    }
    return commands;
}

template <typename Text> void CommandFramerOf<Text>::resynchronise()
{
    using Form = CommandFraming::Form<Text>;
    // A frame starts only at a byte boundary.
    for (qsizetype at = 0; at < m_buffer.size(); at += Form::STEP) {
        const typename Form::View rest = typename Form::View(m_buffer).sliced(at);
        // A frame start, or the beginning of one at the end that the next arrival may complete.
        if (rest.startsWith(Form::start()) || Form::start().startsWith(rest)) {
            m_buffer.remove(0, at);
            return;
        }
    }
    m_buffer.clear();
}

using CommandFramer = CommandFramerOf<QString>;
using CommandByteFramer = CommandFramerOf<QByteArray>;
