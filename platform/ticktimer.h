#pragma once
// The tick-timer queue: many cheap one-shot timers on one delta list, driven by a 55 ms tick.
//
// This source is compiled twice: into the platform library for the program (a node posts the
// queue's tick message to a window) and, with QZV_TICKTIMER_LIBRARY, into the access library (a
// node calls a function), which carries a copy of its own.
// The library copy lives in namespace corvanetick, so the two copies share no symbol and no state;
// each takes the first free number n for its mutex "JQXVJQDTimerMutex n" and its message
// "JQXVJQDTimerWindowMsg n".
//
// Lock rule: the list lock is held only while the list changes. Due nodes are marked expired under
// it, but their message is posted and their callback called after it has been released, so a
// callback may take another lock (the library's) even while another thread that holds that lock
// is starting or stopping a timer.

#include "platform/export.h"
#include "platform/wintypes.h"

#ifdef QZV_TICKTIMER_LIBRARY
namespace corvanetick {
#endif

using TickTimerCallback = void (*)(int value);

class QZVPLATFORM_EXPORT CTickTimer
{
public:
    CTickTimer();
    ~CTickTimer();
    CTickTimer(const CTickTimer &) = delete;
    CTickTimer &operator=(const CTickTimer &) = delete;

#ifdef QZV_TICKTIMER_LIBRARY
    void Start(DWORD delay, TickTimerCallback callback, int value);
#else
    // At expiry the tick message goes to window with value as its first parameter and 0 as its second.
    void Start(DWORD delay, HWND window, int value);
#endif
    // 1 when the node was waiting and has been removed, 0 otherwise.
    int Stop();

    bool IsQueued() const;
    bool IsExpired() const;
    DWORD GetDelay() const { return m_delay; }

    static constexpr int kQueued = 1;
    static constexpr int kExpired = 2;
    static constexpr int kDue = 4; // taken off the list by an advance, delivery under way

private:
    void Arm();
    void Insert();
    void Expire();

    friend struct TickTimerQueue;

    CTickTimer *m_next = nullptr;
    DWORD m_remaining = 0;
    int m_flags = 0;
    DWORD m_delay = 0;
    HWND m_window = nullptr;
    DWORD m_thread = 0;
    int m_value = 0;
    TickTimerCallback m_callback = nullptr;
};

// The 55 ms tick on the calling thread's event loop (a QTimer).
QZVPLATFORM_EXPORT void StartTickTimers();
QZVPLATFORM_EXPORT void StopTickTimers();
#ifdef QZV_TICKTIMER_LIBRARY
// Frees the queue and its mutex when the library ends; no timer of the copy may be used after it.
void FreeTickTimers();
#endif
// Advances the list to GetTickCount(); worker threads call it in their loops.
QZVPLATFORM_EXPORT void TickTimerAdvance();
QZVPLATFORM_EXPORT UINT GetTickTimerMessage();
QZVPLATFORM_EXPORT void AdvanceTickTimers(DWORD now);
// The n of this copy's mutex and message names.
QZVPLATFORM_EXPORT int GetTickTimerNumber();

#ifdef QZV_TICKTIMER_LIBRARY
} // namespace corvanetick
#endif
