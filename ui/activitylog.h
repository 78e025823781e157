#pragma once

#include <QFont>
#include <QString>

class QPlainTextEdit;
class QRect;
class QWidget;

// The window's log pane: appends lines and empties itself once it shows more than its limit.
class ActivityLog
{
public:
    static constexpr int TERMINAL_LIMIT = 20; // display lines
    static constexpr int SERVER_LIMIT = 12;   // display lines

    // Makes the read-only pane Txt_System_Info inside parent; place() puts it in its place.
    ActivityLog(QWidget* parent, int limit);

    // Places the pane and sizes its font so that the limit's lines all show at once.
    void place(const QRect& geometry);

    // Costs the new line only: the count is kept as lines come, the pane laid out once per line.
    void AppendLogLine(const QString& text);

    // The content, every written line ending in CR LF.
    QString text() const;
    // Display lines the pane shows for its text, wrapped lines counted once per display line.
    int lineCount() const;
    int limit() const { return m_limit; }
    QPlainTextEdit* pane() const { return m_pane; }

private:
    // The width the pane wraps its lines at, in pixels.
    qreal wrapWidth() const;
    // Display lines one paragraph takes at that width, at least 1.
    int displayLines(const QString& paragraph, qreal width) const;
    // Counts the whole text again: after a change of width or font, or of the text behind our
    // back; otherwise the kept count stands.
    void recountIfStale() const;

    QPlainTextEdit* m_pane = nullptr;
    int m_limit = TERMINAL_LIMIT;
    // The kept count and what it was counted for.
    mutable int m_lineCount = 1;
    mutable qreal m_countedWidth = -1;
    mutable QFont m_countedFont;
    mutable int m_countedCharacters = 1;
};
