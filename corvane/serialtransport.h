#pragma once
// The serial transport: a termios line on a plain descriptor that feeds the protocol engine, read
// by the application thread's event loop when opened there (as the UDP sockets are), by a thread of
// its own otherwise; writes come straight from the caller's thread.

#include "platform/wintypes.h"

namespace corvane {

bool OpenComPort();
void CloseComPort();
bool WriteComPort(int count, const BYTE *bytes);
// Bytes read (0 when nothing is queued).
int ReadComPort(int maximum, BYTE *buffer);
bool IsComPortOpen();
void SetComBaud(int baud);
int GetComBaud();
// Holds the line in break for 110 ms by the tick count.
void SendComBreak();

} // namespace corvane
