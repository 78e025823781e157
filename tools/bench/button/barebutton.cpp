#include "barebutton.h"

#include "hexcodec.h"
#include "linkprotocol.h"

#include <QHostAddress>

BareButton::BareButton(quint16 port, QWidget* parent)
    : QWidget(parent), m_button(QStringLiteral("声音1+闪光"), this),
      m_frame(PMakeStrToBin(Make_Command_Str(QStringLiteral("1"), 0)))
{
    setWindowTitle(QStringLiteral("QuillonBenchButton"));
    setFixedSize(BareButtonGeometry::WIDTH, BareButtonGeometry::HEIGHT);
    m_button.setGeometry(0, 0, BareButtonGeometry::WIDTH, BareButtonGeometry::HEIGHT);
    connect(&m_button, &QPushButton::clicked, this, &BareButton::buttonClick);
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

void BareButton::buttonClick()
{
    m_socket.write(m_frame);
    m_socket.flush();
}
