#include "fakeadaptersource.h"
#include "fakeprocessexit.h"
#include "faketraybackend.h"
#include "historywindow.h"
#include "scriptedmessageboxes.h"
#include "server/historystore.h"
#include "serverwindow.h"
#include "unnamedcontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {
const qint64 BASE = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000; // an hour ago

// A store of 450 commands a second apart: terminals a and b by turns, units 1 to 3, every
// tenth without an answer, one with a comma and a quote in its detail.
struct FilledStore
{
    QTemporaryDir dir;
    std::unique_ptr<HistoryStore> store;

    FilledStore()
    {
        HistoryLocation where;
        where.path = dir.filePath(QStringLiteral("history.sqlite"));
        store = std::make_unique<HistoryStore>(where);
        store->open();
        for (int i = 0; i < 450; ++i) {
            HistoryCommand c;
            c.sent = QDateTime::fromMSecsSinceEpoch(BASE + 1000 * i);
            c.settled = c.sent.addMSecs(40);
            c.origin = QStringLiteral("窗口（op）");
            c.terminal = i % 2 ? QStringLiteral("b") : QStringLiteral("a");
            c.address = QStringLiteral("127.0.0.1");
            c.unit = 1 + i % 3;
            c.unitName = QStringLiteral("报警器%1").arg(c.unit);
            c.mode = i % 6;
            c.outcome = i % 10 ? HistoryOutcome::CONFIRMED : HistoryOutcome::NO_ANSWER;
            c.detail = i == 449 ? QStringLiteral("甲,\"乙\"") : QString::number(i);
            store->addCommand(c);
        }
        store->flush();
    }
};

QStringList Column(QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, column)->text();
    return texts;
}

QStringList Numbers(int from, int down, int step = 1)
{
    QStringList texts;
    for (int i = 0; i < down; ++i)
        texts << QString::number(from - i * step);
    return texts;
}
} // namespace

class tst_HistoryWindow : public QObject
{
    Q_OBJECT
private slots:
    void showsNewestFirstAndPagesBothWays();
    void filtersNarrowThePage_data();
    void filtersNarrowThePage();
    void exportWritesEveryMatchAsCsv();
    void everyControlHasANameForScreenReaders();
    void opensFromTrayMenuAndShortcut();
    void failingStoreIsAnAlert();
};

void tst_HistoryWindow::showsNewestFirstAndPagesBothWays()
{
    FilledStore s;
    HistoryWindow window(*s.store);
    window.show();
    QApplication::setActiveWindow(&window);
    window.search();
    QTableWidget* table = window.gridHistory();
    QCOMPARE(table->rowCount(), HistoryFilter::PAGE);
    QCOMPARE(table->item(0, 9)->text(), QStringLiteral("甲,\"乙\""));
    QCOMPARE(Column(table, 9).mid(1, 3), Numbers(448, 3));
    QCOMPARE(table->item(1, 8)->text(), QStringLiteral("已执行"));
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("3")); // 449 % 3 + 1
    QVERIFY(!window.cmdHistoryNewer()->isEnabled());
    QVERIFY(window.cmdHistoryOlder()->isEnabled());
    window.cmdHistoryOlder()->click();
    QCOMPARE(Column(table, 9), Numbers(249, HistoryFilter::PAGE));
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(Column(table, 9), Numbers(49, 50));
    QVERIFY(!window.cmdHistoryOlder()->isEnabled());
    QCOMPARE(window.labHistoryStatus()->text(), QStringLiteral("第3页，50条"));
    QTest::keyClick(&window, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(Column(table, 9), Numbers(249, HistoryFilter::PAGE));
    window.cmdHistoryNewer()->click();
    QCOMPARE(Column(table, 9).mid(1, 3), Numbers(448, 3));
    QCOMPARE(window.labHistoryStatus()->text(), QStringLiteral("第1页，200条"));
}

void tst_HistoryWindow::filtersNarrowThePage_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<int>("unitIndex");    // in the unit list; 0: 全部
    QTest::addColumn<int>("outcomeIndex"); // in the outcome list; 0: 全部
    QTest::addColumn<int>("sinceSeconds"); // after BASE; -1: no lower bound
    QTest::addColumn<QStringList>("details");
    QTest::newRow("no answer") << QString() << 0 << 2 << -1 << Numbers(440, 45, 10);
    QTest::newRow("terminal b, unit 2")
        << QStringLiteral("b") << 2 << 0 << -1 << Numbers(445, 75, 6);
    QTest::newRow("since, no answer, unit 1")
        << QString() << 1 << 2 << 300
        << QStringList{QStringLiteral("420"), QStringLiteral("390"), QStringLiteral("360"),
                       QStringLiteral("330"), QStringLiteral("300")};
}

void tst_HistoryWindow::filtersNarrowThePage()
{
    QFETCH(QString, terminal);
    QFETCH(int, unitIndex);
    QFETCH(int, outcomeIndex);
    QFETCH(int, sinceSeconds);
    QFETCH(QStringList, details);
    FilledStore s;
    HistoryWindow window(*s.store);
    window.show();
    window.txtHistoryTerminal()->setText(terminal);
    window.combHistoryUnit()->setCurrentIndex(unitIndex);
    window.combHistoryOutcome()->setCurrentIndex(outcomeIndex);
    if (sinceSeconds >= 0) {
        window.chkHistorySince()->setChecked(true);
        QVERIFY(window.dteHistorySince()->isEnabled());
        window.dteHistorySince()->setDateTime(
            QDateTime::fromMSecsSinceEpoch(BASE + 1000 * sinceSeconds));
    }
    // Enter in the terminal field searches, as the 查询 button does.
    QTest::keyClick(window.txtHistoryTerminal(), Qt::Key_Return);
    QCOMPARE(Column(window.gridHistory(), 9), details);
}

