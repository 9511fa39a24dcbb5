#pragma once
// Puts the export and report commands into the configuration document's command hooks and the
// selection dialogs into the export prompts. The application calls it once at start-up.

void RegisterTerminalExportServices();
