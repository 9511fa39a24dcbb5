#pragma once
// Where the wizard's commands go after Finish: the main window, unless a test listens instead.

#include <functional>

void SetFrameCommandSinkForTest(std::function<void(int id)> sink);
