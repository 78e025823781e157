#include "faketraybackend.h"
#include "systemtraybackend.h"
#include "trayicon.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

// Test columns go through Qt's meta-type system, so addColumn and QFETCH need these two types
// known to it.
Q_DECLARE_METATYPE(Program)
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {
constexpr int PROBE_SIZE = 32; // pixels

QImage PictureOf(const QIcon& icon, int size = PROBE_SIZE)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels that read plainly red and plainly green.
struct Hues
{
    int red = 0;
    int green = 0;
};

Hues HuesOf(const QImage& image)
{
    constexpr int MARGIN = 80; // colour steps one channel must lead the others by
    Hues hues;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            if (c.red() > c.green() + MARGIN && c.red() > c.blue() + MARGIN)
                ++hues.red;
            if (c.green() > c.red() + MARGIN && c.green() > c.blue() + MARGIN)
                ++hues.green;
        }
    }
    return hues;
}

// The member order matters. TrayIcon makes itself a child of window and keeps a pointer to
// backend, so it is declared last: it is built after both and destroyed before them. Were window
// destroyed first, it would try to delete its child tray, which is not on the heap.
struct Fixture
{
    explicit Fixture(Program program) : tray(program, &window, &backend) {}

    QWidget window;
    FakeTrayBackend backend;
    TrayIcon tray;
};
} // namespace

class tst_TrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void tipNamesTheProgram_data();
    void tipNamesTheProgram();
    void startAndStopKeepOneIconOfTheState_data();
    void startAndStopKeepOneIconOfTheState();
    void removeLeavesNoIcon();
    void leftClickRestoresMinimisedWindow();
    void onlyLeftClicksOfTheRealTrayRestore_data();
    void onlyLeftClicksOfTheRealTrayRestore();
    void picturesTellProgramAndState_data();
    void picturesTellProgramAndState();
    void windowKeepsTypeAndMinimiseButton();
};

void tst_TrayIcon::tipNamesTheProgram_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("terminal") << Program::Terminal << QStringLiteral("Quillon终端");
    QTest::newRow("server") << Program::Server << QStringLiteral("Quillon服务器");
}

void tst_TrayIcon::tipNamesTheProgram()
{
    QFETCH(Program, program);
    QFETCH(QString, title);
    Fixture f(program);

    f.tray.AddTrayIcon();
    QCOMPARE(f.backend.currentTip(), title);
    QCOMPARE(f.tray.tip(), title);

    // AddTrayIcon gives the bare title; a state change switches to the title with the version
    // tail, and going back to Idle does not bring the bare title back.
    f.tray.SetTrayState(TrayState::Running);
    QCOMPARE(f.backend.currentTip(), title + QStringLiteral("(版本 1.0.0)"));
    f.tray.SetTrayState(TrayState::Idle);
    QCOMPARE(f.backend.currentTip(), title + QStringLiteral("(版本 1.0.0)"));
    QVERIFY(f.backend.currentTip().size() <= TrayIcon::TIP_LENGTH);
}

void tst_TrayIcon::startAndStopKeepOneIconOfTheState_data()
{
    QTest::addColumn<Program>("program");
    QTest::newRow("terminal") << Program::Terminal;
    QTest::newRow("server") << Program::Server;
}

void tst_TrayIcon::startAndStopKeepOneIconOfTheState()
{
    QFETCH(Program, program);
    Fixture f(program);
    const QImage red = PictureOf(TrayIcon::stateIcon(program, TrayState::Idle));
    const QImage green = PictureOf(TrayIcon::stateIcon(program, TrayState::Running));

    f.tray.AddTrayIcon();
    QCOMPARE(f.backend.iconsShown(), 1);
    QCOMPARE(PictureOf(f.backend.currentIcon()), red);

    for (int round = 0; round < 3; ++round) {
        for (const TrayState state : {TrayState::Running, TrayState::Idle}) {
            const qsizetype callsBefore = f.backend.calls().size();
            f.tray.SetTrayState(state);
            // Deleted, then added again.
            const QList<FakeTrayBackend::Call> calls = f.backend.calls().mid(callsBefore);
            QCOMPARE(calls.size(), 2);
            QCOMPARE(calls[0].kind, FakeTrayBackend::Call::Hide);
            QCOMPARE(calls[1].kind, FakeTrayBackend::Call::Show);
            QCOMPARE(f.backend.iconsShown(), 1);
            QCOMPARE(f.tray.state(), state);
            QCOMPARE(PictureOf(f.backend.currentIcon()), state == TrayState::Running ? green : red);
        }
    }
}

