/*
 * Picks, by linkFrames, the bytes a command puts on the wire and the replies owed for it.
 */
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
