#include "activitylog.h"
#include "adapterpanel.h"
#include "fakeadaptersource.h"
#include "lastinglog.h"
#include "scriptedmessageboxes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// QTest's addColumn and QFETCH carry values in QVariant, so a custom column type must be declared
// as a metatype before its first use in a data function.
Q_DECLARE_METATYPE(AdapterRecord)
Q_DECLARE_METATYPE(Program)

namespace {
// Compared in full, so the spaces at both ends are part of the expected text.
const QString NO_ADAPTER_TEXT = QStringLiteral(" 未找到可用的网卡，请检查网卡口是否正常工作？ ");

// Selects the step at which the fake source fails during a listing: opening the source, or reading
// the list once it is open.
enum class Failure
{
    None,
    Open,
    List
};

// A and B differ in all four values, so whichever one the panel shows can be told from the fields
// alone.
const AdapterRecord A{QStringLiteral("Realtek PCIe GbE"), QStringLiteral("192.168.1.20"),
                      QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1")};
const AdapterRecord B{QStringLiteral("Intel Wi-Fi 6"), QStringLiteral("10.0.0.7"),
                      QStringLiteral("255.0.0.0"), QStringLiteral("10.0.0.1")};
// The null gateway compares equal to the empty text that a line edit returns, so this record can
// go through fieldsOf like the others.
const AdapterRecord NO_GATEWAY{QStringLiteral("VirtualBox Host-Only"),
                               QStringLiteral("192.168.56.1"), QStringLiteral("255.255.255.0"),
                               QString()};

QStringList FieldsOf(const AdapterRecord& r)
{
    return {r.ipAddress, r.ipSubnet, r.defaultGateway};
}

// A window with the panel, its log and its main action button.
struct Fixture
{
    // The log is built with the line limit of the program under test, and the button is owned by
    // the window through its parent.
    explicit Fixture(Program program)
        : log(&window, program == Program::Terminal ? ActivityLog::TERMINAL_LIMIT
                                                    : ActivityLog::SERVER_LIMIT),
          mainAction(new QPushButton(QStringLiteral("开始联接"), &window)),
          panel(program, log, source, &window)
    {
        log.pane()->resize(353, 260);
        // The panel must know this button before the first listing, since listings enable or
        // disable it according to whether adapters were found.
        panel.setMainActionButton(mainAction);
    }

    // Changes only the fake source; the panel shows nothing of it until it lists or looks up
    // again. Both flags are set on each call, so applying Failure::None clears an earlier failure.
    // The separate find failure is not touched here.
    void apply(const QList<AdapterRecord>& records, Failure failure)
    {
        source.setRecords(records);
        source.setFailOpen(failure == Failure::Open);
        source.setFailList(failure == Failure::List);
    }

    // Read item by item in combo order, so duplicates and padding in the descriptions stay visible
    // to the comparison.
    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < panel.Combo_NIC_Select()->count(); ++i)
            texts << panel.Combo_NIC_Select()->itemText(i);
        return texts;
    }

    QStringList fields() const
    {
        return {panel.Txt_NIC_IP()->text(), panel.Txt_NIC_IPSUB()->text(),
                panel.Txt_NIC_Wingate()->text()};
    }

    // The log's lines written since the given count of lines.
    QStringList logLines(qsizetype from = 0) const
    {
        // Splitting "a\r\nb\r\n" gives "a", "b" and an empty piece, and the last one is dropped.
        // An empty log splits into one empty piece, so it yields an empty list.
        QStringList all = log.text().split(QStringLiteral("\r\n"));
        all.removeLast(); // after the last CR LF
        // With from equal to the number of lines the result is empty, which is how a test sees
        // that nothing new was logged.
        return all.mid(from);
    }

    // Members are built in this order and destroyed in reverse. The panel takes the log, the
    // source and the window, and the log takes the window, so those must stay declared before
    // their users.
    FakeAdapterSource source;
    ScriptedMessageBoxes boxes;
    QWidget window;
    ActivityLog log;
    QPushButton* mainAction = nullptr;
    AdapterPanel panel;
};
} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a Qt template at
// global scope, and before the first column of this type.
Q_DECLARE_METATYPE(Failure)

class tst_AdapterPanel : public QObject
{
    Q_OBJECT
private slots:
    void shouldMakeControlsOfEachProgram_data();
    void shouldMakeControlsOfEachProgram();
    void startUpListing_data();
    void startUpListing();
    void refreshButtonListsAgain_data();
    void refreshButtonListsAgain();
    void pickingAnEntryShowsIt();
    void lookupAsksTheSourceAtEverySelection();
    void lookupUsesTrimmedTextAndLogsItUntrimmed();
    void paneLinesReachTheLastingLog_data();
    void paneLinesReachTheLastingLog();
};

