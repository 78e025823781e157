#pragma once

class QAbstractSocket;

// True once the socket's reader has taken every byte its peer sent so far: none waits in the
// kernel's receive queue or in the socket's own buffer. On loopback the kernel holds a sent byte
// as soon as the peer's write returned, so after the peer's waitForBytesWritten this is the
// barrier that says the reader has seen that write, before anything is sent after it.
bool AllBytesRead(const QAbstractSocket& socket);
