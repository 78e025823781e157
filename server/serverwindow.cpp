#include "serverwindow.h"

#include "appsetup.h"
#include "xpcontainer.h"

#include <QPushButton>

namespace {
const QSize WINDOW_SIZE(751, 477);
const QString WINDOW_TITLE = QStringLiteral("QuillonV1.0");
} // namespace

ServerWindow::ServerWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(WINDOW_TITLE);
    SetupMainWindow(this, WINDOW_SIZE);
    makePanel(QStringLiteral("设备连接情况"), QRect(8, 8, 385, 217));
    makePanel(QStringLiteral("操作提示"), QRect(8, 232, 385, 201));
    makePanel(QStringLiteral("服务器运行参数设定"), QRect(400, 8, 345, 161));
    makePanel(QStringLiteral("报警器操作"), QRect(400, 176, 345, 257));
    auto* exit = new QPushButton(QStringLiteral("关闭系统"), this);
    exit->setObjectName(QStringLiteral("Cmd_Exit"));
    exit->setGeometry(656, 440, 89, 33);
}

ServerWindow::~ServerWindow() = default;

XPContainer* ServerWindow::makePanel(const QString& caption, const QRect& geometry)
{
    auto* panel = new XPContainer(this);
    panel->setCaption(caption);
    panel->setGeometry(geometry);
    return panel;
}