void tst_AdapterPanel::shouldMakeControlsOfEachProgram_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QString>("gatewayCaption");
    // The caption is the one text that differs between the programs, and its spaces count in the
    // comparison.
    QTest::newRow("terminal") << Program::Terminal << QStringLiteral("网关");
    QTest::newRow("server") << Program::Server << QStringLiteral("  网 关 ");
}

void tst_AdapterPanel::shouldMakeControlsOfEachProgram()
{
    QFETCH(Program, program);
    QFETCH(QString, gatewayCaption);
    Fixture f(program);
    const AdapterPanel& panel = f.panel;

    // Finding the control by object name from the window checks both its name and that it sits
    // inside that window.
    QCOMPARE(f.window.findChild<QComboBox*>(QStringLiteral("Combo_NIC_Select")),
             panel.Combo_NIC_Select());
    QCOMPARE(f.window.findChild<QPushButton*>(QStringLiteral("Cmd_NIC_Fresh")),
             panel.Cmd_NIC_Fresh());
    QCOMPARE(panel.Cmd_NIC_Fresh()->text(), QStringLiteral("网卡刷新"));
    QCOMPARE(panel.selectLabel()->text(), QStringLiteral("网卡信息"));
    QCOMPARE(panel.ipLabel()->text(), QStringLiteral(" IP 地址"));
    QCOMPARE(panel.subnetLabel()->text(), QStringLiteral("子网掩码"));
    QCOMPARE(panel.gatewayLabel()->text(), gatewayCaption);

    // Empty as they start, so the middle of each shows its background.
    const QColor grey(224, 224, 224);
    // Renders the widget into an image, which works without showing it, and reads the centre
    // pixel. Any text there could be hit instead of the background, so the widget must be empty.
    const auto backgroundOf = [](QWidget* widget) {
        const QImage image = widget->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    QCOMPARE(backgroundOf(panel.Combo_NIC_Select()), grey);
    // The opened list, on a row that is not the current one.
    panel.Combo_NIC_Select()->addItems({QString(), QString()});
    // Adding items to an empty combo makes row 0 current, so the second row is the plain one.
    // Three quarters down falls in that row: with two rows filling 40 pixels, y = 30 lies between
    // 20 and 40.
    panel.Combo_NIC_Select()->showPopup();
    const QImage list = panel.Combo_NIC_Select()->view()->grab().toImage();
    QCOMPARE(list.pixelColor(list.width() / 2, list.height() * 3 / 4), grey);
    panel.Combo_NIC_Select()->hidePopup();
    const QStringList names = {QStringLiteral("Txt_NIC_IP"), QStringLiteral("Txt_NIC_IPSUB"),
                               QStringLiteral("Txt_NIC_Wingate")};
    for (const QString& name : names) {
        auto* field = f.window.findChild<QLineEdit*>(name);
        QVERIFY2(field, qPrintable(name));
        QVERIFY(field->isReadOnly());
        QVERIFY(!field->isEnabled());
        // A line edit's alignment also holds a vertical flag, so it is masked off before comparing
        // the horizontal part.
        QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(backgroundOf(field), grey);
    }
    // Nothing is listed before the program asks.
    QCOMPARE(f.source.openCount(), 0);
}

void tst_AdapterPanel::startUpListing_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QList<AdapterRecord>>("records");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QStringList>("expectedEntries");
    QTest::addColumn<QStringList>("expectedFields");
    QTest::addColumn<QStringList>("expectedLog");

    const QStringList empty = {QString(), QString(), QString()};
    const QList<AdapterRecord> none;

    QTest::newRow("terminal, no adapter")
        << Program::Terminal << none << Failure::None << QStringList() << empty << QStringList();
    QTest::newRow("server, no adapter")
        << Program::Server << none << Failure::None << QStringList() << empty << QStringList();
    QTest::newRow("source cannot be opened")
        << Program::Terminal << QList<AdapterRecord>{A} << Failure::Open << QStringList() << empty
        << QStringList();
    QTest::newRow("listing fails") << Program::Server << QList<AdapterRecord>{A} << Failure::List
                                   << QStringList() << empty << QStringList();

    QTest::newRow("two adapters, the first is shown")
        << Program::Terminal << QList<AdapterRecord>{A, B} << Failure::None
        << QStringList{A.description, B.description} << FieldsOf(A)
        << QStringList{QStringLiteral("◆网卡选择") + A.description};
    QTest::newRow("server, two adapters")
        << Program::Server << QList<AdapterRecord>{A, B} << Failure::None
        << QStringList{A.description, B.description} << FieldsOf(A)
        << QStringList{QStringLiteral("◆网卡选择") + A.description};

    const AdapterRecord quote{QStringLiteral("Bob's \"fast\" NIC"), QStringLiteral("172.16.0.5"),
                              QStringLiteral("255.255.0.0"), QStringLiteral("172.16.0.1")};
    QTest::newRow("single quote in the description")
        << Program::Terminal << QList<AdapterRecord>{quote} << Failure::None
        << QStringList{quote.description} << FieldsOf(quote)
        << QStringList{QStringLiteral("◆网卡选择") + quote.description};
    const AdapterRecord backslash{QStringLiteral("PCI\\VEN_8086 \\' #2"),
                                  QStringLiteral("172.16.0.6"), QStringLiteral("255.255.0.0"),
                                  QStringLiteral("172.16.0.1")};
    QTest::newRow("backslash in the description")
        << Program::Server << QList<AdapterRecord>{backslash} << Failure::None
        << QStringList{backslash.description} << FieldsOf(backslash)
        << QStringList{QStringLiteral("◆网卡选择") + backslash.description};

    AdapterRecord twin = B;
    twin.description = A.description;
    QTest::newRow("same description twice: the last one's values")
        << Program::Terminal << QList<AdapterRecord>{A, twin} << Failure::None
        << QStringList{A.description, A.description} << FieldsOf(twin)
        << QStringList{QStringLiteral("◆网卡选择") + A.description};

    QTest::newRow("adapter without gateway")
        << Program::Terminal << QList<AdapterRecord>{NO_GATEWAY} << Failure::None
        << QStringList{NO_GATEWAY.description} << FieldsOf(NO_GATEWAY)
        << QStringList{QStringLiteral("◆网卡选择") + NO_GATEWAY.description};
}

