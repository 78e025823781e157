#pragma once

#include "barebuttongeometry.h"

#include <QPushButton>
#include <QTcpSocket>
#include <QWidget>

// The reference for the server's command buttons: a window that is one button, whose click
// writes one 12-byte command frame to a TCP peer and nothing else.
class BareButton : public QWidget
{
    Q_OBJECT
public:
    explicit BareButton(quint16 port, QWidget* parent = nullptr);

private:
    void buttonClick();

    QPushButton m_button;
    QTcpSocket m_socket;
    QByteArray m_frame;
};
