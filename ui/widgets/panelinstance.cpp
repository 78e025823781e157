/*
 * Holds the fixed settings of the panels in one table and copies a row onto an XPContainer.
 * ApplyPanelInstance looks up the row and sets it on an existing panel, and MakePanel creates a
 * panel, applies its row and places it. The table is constant, so the same instance can be applied
 * to several panels.
 */
#include "widgets/panelinstance.h"

#include "sharedtexts.h"
#include "widgets/xpcontainer.h"

#include <QString>
#include <array>
#include <optional>

using namespace SharedTexts;

namespace {
struct InstanceSettings
{
    // This is the lookup key. The object name would not do, as XPContainer1 and XPContainer3 each
    // occur in a terminal row and a server row.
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
    {PanelInstance::TerminalNetwork,    QStringLiteral("XPContainer1"), PANEL_TERMINAL_NETWORK,       0, {}, STYLE_HEADER},
    {PanelInstance::TerminalLog,        QStringLiteral("XPContainer3"), PANEL_LOG,                    0, {}, STYLE_HEADER},
    {PanelInstance::TerminalServerLink, QStringLiteral("XPContainer4"), PANEL_TERMINAL_SERVER_LINK,   0, {}, STYLE_HEADER},
    {PanelInstance::TerminalSerial,     QStringLiteral("XPContainer5"), PANEL_TERMINAL_SERIAL,        0, FLAT_LIGHT_CYAN, STYLE_HEADER},
    {PanelInstance::TerminalSerialTest, QStringLiteral("Frm_Com_Test"), PANEL_TERMINAL_SERIAL_TEST,   6, {}, STYLE_HEADER},
    {PanelInstance::TerminalSerialSend, QStringLiteral("Frm_Com_Send"), PANEL_TERMINAL_SERIAL_SEND,   0, {}, STYLE_HEADER},
    {PanelInstance::ServerParameters,   QStringLiteral("XPContainer1"), PANEL_SERVER_PARAMETERS,      0, {}, STYLE_HEADER},
    {PanelInstance::ServerAlarm,        QStringLiteral("XPContainer2"), PANEL_SERVER_ALARM,           0, {}, STYLE_HEADER},
    {PanelInstance::ServerSG1,          QStringLiteral("Fram_SG1"),     QStringLiteral(""),           0, {}, STYLE_NO_HEADER},
    {PanelInstance::ServerSG2,          QStringLiteral("Fram_SG2"),     PANEL_SERVER_UNITS,           2, FLAT_LIGHT_ORANGE, STYLE_HEADER},
    {PanelInstance::ServerConnections,  QStringLiteral("Frm_Work_1"),   PANEL_SERVER_CONNECTIONS,     4, {}, STYLE_HEADER},
    {PanelInstance::ServerLog,          QStringLiteral("XPContainer3"), PANEL_LOG,                    0, {}, STYLE_HEADER},
}};
// clang-format on
} // namespace

// Takes the first row that matches. The table has a row for each value of PanelInstance; a value
// added without one would leave the panel silently unchanged.
void ApplyPanelInstance(XPContainer* panel, PanelInstance instance)
{
    for (const InstanceSettings& settings : INSTANCES) {
        if (settings.instance != instance)
            continue;
        panel->setObjectName(settings.objectName);
        panel->setCaption(settings.caption);
        panel->setTheme(settings.theme);
        // This follows setTheme so that the panel's own colour is set last. Light and dark get the
        // same value, and without a value here the theme's colours stay.
        if (settings.back) {
            panel->setBackLightColor(*settings.back);
            panel->setBackDarkColor(*settings.back);
        }
        panel->setStyle(settings.style);
        return;
    }
}

// The panel is handed to parent, so the returned pointer is for use and not for deleting. The
// geometry is in the parent's coordinates.
XPContainer* MakePanel(QWidget* parent, PanelInstance instance, const QRect& geometry)
{
    auto* panel = new XPContainer(parent);
    ApplyPanelInstance(panel, instance);
    panel->setGeometry(geometry);
    return panel;
}
