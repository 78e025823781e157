#pragma once

#include "fakeadaptersource.h"
#include "fakepinger.h"
#include "fakeprocessexit.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "faketraybackend.h"
#include "scriptedmessageboxes.h"
#include "singleinstance.h"
#include "terminalwindow.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <memory>

// The text of a "Save.ini" for a test, written as the program expects it: GBK with CR LF.
struct SaveIni
{
    static constexpr int ROWS = 8;

    QString softname = QStringLiteral("测试终端");
    QString developer = QStringLiteral("技术支持：测试组");
    QString serverIp = QStringLiteral("127.0.0.1");
    QString serverPort = QStringLiteral("50000");
    std::array<QString, ROWS> enabled = {
        QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
        QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    std::array<QString, ROWS> comNum = {
        QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
    std::array<QString, ROWS> comBps = {QStringLiteral("9600"), QStringLiteral("9600"),
                                        QStringLiteral("9600"), QStringLiteral("9600"),
                                        QStringLiteral("9600"), QStringLiteral("9600"),
                                        QStringLiteral("9600"), QStringLiteral("38400")};

    QStringList lines() const;
    QByteArray bytes() const;
};

// A terminal window on fakes, with its program directory in a temporary directory.
class TerminalBench
{
public:
    // writeIni false leaves the program directory without "Save.ini".
    explicit TerminalBench(const SaveIni& ini = SaveIni(), bool writeIni = true);
    ~TerminalBench();

    // Start-up, as the program runs it before showing the window.
    bool load();

    TerminalWindow& w() const { return *window; }
    QString dirPath() const { return dir.path(); }
    QString iniPath() const;
    QByteArray iniBytes() const;
    // The lines of the log pane, without their CR LF.
    QStringList logLines() const;
    // The lines written after the first `from` lines.
    QStringList logLinesFrom(int from) const;

    QTemporaryDir dir;
    QString lockName;
    ScriptedMessageBoxes boxes;
    FakeProcessExit exits;
    FakeAdapterSource adapters;
    FakeTrayBackend trayBackend;
    FakeSerialPortFactory ports;
    FakePinger pinger;
    SingleInstance instance;
    std::unique_ptr<TerminalWindow> window;
};

// Decodes "Save.ini" bytes into their lines (CR LF separated).
QStringList IniLines(const QByteArray& bytes);
