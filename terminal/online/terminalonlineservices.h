#pragma once
// Puts the online functions into the hooks of the configuration document, the editor commands and
// the editor frame: the modal upload and download, opening the terminal link with its login, the
// frame's refresh job and the force-mode check. The program opens this library on the first call
// that needs it and installs them through qzvTerminalOnlineLayer (resolved by name).

void RegisterTerminalOnlineServices();
extern "C" void qzvTerminalOnlineLayer();

// The connection string for CQZVTerminalLink::Open, copied into a buffer of 100 characters.
const char *GetTerminalConnectionString();
