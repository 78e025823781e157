/*
 * Runs eight rows of controls, each tied to one serial port by its index, and keeps trying to open
 * the ports of ticked rows on a timer. A row's state is held in the colour of its mark:
 * Comm_Open() paints it green, and isMarkGreen() reads it back from the label, so the timer passes
 * over green rows and takes up red ones again. CreatePorts() has to run before a port can open;
 * until then a row has a null port. Received bytes are added as hex digits to the test panel's
 * field, and the text of its send field goes out as bytes.
 */
#include "serialportmanager.h"

#include "activitylog.h"
#include "hexcodec.h"
#include "leadingnumber.h"
#include "serialport.h"
#include "serialportfactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>
#include <limits>

namespace {
const QString CHK_CAPTION_BEFORE = QStringLiteral("报警器");
const QString CHK_CAPTION_AFTER = QStringLiteral("串口号");
const QString HEAD_PORT = QStringLiteral("串口号设置");
const QString HEAD_RATE = QStringLiteral("波特率");
const QString HEAD_STATE = QStringLiteral("状态");
const QString HEAD_TEST = QStringLiteral("测试选择");
// Joined to the rate text: "9600" becomes "9600,n,8,1", which is no parity, eight data bits and
// one stop bit.
const QString SETTINGS_SUFFIX = QStringLiteral(",n,8,1");
const QString INFO_INVALID_PORT = QStringLiteral("无效的串口号，请选择其它的端口号！");
const QString INFO_IN_USE = QStringLiteral("已被占用，请使用其它的端口号！");
const QString INFO_DEVICE_NOT_OPEN = QStringLiteral("设备没有打开    ！");
const QString INFO_OTHER = QStringLiteral("打开时其它错误！");
const QString INFO_WORKING = QStringLiteral("通信正常！");
const QString LOG_ROW_BEFORE = QStringLiteral("◆报警器");
const QString LOG_PORT_BEFORE = QStringLiteral("串口号【COM");
const QString LOG_PORT_AFTER = QStringLiteral("】");
const QString LOG_OPENED = QStringLiteral("打开成功！");
const QStringList PORT_ENTRIES = {
    QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),  QStringLiteral("4"),
    QStringLiteral("5"),  QStringLiteral("6"),  QStringLiteral("7"),  QStringLiteral("8"),
    QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
    QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16")};
const QStringList RATE_ENTRIES = {QStringLiteral("4800"), QStringLiteral("9600"),
                                  QStringLiteral("38400")};

const QColor MARK_RED(255, 0, 0);
// Compared as well as painted: isMarkGreen() looks for exactly this colour, so a mark painted in
// another green would count as closed.
const QColor MARK_GREEN(0, 255, 0);

// Positions inside the panel, in pixels; the panel's first 23 pixels are its caption band.
constexpr int HEAD_Y = 32;
constexpr int HEAD_HEIGHT = 17;
constexpr int ROW_Y = 56;     // top of row 0
// Row 7, the last one, therefore starts at 56 + 7 * 29 = 259.
constexpr int ROW_PITCH = 29; // row i stands at ROW_Y + i * ROW_PITCH
constexpr int ROW_HEIGHT = 21;
constexpr int CHK_X = 16;
constexpr int CHK_WIDTH = 112;
constexpr int NUM_X = 128;
constexpr int NUM_WIDTH = 56;
constexpr int BPS_X = 192;
constexpr int BPS_WIDTH = 72;
constexpr int STA_X = 280;
constexpr int STA_SIZE = 13;
constexpr int OPT_X = 321;
constexpr int OPT_WIDTH = 17;
constexpr int HEAD_PORT_X = 16;
constexpr int HEAD_PORT_WIDTH = 168;
constexpr int HEAD_STATE_X = 268;
constexpr int HEAD_STATE_WIDTH = 37;
constexpr int HEAD_TEST_X = 305;
constexpr int HEAD_TEST_WIDTH = 49;

QString indexed(const QString& name, int row)
{
    return name + QLatin1Char('_') + QString::number(row);
}

// Turns a port's own error into the class shown and logged here. There is no default label, so a
// compiler can warn about a new enumerator; until it gets a case, it ends as CLASS_OTHER.
SerialPortManager::ErrorClass classOf(SerialPort::OpenError error)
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

// Takes off spaces alone, so tabs and line ends stay in the text. For a text of nothing but spaces
// the first loop runs up to the end, the second has nothing left to do, and the result is empty.
QString withoutOuterBlanks(const QString& text)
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

// The row widgets belong to panel, and this object keeps plain pointers to them, so panel has to
// live as long as the rows are used. txtSend and revData may be null: sending then does nothing
// and received text is not shown. The timer is set up but not started.
SerialPortManager::SerialPortManager(QWidget* panel, QLineEdit* txtSend, QLineEdit* revData,
                                     ActivityLog& log, QObject* parent)
    : QObject(parent), m_txtSend(txtSend), m_revData(revData), m_log(log)
{
    m_comRound.setObjectName(QStringLiteral("Tmr_Com_Round"));
    m_comRound.setInterval(COM_ROUND_INTERVAL);
    connect(&m_comRound, &QTimer::timeout, this, &SerialPortManager::Tmr_Com_Round_Timer);
    buildRows(panel);
}

// Defined here, where SerialPort is a complete type, because destroying the array of unique_ptr
// needs it.
SerialPortManager::~SerialPortManager() = default;

void SerialPortManager::buildRows(QWidget* panel)
{
    const auto heading = [panel](const QString& text, int x, int width) {
        auto* label = new QLabel(text, panel);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(x, HEAD_Y, width, HEAD_HEIGHT);
    };
    heading(HEAD_PORT, HEAD_PORT_X, HEAD_PORT_WIDTH);
    heading(HEAD_RATE, BPS_X, BPS_WIDTH);
    heading(HEAD_STATE, HEAD_STATE_X, HEAD_STATE_WIDTH);
    heading(HEAD_TEST, HEAD_TEST_X, HEAD_TEST_WIDTH);

    for (int row = 0; row < ROW_COUNT; ++row) {
        const int y = ROW_Y + row * ROW_PITCH;

        auto* chk =
            new QCheckBox(CHK_CAPTION_BEFORE + QString::number(row + 1) + CHK_CAPTION_AFTER, panel);
        chk->setObjectName(indexed(QStringLiteral("Chk_Com_Sel"), row));
        chk->setGeometry(CHK_X, y, CHK_WIDTH, ROW_HEIGHT);
        // clicked is not sent by setChecked(), so LoadRows() can tick a box without running this
        // handler and sets the visibility itself.
        connect(chk, &QCheckBox::clicked, this, [this, row] { Chk_Com_Sel_Click(row); });
        m_chkComSel[row] = chk;

        auto* num = new QComboBox(panel);
        num->setObjectName(indexed(QStringLiteral("Comb_Com_Num"), row));
        // Editable, so that a port beyond the listed 16 can be typed; NoInsert keeps such a text
        // out of the list.
        num->setEditable(true);
        num->setInsertPolicy(QComboBox::NoInsert);
        num->addItems(PORT_ENTRIES);
        num->setGeometry(NUM_X, y, NUM_WIDTH, ROW_HEIGHT);
        m_combComNum[row] = num;

        auto* bps = new QComboBox(panel);
        bps->setObjectName(indexed(QStringLiteral("Comb_Com_Bps"), row));
        bps->setEditable(true);
        bps->setInsertPolicy(QComboBox::NoInsert);
        bps->addItems(RATE_ENTRIES);
        bps->setGeometry(BPS_X, y, BPS_WIDTH, ROW_HEIGHT);
        m_combComBps[row] = bps;

        auto* sta = new QLabel(panel);
        sta->setObjectName(indexed(QStringLiteral("Lab_Com_Sta"), row));
        sta->setAutoFillBackground(true);
        // Centres the mark in its row: (21 - 13) / 2 = 4, so the mark of row 0 starts at 60.
        sta->setGeometry(STA_X, y + (ROW_HEIGHT - STA_SIZE) / 2, STA_SIZE, STA_SIZE);
        m_labComSta[row] = sta;
        // Reads the label from the array, so it has to follow the assignment above.
        paintMark(row, false);

        auto* opt = new QCheckBox(panel);
        opt->setObjectName(indexed(QStringLiteral("Opt_Com_Sel"), row));
        opt->setGeometry(OPT_X, y, OPT_WIDTH, ROW_HEIGHT);
        connect(opt, &QCheckBox::clicked, this, [this, row] { Opt_Com_Sel_Click(row); });
        m_optComSel[row] = opt;

        // Comes last because it needs all the widgets of the row; the new box is unticked, so the
        // row's other controls start hidden.
        Chk_Com_Sel_Click(row);
    }
}

void SerialPortManager::CreatePorts(SerialPortFactory& factory)
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        // A row that already has a port keeps it, so a second call neither drops an open port nor
        // connects its signals twice.
        if (m_msComm[row])
            continue;
        m_msComm[row] = factory.create(row);
        SerialPort* port = m_msComm[row].get();
        connect(port, &SerialPort::bytesReceived, this, [this, row] { MSComm_OnComm(row); });
        connect(port, &SerialPort::deviceLost, this, [this, row] { MSComm_DeviceLost(row); });
    }
}

