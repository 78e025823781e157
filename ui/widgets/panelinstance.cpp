#include "panelinstance.h"

#include "xpcontainer.h"

#include <QString>
#include <array>
#include <optional>

namespace {
struct InstanceSettings
{
    PanelInstance instance;
    QString objectName;
    QString caption;
    int theme;
    // Own flat back colour that differs from the theme's.
    std::optional<quint32> back;
    int style;
};

constexpr quint32 FLAT_LIGHT_CYAN = 16777152;
constexpr quint32 FLAT_LIGHT_ORANGE = 12640511;
constexpr int STYLE_HEADER = 0;
constexpr int STYLE_NO_HEADER = 1;

// clang-format off
const std::array<InstanceSettings, 12> INSTANCES = {{
    {PanelInstance::TerminalNetwork,    QStringLiteral("XPContainer1"), QStringLiteral("本机网络信息"),       0, {}, STYLE_HEADER},
    {PanelInstance::TerminalLog,        QStringLiteral("XPContainer3"), QStringLiteral("操作提示"),           0, {}, STYLE_HEADER},
    {PanelInstance::TerminalServerLink, QStringLiteral("XPContainer4"), QStringLiteral("服务器端联接信息"),   0, {}, STYLE_HEADER},
    {PanelInstance::TerminalSerial,     QStringLiteral("XPContainer5"), QStringLiteral("串口设置"),           0, FLAT_LIGHT_CYAN, STYLE_HEADER},
    {PanelInstance::TerminalSerialTest, QStringLiteral("Frm_Com_Test"), QStringLiteral("串口测试"),           6, {}, STYLE_HEADER},
    {PanelInstance::TerminalSerialSend, QStringLiteral("Frm_Com_Send"), QStringLiteral("向串口发送指令"),     0, {}, STYLE_HEADER},
    {PanelInstance::ServerParameters,   QStringLiteral("XPContainer1"), QStringLiteral("服务器运行参数设定"), 0, {}, STYLE_HEADER},
    {PanelInstance::ServerAlarm,        QStringLiteral("XPContainer2"), QStringLiteral("报警器操作"),         0, {}, STYLE_HEADER},
    {PanelInstance::ServerSG1,          QStringLiteral("Fram_SG1"),     QStringLiteral(""),                   0, {}, STYLE_NO_HEADER},
    {PanelInstance::ServerSG2,          QStringLiteral("Fram_SG2"),     QStringLiteral("报警器编号选择"),     2, FLAT_LIGHT_ORANGE, STYLE_HEADER},
    {PanelInstance::ServerConnections,  QStringLiteral("Frm_Work_1"),   QStringLiteral("设备连接情况"),       4, {}, STYLE_HEADER},
    {PanelInstance::ServerLog,          QStringLiteral("XPContainer3"), QStringLiteral("操作提示"),           0, {}, STYLE_HEADER},
}};
// clang-format on
} // namespace

void ApplyPanelInstance(XPContainer* panel, PanelInstance instance)
{
    for (const InstanceSettings& settings : INSTANCES) {
        if (settings.instance != instance)
            continue;
        panel->setObjectName(settings.objectName);
        panel->setCaption(settings.caption);
        panel->setTheme(settings.theme);
        if (settings.back) {
            panel->setBackLightColor(*settings.back);
            panel->setBackDarkColor(*settings.back);
        }
        panel->setStyle(settings.style);
        return;
    }
}

XPContainer* MakePanel(QWidget* parent, PanelInstance instance, const QRect& geometry)
{
    auto* panel = new XPContainer(parent);
    ApplyPanelInstance(panel, instance);
    panel->setGeometry(geometry);
    return panel;
}
