#pragma once
// Connects the editor frame to the update-speed dialog; the force-mode check when leaving online
// mode comes with the online functions (RegisterTerminalOnlineServices).

class CQZVChildFrame;

void InstallEditorFrameServices(CQZVChildFrame *frame);
