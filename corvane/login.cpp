#include "corvane/login.h"

#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"

#include <atomic>

namespace corvane {

namespace {

// Process-wide and never reset, as the probes of one run go on alternating.
std::atomic<bool> g_probeBaudToggle{false};

} // namespace

int ToggleProbeBaud()
{
    const bool before = g_probeBaudToggle.exchange(!g_probeBaudToggle.load());
    if (conn().loginFlags & LOGIN_TERMINAL)
        return before ? 9600 : 57600;
    return before ? 2400 : 9600;
}

} // namespace corvane
