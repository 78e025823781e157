/*
 * Passes each new connection's descriptor on in a signal, creating no socket.
 */
#include "server/listensocket.h"

void ListenSocket::incomingConnection(qintptr socketDescriptor)
{
    emit connectionRequest(socketDescriptor);
}
