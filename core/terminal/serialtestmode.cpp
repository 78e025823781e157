#include "terminal/serialtestmode.h"

#include "leadingnumber.h"
#include "linkprotocol.h"
#include "logcategories.h"
#include "terminal/serialport.h"
#include "terminal/serialportmanager.h"
#include "terminal/terminaltexts.h"

using namespace TerminalTexts;

SerialTestMode::SerialTestMode(SerialPortManager& rows, QObject* parent)
    : QObject(parent), m_rows(rows)
{
    connect(&m_log, &LogReporter::paneLine, this, &SerialTestMode::logLine);
}

int SerialTestMode::rowUnderTest() const
{
    return int(LeadingWholeNumber(m_rowUnderTest));
}

void SerialTestMode::Opt_Com_Sel_Click(int row)
{
    // One port under test at a time: the close ends the test of the row it names only.
    if (!SerialPortManager::validRow(row) || m_active)
        return;
    m_active = true;
    emit changed();
    m_log.report(LOG_TEST_ENTERED);
    const QString port = m_rows.row(row).portText;
    m_log.report(TestOpeningLine(port));
    const SerialPortManager::ErrorClass result = m_rows.Comm_Open(row);
    const bool opened = result == SerialPortManager::CLASS_OPEN;
    m_stateText = TestPortState(port, opened);
    m_log.report(TestPortLine(port, opened));
    if (const SerialPort* device = m_rows.MSComm(row);
        device && result == SerialPortManager::CLASS_OPEN)
        qCInfo(lcTerminalSerial).noquote()
            << TestModeOpenDetail(row + 1, port, device->deviceName(), m_rows.row(row).rateText);
    m_sendShown = result == SerialPortManager::CLASS_OPEN;
    m_rowUnderTest = QString::number(row);
    emit changed();
}

void SerialTestMode::Com_Sg_Send_Click(int button)
{
    if (button < 0 || button >= ALARM_COMMAND_COUNT)
        return;
    m_rows.setSendText(AlarmCommands()[size_t(button)].storedText);
    const int row = rowUnderTest();
    if (!SerialPortManager::validRow(row))
        return;
    m_log.report(TestSendLine(m_rows.row(row).portText, m_rows.sendText()));
    m_rows.Comm_Data_Send(row);
}

void SerialTestMode::Cmd_CloseTest_Click()
{
    m_active = false;
    emit changed();
    // This also turns the mark red, so a running port timer tries a ticked row again.
    m_rows.closeRowPort(rowUnderTest());
    m_log.report(LOG_TEST_CLOSED);
}
