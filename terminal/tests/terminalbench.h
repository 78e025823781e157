#pragma once

#include "fakeadaptersource.h"
#include "fakepinger.h"
#include "fakeprocessexit.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "faketraybackend.h"
#include "saveini.h"
#include "scriptedmessageboxes.h"
#include "singleinstance.h"
#include "terminalwindow.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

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
