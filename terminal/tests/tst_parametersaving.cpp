#include "ipbox.h"
#include "logcapture.h"
#include "serialrowsview.h"
#include "serverlinkview.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"
#include "terminal/terminalengine.h"
#include "terminalbench.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using Answer = MessageBoxes::Answer;

namespace {
// The blanks at both ends belong to the text and are compared too.
const QString SAVE_QUESTION = QStringLiteral("    确定保存以上的参数吗？   ");

// Lines of the file that differ from the sample's, as "number: text".
QStringList ChangedLines(const QStringList& before, const QStringList& after)
{
    QStringList changes;
    for (int i = 0; i < std::max(before.size(), after.size()); ++i) {
        const QString was = before.value(i);
        const QString now = after.value(i);
        if (was != now)
            changes << QStringLiteral("%1: %2").arg(i + 1).arg(now);
    }
    return changes;
}

// The operator saves and answers yes; then a second terminal starts on the file that was saved.
// Null when that file cannot be written or the start fails. The second bench is made after the
// save, as the latest bench answers the boxes.
std::unique_ptr<TerminalBench> SaveAndStartAgain(TerminalBench& b)
{
    // Queued first, as the question comes up inside click().
    b.boxes.queue(Answer::Yes);
    b.w().Cmd_Save_Para()->click();
    auto next = std::make_unique<TerminalBench>();
    QFile file(next->iniPath());
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(b.iniBytes());
    // Closing flushes the bytes to disk; without it load() could find the file empty or cut short.
    file.close();
    // When load() fails, the second bench is destroyed on return and the caller sees the null
    // pointer.
    return next->load() ? std::move(next) : nullptr;
}
} // namespace

class tst_ParameterSaving : public QObject
{
    Q_OBJECT
private slots:
    void answeringNoWritesNothing();
    void unchangedWindowRewritesTheSameLines();
    void onlyChangedSettingsChangeTheirLines();
    void savedValuesAreReadAtTheNextStart();
    void tickByAnyMeansIsSaved_data();
    void tickByAnyMeansIsSaved();
    void failedSaveTellsTheOperatorOnce();
};

void tst_ParameterSaving::answeringNoWritesNothing()
{
    TerminalBench b;
    QVERIFY(b.load());
    const QByteArray before = b.iniBytes();
    // Gives the save something to write; with nothing changed, the file would look the same after
    // a yes.
    b.w().rows().Chk_Com_Sel(1)->click();
    b.boxes.queue(Answer::No);

    b.w().Cmd_Save_Para()->click();
    QCOMPARE(b.boxes.boxes().size(), 1);
    QCOMPARE(b.boxes.boxes()[0].text, SAVE_QUESTION);
    QCOMPARE(b.boxes.boxes()[0].title, QStringLiteral("系统提示"));
    QCOMPARE(b.boxes.boxes()[0].icon, MessageBoxes::Icon::Question);
    QCOMPARE(b.boxes.boxes()[0].buttons, MessageBoxes::Buttons::YesNo);
    QCOMPARE(b.iniBytes(), before);
    // A no has to stop the save before the scratch file is made, not only before the settings file
    // is written.
    QVERIFY(!QFile::exists(b.dirPath() + QStringLiteral("/System.tmp")));
}

void tst_ParameterSaving::unchangedWindowRewritesTheSameLines()
{
    TerminalBench b;
    QVERIFY(b.load());
    const QByteArray before = b.iniBytes();
    b.boxes.queue(Answer::Yes);
    LogCapture log("quillon.terminal.config");
    b.w().Cmd_Save_Para()->click();
    QCOMPARE(b.boxes.boxes().size(), 1);
    // Equal byte for byte, so line order, line ends and encoding are kept as well as the values.
    QCOMPARE(b.iniBytes(), before);
    QCOMPARE(log.at(QtInfoMsg),
             QStringList{QStringLiteral("saved %1: nothing changed").arg(b.iniPath())});
    // Unlike after a no, the scratch file is there and holds the whole text, even though no
    // setting changed.
    QFile scratch(b.dirPath() + QStringLiteral("/System.tmp"));
    QVERIFY(scratch.open(QIODevice::ReadOnly));
    QCOMPARE(scratch.readAll(), before);
}

