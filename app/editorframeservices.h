#pragma once
// Connects the editor frame to the online dialogs built above it: the force-mode check when
// leaving online mode and the update-speed dialog.

class CQZVChildFrame;

void InstallEditorFrameServices(CQZVChildFrame *frame);
