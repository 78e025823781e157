#pragma once

#include "terminal/pinger.h"

// The real ping: one ICMP echo through IP_Ping, blocking for up to its timeout.
class IcmpPinger : public Pinger
{
public:
    bool PingHost(const QString& address, const QString& payload) override;
};
