#pragma once

#include <QWidget>

class ActivityLog;
class XPContainer;

// The server's main window frm_main: its regions and controls.
class ServerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ServerWindow(QWidget* parent = nullptr);
    ~ServerWindow() override;

private:
    XPContainer* makePanel(const QString& caption, const QRect& geometry);
};
