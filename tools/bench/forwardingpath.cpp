#include "forwardingpath.h"

#include "framesequence.h"

QByteArray ForwardingPath::wire(int unit, int command) const
{
    return linkFrames ? FrameSequence::linkFrame(unit, command) : FrameSequence::payload(command);
}
