#pragma once

class QAbstractSocket;

// Every link socket sends each small frame at once and notices a dead peer by itself.
constexpr int KEEPALIVE_IDLE = 10;    // seconds without traffic before the first probe
constexpr int KEEPALIVE_INTERVAL = 5; // seconds between probes
constexpr int KEEPALIVE_PROBES = 3;   // unanswered probes before the connection fails
// Keepalive stays silent while sent data waits for its acknowledgement; the user timeout gives
// that case the keepalive's own budget, so a dead peer is dropped within it either way.
constexpr int USER_TIMEOUT_MS = (KEEPALIVE_IDLE + KEEPALIVE_INTERVAL * KEEPALIVE_PROBES) * 1000;

// Low delay, keepalive and user timeout; call once the socket has its descriptor (connected or
// accepted).
void ConfigureLinkSocket(QAbstractSocket* socket);
// A close made by the program itself: raises no close or error event.
void CloseQuietly(QAbstractSocket* socket);
