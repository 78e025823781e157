#include "serverlinkview.h"

#include "ipbox.h"
#include "ipfield.h"
#include "sharedtexts.h"
#include "terminal/serverlink.h"
#include "terminal/terminaltexts.h"
#include "terminallayout.h"
#include "widgets/xp_progressbar.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace TerminalTexts;

namespace {
// Positions inside the panel, in pixels, below its 23-pixel caption band.
const QRect SERVER_IP_LABEL_RECT(12, 36, 88, 21);
const QRect SERVER_IP_RECT(104, 35, 148, 23);
const QRect SERVER_PORT_LABEL_RECT(12, 68, 88, 21);
const QRect SERVER_PORT_RECT(104, 67, 72, 23);
// A reference, so the rectangle is read only when the button is placed; to move the button, change
// TerminalLayout.
const QRect& CONNECT_RECT = TerminalLayout::CONNECT_BUTTON;
const QRect PROGRESS_RECT(12, 104, 341, 17);
} // namespace

ServerLinkView::ServerLinkView(QWidget* panel, ServerLink& engine, QObject* parent)
    : QObject(parent), m_engine(engine)
{
    m_serverIpLabel = new QLabel(SERVER_IP_LABEL, panel);
    m_serverIpLabel->setGeometry(SERVER_IP_LABEL_RECT);
    m_serverIp = new ipBox(panel);
    m_serverIp->setObjectName(QStringLiteral("Server_IP"));
    m_serverIp->setGeometry(SERVER_IP_RECT);
    m_serverIpLabel->setBuddy(m_serverIp);
    m_serverIp->setAccessibleNames(SERVER_IP_LABEL);
    for (int i = 0; i < ipBox::FIELD_COUNT; ++i)
        connect(m_serverIp->field(i), &QLineEdit::textChanged, this,
                &ServerLinkView::addressEdited);

    m_serverPortLabel = new QLabel(SharedTexts::PORT_LABEL, panel);
    m_serverPortLabel->setGeometry(SERVER_PORT_LABEL_RECT);
    m_serverPort = new QLineEdit(panel);
    m_serverPort->setObjectName(QStringLiteral("Server_Port"));
    m_serverPort->setGeometry(SERVER_PORT_RECT);
    m_serverPortLabel->setBuddy(m_serverPort);
    m_serverPort->setAlignment(Qt::AlignCenter);
    QFont bold = m_serverPort->font();
    bold.setBold(true);
    m_serverPort->setFont(bold);
    m_serverPort->setText(m_engine.serverPort());
    connect(m_serverPort, &QLineEdit::textChanged, &m_engine, &ServerLink::setServerPort);

    m_connect = new QPushButton(CONNECT_OFF, panel);
    m_connect->setObjectName(QStringLiteral("Cmd_NIC_Connect"));
    m_connect->setGeometry(CONNECT_RECT);
    connect(m_connect, &QPushButton::clicked, &m_engine, &ServerLink::Cmd_NIC_Connect_Click);

    m_progress = new Xp_ProgressBar(panel);
    m_progress->setObjectName(QStringLiteral("Pro_Net_Connnect"));
    m_progress->setGeometry(PROGRESS_RECT);
    m_progress->setMax(ServerLink::STEP_COUNTER_MAX);
    m_progress->setAccessibleName(PROGRESS_NAME);
    m_progress->hide();

    connect(&m_engine, &ServerLink::changed, this, &ServerLinkView::showState);
    addressEdited();
}

// textChanged() also fires when a program fills the fields, so the engine may receive half-filled
// addresses in between.
void ServerLinkView::addressEdited()
{
    m_engine.setServerAddress(m_serverIp->Address());
}

// Call this before the link goes on: controls added later stay unlocked until the next change of
// the switch.
void ServerLinkView::setLockedWhileOn(const QList<QWidget*>& controls)
{
    m_lockedWhileOn.clear();
    for (QWidget* control : controls)
        m_lockedWhileOn.append(control);
}

const QTimer& ServerLinkView::Tmr_Net_Connect() const
{
    return m_engine.Tmr_Net_Connect();
}

QTcpSocket& ServerLinkView::Winsock_Svr() const
{
    return m_engine.Winsock_Svr();
}

void ServerLinkView::showState()
{
    const bool on = m_engine.isOn();
    m_progress->setValue(m_engine.step());
    m_progress->setVisible(m_engine.isStepShown());
    if (on == m_shownOn)
        return;
    // Stored before the signal goes out, so a listener that causes another changed() does not run
    // the switching part twice.
    m_shownOn = on;
    m_connect->setText(on ? CONNECT_ON : CONNECT_OFF);
    // The port may be corrected and saved once the link is off again.
    m_serverPort->setEnabled(!on);
    for (const QPointer<QWidget>& control : m_lockedWhileOn) {
        if (control)
            control->setEnabled(!on);
    }
    // Sent last, so listeners find the caption and the locks already up to date.
    emit switchedOn(on);
}