void SerialPortManager::LoadRows(const std::array<ComPortSetting, ROW_COUNT>& table)
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        const ComPortSetting& setting = table[row];
        QComboBox* num = m_combComNum[row];
        QComboBox* bps = m_combComBps[row];
        // Cleared and refilled before the text is set below, because clear() empties the edit text
        // too.
        num->clear();
        num->addItems(PORT_ENTRIES);
        bps->clear();
        bps->addItems(RATE_ENTRIES);

        // Checked as an integer, shown as a number: "1.2" ticks the box but hides the row.
        m_chkComSel[row]->setChecked(LeadingWholeNumber(setting.Enabled) == 1);
        // Decides the visibility alone. The timer goes by the tick, so a row ticked but hidden is
        // still opened.
        const bool shown = LeadingNumber(setting.Enabled) == 1;

        const auto show = [](QComboBox* box, const QString& text) {
            // The list shows its own entry picked; a value outside it is shown all the same.
            const int index = box->findText(text);
            // Port 20 is not in the list, so findText() gives -1, the current entry stays as it
            // was, and just the edit text becomes 20.
            if (index >= 0)
                box->setCurrentIndex(index);
            box->setEditText(text);
        };
        num->setVisible(shown);
        show(num, QString::number(setting.Com_Num));
        bps->setVisible(shown);
        show(bps, DecimalText(setting.Com_Bps));
        m_optComSel[row]->setVisible(shown);
        m_labComSta[row]->setVisible(shown);
    }
}