void tst_AdapterPanel::startUpListing()
{
    QFETCH(Program, program);
    QFETCH(QList<AdapterRecord>, records);
    QFETCH(Failure, failure);
    QFETCH(QStringList, expectedEntries);
    QFETCH(QStringList, expectedFields);
    QFETCH(QStringList, expectedLog);
    Fixture f(program);
    f.apply(records, failure);

    // The start-up listing logs only the selection; none of the rows expects the refresh line that
    // the button adds for the terminal.
    f.panel.ListAdapters(false);

    QCOMPARE(f.entries(), expectedEntries);
    QCOMPARE(f.fields(), expectedFields);
    QCOMPARE(f.logLines(), expectedLog);
    // The count covers attempts, as it is 1 even in the row where opening fails.
    QCOMPARE(f.source.openCount(), 1);
    // A failed opening, a failed listing and an empty list look the same to the user: no entries,
    // a disabled main button and one message box.
    const bool found = !expectedEntries.isEmpty();
    QCOMPARE(f.mainAction->isEnabled(), found);
    if (found) {
        QVERIFY(f.boxes.boxes().isEmpty());
        QCOMPARE(f.panel.Combo_NIC_Select()->currentIndex(), 0);
        QCOMPARE(f.panel.Combo_NIC_Select()->currentText(), expectedEntries.first());
    } else {
        QCOMPARE(f.boxes.boxes().size(), 1);
        const ScriptedMessageBoxes::Box box = f.boxes.boxes().first();
        QCOMPARE(box.text, NO_ADAPTER_TEXT);
        QCOMPARE(box.title, ApplicationTitle(program));
        QCOMPARE(box.icon, MessageBoxes::Icon::None);
        QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    }
}

