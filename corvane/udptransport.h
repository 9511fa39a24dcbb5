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
// Drops the command datagrams waiting unread in the sockets (answers meant for earlier commands).
void DiscardWaitingDatagrams();

// TFTP: one datagram to the far end's port 69; the socket notifier fills the receive buffer.
bool SendTftpDatagram(const BYTE *bytes, int length);
// Takes the datagram received since the last call, waiting up to waitMs for one to arrive
// (size 0 when none).
int TakeTftpDatagram(BYTE *buffer, int size, int waitMs = 0);
void DiscardTftpDatagram();

} // namespace corvane
