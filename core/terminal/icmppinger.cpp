/*
 * Forwards each ping to IP_Ping and returns its answer unchanged.
 */
#include "terminal/icmppinger.h"

#include "terminal/ipping.h"

bool IcmpPinger::PingHost(const QString& address, const QString& payload)
{
    return IP_Ping::PingHost(address, payload);
}
