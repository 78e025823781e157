#pragma once

#include "logcategories.h"
#include "logreporter.h"

#include <QObject>
#include <QString>

class SerialPortManager;

// The serial test mode: one alarm row's port opened by hand and the six alarm commands sent
// straight to it. Its panel only mirrors it.
class SerialTestMode : public QObject
{
    Q_OBJECT
public:
    explicit SerialTestMode(SerialPortManager& rows, QObject* parent = nullptr);

    // Event handlers: a test box clicked into its ticked state (refused while a test runs), a
    // command button, the close.
    void Opt_Com_Sel_Click(int row);
    void Com_Sg_Send_Click(int button);
    void Cmd_CloseTest_Click();

    // The test panel is shown.
    bool isActive() const { return m_active; }
    // Lab_ComState's text, whether the send panel is shown, and the hidden Txt_Com_Test.
    QString stateText() const { return m_stateText; }
    bool isSendShown() const { return m_sendShown; }
    QString rowUnderTestText() const { return m_rowUnderTest; }

signals:
    void changed();
    void logLine(const QString& line);

private:
    int rowUnderTest() const;

    LogReporter m_log{lcTerminalSerial};

    SerialPortManager& m_rows;
    bool m_active = false;
    QString m_stateText;
    bool m_sendShown = false;
    QString m_rowUnderTest;
};
