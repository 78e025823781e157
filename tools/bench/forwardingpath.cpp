#include "forwardingpath.h"

#include "forwardingbench.h"
#include "framesequence.h"

QByteArray ForwardingPath::wire(int unit, int command) const
{
    return linkFrames ? FrameSequence::linkFrame(unit, command) : FrameSequence::payload(command);
}

qsizetype ForwardingPath::backPerCommand(bool answered) const
{
    constexpr qsizetype REPORT_SIZE = 5; // FA 01 03 unit outcome
    if (linkFrames)
        return REPORT_SIZE;
    return answered ? ForwardingBench::answer().size() : 0;
}
