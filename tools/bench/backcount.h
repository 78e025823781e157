#pragma once

#include "server/slotframer.h"

#include <QByteArray>
#include <QtGlobal>

// What a forwarding program sends back over TCP, taken apart as the server reads it: the
// terminal's numbered reports (one owed per command), its health frames (owed per announcement
// and per change of a line, so counted beside), any other frame and stray bytes; for a program
// that forwards raw serial bytes, the units' answers.
class BackCount
{
public:
    explicit BackCount(bool linkFrames = true) : m_linkFrames(linkFrames) {}

    void feed(const QByteArray& bytes);

    qint64 bytes() const { return m_bytes; }
    // Numbered reports (FA 01 05 .. FA 01 03 ..); raw: whole answers.
    qint64 reports() const { return m_reports; }
    qint64 health() const { return m_health; }
    // Frames of another kind (plain reports, announcements) and bytes outside any frame.
    qint64 otherFrames() const { return m_otherFrames; }
    qint64 strayBytes() const;

private:
    bool m_linkFrames = true;
    SlotFramer m_framer;
    qint64 m_bytes = 0;
    qint64 m_framedBytes = 0;
    qint64 m_reports = 0;
    qint64 m_health = 0;
    qint64 m_otherFrames = 0;
};
