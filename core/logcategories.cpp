#include "logcategories.h"

// Details at debug are left out unless QT_LOGGING_RULES asks for them.

Q_LOGGING_CATEGORY(lcApp, "quillon.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTerminalLink, "quillon.terminal.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTerminalSerial, "quillon.terminal.serial", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTerminalConfig, "quillon.terminal.config", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTerminalPing, "quillon.terminal.ping", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerLink, "quillon.server.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerAlarm, "quillon.server.alarm", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerMqtt, "quillon.server.mqtt", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServerHistory, "quillon.server.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAdapters, "quillon.adapters", QtInfoMsg)
