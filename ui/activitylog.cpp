#include "activitylog.h"

#include "songfont.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>
#include <utility>

namespace {
constexpr int PANE_MARGIN = 2;      // pixels between the pane's frame and its text
constexpr qreal LOG_POINTS = 9;     // the face's size where it fits
constexpr int SMALLEST_PIXELS = 12; // 9 points at 96 dots per inch
constexpr int LARGEST_PIXELS = 24;  // where the search for a readable size gives up
constexpr int GLYPH_PIXELS = 11;    // the least height of a Chinese glyph's ink
constexpr int INK_THRESHOLD = 160;  // grey level below which a pixel is ink
const QString GLYPH_SAMPLE = QStringLiteral("系统开始启动报警器");
// How tall the ink of the sample's Chinese glyphs stands in font, in pixels, as drawn: faces
// draw their glyphs at different shares of their size.
int InkHeight(const QFont& font)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(GLYPH_SAMPLE) + 4, 3 * metrics.height(),
                 QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(2, metrics.height() + metrics.ascent(), GLYPH_SAMPLE);
    painter.end();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < INK_THRESHOLD) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// Calls back when the widget it watches shows or its window comes back from being minimised.
class ShowWatch : public QObject
{
public:
    ShowWatch(QObject* parent, std::function<void()> shown)
        : QObject(parent), m_shown(std::move(shown))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange)
            m_shown();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_shown;
};

} // namespace

ActivityLog::ActivityLog(QWidget* parent, int limit)
    : m_pane(new QPlainTextEdit(parent)), m_limit(limit)
{
    m_pane->setObjectName(QStringLiteral("Txt_System_Info"));
    m_paint.setSingleShot(true);
    m_paint.setInterval(PAINT_INTERVAL);
    QObject::connect(&m_paint, &QTimer::timeout, m_pane, [this] { applyWhenSeen(); });
    m_showWatch = new ShowWatch(m_pane, [this] { seenAgain(); });
    m_pane->installEventFilter(m_showWatch);
    m_pane->setReadOnly(true);
    m_pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Always there, so that the width lines wrap at, and with it the count, never changes.
    m_pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pane->setWordWrapMode(QTextOption::WrapAnywhere);
    m_pane->document()->setDocumentMargin(PANE_MARGIN);
    // Lines are only ever appended: no undo history to grow with them.
    m_pane->document()->setUndoRedoEnabled(false);
}

ActivityLog::~ActivityLog()
{
    // The pane may outlive the log; its watch calls back into it.
    delete m_showWatch;
}

QPlainTextEdit* ActivityLog::pane() const
{
    applyPending();
    return m_pane;
}

void ActivityLog::place(const QRect& geometry)
{
    applyPending();
    m_pane->setGeometry(geometry);
    // Readable before all lines fit: the desktop's size or 9 points, and no smaller than the
    // face needs for glyphs of GLYPH_PIXELS; the pane scrolls to its newest line instead.
    QFont font = SongFont(LOG_POINTS);
    const qreal desktopPoints = QGuiApplication::font().pointSizeF();
    int pixels = qMax(SMALLEST_PIXELS, qRound(desktopPoints * 96 / 72));
    for (; pixels < LARGEST_PIXELS; ++pixels) {
        font.setPixelSize(pixels);
        if (InkHeight(font) >= GLYPH_PIXELS)
            break;
    }
    font.setPixelSize(pixels);
    m_pane->setFont(font);
}

QString ActivityLog::text() const
{
    applyPending();
    QString t = m_pane->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

qreal ActivityLog::wrapWidth() const
{
    const qreal margin = m_pane->document()->documentMargin();
    return qMax<qreal>(1, m_pane->viewport()->width() - 2 * margin);
}

int ActivityLog::displayLines(const QString& paragraph, qreal width) const
{
    // Laid out here rather than asked of the pane, whose layout is lazy while hidden.
    QTextOption option;
    option.setWrapMode(m_pane->wordWrapMode());
    QTextLayout layout(paragraph, m_pane->font());
    layout.setTextOption(option);
    layout.beginLayout();
    int n = 0;
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        ++n;
    }
    layout.endLayout();
    return qMax(n, 1);
}

void ActivityLog::keepLineCacheFor(qreal width) const
{
    const QFont& font = m_pane->font();
    if (width != m_cacheWidth || font != m_cacheFont || m_lineCache.size() >= LINE_CACHE_CAP) {
        m_lineCache.clear();
        m_cacheWidth = width;
        m_cacheFont = font;
    }
}

int ActivityLog::cachedDisplayLines(const QString& paragraph, qreal width) const
{
    const auto found = m_lineCache.constFind(paragraph);
    if (found != m_lineCache.constEnd())
        return found.value();
    // Kept under its cap while a burst of different lines is counted.
    if (m_lineCache.size() >= LINE_CACHE_CAP)
        m_lineCache.clear();
    const int n = displayLines(paragraph, width);
    m_lineCache.insert(paragraph, n);
    return n;
}

