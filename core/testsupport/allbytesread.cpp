#include "allbytesread.h"

#include <QAbstractSocket>
#include <sys/ioctl.h>

bool AllBytesRead(const QAbstractSocket& socket)
{
    int pending = 0;
    return socket.socketDescriptor() >= 0 &&
           ::ioctl(int(socket.socketDescriptor()), FIONREAD, &pending) == 0 && pending == 0 &&
           socket.bytesAvailable() == 0;
}
