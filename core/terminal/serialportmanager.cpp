#include "terminal/serialportmanager.h"

#include "hexcodec.h"
#include "leadingnumber.h"
#include "logcategories.h"
#include "terminal/serialport.h"
#include "terminal/serialportfactory.h"
#include "terminal/terminaltexts.h"

#include <QMetaMethod>
#include <limits>

using namespace TerminalTexts;

namespace {
SerialPortManager::ErrorClass ClassOf(SerialPort::OpenError error)
{
    switch (error) {
    case SerialPort::OpenError::None:
        return SerialPortManager::CLASS_OPEN;
    case SerialPort::OpenError::InvalidPort:
        return SerialPortManager::CLASS_INVALID_PORT;
    case SerialPort::OpenError::AlreadyOpen:
        return SerialPortManager::CLASS_IN_USE;
    case SerialPort::OpenError::DeviceNotOpen:
        return SerialPortManager::CLASS_DEVICE_NOT_OPEN;
    case SerialPort::OpenError::Other:
        break;
    }
    return SerialPortManager::CLASS_OTHER;
}

QString WithoutOuterBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}
} // namespace

SerialPortManager::SerialPortManager(QObject* parent) : QObject(parent)
{
    m_comRound.setObjectName(QStringLiteral("Tmr_Com_Round"));
    m_comRound.setInterval(COM_ROUND_INTERVAL);
    connect(&m_comRound, &QTimer::timeout, this, &SerialPortManager::Tmr_Com_Round_Timer);
    connect(&m_log, &LogReporter::paneLine, this, &SerialPortManager::logLine);
    // The lists' first entries, as the rows stand before start-up fills them.
    for (Row& r : m_rows) {
        r.portText = PORT_ENTRIES.first();
        r.rateText = RATE_ENTRIES.first();
    }
}

SerialPortManager::~SerialPortManager() = default;

QString SerialPortManager::portNumber(int row) const
{
    return QString::number(portNumberOfText(m_rows[size_t(row)].portText), 'f', 0);
}

void SerialPortManager::createPorts(SerialPortFactory& factory)
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (m_msComm[size_t(row)])
            continue;
        m_msComm[size_t(row)] = factory.create(row);
        SerialPort* port = m_msComm[size_t(row)].get();
        connect(port, &SerialPort::bytesReceived, this, [this, row] { MSComm_OnComm(row); });
        connect(port, &SerialPort::deviceLost, this, [this, row] { msCommDeviceLost(row); });
    }
}

void SerialPortManager::loadRows(const std::array<ComPortSetting, ROW_COUNT>& table)
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        const ComPortSetting& setting = table[size_t(row)];
        Row& r = m_rows[size_t(row)];
        // Checked as an integer, shown as a number: "1.2" ticks the box but hides the row.
        r.ticked = LeadingWholeNumber(setting.Enabled) == 1;
        r.shown = LeadingNumber(setting.Enabled) == 1;
        r.portText = QString::number(setting.Com_Num);
        r.rateText = DecimalText(setting.Com_Bps);
        emit rowChanged(row);
    }
}

double SerialPortManager::portNumberOfText(const QString& text)
{
    // Adding 0 turns a rounded -0 into 0, so that it is logged as "0".
    return LeadingWholeNumber(text) + 0.0;
}

SerialPortManager::ErrorClass SerialPortManager::Comm_Open(int row)
{
    if (!validRow(row))
        return CLASS_OTHER;
    SerialPort* port = MSComm(row);
    const Row& r = m_rows[size_t(row)];
    const QString settings = PortSettings(r.rateText);
    const double number = portNumberOfText(r.portText);

    // No port object, or a number no port can have, is CLASS_OTHER.
    ErrorClass result = CLASS_OTHER;
    if (port && port->isOpen()) // an open port is never touched, whatever the row says
        result = CLASS_IN_USE;
    else if (port && number >= std::numeric_limits<qint16>::min() &&
             number <= std::numeric_limits<qint16>::max())
        result = ClassOf(port->open(settings, int(number)));

    if (result == CLASS_OPEN) {
        paintMark(row, true);
        return CLASS_OPEN;
    }
    if (result == CLASS_IN_USE && isMarkGreen(row))
        return CLASS_WORKING;
    paintMark(row, false);
    return result;
}

