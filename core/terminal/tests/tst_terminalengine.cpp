#include "fakepinger.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "filebytes.h"
#include "loggingmessageboxes.h"
#include "saveini.h"
#include "scriptedmessageboxes.h"
#include "singleinstance.h"
#include "terminal/terminalengine.h"
#include "testlockname.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using Answer = MessageBoxes::Answer;
using LoadResult = TerminalEngine::LoadResult;
// Makes LoadResult usable as a column type in the test table; the macro has to stand at global
// scope, outside the namespace below.
Q_DECLARE_METATYPE(LoadResult)

namespace {
// The terminal engine on fakes, its files in a temporary directory.
struct EngineBench
{
    // configName empty: "Save.ini" beside the program; else that file in a subdirectory.
    explicit EngineBench(const SaveIni& ini = SaveIni(), bool writeIni = true,
                         const QString& configName = QString())
        : lockName(UniqueTestLockName(QStringLiteral("tst_terminalengine"))), instance(lockName)
    {
        // A named configuration goes into a subdirectory, so a test can tell it from the directory
        // the engine takes as the program's own.
        configDir = configName.isEmpty() ? dir.path() : dir.filePath(QStringLiteral("etc"));
        QDir().mkpath(configDir);
        configPath = configDir + QLatin1Char('/') +
                     (configName.isEmpty() ? QStringLiteral("Save.ini") : configName);
        if (writeIni) {
            // The file object lives only in this block, so it is closed and its buffer written out
            // before the engine is made.
            QFile file(configPath);
            if (file.open(QIODevice::WriteOnly))
                file.write(ini.bytes());
        }
        // An empty last argument leaves the engine to use Save.ini in the directory passed before
        // it; a path there replaces that choice.
        engine = std::make_unique<TerminalEngine>(ports, pinger, dir.path(),
                                                  configName.isEmpty() ? QString() : configPath);
        QObject::connect(engine.get(), &TerminalEngine::logLine,
                         [this](const QString& line) { lines.append(line); });
    }

    QTemporaryDir dir;
    QString configDir;
    QString configPath;
    // Must stay declared before instance, which is built from it: members are initialised in
    // declaration order.
    QString lockName;
    ScriptedMessageBoxes boxes;
    FakeSerialPortFactory ports;
    FakePinger pinger;
    SingleInstance instance;
    // Declared after the fakes, so it is destroyed before the ports and the pinger it was given.
    std::unique_ptr<TerminalEngine> engine;
    QStringList lines;
};
} // namespace

class tst_TerminalEngine : public QObject
{
    Q_OBJECT
private slots:
    void startUp_data();
    void startUp();
    void startUpFillsRowsAndLink();
    void configurationNamedElsewhere();
    void namesComeFromTheFileOrTheHostName_data();
    void namesComeFromTheFileOrTheHostName();
    void savingWritesTheEngineState();
    void savingAnsweredNoWritesNothing();
    void closingClosesSocketAndPorts_data();
    void closingClosesSocketAndPorts();
    void loggingBoxesAnswerAsDismissed();
};

void tst_TerminalEngine::startUp_data()
{
    QTest::addColumn<bool>("writeIni");
    QTest::addColumn<bool>("otherCopy");
    QTest::addColumn<LoadResult>("result");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("lines"); // log lines: the start line or nothing
    QTest::newRow("loaded") << true << false << LoadResult::Loaded << QString() << QString() << 1;
    // One log line and a missing file together show that the start line is logged before the
    // configuration is looked for.
    QTest::newRow("no configuration file")
        << false << false << LoadResult::ConfigMissing
        << QStringLiteral("    对不起，未找到配置文件，请与开发商联系！    ")
        << QStringLiteral("系统出错！") << 1;
    // The configuration is written here too, so only the other copy can stop the start; no log
    // line means that check comes before the start line.
    QTest::newRow("another copy runs")
        << true << true << LoadResult::SecondCopy << QStringLiteral("客户端软件已运行！")
        << QStringLiteral("出错提示") << 0;
}

void tst_TerminalEngine::startUp()
{
    QFETCH(bool, writeIni);
    QFETCH(bool, otherCopy);
    QFETCH(LoadResult, result);
    QFETCH(QString, box);
    QFETCH(QString, title);
    QFETCH(int, lines);

    EngineBench b(SaveIni(), writeIni);
    SingleInstance running(b.lockName);
    if (otherCopy)
        QVERIFY(running.acquire());
    QCOMPARE(b.engine->formLoad(b.instance), result);
    QCOMPARE(b.boxes.boxes().size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(b.boxes.boxes()[0].text, box);
        QCOMPARE(b.boxes.boxes()[0].title, title);
        QCOMPARE(b.boxes.boxes()[0].icon, MessageBoxes::Icon::Stop);
    }
    QCOMPARE(b.lines.size(), lines);
    if (lines > 0)
        QVERIFY(b.lines[0].startsWith(QStringLiteral("◆")) &&
                b.lines[0].endsWith(QStringLiteral("==系统开始启动")));
    // Ports are made only for a loaded configuration; none is opened.
    QCOMPARE(b.ports.port(0) != nullptr, result == LoadResult::Loaded);
    QVERIFY(!b.engine->link().isOn());
}

