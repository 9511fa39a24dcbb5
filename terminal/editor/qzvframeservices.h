#pragma once
// What the editor frame needs of the subsystems built on top of it: the online view, the
// background upload of the periodic refresh, the online windows and dialogs. The application
// fills these at start-up; an unset hook means the piece is not there (nothing is faked).

#include "platform/wintypes.h"

#include <functional>
#include <memory>

class CQZVKonfDoc;
class QWidget;
struct ModuleRecord;

// One background upload without a window (module diagnosis and process data of all modules).
// It reports its end by posting "QZVUploadWindowMsgComplete" to the notify target.
class CQZVTerminalJob
{
public:
    virtual ~CQZVTerminalJob() = default;
    // False when the job cannot start.
    virtual bool Start(HWND notify) = 0;
    // One CI reply (the atom is consumed).
    virtual LRESULT OnReply(WPARAM wParam, LPARAM lParam) = 0;
    // The 48 uploaded records; the caller takes them over.
    virtual ModuleRecord **Modules() = 0;
};

struct CQZVFrameServices
{
    static CQZVFrameServices &instance();

    // The online view of the lower pane.
    std::function<QWidget *(CQZVKonfDoc &doc, QWidget *parent)> createOnlineView;
    // The graphic terminal view of the upper pane.
    std::function<QWidget *(CQZVKonfDoc &doc, QWidget *parent)> createGraphView;
    // A refresh job for module index 48 with the given operation mask.
    std::function<std::unique_ptr<CQZVTerminalJob>(unsigned mask)> createTerminalJob;
    // Ends the modeless trace and terminal dialogs and an open terminal property sheet (with its
    // bitcode and hex dialogs); true when a sheet was open and had to be ended.
    std::function<bool()> closeOnlineWindows;
    // Modal upload of the force mode: true with the mode on success.
    std::function<bool(int *forceMode)> uploadForceMode;
    // Modal download of force mode 0; true on success.
    std::function<bool()> disableForceMode;
    // The update-speed dialog: true on OK with the new interval.
    std::function<bool(int *interval)> runUpdateSpeedDialog;
};