QString SerialPortManager::Comm_Err_Info(ErrorClass errorClass)
{
    switch (errorClass) {
    case CLASS_INVALID_PORT:
        return INFO_INVALID_PORT;
    case CLASS_IN_USE:
        return INFO_IN_USE;
    case CLASS_DEVICE_NOT_OPEN:
        return INFO_DEVICE_NOT_OPEN;
    case CLASS_OTHER:
        return INFO_OTHER;
    case CLASS_WORKING:
        return INFO_WORKING;
    default:
        return QString();
    }
}

bool SerialPortManager::Check_Com_Num() const
{
    for (const Row& r : m_rows) {
        if (r.ticked)
            return true;
    }
    return false;
}

void SerialPortManager::Comm_Data_Send(int row)
{
    Comm_Data_Send(row, m_sendText);
}

bool SerialPortManager::openForWrite(int row, const std::function<QString()>& text) const
{
    const SerialPort* port = MSComm(row);
    if (port && port->isOpen())
        return true;
    if (validRow(row))
        qCWarning(lcTerminalSerial).noquote()
            << NotWrittenDetail(row + 1, portNumber(row), m_rows[size_t(row)].ticked, text());
    return false;
}

bool SerialPortManager::Comm_Data_Send(int row, const QString& text, Flush flush)
{
    // A closed port or a broken text gets nothing rather than part of a frame.
    if (!openForWrite(row, [&text] { return text; }))
        return false;
    return writeBytes(row, DigitPairsToBytes(WithoutOuterBlanks(text)), flush);
}

bool SerialPortManager::writeBytes(int row, QByteArrayView bytes, Flush flush)
{
    // The hex text only for the warning, which a forwarded command seldom needs.
    if (!openForWrite(row, [bytes] { return PMakeBinToStr(bytes.toByteArray()); }))
        return false;
    if (bytes.isEmpty())
        return false;
    // What came before this write is read now, so that it can never count as its answer.
    if (SerialPort* port = MSComm(row); m_held[size_t(row)].isEmpty() && port->bytesAvailable() > 0)
        MSComm_OnComm(row);
    QByteArray& held = m_held[size_t(row)];
    held += bytes;
    if (flush == Flush::Later)
        return true;
    return writeHeld(row);
}

bool SerialPortManager::writeHeld(int row)
{
    const QByteArray bytes = std::exchange(m_held[size_t(row)], QByteArray());
    SerialPort* port = MSComm(row);
    if (bytes.isEmpty() || !port || !port->isOpen())
        return false;
    const qint64 written = port->write(bytes);
    // Out to the line now, not when the event loop next comes round.
    port->flush();
    if (written != bytes.size())
        qCWarning(lcTerminalSerial).noquote() << WriteFailedDetail(
            row + 1, portNumber(row), written, bytes.size(), PMakeBinToStr(bytes));
    return written == bytes.size();
}

void SerialPortManager::flushPending()
{
    for (int row = 0; row < ROW_COUNT; ++row)
        writeHeld(row);
}

void SerialPortManager::Chk_Com_Sel_Click(int row, bool ticked)
{
    if (!validRow(row))
        return;
    Row& r = m_rows[size_t(row)];
    if (r.ticked == ticked && r.shown == ticked)
        return;
    r.ticked = ticked;
    r.shown = ticked;
    emit rowChanged(row);
}

void SerialPortManager::setPortText(int row, const QString& text)
{
    if (!validRow(row) || m_rows[size_t(row)].portText == text)
        return;
    m_rows[size_t(row)].portText = text;
    emit rowChanged(row);
}

void SerialPortManager::setRateText(int row, const QString& text)
{
    if (!validRow(row) || m_rows[size_t(row)].rateText == text)
        return;
    m_rows[size_t(row)].rateText = text;
    emit rowChanged(row);
}

void SerialPortManager::setSendText(const QString& text)
{
    if (m_sendText == text)
        return;
    m_sendText = text;
    emit sendTextChanged(text);
}

void SerialPortManager::Tmr_Com_Round_Timer()
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        const Row& r = m_rows[size_t(row)];
        if (!r.ticked || r.green)
            continue;
        const ErrorClass result = Comm_Open(row);
        if (result == CLASS_OPEN)
            logOpen(row, result, RowPortLine(row + 1, portNumber(row), INFO_OPENED));
        else if (result != CLASS_WORKING)
            logOpen(row, result, RowPortLine(row + 1, portNumber(row), Comm_Err_Info(result)));
        emit portTried(row, result);
    }
    emit comRoundDone();
}

