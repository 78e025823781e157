#include "serialtestpanel.h"

#include "activitylog.h"
#include "commandbuttons.h"
#include "leadingnumber.h"
#include "panelinstance.h"
#include "serialportmanager.h"
#include "songfont.h"
#include "terminaltexts.h"
#include "xpcontainer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace TerminalTexts;

namespace {
// Positions in pixels: in the test panel, then inside the send panel.
const QRect STATE_RECT(16, 32, 281, 17);
const QRect SEND_PANEL_RECT(24, 56, 313, 185);
const QRect CLOSE_TEST_RECT(232, 248, 105, 33);
const QRect SEND_LABEL_RECT(16, 40, 32, 17);
const QRect TXT_SEND_RECT(48, 32, 257, 21);
const QRect RECEIVE_LABEL_RECT(16, 64, 32, 17);
const QRect REV_DATA_RECT(48, 56, 257, 21);
const QSize COMMAND_SIZE(73, 33);
constexpr std::array<int, 3> COMMAND_X = {16, 120, 224};
constexpr std::array<int, 2> COMMAND_Y = {96, 136}; // buttons 0, 2, 4 and 1, 3, 5
constexpr double TRAFFIC_POINT_SIZE = 10.5;

QFont trafficFont()
{
    return SongFont(TRAFFIC_POINT_SIZE);
}

QLineEdit* trafficField(QWidget* panel, const QString& name, const QRect& geometry)
{
    auto* field = new QLineEdit(panel);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFont(trafficFont());
    field->setGeometry(geometry);
    return field;
}
} // namespace

SerialTestPanel::SerialTestPanel(QWidget* window, const QRect& geometry, ActivityLog& log,
                                 QObject* parent)
    : QObject(parent), m_log(log)
{
    m_testPanel = MakePanel(window, PanelInstance::TerminalSerialTest, geometry);
    m_testPanel->hide();

    m_state = new QLabel(m_testPanel);
    m_state->setObjectName(QStringLiteral("Lab_ComState"));
    m_state->setGeometry(STATE_RECT);

    m_sendPanel = MakePanel(m_testPanel, PanelInstance::TerminalSerialSend, SEND_PANEL_RECT);
    m_sendPanel->hide();

    (new QLabel(SEND_LABEL, m_sendPanel))->setGeometry(SEND_LABEL_RECT);
    m_txtSend = trafficField(m_sendPanel, QStringLiteral("Txt_Send"), TXT_SEND_RECT);
    (new QLabel(RECEIVE_LABEL, m_sendPanel))->setGeometry(RECEIVE_LABEL_RECT);
    m_revData = trafficField(m_sendPanel, QStringLiteral("Rev_Data"), REV_DATA_RECT);

    m_commands = MakeCommandButtons(m_sendPanel, COMMAND_X, COMMAND_Y, COMMAND_SIZE);
    for (int k = 0; k < ALARM_COMMAND_COUNT; ++k)
        connect(m_commands[size_t(k)], &QPushButton::clicked, this,
                [this, k] { Com_Sg_Send_Click(k); });

    m_closeTest = new QPushButton(CLOSE_TEST_CAPTION, m_testPanel);
    m_closeTest->setObjectName(QStringLiteral("Cmd_CloseTest"));
    m_closeTest->setGeometry(CLOSE_TEST_RECT);
    connect(m_closeTest, &QPushButton::clicked, this, &SerialTestPanel::Cmd_CloseTest_Click);

    m_rowUnderTest = new QLineEdit(m_testPanel);
    m_rowUnderTest->setObjectName(QStringLiteral("Txt_Com_Test"));
    m_rowUnderTest->hide();
}

void SerialTestPanel::attach(SerialPortManager& rows)
{
    m_rows = &rows;
    connect(&rows, &SerialPortManager::testRequested, this, &SerialTestPanel::Opt_Com_Sel_Click);
}

QString SerialTestPanel::portText(int row) const
{
    return m_rows->Comb_Com_Num(row)->currentText();
}

int SerialTestPanel::rowUnderTest() const
{
    return int(LeadingWholeNumber(m_rowUnderTest->text()));
}

void SerialTestPanel::Opt_Com_Sel_Click(int row)
{
    if (!m_rows || row < 0 || row >= SerialPortManager::ROW_COUNT)
        return;
    QCheckBox* box = m_rows->Opt_Com_Sel(row);
    if (!box->isChecked())
        return;
    m_testPanel->show();
    m_testPanel->raise();
    m_log.AppendLogLine(LOG_TEST_ENTERED);
    const QString port = portText(row);
    m_log.AppendLogLine(LOG_TEST_OPENING + port + LOG_TEST_OPENING_TAIL);
    box->setChecked(false);
    const SerialPortManager::ErrorClass result = m_rows->Comm_Open(row);
    const QString state =
        TEST_PORT + port + (result == SerialPortManager::CLASS_OPEN ? TEST_OPENED : TEST_FAILED);
    m_state->setText(state);
    m_log.AppendLogLine(LOG_MARK + state);
    m_sendPanel->setVisible(result == SerialPortManager::CLASS_OPEN);
    m_rowUnderTest->setText(QString::number(row));
}

void SerialTestPanel::Com_Sg_Send_Click(int button)
{
    if (!m_rows || button < 0 || button >= ALARM_COMMAND_COUNT)
        return;
    m_txtSend->setText(AlarmCommands()[size_t(button)].storedText);
    const int row = rowUnderTest();
    if (row < 0 || row >= SerialPortManager::ROW_COUNT)
        return;
    m_log.AppendLogLine(LOG_TEST_SEND + portText(row) + LOG_TEST_SEND_DATA + m_txtSend->text() +
                        BRACKET_CLOSE);
    m_rows->Comm_Data_Send(row);
}

void SerialTestPanel::Cmd_CloseTest_Click()
{
    m_testPanel->hide();
    if (m_rows)
        m_rows->CloseRowPort(rowUnderTest());
    m_log.AppendLogLine(LOG_TEST_CLOSED);
}
