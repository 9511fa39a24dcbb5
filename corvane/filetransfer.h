#pragma once
// File transfer between the PC and the far end in a thread of the library's own: command-
// interpreter file commands on a serial line, TFTP over UDP.

namespace corvane {

// Library end: stops running transfers and waits for their threads.
void StopFileTransfers();
// True unless the login found that the far end takes no binary file commands.
bool MayUseBinaryFileCommandsFlag();

} // namespace corvane