void SerialPortManager::logOpen(int row, ErrorClass result, const QString& paneLine)
{
    emit logLine(paneLine);
    const SerialPort* port = MSComm(row);
    const QString device =
        port && !port->deviceName().isEmpty() ? port->deviceName() : NO_DEVICE_DETAIL;
    const QString rate = m_rows[size_t(row)].rateText;
    QString& fault = m_openFault[size_t(row)];
    if (result == CLASS_OPEN) {
        qCInfo(lcTerminalSerial).noquote() << paneLine;
        qCInfo(lcTerminalSerial).noquote()
            << PortOpenDetail(row + 1, portNumber(row), device, rate, !fault.isEmpty());
        fault.clear();
        return;
    }
    QString reason = port ? port->openErrorText() : QString();
    if (reason.isEmpty())
        reason = Comm_Err_Info(result);
    const QString text = PortCannotOpenDetail(row + 1, portNumber(row), device, rate, reason);
    // Every round shows in the pane; the lasting log has the fault when it starts or changes.
    if (text == fault) {
        qCDebug(lcTerminalSerial).noquote() << paneLine;
        return;
    }
    fault = text;
    qCInfo(lcTerminalSerial).noquote() << paneLine;
    qCWarning(lcTerminalSerial).noquote() << text;
}

void SerialPortManager::MSComm_OnComm(int row)
{
    SerialPort* port = MSComm(row);
    if (!port)
        return;
    const QByteArray bytes = port->readAll();
    if (bytes.isEmpty())
        return;
    // The watch over a command's answer gets every byte as it comes, a lone one too, so that it
    // can wait for the rest within its time and no byte is left over for the next answer.
    emit bytesRead(row, bytes);
    QByteArray& shown = m_notShown[size_t(row)];
    shown += bytes;
    // A lone byte waits for the next arrival and is shown with it.
    if (shown.size() == 1)
        return;
    const QByteArray arrived = std::exchange(shown, QByteArray());
    qCDebug(lcTerminalSerial).noquote()
        << RepliedDetail(row + 1, portNumber(row), PMakeBinToStr(arrived));
    // Only the last bytes are kept, so an endless reply costs no more than the limit.
    constexpr qsizetype KEPT = REV_DATA_LIMIT / 2;
    m_revBytes += arrived.size() > KEPT ? arrived.last(KEPT) : QByteArrayView(arrived);
    if (m_revBytes.size() > KEPT)
        m_revBytes.remove(0, m_revBytes.size() - KEPT);
    // The hex text only for a receiver: a window's field, not the headless program.
    static const QMetaMethod changed = QMetaMethod::fromSignal(&SerialPortManager::revDataChanged);
    if (isSignalConnected(changed))
        emit revDataChanged(revData());
}

QString SerialPortManager::revData() const
{
    return PMakeBinToStr(m_revBytes);
}

void SerialPortManager::msCommDeviceLost(int row)
{
    if (!validRow(row))
        return;
    qCWarning(lcTerminalSerial).noquote() << DeviceLostDetail(row + 1);
    // Red lets the serial-port timer open the port again once the device is back.
    if (SerialPort* port = MSComm(row))
        port->close();
    m_notShown[size_t(row)].clear();
    paintMark(row, false);
    emit portLost(row);
}

void SerialPortManager::startComRound()
{
    m_comRound.start();
}

void SerialPortManager::stopComRound()
{
    m_comRound.stop();
    // Switched on again, a fault that is still there is logged again.
    m_openFault.fill(QString());
}

void SerialPortManager::closeAll()
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (SerialPort* port = MSComm(row))
            port->close();
        m_notShown[size_t(row)].clear();
        paintMark(row, false);
    }
}

void SerialPortManager::closeRowPort(int row)
{
    if (!validRow(row))
        return;
    SerialPort* port = MSComm(row);
    if (port && port->isOpen())
        port->close();
    m_notShown[size_t(row)].clear();
    paintMark(row, false);
}

void SerialPortManager::paintMark(int row, bool green)
{
    Row& r = m_rows[size_t(row)];
    if (r.green == green)
        return;
    r.green = green;
    emit rowChanged(row);
}
