#pragma once

class QRect;
class QWidget;
class XPContainer;

// The captioned panels of the two windows.
enum class PanelInstance
{
    TerminalNetwork,    // XPContainer1, the adapter panel
    TerminalLog,        // XPContainer3, the activity log
    TerminalServerLink, // XPContainer4, server address, port and progress bar
    TerminalSerial,     // XPContainer5, the alarm rows
    TerminalSerialTest, // Frm_Com_Test
    TerminalSerialSend, // Frm_Com_Send, inside Frm_Com_Test
    ServerParameters,   // XPContainer1, adapter panel and listening port
    ServerAlarm,        // XPContainer2
    ServerSG1,          // Fram_SG1, inside XPContainer2
    ServerSG2,          // Fram_SG2, inside Fram_SG1
    ServerConnections,  // Frm_Work element 1
    ServerLog,          // XPContainer3, the activity log
};

// Gives a panel the object name, caption, theme, colours and style of its place in a window.
// Visibility stays with the window.
void ApplyPanelInstance(XPContainer* panel, PanelInstance instance);
// A new panel in parent with the settings of its instance, at its place.
XPContainer* MakePanel(QWidget* parent, PanelInstance instance, const QRect& geometry);
