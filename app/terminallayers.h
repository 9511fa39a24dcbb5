#pragma once
// The online functions (uploads and downloads over the terminal link, property sheets, the online
// view, the trace and terminal dialogs) and the exports live in libraries of their own
// (qzv_terminalonline, qzv_terminalexport). The first window needs neither, so the hooks they fill
// get forwarding entries here: the first call that needs a layer opens it, the layer installs its
// own entries in their place, and the call goes on to them. Command states are answered without
// opening a layer.

#include <string>

enum class TerminalLayer { Online, Export };

// Puts the forwarding entries into the hooks (the application's start). A layer that was opened
// before installs its own entries again on its next use.
void InstallTerminalLayerEntries();

// Opens the layer (once) and has it install its entries; false when it cannot be opened, and then
// the user was told why, once.
bool OpenTerminalLayer(TerminalLayer layer);

// Whether the layer's own entries are installed.
bool IsTerminalLayerOpen(TerminalLayer layer);

// Another file to open the layer from (tests); empty: the one beside this library. Forgets a
// failure to open it.
void SetTerminalLayerFile(TerminalLayer layer, const std::string &path);
