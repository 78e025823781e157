#include "terminal/unitcheck.h"

#include "hexcodec.h"
#include "linkprotocol.h"
#include "terminal/serialport.h"
#include "terminal/terminalengine.h"
#include "terminal/terminaltexts.h"

#include <QTimer>

namespace {
QString Spaced(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

UnitCheck::UnitCheck(TerminalEngine& engine, int unit, int mode, QObject* parent)
    : QObject(parent), m_engine(engine), m_unit(unit), m_mode(mode), m_watch(unit)
{
    connect(&m_engine.rows(), &SerialPortManager::bytesRead, this, &UnitCheck::bytesRead);
    connect(&m_watch, &DeliveryWatch::concluded, this, &UnitCheck::concluded);
}

void UnitCheck::start()
{
    const int row = m_unit - 1;
    const SerialPortManager::Row& r = m_engine.rows().row(row);
    m_engine.testMode().Opt_Com_Sel_Click(row);
    const SerialPort* port = m_engine.rows().MSComm(row);
    const QString device = port ? port->deviceName() : QString();
    m_report = TerminalTexts::CheckPortLine(
        m_unit, r.portText, device.isEmpty() ? TerminalTexts::NO_DEVICE_DETAIL : device,
        r.rateText);
    if (!m_engine.testMode().isSendShown()) {
        const QString reason = port ? port->openErrorText() : QString();
        m_report += TerminalTexts::CheckUnopenedLine(reason);
        QTimer::singleShot(0, this, [this] { emit finished(EXIT_FAILED); });
        return;
    }
    const AlarmCommand& command = AlarmCommands()[size_t(m_mode)];
    // Numbered as MQTT numbers it: the unit's mode byte.
    m_report += TerminalTexts::CheckCommandLines(
        int(command.mode), command.caption,
        Spaced(QByteArray::fromHex(command.storedText.toLatin1())));
    m_watch.start();
    m_engine.testMode().Com_Sg_Send_Click(m_mode);
}

void UnitCheck::bytesRead(int row, const QByteArray& bytes)
{
    if (row != m_unit - 1 || !m_watch.watching())
        return;
    m_answer += bytes;
    m_watch.feed(bytes);
}

void UnitCheck::concluded(int /*unit*/, DeliveryOutcome outcome)
{
    m_report +=
        TerminalTexts::CheckAnswerLines(m_answer.isEmpty() ? QString() : Spaced(m_answer), outcome);
    m_engine.testMode().Cmd_CloseTest_Click();
    emit finished(outcome == DeliveryOutcome::Confirmed ? EXIT_CONFIRMED : EXIT_FAILED);
}
