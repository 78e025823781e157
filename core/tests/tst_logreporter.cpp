/*
 * Checks that LogReporter gives the installed message handler the same messages as the Qt logging
 * macros, and that its paneLine signal fires whatever the category rules say. init() installs
 * Record, which appends to s_messages; each data row then logs its line once through a macro and
 * once through a reporter, and the two captured lists are compared. cleanup() puts back the
 * previous handler and clears the filter rules, so that no row affects the next.
 */
#include "logcategories.h"
#include "logreporter.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

namespace {
// What reached the message handler.
struct Message
{
    QtMsgType type = QtInfoMsg;
    QByteArray category;
    QString text;
    // Compares type, category and text, so a difference in any of them makes two message lists
    // unequal.
    bool operator==(const Message&) const = default;
};
QList<Message> s_messages;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The category is copied, so a stored message does not depend on the context once the handler
    // returns.
    s_messages.append({type, QByteArray(context.category ? context.category : ""), text});
}
} // namespace

// The reporter hands the handler exactly what the logging macros would, for pane and log alike.
class tst_LogReporter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void handsOnWhatTheMacrosWould_data();
    void handsOnWhatTheMacrosWould();

private:
    QtMessageHandler m_previous = nullptr;
};

void tst_LogReporter::init()
{
    s_messages.clear();
    m_previous = qInstallMessageHandler(&Record);
}

void tst_LogReporter::cleanup()
{
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
}

void tst_LogReporter::handsOnWhatTheMacrosWould_data()
{
    QTest::addColumn<bool>("detail"); // reportDetail, at debug; else report, at info
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("line");
    const QStringList lines{
        QStringLiteral("◆转发报警器2【COM2】数据【0110001A000101CE18】"),
        QStringLiteral(" blanks around  "),
        QString(),
        QStringLiteral("two\nlines"),
        QStringLiteral("%s %1 \"quoted\""),
    };
    // Two levels, three rule sets and five lines give 30 rows.
    for (const bool detail : {false, true}) {
        for (const QString& rules : {QString(), QStringLiteral("quillon.terminal.link.debug=true"),
                                     QStringLiteral("quillon.terminal.link.info=false")}) {
            for (const QString& line : lines)
                QTest::addRow("%s, rules \"%s\", \"%s\"", detail ? "detail" : "report",
                              qPrintable(rules), qPrintable(line))
                    << detail << rules << line;
        }
    }
}

void tst_LogReporter::handsOnWhatTheMacrosWould()
{
    QFETCH(bool, detail);
    QFETCH(QString, rules);
    QFETCH(QString, line);
    QLoggingCategory::setFilterRules(rules);
    if (detail)
        qCDebug(lcTerminalLink).noquote() << line;
    else
        qCInfo(lcTerminalLink).noquote() << line;
    // Taking the list also empties it, so what follows holds only the reporter's messages. Where
    // the rules turn the level off both lists are empty, and they still have to match.
    const QList<Message> macros = std::exchange(s_messages, {});

    LogReporter reporter(lcTerminalLink);
    // The spy has to be attached before the report, as it misses earlier emissions.
    QSignalSpy pane(&reporter, &LogReporter::paneLine);
    if (detail)
        reporter.reportDetail(line);
    else
        reporter.report(line);
    QCOMPARE(s_messages, macros);
    // The pane shows every line, whatever the rules leave out of the log.
    QCOMPARE(pane.size(), 1);
    QCOMPARE(pane.at(0).at(0).toString(), line);
}

QTEST_GUILESS_MAIN(tst_LogReporter)
#include "tst_logreporter.moc"
