#pragma once

#include "comportsetting.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

class ActivityLog;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class SerialPort;
class SerialPortFactory;

// The eight alarm rows with their serial ports: opening, the retry timer, writing and receiving.
class SerialPortManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int ROW_COUNT = 8;
    static constexpr int COM_ROUND_INTERVAL = 5000; // milliseconds
    static constexpr int REV_DATA_LIMIT = 4096;     // hex digits kept in Rev_Data

    // Result of Comm_Open.
    using ErrorClass = qint16;
    static constexpr ErrorClass CLASS_OPEN = 0;
    static constexpr ErrorClass CLASS_INVALID_PORT = 1;
    static constexpr ErrorClass CLASS_IN_USE = 2;
    static constexpr ErrorClass CLASS_DEVICE_NOT_OPEN = 3;
    static constexpr ErrorClass CLASS_OTHER = 4;
    static constexpr ErrorClass CLASS_WORKING = 5;

    // Builds the rows into panel (the captioned panel "串口设置"). txtSend and revData are the
    // serial test panel's fields; log is the window's log pane.
    SerialPortManager(QWidget* panel, QLineEdit* txtSend, QLineEdit* revData, ActivityLog& log,
                      QObject* parent = nullptr);
    ~SerialPortManager() override;

    // Start-up: makes MSComm(0) to MSComm(7), all closed.
    void CreatePorts(SerialPortFactory& factory);
    // Start-up: lists refilled, check boxes, texts and visibility of every row from the table.
    void LoadRows(const std::array<ComPortSetting, ROW_COUNT>& table);

    ErrorClass Comm_Open(int row);
    static QString Comm_Err_Info(ErrorClass errorClass);
    bool Check_Com_Num() const;
    void Comm_Data_Send(int row);

    // Event handlers.
    void Chk_Com_Sel_Click(int row);
    void Opt_Com_Sel_Click(int row);
    void Tmr_Com_Round_Timer();
    void MSComm_OnComm(int row);
    void MSComm_DeviceLost(int row);

    // The link: the serial-port timer on and off.
    void StartComRound();
    void StopComRound();
    const QTimer& Tmr_Com_Round() const { return m_comRound; }

    // Switching the link off and closing: every port closed, every mark red, errors ignored.
    void CloseAllPorts();
    // Ending test mode: the row's port closed if open, its mark red.
    void CloseRowPort(int row);
    // The link locks the row controls (the status marks are not controls).
    void SetRowsEnabled(bool enabled);

    bool isMarkGreen(int row) const;

    QCheckBox* Chk_Com_Sel(int row) const { return m_chkComSel.at(row); }
    QComboBox* Comb_Com_Num(int row) const { return m_combComNum.at(row); }
    QComboBox* Comb_Com_Bps(int row) const { return m_combComBps.at(row); }
    QLabel* Lab_Com_Sta(int row) const { return m_labComSta.at(row); }
    QCheckBox* Opt_Com_Sel(int row) const { return m_optComSel.at(row); }
    SerialPort* MSComm(int row) const { return m_msComm.at(row).get(); }

    // The port number at the start of a port text, taken to the nearest whole number.
    static double PortNumberOfText(const QString& text);
    // Hex text of whole digit pairs to bytes; an empty array for any other text.
    static QByteArray DigitPairsToBytes(const QString& text);

signals:
    // A ticked test box was clicked: the serial test mode starts on this row.
    void testRequested(int row);

private:
    void buildRows(QWidget* panel);
    void paintMark(int row, bool green);
    static bool validRow(int row) { return row >= 0 && row < ROW_COUNT; }

    QLineEdit* m_txtSend = nullptr;
    QLineEdit* m_revData = nullptr;
    ActivityLog& m_log;
    QTimer m_comRound;
    std::array<QCheckBox*, ROW_COUNT> m_chkComSel{};
    std::array<QComboBox*, ROW_COUNT> m_combComNum{};
    std::array<QComboBox*, ROW_COUNT> m_combComBps{};
    std::array<QLabel*, ROW_COUNT> m_labComSta{};
    std::array<QCheckBox*, ROW_COUNT> m_optComSel{};
    std::array<std::unique_ptr<SerialPort>, ROW_COUNT> m_msComm; // no {}: SerialPort is only declared here
};