void tst_TerminalEngine::startUpFillsRowsAndLink()
{
    SaveIni ini;
    ini.serverIp = QStringLiteral("127.0.0.2");
    ini.serverPort = QStringLiteral("50001");
    ini.enabled[2] = QStringLiteral("1");
    ini.comNum[2] = QStringLiteral("20");
    ini.comBps[2] = QStringLiteral("115200");
    EngineBench b(ini);
    QCOMPARE(b.engine->formLoad(b.instance), LoadResult::Loaded);
    QCOMPARE(b.engine->Strpath(), b.dir.filePath(QStringLiteral("Save.ini")));
    QCOMPARE(b.engine->config().Softname, ini.softname);
    QCOMPARE(b.engine->config().Developer, ini.developer);
    QCOMPARE(b.engine->link().serverAddress(), QStringLiteral("127.0.0.2"));
    QCOMPARE(b.engine->link().serverPort(), QStringLiteral("50001"));
    const SerialPortManager& rows = b.engine->rows();
    QVERIFY(rows.row(0).ticked && rows.row(1).ticked && rows.row(2).ticked);
    QVERIFY(!rows.row(3).ticked);
    QCOMPARE(rows.row(2).portText, QStringLiteral("20"));
    QCOMPARE(rows.row(2).rateText, QStringLiteral("115200"));
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row)
        QVERIFY(b.ports.port(row)->openCalls().isEmpty());
    QVERIFY(!b.engine->link().Tmr_Net_Connect().isActive());
    QVERIFY(!rows.Tmr_Com_Round().isActive());
}

void tst_TerminalEngine::configurationNamedElsewhere()
{
    SaveIni ini;
    ini.serverPort = QStringLiteral("50002");
    EngineBench b(ini, true, QStringLiteral("site.ini"));
    QCOMPARE(b.engine->formLoad(b.instance), LoadResult::Loaded);
    QCOMPARE(b.engine->Strpath(), b.configPath);
    QCOMPARE(b.engine->link().serverPort(), QStringLiteral("50002"));
    // Nothing is looked for beside the program.
    QVERIFY(!QFile::exists(b.dir.filePath(QStringLiteral("Save.ini"))));

    b.engine->link().setServerPort(QStringLiteral("50003"));
    b.boxes.queue(Answer::Yes);
    b.engine->Cmd_Save_Para_Click();
    QVERIFY(IniLines(ReadFileBytes(b.configPath)).contains(QStringLiteral("Server_Port=50003")));
    // The scratch file stands beside the file it rewrites.
    QVERIFY(QFile::exists(b.configDir + QStringLiteral("/System.tmp")));
    QVERIFY(!QFile::exists(b.dir.filePath(QStringLiteral("System.tmp"))));
}

void tst_TerminalEngine::namesComeFromTheFileOrTheHostName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit3");
    QTest::addColumn<QString>("terminal"); // as the link sends it
    QTest::addColumn<QString>("sentUnit3");
    const QString host = QSysInfo::machineHostName();
    QTest::newRow("no Name keys: the host name") << QString() << QString() << host << QString();
    QTest::newRow("both set") << QStringLiteral("一号厅终端") << QStringLiteral("B栋3楼东楼梯")
                              << QStringLiteral("一号厅终端") << QStringLiteral("B栋3楼东楼梯");
    QTest::newRow("blanks around are not the name")
        << QStringLiteral("  pc 7  ") << QStringLiteral(" east ") << QStringLiteral("pc 7")
        << QStringLiteral("east");
    QTest::newRow("a blank name is none: the host name")
        << QStringLiteral("   ") << QString() << host << QString();
}

void tst_TerminalEngine::namesComeFromTheFileOrTheHostName()
{
    QFETCH(QString, name);
    QFETCH(QString, unit3);
    QFETCH(QString, terminal);
    QFETCH(QString, sentUnit3);
    SaveIni ini;
    ini.name = name;
    ini.unitNames[2] = unit3;
    EngineBench b(ini);
    QCOMPARE(b.engine->formLoad(b.instance), LoadResult::Loaded);
    // Optional keys: a file without them opens without a box.
    QCOMPARE(b.boxes.boxes().size(), 0);
    const NameFrame::Names& names = b.engine->link().names();
    QCOMPARE(names.terminal, terminal);
    QCOMPARE(names.units[2], sentUnit3);
    for (int unit : {0, 1, 3, 4, 5, 6, 7})
        QCOMPARE(names.units[size_t(unit)], QString());
    // The rest of the file is read as before.
    QCOMPARE(b.engine->config().Softname, ini.softname);
    QCOMPARE(b.engine->rows().row(2).portText, QStringLiteral("3"));
}

