#include "logcategories.h"

Q_LOGGING_CATEGORY(lcApp, "quillon.app")
Q_LOGGING_CATEGORY(lcTerminalLink, "quillon.terminal.link")
Q_LOGGING_CATEGORY(lcTerminalSerial, "quillon.terminal.serial")
Q_LOGGING_CATEGORY(lcTerminalConfig, "quillon.terminal.config")
Q_LOGGING_CATEGORY(lcTerminalPing, "quillon.terminal.ping")
Q_LOGGING_CATEGORY(lcServerLink, "quillon.server.link")
Q_LOGGING_CATEGORY(lcServerAlarm, "quillon.server.alarm")
Q_LOGGING_CATEGORY(lcServerMqtt, "quillon.server.mqtt")
Q_LOGGING_CATEGORY(lcAdapters, "quillon.adapters")
