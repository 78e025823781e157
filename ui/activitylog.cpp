#include "activitylog.h"

#include "songfont.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {
constexpr int PANE_MARGIN = 2;     // pixels between the pane's frame and its text
constexpr qreal LOG_POINTS = 9;    // the face's size where it fits
constexpr int LARGEST_PIXELS = 12; // 9 points at 96 dots per inch
constexpr int SMALLEST_PIXELS = 9; // still readable, should no face fit otherwise
} // namespace

ActivityLog::ActivityLog(QWidget* parent, int limit)
    : m_pane(new QPlainTextEdit(parent)), m_limit(limit)
{
    m_pane->setObjectName(QStringLiteral("Txt_System_Info"));
    m_pane->setReadOnly(true);
    m_pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pane->setWordWrapMode(QTextOption::WrapAnywhere);
    m_pane->document()->setDocumentMargin(PANE_MARGIN);
    // Lines are only ever appended: no undo history to grow with them.
    m_pane->document()->setUndoRedoEnabled(false);
}

void ActivityLog::place(const QRect& geometry)
{
    m_pane->setGeometry(geometry);
    // The pane never scrolls: a line kept but hidden below its edge would never be seen.
    const int room = m_pane->contentsRect().height() - 2 * PANE_MARGIN;
    QFont font = SongFont(LOG_POINTS);
    for (int pixels = LARGEST_PIXELS; pixels >= SMALLEST_PIXELS; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).lineSpacing() * m_limit <= room)
            break;
    }
    m_pane->setFont(font);
}

QString ActivityLog::text() const
{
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

void ActivityLog::recountIfStale() const
{
    const qreal width = wrapWidth();
    const QFont font = m_pane->font();
    const int characters = m_pane->document()->characterCount();
    if (width == m_countedWidth && font == m_countedFont && characters == m_countedCharacters)
        return;
    int count = 0;
    const QStringList lines = m_pane->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        count += displayLines(line, width);
    m_lineCount = count;
    m_countedWidth = width;
    m_countedFont = font;
    m_countedCharacters = characters;
}

int ActivityLog::lineCount() const
{
    recountIfStale();
    return m_lineCount;
}

void ActivityLog::AppendLogLine(const QString& text)
{
    recountIfStale();
    QTextDocument* document = m_pane->document();
    if (m_lineCount > m_limit) {
        m_pane->clear();
        m_lineCount = 1;
    }
    // The empty last paragraph takes the text and a new empty one follows: the count grows by
    // the text's own display lines. The pane keeps lines as paragraphs; text() gives CR LF.
    const qreal width = wrapWidth();
    for (const QString& line : text.split(QLatin1Char('\n')))
        m_lineCount += displayLines(line, width);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'));
    m_countedCharacters = document->characterCount();
}
