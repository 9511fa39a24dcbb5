#pragma once
// Shared helpers of the application shell: window positions in the profile, the program's time
// base, starting outside programs, error-text files, version texts, paths and the clipboard.

#include "platform/wintypes.h"

#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWindow;

// --- Window positions (profile section WindowPos) -------------------------------------------
// The main window's frame rectangle and client size; the application sets it up at start-up.
struct MainWindowGeometry
{
    QRect frame;
    QSize client;
};
void SetMainWindowGeometrySource(std::function<std::optional<MainWindowGeometry>()> source);

// rect is the window's frame in screen coordinates (child: in its parent's client area).
void SaveWindowPosRect(const QRect &rect, bool child, const char *name);
// The rectangle to apply, or nothing when the stored value is missing or lies off-screen.
std::optional<QRect> RestoreWindowPosRect(bool child, const char *name);

// For any widget type: saves or restores its geometry under name.
template <class Widget>
void SaveWindowPos(Widget *window, const char *name)
{
    SaveWindowPosRect(window->isWindow() ? window->frameGeometry() : window->geometry(), !window->isWindow(), name);
}
template <class Widget>
void RestoreWindowPos(Widget *window, const char *name)
{
    if (const auto rect = RestoreWindowPosRect(!window->isWindow(), name)) {
        window->move(rect->topLeft());
        window->resize(rect->size());
        window->raise();
        window->show();
    }
}

// --- Time base: 64-bit seconds since 1970 with the user's time-zone corrections --------------
void InitTimeBias();
int IsWindowsNT();
std::int64_t GetCurrentTime64();
std::int64_t GetFileTime64(const std::string &path);
int GetFileSizeAndTime(const std::string &path, int *size, std::int64_t *modified);
// False when the time cannot be set.
bool SetFileTime64(const std::string &path, std::int64_t time);
std::int64_t MakeControllerTime64(int year, int month, int day, int hour, int minute, int second);
// Tests start over after changing the settings.
void ResetTimeBiasForTest();

// --- Processes -----------------------------------------------------------------------------
// What RunProcess needs of the application object to close and reopen the project.
struct RunProcessProjectHooks
{
    std::function<bool()> isOpen;
    std::function<std::string()> name;
    std::function<bool()> close;                  // false when the user cancelled
    std::function<void(const std::string &)> open;
    std::function<QWindow *()> mainWindow;        // null when there is none
};
void SetRunProcessProjectHooks(RunProcessProjectHooks hooks);

constexpr DWORD kStillActive = 259;
int RunProcess(DWORD *result, std::string *errorText, const char *program, const char *parameters, bool wait,
               bool reloadProject, int showCommand, bool minimiseMainWindow);
int PumpWaitingMessages();

// Opens a file with the desktop's application for its type, as the shell's open verb does: 0 when
// it was handed over, else the shell's failure code (2 file not found, 3 folder not found, 31 no
// application for the file). path is UTF-8.
int ShellOpenFile(const std::string &path);
// What hands a file to the desktop (tests record instead); false when nothing takes it. Returns the
// previous one; an empty one restores the desktop's.
using ShellFileOpener = std::function<bool(const std::string &path)>;
ShellFileOpener SetShellFileOpener(ShellFileOpener opener);

// --- Error texts ---------------------------------------------------------------------------
int LookupErrorText(const char *fileName, int code, std::string *text);
int GetCommErrorText(int kind, int code, std::string *text);

// Last-write time of a file as local MS-DOS time (out[0]) and date (out[1]); 0 when it is missing.
int GetFileDosTime(WORD out[2], const std::string &path);

// --- Other ---------------------------------------------------------------------------------
// The product-version text of a file's version record ("QZV-VKW 4.2.0.17"); "UNKNOWN" without.
std::string GetProductVersion(const std::string &filePath);
// The full, canonical path of an existing file; false (out emptied) when it does not exist.
int ResolveShellPath(const std::string &path, std::string *out);
// The first visible top-level window of the process, or null.
QWindow *FindOwnMainWindow();
// Sum of the bytes taken as signed 8-bit values.
int ByteSum(const unsigned char *bytes, int length);
// Plain text to the clipboard (Windows-1252 bytes); a null text only empties it.
int CopyTextToClipboard(const char *text);
