#pragma once

#include "linkconstants.h"
#include "logcategories.h"
#include "logreporter.h"
#include "terminal/comportsetting.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class SerialPort;
class SerialPortFactory;

// The eight alarm rows and their serial ports: each row's tick, port and rate texts and open
// mark, opening, the retry timer, writing and receiving. The rows' view only mirrors this.
class SerialPortManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int ROW_COUNT = ALARM_UNIT_COUNT; // one row per alarm unit
    static constexpr int COM_ROUND_INTERVAL = 5000;    // milliseconds
    static constexpr int REV_DATA_LIMIT = 4096;        // hex digits kept of the received bytes

    // Result of Comm_Open.
    using ErrorClass = qint16;
    static constexpr ErrorClass CLASS_OPEN = 0;
    static constexpr ErrorClass CLASS_INVALID_PORT = 1;
    static constexpr ErrorClass CLASS_IN_USE = 2;
    static constexpr ErrorClass CLASS_DEVICE_NOT_OPEN = 3;
    static constexpr ErrorClass CLASS_OTHER = 4;
    static constexpr ErrorClass CLASS_WORKING = 5;

    // One row as the operator sees it.
    struct Row
    {
        bool ticked = false; // Chk_Com_Sel: the unit is in use
        bool shown = false;  // port, rate, mark and test box visible
        QString portText;    // Comb_Com_Num's text
        QString rateText;    // Comb_Com_Bps's text
        bool green = false;  // Lab_Com_Sta: the port is open
    };

    explicit SerialPortManager(QObject* parent = nullptr);
    ~SerialPortManager() override;

    // Start-up: makes MSComm(0) to MSComm(7), all closed.
    void createPorts(SerialPortFactory& factory);
    // Start-up: ticks, texts and visibility of every row from the table.
    void loadRows(const std::array<ComPortSetting, ROW_COUNT>& table);

    ErrorClass Comm_Open(int row);
    static QString Comm_Err_Info(ErrorClass errorClass);
    bool Check_Com_Num() const;
    // Writes the send text's digit pairs to the row's port when it is open.
    void Comm_Data_Send(int row);
    enum class Flush
    {
        Now,
        Later
    };
    // Writes and flushes text's digit pairs now, or holds them for flushPending(); true when the
    // port took them (held: when the port is open and the text makes bytes).
    bool Comm_Data_Send(int row, const QString& text, Flush flush = Flush::Now);
    // The same for bytes as they are: a forwarded command's serial frame.
    bool writeBytes(int row, QByteArrayView bytes, Flush flush);
    // Writes what each port holds: one system call per port for the frames of one read.
    void flushPending();

    // Event handlers.
    void Chk_Com_Sel_Click(int row, bool ticked);
    void Tmr_Com_Round_Timer();
    void MSComm_OnComm(int row);
    void msCommDeviceLost(int row);

    // The operator's edits of a row's texts.
    void setPortText(int row, const QString& text);
    void setRateText(int row, const QString& text);
    // The test panel's send field Txt_Send: what Comm_Data_Send(row) writes.
    void setSendText(const QString& text);
    QString sendText() const { return m_sendText; }
    // The hex text of the bytes received on any port, its last REV_DATA_LIMIT digits.
    QString revData() const;

    // The link: the serial-port timer on and off.
    void startComRound();
    void stopComRound();
    const QTimer& Tmr_Com_Round() const { return m_comRound; }

    // Switching the link off and closing: every port closed, every mark red, errors ignored.
    void closeAll();
    // Ending test mode: the row's port closed if open, its mark red.
    void closeRowPort(int row);

    const Row& row(int row) const { return m_rows.at(size_t(row)); }
    bool isMarkGreen(int row) const { return validRow(row) && m_rows[size_t(row)].green; }
    SerialPort* MSComm(int row) const
    {
        return validRow(row) ? m_msComm[size_t(row)].get() : nullptr;
    }

    // The port number at the start of a port text, taken to the nearest whole number.
    static double portNumberOfText(const QString& text);
    static bool validRow(int row) { return row >= 0 && row < ROW_COUNT; }

signals:
    // Anything of the row changed: tick, visibility, a text or the mark.
    void rowChanged(int row);
    void sendTextChanged(const QString& text);
    void revDataChanged(const QString& text);
    void logLine(const QString& line);
    // The bytes one receive event read from the row's port, as they come: a lone byte is given
    // here at once, although Rev_Data shows it only with the next arrival.
    void bytesRead(int row, const QByteArray& bytes);
    // The row's device went away and its port was closed.
    void portLost(int row);
    // The serial-port timer tried to open the row's port, with this ErrorClass.
    void portTried(int row, qint16 errorClass);
    // The serial-port timer went through every row.
    void comRoundDone();

private:
    LogReporter m_log{lcTerminalSerial};
    // Whether the row's port is open for a write; warns with the text that is not written.
    bool openForWrite(int row, const std::function<QString()>& text) const;
    // Writes and flushes the row's held bytes; true when the port took them all.
    bool writeHeld(int row);
    void paintMark(int row, bool green);
    // The row's port as the lasting log's lines about it give it: "2" of COM2.
    QString portNumber(int row) const;
    // The lasting log's lines of a round's open: a fault once when it starts or changes, with
    // device, rate and the system's reason, and once when the port opens.
    void logOpen(int row, ErrorClass result, const QString& paneLine);

    QTimer m_comRound;
    std::array<Row, ROW_COUNT> m_rows{};
    QString m_sendText;
    std::array<QByteArray, ROW_COUNT> m_held;   // Flush::Later bytes, per row
    std::array<QString, ROW_COUNT> m_openFault; // the fault last logged, per row
    QByteArray m_revBytes; // the last received bytes, as many as Rev_Data shows
    std::array<QByteArray, ROW_COUNT> m_notShown; // a lone byte, per row, until more come
    std::array<std::unique_ptr<SerialPort>, ROW_COUNT>
        m_msComm; // no {}: SerialPort is only declared here
};