// The result stays a double so that a number too large for an int reaches the range check in
// Comm_Open() unchanged.
double SerialPortManager::PortNumberOfText(const QString& text)
{
    // Adding 0 turns a rounded -0 into 0, so that it is logged as "0".
    return LeadingWholeNumber(text) + 0.0;
}

// Tries to open the row's port with the texts its boxes hold at this moment, then brings the mark
// in line with the result. Calling it for a port that is open and green changes nothing and
// returns CLASS_WORKING.
SerialPortManager::ErrorClass SerialPortManager::Comm_Open(int row)
{
    if (!validRow(row))
        return CLASS_OTHER;
    SerialPort* port = MSComm(row);
    const QString settings = m_combComBps[row]->currentText() + SETTINGS_SUFFIX;
    const double number = PortNumberOfText(m_combComNum[row]->currentText());

    ErrorClass result = CLASS_OTHER;
    // The order matters: null is ruled out before isOpen() is called, and the range before the
    // conversion to int. Port 40000 lies outside -32768 to 32767 and ends as CLASS_OTHER without
    // reaching open(), while a number inside the range, even a negative one, is left for open() to
    // judge.
    if (!port)
        result = CLASS_OTHER;
    else if (port->isOpen()) // an open port is never touched, whatever the row says
        result = CLASS_IN_USE;
    else if (number < std::numeric_limits<qint16>::min() ||
             number > std::numeric_limits<qint16>::max())
        result = CLASS_OTHER;
    else
        result = classOf(port->open(settings, int(number)));

    if (result == CLASS_OPEN) {
        paintMark(row, true);
        return CLASS_OPEN;
    }
    // The mark tells two cases apart: with green, this row had opened the port itself and all is
    // well; with red, the port counts as taken and the class is reported as it is.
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
    // CLASS_OPEN and unknown numbers have no text; the timer writes its own words for a successful
    // opening.
    default:
        return QString();
    }
}

bool SerialPortManager::Check_Com_Num() const
{
    for (const QCheckBox* chk : m_chkComSel) {
        if (chk->isChecked())
            return true;
    }
    return false;
}

