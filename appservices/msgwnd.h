#pragma once
// Output for the messages window of the programming environment. This build never creates that
// bar, so every function finds none and returns at once; the behaviour with a bar is kept for a
// frame that installs one.

#include "platform/wintypes.h"

#include <string>

// The messages bar as the output functions see it.
class CMessageBar
{
public:
    virtual ~CMessageBar() = default;
    virtual HWND window() const = 0;              // receives JQX4MessageWindowMsg
    virtual void clearText() = 0;                 // also resets the current-line marker and the status pane
    virtual void appendText(const std::string &text, bool keepFormat) = 0;
    virtual void showBar() = 0;
};

// The bar with id 0xE8FF of the main window, or null (always null in this build).
CMessageBar *GetMessageBar();
// A frame that builds a messages bar registers it here (null when it goes).
void SetMessageBar(CMessageBar *bar);

void MsgWndClear();
// Direct output from the UI thread; the formatted length, 0 without a bar.
int MsgWndPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int MsgWndPrintfEx(int ignored, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Output from any thread: the text travels in an atom (cut to 254 characters); the length posted,
// 0 without a bar, for an empty text or when the atom cannot be added.
int MsgWndPost(const char *format, ...) __attribute__((format(printf, 1, 2)));
int MsgWndPostEx(int value, const char *format, ...) __attribute__((format(printf, 2, 3)));