void tst_AdapterPanel::refreshButtonListsAgain_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QList<AdapterRecord>>("first");
    QTest::addColumn<QList<AdapterRecord>>("second");
    QTest::addColumn<Failure>("secondFailure");
    QTest::addColumn<QStringList>("expectedEntries");
    QTest::addColumn<QStringList>("expectedFields");
    QTest::addColumn<QStringList>("expectedNewLog");

    const QString refreshed = QStringLiteral("◆网卡刷新");
    const QString selectB = QStringLiteral("◆网卡选择") + B.description;
    const QList<AdapterRecord> none;

    QTest::newRow("terminal logs the refresh")
        << Program::Terminal << QList<AdapterRecord>{A, B} << QList<AdapterRecord>{B, A}
        << Failure::None << QStringList{B.description, A.description} << FieldsOf(B)
        << QStringList{refreshed, selectB};
    QTest::newRow("server does not")
        << Program::Server << QList<AdapterRecord>{A, B} << QList<AdapterRecord>{B, A}
        << Failure::None << QStringList{B.description, A.description} << FieldsOf(B)
        << QStringList{selectB};
    QTest::newRow("terminal, nothing found: old values stay")
        << Program::Terminal << QList<AdapterRecord>{A} << none << Failure::None << QStringList()
        << FieldsOf(A) << QStringList{refreshed};
    QTest::newRow("server, nothing found: old values stay")
        << Program::Server << QList<AdapterRecord>{A} << none << Failure::None << QStringList()
        << FieldsOf(A) << QStringList();
    QTest::newRow("source cannot be opened any more")
        << Program::Terminal << QList<AdapterRecord>{A} << QList<AdapterRecord>{A} << Failure::Open
        << QStringList() << FieldsOf(A) << QStringList{refreshed};
    QTest::newRow("listing fails after one that worked")
        << Program::Server << QList<AdapterRecord>{A} << QList<AdapterRecord>{A} << Failure::List
        << QStringList() << FieldsOf(A) << QStringList();
    QTest::newRow("adapter found after none")
        << Program::Terminal << none << QList<AdapterRecord>{B} << Failure::None
        << QStringList{B.description} << FieldsOf(B) << QStringList{refreshed, selectB};
    QTest::newRow("new adapter has no gateway: the field empties")
        << Program::Server << QList<AdapterRecord>{A} << QList<AdapterRecord>{NO_GATEWAY}
        << Failure::None << QStringList{NO_GATEWAY.description} << FieldsOf(NO_GATEWAY)
        << QStringList{QStringLiteral("◆网卡选择") + NO_GATEWAY.description};
}

void tst_AdapterPanel::refreshButtonListsAgain()
{
    QFETCH(Program, program);
    QFETCH(QList<AdapterRecord>, first);
    QFETCH(QList<AdapterRecord>, second);
    QFETCH(Failure, secondFailure);
    QFETCH(QStringList, expectedEntries);
    QFETCH(QStringList, expectedFields);
    QFETCH(QStringList, expectedNewLog);
    Fixture f(program);
    f.apply(first, Failure::None);
    f.panel.ListAdapters(false);
    // Lines and boxes are counted before the click so that only the effects of the refresh are
    // compared below.
    const qsizetype linesBefore = f.logLines().size();
    const qsizetype boxesBefore = f.boxes.boxes().size();

    f.apply(second, secondFailure);
    // A real click also tests that the button is connected to the listing.
    QTest::mouseClick(f.panel.Cmd_NIC_Fresh(), Qt::LeftButton);

    QCOMPARE(f.entries(), expectedEntries);
    QCOMPARE(f.fields(), expectedFields);
    QCOMPARE(f.logLines(linesBefore), expectedNewLog);
    const bool found = !expectedEntries.isEmpty();
    QCOMPARE(f.mainAction->isEnabled(), found);
    // In the row that starts with no adapter the first listing has already shown one box, so the
    // check is on the increase and not on the total.
    QCOMPARE(f.boxes.boxes().size(), boxesBefore + (found ? 0 : 1));
    // Each listing opens its own connection and lets the one before go.
    QCOMPARE(f.source.openCount(), 2);
    // When opening fails, the old connection is already gone and no new one replaces it, giving 0.
    // When only the listing fails, the new connection stays open, giving 1.
    QCOMPARE(f.source.liveConnections(), secondFailure == Failure::Open ? 0 : 1);
    // Connection 2 is the one opened by the refresh, so the lookup must not go through the
    // connection of the first listing.
    if (found)
        QCOMPARE(f.source.lookups().last().connection, 2);
}

void tst_AdapterPanel::pickingAnEntryShowsIt()
{
    Fixture f(Program::Terminal);
    f.apply({A, B}, Failure::None);
    f.panel.ListAdapters(false);
    const qsizetype linesBefore = f.logLines().size();

    // Arrow down on the closed list: the user picks the next entry.
    QTest::keyClick(f.panel.Combo_NIC_Select(), Qt::Key_Down);

    QCOMPARE(f.panel.Combo_NIC_Select()->currentIndex(), 1);
    QCOMPARE(f.fields(), FieldsOf(B));
    QCOMPARE(f.logLines(linesBefore), QStringList{QStringLiteral("◆网卡选择") + B.description});
    QCOMPARE(f.source.openCount(), 1);
}

