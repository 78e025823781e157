#include "icmppinger.h"

#include "ipping.h"

bool IcmpPinger::PingHost(const QString& address, const QString& payload)
{
    return IP_Ping::PingHost(address, payload);
}
