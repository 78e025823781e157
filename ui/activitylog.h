#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;
class QRect;
class QWidget;

// The window's log pane: appends lines and empties itself once it shows more than its limit. The
// lines of up to PAINT_INTERVAL go into the pane together, as they would have one by one, so that
// a burst of frames costs one layout and one paint; reading the log or its pane puts them in first.
// They go in after the event loop has handled the socket events waiting (a frame never waits
// behind a paint), not while the window is hidden or minimised (they go in as it shows again), and
// only every FAST_INTERVAL while lines come faster than a person reads them: each time the pane
// takes lines it lays out and paints every line it shows, which costs far more than a line.
class ActivityLog
{
public:
    static constexpr int TERMINAL_LIMIT = 20;  // display lines
    static constexpr int SERVER_LIMIT = 12;    // display lines
    static constexpr int LINE_CACHE_CAP = 256; // paragraphs whose display lines are remembered
    static constexpr int PAINT_INTERVAL = 40;  // milliseconds a line may wait for the pane
    static constexpr int FAST_INTERVAL = 1000; // the same while lines come fast
    static constexpr int READABLE_RATE = 5;    // lines per second a person still reads
    static constexpr int PENDING_CAP = 2048;   // lines that may wait for the pane

    // Makes the read-only pane Txt_System_Info inside parent; place() puts it in its place.
    ActivityLog(QWidget* parent, int limit);
    ~ActivityLog();
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Places the pane and sizes its font for readable glyphs; the pane scrolls to its newest
    // line when the limit's lines do not all fit.
    void place(const QRect& geometry);

    // Costs the new line only: the count is kept as lines come; the pane lays out only the
    // waiting lines that it still shows once they go in.
    void AppendLogLine(const QString& text);

    // The content, every written line ending in CR LF.
    QString text() const;
    // Display lines the pane shows for its text, wrapped lines counted once per display line.
    int lineCount() const;
    int limit() const { return m_limit; }
    QPlainTextEdit* pane() const;

private:
    // The width the pane wraps its lines at, in pixels.
    qreal wrapWidth() const;
    // Display lines one paragraph takes at that width, at least 1.
    int displayLines(const QString& paragraph, qreal width) const;
    // The same, remembered per paragraph; keepLineCacheFor(width) first.
    int cachedDisplayLines(const QString& paragraph, qreal width) const;
    // Forgets the remembered display lines unless they were counted for this width and the
    // pane's present font, or when there are too many of them.
    void keepLineCacheFor(qreal width) const;
    // Display lines of a line that may hold line breaks.
    int lineDisplayLines(const QString& line, qreal width) const;
    // Puts the lines gathered since the last time into the pane, the limit rule taken line by line.
    void applyPending() const;
    // The timer's end: the waiting lines go in unless nobody could see them.
    void applyWhenSeen();
    bool isSeen() const;
    // Lines wait unseen: the window's showing again puts them in.
    void watchWindow();
    void seenAgain();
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
    // Lines appended, not yet in the pane.
    mutable QStringList m_pending;
    mutable QHash<QString, int> m_lineCache;
    mutable qreal m_cacheWidth = -1;
    mutable QFont m_cacheFont;
    // Started by the first line that waits: it goes with the log. At 0 when the lines are due, so
    // that they go in after the socket events the loop has waiting (timers come after those).
    QTimer m_paint;
    // Tells of the pane's or its window's showing again.
    QPointer<QObject> m_showWatch;
    QPointer<QWidget> m_watchedWindow;
    mutable QElapsedTimer m_sinceApplied;
};
