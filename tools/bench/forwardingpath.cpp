#include "forwardingpath.h"

#include "framesequence.h"

QByteArray ForwardingPath::wire(int unit, int command) const
{
    return linkFrames ? FrameSequence::linkFrame(unit, command) : FrameSequence::payload(command);
}

int ForwardingPath::backPerCommand(bool answered) const
{
    return linkFrames || answered ? 1 : 0;
}

int ForwardingPath::socketFor(int unit) const
{
    const int own = unit >= 1 && unit <= UNITS ? unitSockets[size_t(unit - 1)] : -1;
    return own >= 0 ? own : socket;
}

QList<int> ForwardingPath::servedUnits() const
{
    QList<int> served;
    for (int unit = 1; unit <= UNITS; ++unit)
        if (units[size_t(unit - 1)])
            served.append(unit);
    return served;
}
