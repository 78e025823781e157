#include "terminal/terminalengine.h"

#include "leadingnumber.h"
#include "logcategories.h"
#include "messageboxes.h"
#include "regionaldatetime.h"
#include "sharedtexts.h"
#include "singleinstance.h"
#include "terminal/terminaltexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

using namespace TerminalTexts;

namespace {
QString DirectoryOf(const QString& programDir, const QString& configPath)
{
    if (!configPath.isEmpty())
        return QFileInfo(configPath).absolutePath();
    return programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
}
} // namespace

TerminalEngine::TerminalEngine(SerialPortFactory& ports, Pinger& pinger, const QString& programDir,
                               const QString& configPath, QObject* parent)
    : QObject(parent), m_ini(DirectoryOf(programDir, configPath)),
      m_strpath(configPath.isEmpty() ? Pub_Ini::configPath(m_ini.programDir()) : configPath),
      m_portFactory(ports), m_link(m_rows, pinger), m_testMode(m_rows)
{
    connect(&m_log, &LogReporter::paneLine, this, &TerminalEngine::logLine);
    connect(&m_rows, &SerialPortManager::logLine, this, &TerminalEngine::logLine);
    connect(&m_link, &ServerLink::logLine, this, &TerminalEngine::logLine);
    connect(&m_testMode, &SerialTestMode::logLine, this, &TerminalEngine::logLine);
}

// Members go in reverse order, so the test mode and the link are destroyed before the rows they
// were given.
TerminalEngine::~TerminalEngine() = default;

QString TerminalEngine::startLine(const QDateTime& when)
{
    return StartLine(RegionalDateTime(when));
}

TerminalEngine::LoadResult TerminalEngine::formLoad(SingleInstance& instance)
{
    if (!instance.acquire()) {
        qCWarning(lcApp).noquote() << SecondCopyDetail(instance.lockPath());
        MessageBoxes::show(SECOND_COPY, SharedTexts::SECOND_COPY_TITLE, MessageBoxes::Icon::Stop);
        return LoadResult::SecondCopy;
    }
    m_log.report(startLine(QDateTime::currentDateTime()));

    if (!QFileInfo(m_strpath).isFile()) {
        qCWarning(lcTerminalConfig).noquote() << ConfigMissingDetail(m_strpath);
        MessageBoxes::show(CONFIG_MISSING, CONFIG_MISSING_TITLE, MessageBoxes::Icon::Stop);
        return LoadResult::ConfigMissing;
    }
    qCInfo(lcTerminalConfig).noquote() << ReadingConfigDetail(m_strpath);
    m_config = TerminalConfig::read(m_ini, m_strpath);
    m_link.setServerAddress(m_config.Server_IP);
    m_link.setServerPort(m_config.Server_Port);
    m_link.setTls(LinkTls::fromFiles(m_config.security));
    m_link.setNames(m_config.names);
    m_rows.loadRows(m_config.rows);
    m_rows.createPorts(m_portFactory);
    m_storedTexts = parameterTexts();
    return LoadResult::Loaded;
}

bool TerminalEngine::closeRequest()
{
    if (MessageBoxes::show(CLOSE_QUESTION, SharedTexts::SYSTEM_TITLE, MessageBoxes::Icon::Question,
                           MessageBoxes::Buttons::YesNo) != MessageBoxes::Answer::Yes)
        return false;
    closeAll();
    return true;
}

// The order and the count, two entries plus three for each row, stay fixed, because
// changedParameters pairs two such lists by position.
QList<std::pair<QString, QString>> TerminalEngine::parameterTexts() const
{
    const auto name = [](const QString& section, const QString& key) {
        return section + QLatin1Char('/') + key;
    };
    QList<std::pair<QString, QString>> texts;
    texts.append({name(SECTION_SYSTEM, KEY_SERVER_IP), m_link.serverAddress()});
    texts.append(
        {name(SECTION_SYSTEM, KEY_SERVER_PORT), DecimalText(LeadingNumber(m_link.serverPort()))});
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        const QString section = TerminalConfig::comSection(row);
        const SerialPortManager::Row& r = m_rows.row(row);
        texts.append(
            {name(section, KEY_ENABLED), r.ticked ? QStringLiteral("1") : QStringLiteral("0")});
        texts.append({name(section, KEY_COM_NUM), r.portText});
        texts.append({name(section, KEY_COM_BPS), r.rateText});
    }
    return texts;
}

