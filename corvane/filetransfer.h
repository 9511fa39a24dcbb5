#pragma once
// File transfer between the PC and the far end in a thread of the library's own: command-
// interpreter file commands on a serial line, TFTP over UDP.

namespace corvane {

// Library end and the last Disconnect: stops running transfers and waits for their threads. With
// connectionClosed a running transfer reports the lost connection before it ends.
void StopFileTransfers(bool connectionClosed = false);
// The serial line hung up: a running serial transfer ends with "connection lost" even when none of
// its commands was waiting (the reader thread calls this; it does not wait for the transfer).
void SerialLineLost();
// True unless the login found that the far end takes no binary file commands.
bool MayUseBinaryFileCommandsFlag();

} // namespace corvane
