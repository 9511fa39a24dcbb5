#pragma once
// Where the wizard's commands go after Finish: the main window, unless a test listens instead.

#include <functional>

void SetFrameCommandSinkForTest(std::function<void(int id)> sink);

// The wizard's command after Finish: to the main window, or to the test's sink.
void SendWizardCommand(int id);
