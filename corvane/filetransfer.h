#pragma once
// File transfer between the PC and the far end in a thread of the library's own: command-
// interpreter file commands on a serial line, TFTP over UDP.

namespace corvane {

// Library end and the last Disconnect: stops running transfers and waits for their threads. With
// connectionClosed a running transfer reports the lost connection before it ends.
void StopFileTransfers(bool connectionClosed = false);
// True unless the login found that the far end takes no binary file commands.
bool MayUseBinaryFileCommandsFlag();

} // namespace corvane