void tst_TerminalEngine::savingWritesTheEngineState()
{
    EngineBench b;
    QCOMPARE(b.engine->formLoad(b.instance), LoadResult::Loaded);
    const QStringList before = IniLines(ReadFileBytes(b.configPath));
    b.engine->link().setServerAddress(QStringLiteral("10.0.0.5"));
    b.engine->link().setServerPort(QStringLiteral("50001abc"));
    b.engine->rows().Chk_Com_Sel_Click(1, false);
    b.engine->rows().setRateText(0, QStringLiteral("115200"));
    b.engine->rows().setPortText(7, QStringLiteral("COM9"));
    b.boxes.queue(Answer::Yes);
    b.engine->Cmd_Save_Para_Click();

    QCOMPARE(b.boxes.boxes().size(), 1);
    QCOMPARE(b.boxes.boxes()[0].text, QStringLiteral("    确定保存以上的参数吗？   "));
    QCOMPARE(b.boxes.boxes()[0].buttons, MessageBoxes::Buttons::YesNo);
    const QStringList after = IniLines(ReadFileBytes(b.configPath));
    QCOMPARE(after.size(), before.size());
    QStringList changed;
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] != before[i])
            changed << QStringLiteral("%1: %2").arg(i + 1).arg(after[i]);
    }
    QCOMPARE(
        changed,
        QStringList({QStringLiteral("4: Server_IP=10.0.0.5"),
                     QStringLiteral("5: Server_Port=50001"), QStringLiteral("9: Com_Bps=115200"),
                     QStringLiteral("11: Enabled=0"), QStringLiteral("36: Com_Num=COM9")}));
    QVERIFY(b.ports.port(0)->openCalls().isEmpty());
}

void tst_TerminalEngine::savingAnsweredNoWritesNothing()
{
    EngineBench b;
    QCOMPARE(b.engine->formLoad(b.instance), LoadResult::Loaded);
    const QByteArray before = ReadFileBytes(b.configPath);
    b.engine->rows().Chk_Com_Sel_Click(0, false);
    b.boxes.queue(Answer::No);
    b.engine->Cmd_Save_Para_Click();
    QCOMPARE(ReadFileBytes(b.configPath), before);
    QVERIFY(!QFile::exists(b.dir.filePath(QStringLiteral("System.tmp"))));
}

void tst_TerminalEngine::closingClosesSocketAndPorts_data()
{
    // Zero is free to mean "no question" only as long as neither Answer::No nor Answer::Yes has
    // that value.
    QTest::addColumn<int>("answer"); // to the close question; 0: closeAll without the question
    QTest::newRow("closeAll") << 0;
    QTest::newRow("question, No") << int(Answer::No);
    QTest::newRow("question, Yes") << int(Answer::Yes);
}

void tst_TerminalEngine::closingClosesSocketAndPorts()
{
    QFETCH(int, answer);
    EngineBench b;
    QCOMPARE(b.engine->formLoad(b.instance), LoadResult::Loaded);
    QCOMPARE(b.engine->rows().Comm_Open(0), SerialPortManager::CLASS_OPEN);
    QCOMPARE(b.engine->rows().Comm_Open(1), SerialPortManager::CLASS_OPEN);
    const int lines = int(b.lines.size());
    if (answer == 0) {
        b.engine->closeAll();
    } else {
        b.boxes.queue(Answer(answer));
        QCOMPARE(b.engine->closeRequest(), Answer(answer) == Answer::Yes);
        QCOMPARE(b.boxes.boxes().size(), 1);
        QCOMPARE(b.boxes.boxes().at(0).text, QStringLiteral("    是否关闭本系统？   "));
        QCOMPARE(b.boxes.boxes().at(0).title, QStringLiteral("系统提示"));
        QCOMPARE(b.boxes.boxes().at(0).icon, MessageBoxes::Icon::Question);
        QCOMPARE(b.boxes.boxes().at(0).buttons, MessageBoxes::Buttons::YesNo);
        if (Answer(answer) == Answer::No) {
            QVERIFY(b.ports.port(0)->isOpen());
            QVERIFY(b.ports.port(1)->isOpen());
            return;
        }
    }
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!b.ports.port(row)->isOpen());
        QVERIFY(!b.engine->rows().isMarkGreen(row));
    }
    QCOMPARE(b.engine->link().Winsock_Svr().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(b.lines.size(), lines);
}

void tst_TerminalEngine::loggingBoxesAnswerAsDismissed()
{
    // These boxes answer by themselves: Abort, No and Ok for the three button sets. For a yes/no
    // question that is the answer which, in the tests above, writes nothing and keeps the ports
    // open.
    LoggingMessageBoxes boxes;
    const QString text = QStringLiteral("text");
    QCOMPARE(
        boxes.ask(text, text, MessageBoxes::Icon::None, MessageBoxes::Buttons::AbortRetryIgnore),
        Answer::Abort);
    QCOMPARE(boxes.ask(text, text, MessageBoxes::Icon::Question, MessageBoxes::Buttons::YesNo),
             Answer::No);
    QCOMPARE(boxes.ask(text, text, MessageBoxes::Icon::Stop, MessageBoxes::Buttons::Ok),
             Answer::Ok);
}

// Supplies a main with a QCoreApplication and no GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_TerminalEngine)
#include "tst_terminalengine.moc"
