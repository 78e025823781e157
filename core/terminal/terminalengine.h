#pragma once

#include "logcategories.h"
#include "logreporter.h"
#include "terminal/pubini.h"
#include "terminal/serialportmanager.h"
#include "terminal/serialtestmode.h"
#include "terminal/serverlink.h"
#include "terminal/terminalconfig.h"

#include <QObject>
#include <QString>

class Pinger;
class QDateTime;
class SerialPortFactory;
class SingleInstance;

// The terminal without its window: start-up from "Save.ini", the alarm rows, the server link,
// the test mode, parameter saving and closing, for the window and the headless runner alike.
class TerminalEngine : public QObject
{
    Q_OBJECT
public:
    enum class LoadResult
    {
        Loaded,
        SecondCopy,   // another copy holds the lock
        ConfigMissing // no configuration file
    };

    // programDir holds "Save.ini" and "System.tmp"; an empty one is the program's directory.
    // A non-empty configPath names the configuration file instead, its scratch file beside it.
    TerminalEngine(SerialPortFactory& ports, Pinger& pinger, const QString& programDir = QString(),
                   const QString& configPath = QString(), QObject* parent = nullptr);
    ~TerminalEngine() override;

    // Start-up: one copy, the start line, the configuration into the rows and the link, the
    // serial port objects. Tells the operator through the message boxes when it refuses.
    LoadResult formLoad(SingleInstance& instance);
    // Parameter saving, after the operator's Yes.
    void Cmd_Save_Para_Click();
    // The close question; on Yes the socket and every port are closed and true returned.
    bool closeRequest();
    // The close: socket and every port closed, errors ignored.
    void closeAll();
    // The configuration file read again and what changed applied: a changed server address or
    // port, or changed units in use, reconnect; a changed row's port is closed for the
    // serial-port timer to open anew. One line says what changed; false when the file is gone.
    bool reload();

    // The first log line: "◆", the local short date, a blank, the long time, "==系统开始启动".
    static QString startLine(const QDateTime& when);

    QString Strpath() const { return m_strpath; }
    const TerminalConfig& config() const { return m_config; }
    SerialPortManager& rows() { return m_rows; }
    ServerLink& link() { return m_link; }
    SerialTestMode& testMode() { return m_testMode; }

signals:
    // Every line of the log pane, in order, from every part.
    void logLine(const QString& line);

private:
    LogReporter m_log{lcApp};
    // What parameter saving writes, "Section/Key" and value, in the order it writes them.
    QList<std::pair<QString, QString>> parameterTexts() const;
    // Those of now that differ from before, as "Section/Key: old -> new".
    QStringList changedParameters(const QList<std::pair<QString, QString>>& before) const;

    Pub_Ini m_ini;
    QString m_strpath;
    SerialPortFactory& m_portFactory;
    TerminalConfig m_config;
    SerialPortManager m_rows;
    ServerLink m_link;
    SerialTestMode m_testMode;
    QList<std::pair<QString, QString>> m_storedTexts; // as loaded or last saved
};
