#pragma once

#include <QtGlobal>

// A port that was free a moment ago on every IPv4 address, loopback included, drawn below the
// kernel's ephemeral range where it has one: a port inside it can be taken by any client's
// connection between the probe and the listen that follows.
quint16 FreeLoopbackPort();