void tst_AdapterPanel::lookupAsksTheSourceAtEverySelection()
{
    Fixture f(Program::Server);
    f.apply({A, B}, Failure::None);
    f.panel.ListAdapters(false);

    // A's address changed after the listing: picking it again shows the new one.
    AdapterRecord moved = A;
    moved.ipAddress = QStringLiteral("192.168.1.99");
    f.source.setRecords({moved, B});
    f.panel.ShowSelectedAdapter();
    QCOMPARE(f.fields(), FieldsOf(moved));

    // A removed after the listing: the fields keep their values, the line is still written.
    f.source.setRecords({B});
    const qsizetype linesBefore = f.logLines().size();
    f.panel.ShowSelectedAdapter();
    QCOMPARE(f.fields(), FieldsOf(moved));
    QCOMPARE(f.logLines(linesBefore), QStringList{QStringLiteral("◆网卡选择") + A.description});

    // A lookup that fails leaves them too.
    f.source.setRecords({A, B});
    f.source.setFailFind(true);
    f.panel.ShowSelectedAdapter();
    QCOMPARE(f.fields(), FieldsOf(moved));
    QCOMPARE(f.logLines().last(), QStringLiteral("◆网卡选择") + A.description);
    QCOMPARE(f.source.openCount(), 1);
}

void tst_AdapterPanel::lookupUsesTrimmedTextAndLogsItUntrimmed()
{
    // The lookup is by exact description, so a padded entry finds its trimmed twin.
    AdapterRecord padded = B;
    padded.description = QStringLiteral("  ") + A.description + QStringLiteral(" ");
    Fixture f(Program::Terminal);
    f.apply({padded, A}, Failure::None);

    f.panel.ListAdapters(false);

    QCOMPARE(f.source.lookups().size(), 1);
    QCOMPARE(f.source.lookups().first().description, A.description);
    QCOMPARE(f.fields(), FieldsOf(A));
    QCOMPARE(f.logLines(), QStringList{QStringLiteral("◆网卡选择") + padded.description});
}

void tst_AdapterPanel::paneLinesReachTheLastingLog_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<int>("lines"); // the pane's lines: start-up, refresh and a pick
    // The terminal writes the start-up selection, the refresh, the selection after it and the
    // pick, which makes 4; the server leaves out the refresh line, which makes 3.
    QTest::newRow("terminal") << Program::Terminal << 4;
    QTest::newRow("server") << Program::Server << 3;
}

void tst_AdapterPanel::paneLinesReachTheLastingLog()
{
    QFETCH(Program, program);
    QFETCH(int, lines);
    // Declared before the log that writes into it, so the directory is removed only after that log
    // has been destroyed.
    QTemporaryDir dir;
    LastingLog::Options options;
    options.directory = dir.path();
    // Discards what the log passes to this sink, so the test's own output is not mixed with it.
    options.standardError = [](const QByteArray&) {};
    // Nothing hands this log to the fixture, so it must exist before the panel writes its first
    // line.
    LastingLog lasting(QStringLiteral("quillon_test"), options);
    Fixture f(program);
    f.apply({A, B}, Failure::None);
    f.panel.ListAdapters(false);
    QTest::mouseClick(f.panel.Cmd_NIC_Fresh(), Qt::LeftButton);
    f.panel.Combo_NIC_Select()->setCurrentIndex(1);
    // QComboBox emits activated only for user interaction, not for setCurrentIndex, so the pick is
    // completed by emitting it by hand.
    emit f.panel.Combo_NIC_Select()->activated(1);

    QCOMPARE(f.logLines().size(), lines);
    // A line that repeats the one before is counted there, not written again.
    QStringList expected;
    // The terminal's refresh line separates the two selections of A, so all 4 lines are expected.
    // The server writes A, A, B, and the repeated A leaves 2.
    for (const QString& line : f.logLines())
        if (expected.isEmpty() ||
            expected.constLast() != QStringLiteral("info quillon.adapters: ") + line)
            expected << QStringLiteral("info quillon.adapters: ") + line;
    // Read while the log is still alive, so its lines must already be in the file at this point.
    QFile file(lasting.filePath(QDate::currentDate()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList written;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // The date takes 10 characters, the time 12, the offset 6 and the two spaces 2, which
        // makes 30. The empty piece after the final newline becomes an empty text and is filtered
        // out below.
        const QString line =
            QString::fromUtf8(raw).mid(30); // after "yyyy-MM-dd hh:mm:ss.zzz+hh:mm "
        // Keeps only lines of the panel's category, so other entries in the same file do not
        // affect the comparison.
        if (line.contains(QStringLiteral(" quillon.adapters: ")))
            written << line;
    }
    QCOMPARE(written, expected);
}

// The test class is declared in this .cpp, so its moc output has to be included after the class
// for the slots to be found.
QTEST_MAIN(tst_AdapterPanel)
#include "tst_adapterpanel.moc"
