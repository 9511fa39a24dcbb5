#pragma once
// The library's login: probes until a banner answers, the controller's speed change, "L?",
// password and "LB", ending in login state 6.

#include "platform/wintypes.h"

namespace corvane {

// The next probe speed; alternates for a terminal login 57600/9600, for a controller 9600/2400.
int ToggleProbeBaud();

} // namespace corvane