int ActivityLog::lineDisplayLines(const QString& line, qreal width) const
{
    if (!line.contains(QLatin1Char('\n')))
        return cachedDisplayLines(line, width);
    int n = 0;
    for (const QString& paragraph : line.split(QLatin1Char('\n')))
        n += cachedDisplayLines(paragraph, width);
    return n;
}

void ActivityLog::recountIfStale() const
{
    const qreal width = wrapWidth();
    const QFont font = m_pane->font();
    const int characters = m_pane->document()->characterCount();
    if (width == m_countedWidth && font == m_countedFont && characters == m_countedCharacters)
        return;
    keepLineCacheFor(width);
    int count = 0;
    const QStringList lines = m_pane->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        count += cachedDisplayLines(line, width);
    m_lineCount = count;
    m_countedWidth = width;
    m_countedFont = font;
    m_countedCharacters = characters;
}

int ActivityLog::lineCount() const
{
    applyPending();
    recountIfStale();
    return m_lineCount;
}

void ActivityLog::AppendLogLine(const QString& text)
{
    m_pending.append(text);
    // In a flood the pane shows only the last of many lines: put them in before they pile up.
    if (m_pending.size() >= PENDING_CAP) {
        applyPending();
        return;
    }
    if (!isSeen()) {
        watchWindow();
        if (!m_paint.isActive())
            m_paint.start(FAST_INTERVAL); // looked at again until the window shows
        return;
    }
    // Lines that come faster than a person reads wait until FAST_INTERVAL after the pane last
    // took lines; the others until PAINT_INTERVAL after it.
    const qint64 waited = m_sinceApplied.isValid() ? m_sinceApplied.elapsed() : FAST_INTERVAL;
    const bool fast = m_pending.size() * 1000 > READABLE_RATE * waited;
    const qint64 wait = qMax<qint64>(0, (fast ? FAST_INTERVAL : PAINT_INTERVAL) - waited);
    if (wait == 0) {
        // Right after what brought the line, and whatever else waits, has been handled.
        if (!m_paint.isActive() || m_paint.interval() != 0)
            m_paint.start(0);
    } else if (!m_paint.isActive() || m_paint.remainingTime() + PAINT_INTERVAL < wait) {
        m_paint.start(int(wait));
    }
}

bool ActivityLog::isSeen() const
{
    return m_pane->isVisible() && !m_pane->window()->isMinimized();
}

void ActivityLog::watchWindow()
{
    QWidget* window = m_pane->window();
    if (window == m_pane || window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(m_showWatch);
    m_watchedWindow = window;
    window->installEventFilter(m_showWatch);
}

void ActivityLog::seenAgain()
{
    // After the event: the window's state has changed by then.
    if (!m_pending.isEmpty())
        m_paint.start(0);
}

void ActivityLog::applyWhenSeen()
{
    if (m_pending.isEmpty())
        return;
    if (!isSeen()) {
        watchWindow();
        m_paint.start(FAST_INTERVAL); // looked at again until the window shows
        return;
    }
    applyPending();
}

void ActivityLog::applyPending() const
{
    if (m_pending.isEmpty())
        return;
    const QStringList lines = std::exchange(m_pending, QStringList());
    m_sinceApplied.start();
    recountIfStale();
    // Each line as if it came alone: one that finds the pane over its limit empties it first.
    // The empty last paragraph takes the text and a new empty one follows: the count grows by
    // the text's own display lines.
    const qreal width = wrapWidth();
    keepLineCacheFor(width);
    int count = m_lineCount;
    bool empties = false;
    qsizetype first = 0; // the first line the pane keeps
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (count > m_limit) {
            empties = true;
            first = k;
            count = 1;
        }
        count += lineDisplayLines(lines.at(k), width);
    }
    QString kept;
    for (qsizetype k = first; k < lines.size(); ++k)
        kept += lines.at(k) + QLatin1Char('\n');
    if (empties)
        m_pane->clear();
    // The pane keeps lines as paragraphs; text() gives CR LF.
    QTextDocument* document = m_pane->document();
    // The newest line stays in sight, unless the operator scrolled back to read.
    QScrollBar* scroll = m_pane->verticalScrollBar();
    const bool atEnd = empties || scroll->value() >= scroll->maximum();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const int from = cursor.position();
    cursor.insertText(kept);
    // Each paint draws every line it shows: shaped once, not again for each paint.
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    if (atEnd)
        scroll->setValue(scroll->maximum());
    m_lineCount = count;
    m_countedCharacters = document->characterCount();
}
