#pragma once
// The UDP transport: three datagram sockets made when the library loads (CI on port 991, the
// controller's port 992, TFTP on port 69), read on the loading thread's event loop.

#include "platform/wintypes.h"

namespace corvane {

// On the loading thread at library start and end.
bool CreateUdpSockets();
void DestroyUdpSockets();

bool OpenUdpLink();
void CloseUdpLink();
bool SendUdpCommand(const BYTE *bytes, int length);
// Gives the CI and controller sockets new local ports. The far end answers to the port a request
// came from, so an answer to a request sent before can no longer reach a later one: it goes to a
// port that is closed. False (the old sockets stay) when no socket could be made.
bool RenewCommandSockets();
// Changes with every renewal; a datagram read under an older number was meant for an old port.
unsigned CommandSocketGeneration();

// TFTP: one datagram to the far end's port 69 on the connected socket, read by the transfer
// thread itself.
bool SendTftpDatagram(const BYTE *bytes, int length);
// The next datagram from the far end's port 69, waiting up to waitMs for one (size 0 when none).
int TakeTftpDatagram(BYTE *buffer, int size, int waitMs = 0);
// Drops the datagrams waiting (answers to an earlier transfer).
void DiscardTftpDatagram();

} // namespace corvane
