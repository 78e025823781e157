#pragma once

#include "linkprotocol.h"

#include <QObject>
#include <array>

class LatestText;
class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;
class SerialPortManager;
class SerialRowsView;
class SerialTestMode;
class XPContainer;

// The serial test mode's panel, mirroring the test mode engine: the port under test, the six
// command buttons, the frame sent and the bytes that come back on any port. The two traffic
// fields follow the rows while the panel shows and catch up as it opens: forwarding in link mode,
// with the panel hidden, costs them nothing.
class SerialTestPanel : public QObject
{
    Q_OBJECT
public:
    // Builds the hidden panel Frm_Com_Test into window at geometry, over the alarm rows.
    SerialTestPanel(QWidget* window, const QRect& geometry, SerialTestMode& engine,
                    SerialPortManager& rows, QObject* parent = nullptr);

    // The rows' view whose test boxes start the mode.
    void attach(SerialRowsView& rows);
    SerialTestMode& engine() const { return m_engine; }

    XPContainer* Frm_Com_Test() const { return m_testPanel; }
    XPContainer* Frm_Com_Send() const { return m_sendPanel; }
    QLabel* Lab_ComState() const { return m_state; }
    QLineEdit* Txt_Send() const { return m_txtSend; }
    QLineEdit* Rev_Data() const { return m_revData; }
    QPushButton* Com_Sg_Send(int button) const { return m_commands.at(button); }
    QPushButton* Cmd_CloseTest() const { return m_closeTest; }
    QLineEdit* Txt_Com_Test() const { return m_rowUnderTest; }

private:
    void Opt_Com_Sel_Click(int row);
    void showState();
    // The traffic fields follow the rows from now on, or no longer.
    void followTraffic(bool follow);

    SerialTestMode& m_engine;
    SerialPortManager& m_rows;
    SerialRowsView* m_rowsView = nullptr;
    XPContainer* m_testPanel = nullptr;
    XPContainer* m_sendPanel = nullptr;
    QLabel* m_state = nullptr;
    QLineEdit* m_txtSend = nullptr;
    QLineEdit* m_revData = nullptr;
    std::array<QPushButton*, ALARM_COMMAND_COUNT> m_commands{};
    QPushButton* m_closeTest = nullptr;
    QLineEdit* m_rowUnderTest = nullptr;
    LatestText* m_sendShown = nullptr;
    LatestText* m_revShown = nullptr;
    QMetaObject::Connection m_sendFollows;
    QMetaObject::Connection m_revFollows;
};
