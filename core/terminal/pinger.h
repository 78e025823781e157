#pragma once

#include <QString>

// The ping before each connection attempt, behind a seam so that window tests can script it.
class Pinger
{
public:
    virtual ~Pinger() = default;
    // True when the host at the dotted-quad address answered one echo carrying payload.
    virtual bool PingHost(const QString& address, const QString& payload) = 0;
};