void tst_ParameterSaving::onlyChangedSettingsChangeTheirLines()
{
    TerminalBench b;
    QVERIFY(b.load());
    const QStringList before = IniLines(b.iniBytes());
    TerminalWindow& w = b.w();
    QVERIFY(w.link().Server_IP()->setAddress(QStringLiteral("10.0.0.5")).number == 0);
    w.link().Server_Port()->setText(QStringLiteral("50001abc"));
    w.rows().Chk_Com_Sel(1)->click(); // unit 2 out of use, its boxes hidden
    w.rows().Comb_Com_Bps(0)->setEditText(QStringLiteral("115200"));
    w.rows().Comb_Com_Num(7)->setEditText(QStringLiteral("COM9"));

    b.boxes.queue(Answer::Yes);
    LogCapture log("quillon.terminal.config");
    w.Cmd_Save_Para()->click();
    QCOMPARE(b.boxes.boxes().size(), 1);
    // One line in the lasting log: the file and each change, old and new.
    QCOMPARE(log.at(QtInfoMsg),
             QStringList{QStringLiteral("saved %1: System/Server_IP: 127.0.0.1 -> 10.0.0.5, "
                                        "System/Server_Port: 50000 -> 50001, Com1/Com_Bps: 9600 -> "
                                        "115200, Com2/Enabled: 1 -> 0, Com8/Com_Num: 8 -> COM9")
                             .arg(b.iniPath())});
    // Saved again unchanged, nothing has changed since.
    b.boxes.queue(Answer::Yes);
    w.Cmd_Save_Para()->click();
    QCOMPARE(log.at(QtInfoMsg).constLast(),
             QStringLiteral("saved %1: nothing changed").arg(b.iniPath()));
    const QStringList after = IniLines(b.iniBytes());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(
        ChangedLines(before, after),
        QStringList({QStringLiteral("4: Server_IP=10.0.0.5"),
                     QStringLiteral("5: Server_Port=50001"), QStringLiteral("9: Com_Bps=115200"),
                     QStringLiteral("11: Enabled=0"), QStringLiteral("36: Com_Num=COM9")}));
    // Saving is only storing: no port is opened, nothing logged.
    QVERIFY(b.ports.port(0)->openCalls().isEmpty());
}

void tst_ParameterSaving::savedValuesAreReadAtTheNextStart()
{
    TerminalBench b;
    QVERIFY(b.load());
    // An empty port text is saved as a number, so the next start shows 0.
    b.w().link().Server_Port()->setText(QString());
    // Row 4 is unticked in the sample file, so this click puts it in use.
    b.w().rows().Chk_Com_Sel(4)->click();
    b.w().rows().Comb_Com_Num(4)->setEditText(QStringLiteral("12"));

    const std::unique_ptr<TerminalBench> next = SaveAndStartAgain(b);
    QVERIFY(next);
    QCOMPARE(next->w().link().Server_Port()->text(), QStringLiteral("0"));
    QVERIFY(next->w().rows().Chk_Com_Sel(4)->isChecked());
    QCOMPARE(next->w().rows().Comb_Com_Num(4)->currentText(), QStringLiteral("12"));
}

void tst_ParameterSaving::tickByAnyMeansIsSaved_data()
{
    QTest::addColumn<QString>("means");
    QTest::newRow("click") << QStringLiteral("click");
    QTest::newRow("Space key") << QStringLiteral("key");
    // A toggle made through the accessibility interface need not send clicked(), so a row that
    // listened for clicks alone could be ticked without showing its boxes or being saved.
    QTest::newRow("toggle action") << QStringLiteral("toggle");
}

void tst_ParameterSaving::tickByAnyMeansIsSaved()
{
    QFETCH(QString, means);
    TerminalBench b;
    QVERIFY(b.load());
    // The check box can only take the focus, and with it the Space key, in a window that is shown.
    b.w().show();
    QCheckBox* box = b.w().rows().Chk_Com_Sel(4);
    QVERIFY(!box->isChecked());
    if (means == QLatin1String("click")) {
        box->click();
    } else if (means == QLatin1String("key")) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    } else {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        // Either pointer may be null, and the action is called through both.
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    }
    QVERIFY(box->isChecked());
    // The row is in use at once: its list shows, and the save writes it.
    QVERIFY(!b.w().rows().Comb_Com_Num(4)->isHidden());
    // A second start shows that the tick reached the file and not just the window.
    const std::unique_ptr<TerminalBench> next = SaveAndStartAgain(b);
    QVERIFY(next);
    QVERIFY(next->w().rows().Chk_Com_Sel(4)->isChecked());
}

void tst_ParameterSaving::failedSaveTellsTheOperatorOnce()
{
    TerminalBench b;
    QVERIFY(b.load());
    const QByteArray before = b.iniBytes();
    // A scratch file that cannot be written: every write fails.
    QVERIFY(QDir(b.dirPath()).mkdir(QStringLiteral("System.tmp")));
    b.w().rows().Chk_Com_Sel(0)->click();

    // One answer for two boxes: the yes goes to the question, and the failure message has only an
    // Ok button.
    b.boxes.queue(Answer::Yes);
    b.w().Cmd_Save_Para()->click();
    // The question and one failure message. A message for each setting that could not be written
    // would give a higher count.
    QCOMPARE(b.boxes.boxes().size(), 2);
    const ScriptedMessageBoxes::Box box = b.boxes.boxes()[1];
    QCOMPARE(box.text, QStringLiteral("    参数保存失败，请检查配置文件是否可写！    "));
    QCOMPARE(box.title, QStringLiteral("错误信息"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Stop);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    // The failure comes at the scratch file, so the old settings must still be whole.
    QCOMPARE(b.iniBytes(), before);
}

QTEST_MAIN(tst_ParameterSaving)
#include "tst_parametersaving.moc"
