#pragma once

#include "linkprotocol.h"

#include <QObject>
#include <array>

class ActivityLog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;
class SerialPortManager;
class XPContainer;

// The serial test mode: one alarm row's port opened by hand, the six alarm commands sent
// straight to it, and the bytes that come back on any port shown.
class SerialTestPanel : public QObject
{
    Q_OBJECT
public:
    // Builds the hidden panel Frm_Com_Test into window at geometry, over the alarm rows.
    SerialTestPanel(QWidget* window, const QRect& geometry, ActivityLog& log,
                    QObject* parent = nullptr);

    // The rows whose test boxes start the mode and whose ports it opens and writes.
    void attach(SerialPortManager& rows);

    // Event handlers.
    void Opt_Com_Sel_Click(int row);
    void Com_Sg_Send_Click(int button);
    void Cmd_CloseTest_Click();

    XPContainer* Frm_Com_Test() const { return m_testPanel; }
    XPContainer* Frm_Com_Send() const { return m_sendPanel; }
    QLabel* Lab_ComState() const { return m_state; }
    QLineEdit* Txt_Send() const { return m_txtSend; }
    QLineEdit* Rev_Data() const { return m_revData; }
    QPushButton* Com_Sg_Send(int button) const { return m_commands.at(button); }
    QPushButton* Cmd_CloseTest() const { return m_closeTest; }
    QLineEdit* Txt_Com_Test() const { return m_rowUnderTest; }

private:
    int rowUnderTest() const;
    QString portText(int row) const;

    ActivityLog& m_log;
    SerialPortManager* m_rows = nullptr;
    XPContainer* m_testPanel = nullptr;
    XPContainer* m_sendPanel = nullptr;
    QLabel* m_state = nullptr;
    QLineEdit* m_txtSend = nullptr;
    QLineEdit* m_revData = nullptr;
    std::array<QPushButton*, ALARM_COMMAND_COUNT> m_commands{};
    QPushButton* m_closeTest = nullptr;
    QLineEdit* m_rowUnderTest = nullptr;
};
