#include "serialtestpanel.h"

#include "accessibility.h"
#include "commandbuttons.h"
#include "latesttext.h"
#include "serialrowsview.h"
#include "songfont.h"
#include "terminal/serialportmanager.h"
#include "terminal/serialtestmode.h"
#include "terminal/terminaltexts.h"
#include "widgets/panelinstance.h"
#include "widgets/xpcontainer.h"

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
// Starts 7 pixels below the send panel, which ends at 56 + 185 = 241, and shares its right edge:
// 232 + 105 = 24 + 313 = 337.
const QRect CLOSE_TEST_RECT(232, 248, 105, 33);
const QRect SEND_LABEL_RECT(16, 40, 32, 17);
const QRect TXT_SEND_RECT(48, 32, 257, 21);
const QRect RECEIVE_LABEL_RECT(16, 64, 32, 17);
const QRect REV_DATA_RECT(48, 56, 257, 21);
const QSize COMMAND_SIZE(73, 33);
// The last column ends at 224 + 73 = 297 and the lower row at 136 + 33 = 169, inside the send
// panel's 313 by 185 pixels.
constexpr std::array<int, 3> COMMAND_X = {16, 120, 224};
constexpr std::array<int, 2> COMMAND_Y = {96, 136}; // buttons 0, 2, 4 and 1, 3, 5
constexpr double TRAFFIC_POINT_SIZE = 10.5;

QFont TrafficFont()
{
    return SongFont(TRAFFIC_POINT_SIZE);
}

QLineEdit* TrafficField(QWidget* panel, const QString& name, const QRect& geometry)
{
    auto* field = new QLineEdit(panel);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFont(TrafficFont());
    field->setGeometry(geometry);
    return field;
}
} // namespace

SerialTestPanel::SerialTestPanel(QWidget* window, const QRect& geometry, SerialTestMode& engine,
                                 SerialPortManager& rows, QObject* parent)
    : QObject(parent), m_engine(engine), m_rows(rows)
{
    m_testPanel = MakePanel(window, PanelInstance::TerminalSerialTest, geometry);
    m_testPanel->hide();

    m_state = new QLabel(m_testPanel);
    m_state->setObjectName(QStringLiteral("Lab_ComState"));
    m_state->setGeometry(STATE_RECT);
    ShowStatusLine(m_state, QString());

    m_sendPanel = MakePanel(m_testPanel, PanelInstance::TerminalSerialSend, SEND_PANEL_RECT);
    m_sendPanel->hide();

    auto* sendLabel = new QLabel(SEND_LABEL, m_sendPanel);
    sendLabel->setGeometry(SEND_LABEL_RECT);
    m_txtSend = TrafficField(m_sendPanel, QStringLiteral("Txt_Send"), TXT_SEND_RECT);
    sendLabel->setBuddy(m_txtSend);
    auto* receiveLabel = new QLabel(RECEIVE_LABEL, m_sendPanel);
    receiveLabel->setGeometry(RECEIVE_LABEL_RECT);
    m_revData = TrafficField(m_sendPanel, QStringLiteral("Rev_Data"), REV_DATA_RECT);
    receiveLabel->setBuddy(m_revData);

    m_commands = MakeCommandButtons(m_sendPanel, COMMAND_X, COMMAND_Y, COMMAND_SIZE);
    for (int k = 0; k < ALARM_COMMAND_COUNT; ++k)
        connect(m_commands[size_t(k)], &QPushButton::clicked, this,
                [this, k] { m_engine.Com_Sg_Send_Click(k); });

    m_closeTest = new QPushButton(CLOSE_TEST_CAPTION, m_testPanel);
    m_closeTest->setObjectName(QStringLiteral("Cmd_CloseTest"));
    m_closeTest->setGeometry(CLOSE_TEST_RECT);
    connect(m_closeTest, &QPushButton::clicked, &m_engine, &SerialTestMode::Cmd_CloseTest_Click);

    m_rowUnderTest = new QLineEdit(m_testPanel);
    m_rowUnderTest->setObjectName(QStringLiteral("Txt_Com_Test"));
    m_rowUnderTest->hide();

    connect(&m_engine, &SerialTestMode::changed, this, &SerialTestPanel::showState);
    // Shown at most every few milliseconds, the latest last, while the panel shows.
    m_sendShown = new LatestText(m_txtSend);
    m_revShown = new LatestText(m_revData);
}

void SerialTestPanel::followTraffic(bool follow)
{
    if (follow == bool(m_sendFollows))
        return;
    if (!follow) {
        // With no receiver the rows do not even make the received bytes' hex text.
        disconnect(m_sendFollows);
        disconnect(m_revFollows);
        m_sendFollows = {};
        m_revFollows = {};
        return;
    }
    m_sendShown->showAtOnce(m_rows.sendText());
    m_revShown->showAtOnce(m_rows.revData());
    m_sendFollows =
        connect(&m_rows, &SerialPortManager::sendTextChanged, m_sendShown, &LatestText::show);
    m_revFollows =
        connect(&m_rows, &SerialPortManager::revDataChanged, m_revShown, &LatestText::show);
}

// Call once per view: a second call would connect the signal again and start the mode twice per
// click. The view is kept as a plain pointer and must outlive its use here.
void SerialTestPanel::attach(SerialRowsView& rows)
{
    m_rowsView = &rows;
    connect(&rows, &SerialRowsView::testRequested, this, &SerialTestPanel::Opt_Com_Sel_Click);
}

// Unticks the box first, so that it acts like a push button: testRequested() comes only from a
// click into the ticked state, and a box left ticked would need two clicks to start the next test.
// setChecked() emits no clicked(), so this does not count as another click.
void SerialTestPanel::Opt_Com_Sel_Click(int row)
{
    if (m_rowsView)
        m_rowsView->Opt_Com_Sel(row)->setChecked(false);
    m_engine.Opt_Com_Sel_Click(row);
}

void SerialTestPanel::showState()
{
    if (m_engine.isActive() && m_testPanel->isHidden()) {
        m_testPanel->show();
        m_testPanel->raise();
    } else if (!m_engine.isActive()) {
        m_testPanel->hide();
    }
    followTraffic(m_engine.isActive());
    // The covered rows leave the focus chain: Tab must not reach controls the eye cannot see.
    if (m_rowsView)
        m_rowsView->setCovered(m_engine.isActive());
    ShowStatusLine(m_state, m_engine.stateText());
    // The send panel keeps what the last test showed until the next test decides.
    if (!m_engine.stateText().isEmpty())
        m_sendPanel->setVisible(m_engine.isSendShown());
    m_rowUnderTest->setText(m_engine.rowUnderTestText());
}
