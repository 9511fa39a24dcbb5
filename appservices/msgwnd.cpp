/*
 * Formats printf-style text and hands it to the installed message bar by one of two routes. Direct
 * output appends to the bar on the calling thread under a shared mutex. Posted output stores the
 * text in a global atom and posts the atom's number to the bar's window, so the posting thread
 * does not touch the bar's text itself. Without a bar, output calls return 0 before any
 * formatting.
 */
#include "appservices/msgwnd.h"

#include "appservices/registeredmessages.h"
#include "platform/atoms.h"
#include "platform/messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<CMessageBar *> g_bar{nullptr};

// Guards the bar's text against concurrent direct output.
std::recursive_mutex &barMutex()
{
    // Recursive, so that a bar which prints again from inside appendText or showBar on the same
    // thread does not block itself.
    static std::recursive_mutex mutex;
    return mutex;
}

// The formatting function's own limit of 1024 output characters.
constexpr std::size_t kFormatLimit = 1024;

std::string formatText(const char *format, va_list args)
{
    char buffer[kFormatLimit + 1];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n <= 0)
        return {};
    // vsnprintf returns the length it wanted, not the length it stored: a result of 3000
    // characters gives n = 3000 and is cut to 1024 here.
    return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), kFormatLimit));
}

int printDirect(bool keepFormat, const char *format, va_list args)
{
    CMessageBar *bar = GetMessageBar();
    if (!bar)
        return 0;
    std::lock_guard lock(barMutex());
    const std::string text = formatText(format, args);
    if (!text.empty())
        bar->appendText(text, keepFormat);
    bar->showBar();
    return static_cast<int>(text.size());
}

int postText(LPARAM value, const char *format, va_list args)
{
    CMessageBar *bar = GetMessageBar();
    if (!bar)
        return 0;
    std::string text = formatText(format, args);
    if (text.empty())
        return 0;
    if (text.size() >= plat::kMaxAtomLength)
        text.resize(plat::kMaxAtomLength - 1);
    const ATOM atom = plat::GlobalAddAtom(text);
    if (!atom)
        return 0;
    // Only a successful post leaves the atom in place for the receiver to read; otherwise it is
    // deleted here, since no message carries its number. The length is returned in both cases.
    const HWND window = bar->window();
    if (!plat::IsWindow(window)
        || !plat::PostMessage(window, RegisterJQX4MessageWindowMsg(), atom, value))
        plat::GlobalDeleteAtom(atom);
    return static_cast<int>(text.size());
}

} // namespace

CMessageBar *GetMessageBar()
{
    return g_bar.load();
}

void SetMessageBar(CMessageBar *bar)
{
    g_bar.store(bar);
}

void MsgWndClear()
{
    CMessageBar *bar = GetMessageBar();
    if (!bar)
        return;
    std::lock_guard lock(barMutex());
    bar->clearText();
}

int MsgWndPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = printDirect(false, format, args);
    va_end(args);
    return n;
}

int MsgWndPrintfEx(int, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = printDirect(true, format, args);
    va_end(args);
    return n;
}

int MsgWndPost(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = postText(0, format, args);
    va_end(args);
    return n;
}

int MsgWndPostEx(int value, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = postText(value, format, args);
    va_end(args);
    return n;
}
