#pragma once
// The command timer: one node of the library's own tick-timer queue. Its expiry runs under the
// queue's lock, where the engine's lock must not be taken (callers hold the engine's lock while
// they start and stop the timer), so the expiry is handed to the loading thread as a message.

namespace corvane {

void StartLibraryTick();
void StopLibraryTick();

} // namespace corvane
