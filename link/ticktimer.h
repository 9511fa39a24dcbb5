#pragma once
// The tick-timer queue lives in the platform layer; this name stays for the program's callers.
#include "platform/ticktimer.h"