void tst_HistoryWindow::exportWritesEveryMatchAsCsv()
{
    FilledStore s;
    HistoryWindow window(*s.store);
    window.show();
    window.txtHistoryTerminal()->setText(QStringLiteral("b"));
    const QString path = s.dir.filePath(QStringLiteral("out.csv"));
    window.setExportPathChooser([&path] { return path; });
    window.cmdHistoryExport()->click();
    QCOMPARE(window.labHistoryStatus()->text(), QStringLiteral("已导出225条：") + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    QVERIFY(
        csv.startsWith(QByteArray("\xEF\xBB\xBF") +
                       QStringLiteral("发送时间,来源,终端,终端IP,报警器,报警器名称,指令,完成时间,"
                                      "结果,详情\r\n")
                           .toUtf8()));
    const QList<QByteArray> records = csv.split('\n');
    QCOMPARE(records.size(), 1 + 225 + 1);
    const QString first = QString::fromUtf8(records[1]);
    const QString sent = QDateTime::fromMSecsSinceEpoch(BASE + 449000)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QString settled = QDateTime::fromMSecsSinceEpoch(BASE + 449040)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // 449: mode 449 % 6 = 5, unit 449 % 3 + 1 = 3; its detail quoted with the quotes doubled.
    QCOMPARE(first, sent + QStringLiteral(",窗口（op）,b,127.0.0.1,3,报警器3,全关闭,") + settled +
                        QStringLiteral(",已执行,\"甲,\"\"乙\"\"\"\r"));
    // A path that cannot be written says so and leaves nothing behind.
    const QString bad = s.dir.filePath(QStringLiteral("missing/out.csv"));
    QVERIFY(!window.exportCsv(bad));
    QVERIFY(window.labHistoryStatus()->text().startsWith(QStringLiteral("导出失败：") + bad));
}

void tst_HistoryWindow::everyControlHasANameForScreenReaders()
{
    FilledStore s;
    HistoryWindow window(*s.store);
    window.show();
    window.search();
    QCOMPARE(UnnamedControls(&window).join(QLatin1Char(' ')), QString());
    QCOMPARE(window.combHistoryOutcome()->accessibleName(), QStringLiteral("结果"));
    QCOMPARE(window.gridHistory()->accessibleName(), QStringLiteral("指令历史"));
    // Tab walks the filters into the table and out of it again, never stuck in its cells.
    QVERIFY(!window.gridHistory()->tabKeyNavigation());
}

void tst_HistoryWindow::opensFromTrayMenuAndShortcut()
{
    FilledStore s;
    ScriptedMessageBoxes boxes;
    FakeProcessExit exit;
    FakeAdapterSource adapters;
    FakeTrayBackend tray;
    ServerWindow server(adapters, &tray);
    server.formLoad(false);
    server.show();
    QVERIFY(tray.menuEntries().contains(QStringLiteral("历史记录")));
    QVERIFY(tray.chooseMenuEntry(QStringLiteral("历史记录"))); // no store yet: nothing opens
    QVERIFY(!server.findChild<HistoryWindow*>());
    server.setHistory(s.store.get());
    QVERIFY(tray.chooseMenuEntry(QStringLiteral("历史记录")));
    auto* history = server.findChild<HistoryWindow*>();
    QVERIFY(history && history->isVisible());
    QCOMPARE(history->windowTitle(), QStringLiteral("历史记录"));
    QCOMPARE(history->gridHistory()->rowCount(), HistoryFilter::PAGE);
    history->close();
    QVERIFY(QTest::qWaitForWindowExposed(&server));
    QApplication::setActiveWindow(&server);
    QTest::keyClick(&server, Qt::Key_F7);
    QTRY_VERIFY(history->isVisible());
    // The main window keeps its size and place.
    QCOMPARE(server.size(), QSize(751, 477));
}

void tst_HistoryWindow::failingStoreIsAnAlert()
{
    // A store that cannot be written is one of the window's alerts until it writes again.
    QTemporaryDir dir;
    QVERIFY(QFile(dir.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly));
    HistoryLocation where;
    where.path = dir.filePath(QStringLiteral("file/h.sqlite"));
    HistoryStore::Options options;
    options.retryWait = 50;
    HistoryStore store(where, options);
    QVERIFY(!store.open());
    ScriptedMessageBoxes boxes;
    FakeProcessExit exit;
    FakeAdapterSource adapters;
    FakeTrayBackend tray;
    ServerWindow server(adapters, &tray);
    server.formLoad(false);
    server.setHistory(&store);
    const auto historyAlerts = [&server] {
        QList<AlertList::Alert> found;
        for (const AlertList::Alert& alert : server.alertList().alerts())
            if (alert.source == AlertList::Source::History)
                found << alert;
        return found;
    };
    QCOMPARE(historyAlerts().size(), 1);
    QVERIFY(historyAlerts()[0].active());
    QVERIFY2(historyAlerts()[0].detail.contains(QStringLiteral("cannot be made")),
             qPrintable(historyAlerts()[0].detail));
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("file"))));
    store.addCommand(HistoryCommand{});
    QTRY_VERIFY(!store.isFailing());
    QCOMPARE(historyAlerts().size(), 1); // cleared, kept until it is acknowledged
    QVERIFY(!historyAlerts()[0].active());
    server.setHistory(nullptr);
}

QTEST_MAIN(tst_HistoryWindow)
#include "tst_historywindow.moc"