QByteArray SerialPortManager::DigitPairsToBytes(const QString& text)
{
    // An odd length cannot be whole pairs. This also refuses "01 02", which has five characters
    // with its inner blank.
    if (text.size() % 2 != 0)
        return QByteArray();
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype k = 0; k < text.size(); k += 2) {
        const int high = HexDigitValue(text.at(k));
        const int low = HexDigitValue(text.at(k + 1));
        // One bad digit discards the bytes gathered so far. In "0A1F" the pairs give 0 * 16 + 10 =
        // 10 and 1 * 16 + 15 = 31.
        if (high < 0 || low < 0)
            return QByteArray();
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

void SerialPortManager::Comm_Data_Send(int row)
{
    if (!validRow(row) || !m_txtSend)
        return;
    SerialPort* port = MSComm(row);
    // A closed port or a broken text gets nothing rather than part of a frame.
    if (!port || !port->isOpen())
        return;
    const QByteArray bytes = DigitPairsToBytes(withoutOuterBlanks(m_txtSend->text()));
    // Empty stands for a blank text as well as a broken one, and in both cases nothing is written.
    if (!bytes.isEmpty())
        port->write(bytes);
}

// Changes what is visible and leaves the port alone: a ticked row is opened by the timer's next
// round, and unticking does not close an open port.
void SerialPortManager::Chk_Com_Sel_Click(int row)
{
    if (!validRow(row))
        return;
    const bool inUse = m_chkComSel[row]->isChecked();
    m_combComNum[row]->setVisible(inUse);
    m_combComBps[row]->setVisible(inUse);
    m_optComSel[row]->setVisible(inUse);
    m_labComSta[row]->setVisible(inUse);
}

void SerialPortManager::Opt_Com_Sel_Click(int row)
{
    // Unticking the box also arrives here and emits nothing.
    if (validRow(row) && m_optComSel[row]->isChecked())
        emit testRequested(row);
}

// One round over the rows. A row that fails stays red, so it is tried and logged again in each
// following round until it opens or is unticked.
void SerialPortManager::Tmr_Com_Round_Timer()
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (!m_chkComSel[row]->isChecked() || isMarkGreen(row))
            continue;
        const ErrorClass result = Comm_Open(row);
        // Format 'f' without decimals writes a large number in full: 1000000 would otherwise be
        // logged as "1e+06".
        const QString port =
            QString::number(PortNumberOfText(m_combComNum[row]->currentText()), 'f', 0);
        const QString head =
            LOG_ROW_BEFORE + QString::number(row + 1) + LOG_PORT_BEFORE + port + LOG_PORT_AFTER;
        if (result == CLASS_OPEN)
            m_log.AppendLogLine(head + LOG_OPENED);
        else if (result != CLASS_WORKING)
            m_log.AppendLogLine(head + Comm_Err_Info(result));
    }
}

void SerialPortManager::MSComm_OnComm(int row)
{
    if (!validRow(row) || !MSComm(row))
        return;
    SerialPort* port = MSComm(row);
    // A lone byte waits for the next arrival and is shown with it.
    if (port->bytesAvailable() == 1)
        return;
    // Read before the field is checked, so that bytes are taken from the port even when there is
    // nowhere to show them.
    const QByteArray bytes = port->readAll();
    if (bytes.isEmpty() || !m_revData)
        return;
    QString text = m_revData->text() + PMakeBinToStr(bytes);
    // Keeps the newest digits and drops the oldest; at two digits a byte, 4096 digits are the last
    // 2048 bytes.
    if (text.size() > REV_DATA_LIMIT)
        text = text.right(REV_DATA_LIMIT);
    m_revData->setText(text);
}

void SerialPortManager::MSComm_DeviceLost(int row)
{
    if (!validRow(row))
        return;
    // Red lets the serial-port timer open the port again once the device is back.
    if (SerialPort* port = MSComm(row))
        port->close();
    paintMark(row, false);
}

// The first round comes a full interval after this call, and a call while the timer is running
// starts the interval afresh.
void SerialPortManager::StartComRound()
{
    m_comRound.start();
}

// Ends the attempts to open; ports already open stay open.
void SerialPortManager::StopComRound()
{
    m_comRound.stop();
}

// Does not stop the timer. While it runs, the red marks make it open the ticked rows again in its
// next round, so StopComRound() is needed too if they are to stay closed.
void SerialPortManager::CloseAllPorts()
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        if (SerialPort* port = MSComm(row))
            port->close();
        paintMark(row, false);
    }
}

void SerialPortManager::CloseRowPort(int row)
{
    if (!validRow(row))
        return;
    SerialPort* port = MSComm(row);
    if (port && port->isOpen())
        port->close();
    paintMark(row, false);
}

void SerialPortManager::SetRowsEnabled(bool enabled)
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_chkComSel[row]->setEnabled(enabled);
        m_combComNum[row]->setEnabled(enabled);
        m_combComBps[row]->setEnabled(enabled);
        m_optComSel[row]->setEnabled(enabled);
    }
}

bool SerialPortManager::isMarkGreen(int row) const
{
    // The row is checked first because it indexes the array directly.
    return validRow(row) && m_labComSta[row]->palette().color(QPalette::Window) == MARK_GREEN;
}

// Does not check the row itself; its callers do so or loop over the valid range.
void SerialPortManager::paintMark(int row, bool green)
{
    // Starts from the label's own palette so that its other colours are kept.
    QPalette palette = m_labComSta[row]->palette();
    palette.setColor(QPalette::Window, green ? MARK_GREEN : MARK_RED);
    m_labComSta[row]->setPalette(palette);
}