QStringList
TerminalEngine::changedParameters(const QList<std::pair<QString, QString>>& before) const
{
    QStringList changed;
    const QList<std::pair<QString, QString>> now = parameterTexts();
    for (qsizetype k = 0; k < now.size(); ++k) {
        // A list too short counts as empty values, so against an empty one each non-empty value is
        // reported as changed.
        const QString was = k < before.size() ? before.at(k).second : QString();
        if (now.at(k).second != was)
            changed << ParameterChangedDetail(now.at(k).first, was, now.at(k).second);
    }
    return changed;
}

bool TerminalEngine::reload()
{
    if (!QFileInfo(m_strpath).isFile()) {
        qCWarning(lcTerminalConfig).noquote() << ReadingAgainMissingDetail(m_strpath);
        return false;
    }
    qCInfo(lcTerminalConfig).noquote() << ReadingAgainDetail(m_strpath);
    const QList<std::pair<QString, QString>> before = parameterTexts();
    const TerminalConfig config = TerminalConfig::read(m_ini, m_strpath);
    bool reconnect =
        config.Server_IP != m_config.Server_IP || config.Server_Port != m_config.Server_Port;
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        const ComPortSetting& was = m_config.rows[size_t(row)];
        const ComPortSetting& now = config.rows[size_t(row)];
        // The announcement names the units in use, so a changed one is announced anew.
        reconnect = reconnect || was.Enabled != now.Enabled;
        if (was.Enabled != now.Enabled || was.Com_Num != now.Com_Num || was.Com_Bps != now.Com_Bps)
            m_rows.closeRowPort(row);
    }
    // The server learns names after an announcement only.
    reconnect = reconnect || config.names != m_config.names;
    m_config = config;
    m_link.setServerAddress(m_config.Server_IP);
    m_link.setServerPort(m_config.Server_Port);
    m_link.setNames(m_config.names);
    m_rows.loadRows(m_config.rows);
    const QStringList changed = changedParameters(before);
    reconnect = reconnect && m_link.isOn();
    qCInfo(lcTerminalConfig).noquote() << ReadAgainDetail(m_strpath, changed, reconnect);
    m_storedTexts = parameterTexts();
    if (reconnect) {
        m_link.Cmd_NIC_Connect_Click(); // off: socket and ports closed
        m_link.Cmd_NIC_Connect_Click(); // on again with the new settings
    }
    return true;
}

void TerminalEngine::closeAll()
{
    m_link.closeSocket();
    m_rows.closeAll();
}

void TerminalEngine::Cmd_Save_Para_Click()
{
    if (MessageBoxes::show(SAVE_QUESTION, SharedTexts::SYSTEM_TITLE, MessageBoxes::Icon::Question,
                           MessageBoxes::Buttons::YesNo) != MessageBoxes::Answer::Yes)
        return;
    // Every write is tried; the operator hears once if any of them did not reach the file.
    bool allStored = true;
    const auto write = [this, &allStored](const QString& section, const QString& key,
                                          const QString& value) {
        if (!m_ini.Ini_Write(m_strpath, section, key, value))
            allStored = false;
    };
    write(SECTION_SYSTEM, KEY_SERVER_IP, m_link.serverAddress());
    write(SECTION_SYSTEM, KEY_SERVER_PORT, DecimalText(LeadingNumber(m_link.serverPort())));
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        const QString section = TerminalConfig::comSection(row);
        const SerialPortManager::Row& r = m_rows.row(row);
        write(section, KEY_ENABLED, r.ticked ? QStringLiteral("1") : QStringLiteral("0"));
        write(section, KEY_COM_NUM, r.portText);
        write(section, KEY_COM_BPS, r.rateText);
    }
    if (!allStored) {
        qCWarning(lcTerminalConfig).noquote() << SavingFailedDetail(m_strpath);
        MessageBoxes::show(SAVE_FAILED, ERROR_INFO_TITLE, MessageBoxes::Icon::Stop);
        return;
    }
    const QStringList changed = changedParameters(m_storedTexts);
    qCInfo(lcTerminalConfig).noquote() << SavedDetail(m_strpath, changed);
    m_storedTexts = parameterTexts();
}