void tst_TrayIcon::removeLeavesNoIcon()
{
    Fixture f(Program::Server);
    f.tray.AddTrayIcon();
    f.tray.SetTrayState(TrayState::Running);
    f.tray.RemoveTrayIcon();
    QCOMPARE(f.backend.iconsShown(), 0);
    // The backend's icon and TrayIcon's own flag are separate states; ShowMessage goes by the
    // flag, so it has to fall too.
    QVERIFY(!f.tray.shown());
}

void tst_TrayIcon::leftClickRestoresMinimisedWindow()
{
    Fixture f(Program::Terminal);
    f.tray.AddTrayIcon();
    f.window.showMinimized();
    QVERIFY(f.window.isMinimized());

    // The signal is connected to Tray_LeftClick in TrayIcon's constructor. Both objects live in
    // one thread, so the slot has run when this returns and no event loop is needed.
    f.backend.clickLeft();

    QVERIFY(!f.window.isMinimized());
    QVERIFY(f.window.isVisible());
    // A click on a window that is shown already changes nothing.
    f.backend.clickLeft();
    QVERIFY(!f.window.isMinimized());
    QVERIFY(f.window.isVisible());
}

void tst_TrayIcon::onlyLeftClicksOfTheRealTrayRestore_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("restores");
    // The desktop may report a double click as its own reason, so that row must restore as well,
    // with a single leftClicked.
    QTest::newRow("left click") << QSystemTrayIcon::Trigger << true;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("context menu") << QSystemTrayIcon::Context << false;
    QTest::newRow("middle button") << QSystemTrayIcon::MiddleClick << false;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << false;
}

void tst_TrayIcon::onlyLeftClicksOfTheRealTrayRestore()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, restores);
    QWidget window;
    auto* backend = new SystemTrayBackend(&window);
    TrayIcon tray(Program::Server, &window, backend);
    // The spy separates the two halves of the path: whether the backend turned the reason into
    // leftClicked, and whether TrayIcon then restored the window.
    QSignalSpy clicks(backend, &TrayBackend::leftClicked);
    QVERIFY(clicks.isValid());
    window.showMinimized();

    // As the desktop reports an activation of the icon.
    emit backend->icon()->activated(reason);

    QCOMPARE(clicks.size(), restores ? 1 : 0);
    QCOMPARE(window.isMinimized(), !restores);
}

void tst_TrayIcon::picturesTellProgramAndState_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16 px") << 16;
    QTest::newRow("32 px") << 32;
    QTest::newRow("48 px") << 48;
}

void tst_TrayIcon::picturesTellProgramAndState()
{
    QFETCH(int, size);
    const QList<QImage> pictures = {
        PictureOf(TrayIcon::stateIcon(Program::Terminal, TrayState::Idle), size),
        PictureOf(TrayIcon::stateIcon(Program::Terminal, TrayState::Running), size),
        PictureOf(TrayIcon::stateIcon(Program::Server, TrayState::Idle), size),
        PictureOf(TrayIcon::stateIcon(Program::Server, TrayState::Running), size),
        PictureOf(TrayIcon::windowIcon(Program::Terminal), size),
        PictureOf(TrayIcon::windowIcon(Program::Server), size),
    };
    for (const QImage& picture : pictures)
        QCOMPARE(picture.size(), QSize(size, size)); // drawn at this size, not scaled
    for (int i = 0; i < pictures.size(); ++i) {
        for (int j = i + 1; j < pictures.size(); ++j)
            QVERIFY2(pictures[i] != pictures[j], qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    }
    // State 1 red without green, state 2 the other way round; the window icons are neither.
    for (const int program : {0, 2}) {
        const Hues idle = HuesOf(pictures[program]);
        const Hues running = HuesOf(pictures[program + 1]);
        QVERIFY(idle.red > 0);
        QCOMPARE(idle.green, 0);
        QVERIFY(running.green > 0);
        QCOMPARE(running.red, 0);
    }
    for (const int window : {4, 5}) {
        QCOMPARE(HuesOf(pictures[window]).red, 0);
        QCOMPARE(HuesOf(pictures[window]).green, 0);
    }
    QCOMPARE(TrayIcon::stateIcon(Program::Terminal, TrayState::Idle).availableSizes(),
             (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
}

void tst_TrayIcon::windowKeepsTypeAndMinimiseButton()
{
    for (const bool trayAvailable : {true, false}) {
        QWidget window;
        window.setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint);
        TrayIcon::applyTaskbarPolicy(&window, trayAvailable);
        // Taking the window off the taskbar by making it a tool window would turn this into
        // Qt::Tool. With trayAvailable false, applyTaskbarPolicy leaves the window alone, so both
        // passes must hold.
        QCOMPARE(window.windowType(), Qt::Window);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    }
}

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_TrayIcon)
#include "tst_trayicon.moc"
