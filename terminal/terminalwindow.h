#pragma once

#include <QWidget>

class ActivityLog;
class XPContainer;

// The terminal's main window frm_main: its regions and controls.
class TerminalWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TerminalWindow(QWidget* parent = nullptr);
    ~TerminalWindow() override;

private:
    XPContainer* makePanel(const QString& caption, const QRect& geometry);
};
