#pragma once
// Installs the terminal configuration model as the provider of a new project's YKVX defaults.

void InstallNewProjectTerminalDefaults();
