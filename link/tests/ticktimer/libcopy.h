#pragma once
// The tests' window on the library copy of the tick-timer queue (built with QZV_TICKTIMER_LIBRARY,
// so its header cannot be included next to the program copy's).

#include "platform/wintypes.h"

#include <vector>

namespace libcopy {

int number();
UINT message();
void advance(DWORD now);
// Starts library timer slot (0-7) to call back with value; returns at once.
void start(int slot, DWORD delay, int value);
int stop(int slot);
bool queued(int slot);
// The values called back so far, in order (cleared by takeFired).
std::vector<int> takeFired();
// Runs before every callback of the library copy (tests block on it to prove lock order).
void setCallbackHook(void (*hook)(int value));

} // namespace libcopy
