#pragma once
// Puts the export and report commands into the configuration document's command hooks and the
// selection dialogs into the export prompts. The program opens this library on the first export
// command and installs them through qzvTerminalExportLayer (resolved by name).

void RegisterTerminalExportServices();
extern "C" void qzvTerminalExportLayer();
