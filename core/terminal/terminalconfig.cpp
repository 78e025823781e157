#include "terminal/terminalconfig.h"

#include "configfilepath.h"
#include "leadingnumber.h"
#include "terminal/pubini.h"
#include "terminal/terminaltexts.h"

#include <QSysInfo>
#include <limits>

using namespace TerminalTexts;

TerminalConfig TerminalConfig::read(const Pub_Ini& ini, const QString& path)
{
    TerminalConfig config;
    config.Softname = ini.Ini_Read(path, SECTION_SYSTEM, KEY_SOFTNAME);
    config.Developer = ini.Ini_Read(path, SECTION_SYSTEM, KEY_DEVELOPER);
    config.Server_IP = ini.Ini_Read(path, SECTION_SYSTEM, KEY_SERVER_IP);
    config.Server_Port = ini.Ini_Read(path, SECTION_SYSTEM, KEY_SERVER_PORT);
    for (int row = 0; row < ROW_COUNT; ++row) {
        const QString section = comSection(row);
        ComPortSetting& setting = config.rows[size_t(row)];
        setting.Enabled = ini.Ini_Read(path, section, KEY_ENABLED);
        setting.Com_Num = toPortNumber(ini.Ini_Read(path, section, KEY_COM_NUM));
        setting.Com_Bps = toRate(ini.Ini_Read(path, section, KEY_COM_BPS));
    }
    // Read quietly: a file without them is as valid as before.
    const QString ownName =
        NameFrame::Clean(ini.iniFind(path, SECTION_SYSTEM, KEY_NAME).value_or(QString()));
    config.names.terminal =
        ownName.isEmpty() ? NameFrame::Clean(QSysInfo::machineHostName()) : ownName;
    for (int row = 0; row < ROW_COUNT; ++row)
        config.names.units[size_t(row)] =
            NameFrame::Clean(ini.iniFind(path, comSection(row), KEY_NAME).value_or(QString()));
    const auto file = [&](const QString& key) {
        return ConfigFilePath(path, ini.iniFind(path, SECTION_SECURITY, key).value_or(QString()));
    };
    config.security.caFile = file(KEY_CA_FILE);
    config.security.certFile = file(KEY_CERT_FILE);
    config.security.keyFile = file(KEY_KEY_FILE);
    config.security.crlFile = file(KEY_CRL_FILE);
    return config;
}

qint16 TerminalConfig::toPortNumber(const QString& text)
{
    const double number = LeadingWholeNumber(text);
    // Checked while still a double, since casting an out-of-range value to qint16 is undefined:
    // "40000" gives 0, "32767" is kept.
    if (number < std::numeric_limits<qint16>::min() || number > std::numeric_limits<qint16>::max())
        return 0;
    return qint16(number);
}

double TerminalConfig::toRate(const QString& text)
{
    return LeadingNumber(text);
}

QString TerminalConfig::comSection(int row)
{
    // Rows count from 0 and sections from 1, so row 0 reads Com1.
    return SECTION_COM + QString::number(row + 1);
}
