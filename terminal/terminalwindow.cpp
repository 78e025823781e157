#include "terminalwindow.h"

#include "appsetup.h"
#include "xpcontainer.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QSize WINDOW_SIZE(758, 496);
} // namespace

TerminalWindow::TerminalWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm_main"));
    SetupMainWindow(this, WINDOW_SIZE);
    makePanel(QStringLiteral("本机网络信息"), QRect(8, 8, 369, 137));
    makePanel(QStringLiteral("服务器端联接信息"), QRect(384, 8, 369, 137));
    makePanel(QStringLiteral("操作提示"), QRect(8, 152, 369, 297));
    makePanel(QStringLiteral("串口设置"), QRect(384, 152, 361, 297));
    auto* save = new QPushButton(QStringLiteral("保存参数"), this);
    save->setObjectName(QStringLiteral("Cmd_Save_Para"));
    save->setGeometry(560, 456, 89, 33);
    auto* exit = new QPushButton(QStringLiteral("关闭系统"), this);
    exit->setObjectName(QStringLiteral("Cmd_Exit"));
    exit->setGeometry(664, 456, 89, 33);
}

TerminalWindow::~TerminalWindow() = default;

XPContainer* TerminalWindow::makePanel(const QString& caption, const QRect& geometry)
{
    auto* panel = new XPContainer(this);
    panel->setCaption(caption);
    panel->setGeometry(geometry);
    return panel;
}
