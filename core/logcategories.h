#pragma once

#include <QLoggingCategory>

// The lasting log's categories, so QT_LOGGING_RULES filters them as Qt users expect.
// Every line a log pane shows, and the details it leaves out, go out through one of these
// with qCInfo (qCDebug for the details of each forwarded command, qCWarning for a failure).
Q_DECLARE_LOGGING_CATEGORY(lcApp)            // quillon.app: start, end, command line
Q_DECLARE_LOGGING_CATEGORY(lcTerminalLink)   // quillon.terminal.link: server link, forwarding
Q_DECLARE_LOGGING_CATEGORY(lcTerminalSerial) // quillon.terminal.serial: ports and unit replies
Q_DECLARE_LOGGING_CATEGORY(lcTerminalConfig) // quillon.terminal.config: Save.ini
Q_DECLARE_LOGGING_CATEGORY(lcTerminalPing)   // quillon.terminal.ping: ICMP rights
Q_DECLARE_LOGGING_CATEGORY(lcServerLink)     // quillon.server.link: listener and connections
Q_DECLARE_LOGGING_CATEGORY(lcServerAlarm)    // quillon.server.alarm: commands and outcomes
Q_DECLARE_LOGGING_CATEGORY(lcServerMqtt)     // quillon.server.mqtt: the broker session and hub
Q_DECLARE_LOGGING_CATEGORY(lcServerHistory)  // quillon.server.history: the history store
Q_DECLARE_LOGGING_CATEGORY(lcAdapters)       // quillon.adapters: the adapter panel
