#pragma once
// The services the configuration document needs from subsystems built on top of it (message box,
// terminal uploads, property sheets, online dialogs, comparison, exports, printing, catalogue bar).
// They fill these hooks at start-up; a command whose hook is empty is unavailable, never faked.

#include <functional>
#include <map>
#include <string>
#include <vector>

class CQZVKonfDoc;
struct QZVUploadJob;
struct TraceEntry;

// Message box types and answers, with the values of the Windows message box.
namespace QZVMsg {
constexpr unsigned Ok = 0x0;
constexpr unsigned OkCancel = 0x1;
constexpr unsigned YesNo = 0x4;
constexpr unsigned IconStop = 0x10;
constexpr unsigned IconExclamation = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
} // namespace QZVMsg

// Pages of the terminal property sheets, in the order the document adds them.
enum class QZVPage { Module, Kvr, Parameters, Diagnosis, Force, Idle, FailSafe, Condition, Info, Trace, Test, Access };

struct QZVSheetRequest
{
    std::string caption;
    std::vector<QZVPage> pages;
    int startPage = 0;
    int slot = -1;           // -1: the system sheet
    bool online = false;
    int busNodeCatalog = -1; // offline system parameters: the bus node's catalogue index
};

class CQZVDocServices
{
public:
    static CQZVDocServices &instance();

    // Shows a message (type from QZVMsg); returns the answer. Unset: nothing is shown, IdOk.
    std::function<int(const std::string &text, unsigned type)> messageBox;
    // Runs the modal upload dialog; true when every selected step succeeded.
    std::function<bool(QZVUploadJob &job)> runUpload;
    // Opens the terminal link and logs in (true on success); closes it.
    std::function<bool()> openTerminal;
    std::function<void()> closeTerminal;
    // Runs a module's or the system's property sheet modally.
    std::function<void(CQZVKonfDoc &doc, const QZVSheetRequest &request)> runPropertySheet;
    // Show (creating when needed) the modeless trace and terminal dialogs.
    std::function<void(CQZVKonfDoc &doc)> showTraceDialog;
    std::function<void(CQZVKonfDoc &doc)> showTerminalDialog;
    // The actual-nominal comparison dialog over an upload.
    std::function<void(CQZVKonfDoc &doc, QZVUploadJob &job)> runComparison;
    // Default Settings and Download Settings commands.
    std::function<void(CQZVKonfDoc &doc)> defaultSettings;
    std::function<void(CQZVKonfDoc &doc)> downloadSettings;
    // Printing of the configuration (direct: no print dialog).
    std::function<void(CQZVKonfDoc &doc, bool direct)> print;
    // The catalogue bar's selection: catalogue indexes (no end mark); empty without bar or selection.
    std::function<std::vector<int>()> catalogSelection;
    // Frees a trace entry handed over by an upload.
    std::function<void(TraceEntry *entry)> freeTraceEntry;

    // Export and report commands (34089, 34105, 34099, 34101, 34108, 34109, 34110).
    struct Command
    {
        std::function<void(CQZVKonfDoc &doc)> run;
        std::function<bool(const CQZVKonfDoc &doc)> enabled; // unset: the document's own rule
        // Why the command is off, for its tool tip (empty, or unset: nothing to explain).
        std::function<std::string()> disabledHint;
    };
    std::map<int, Command> exportCommands;
    // The folder last chosen in the exports' folder browser; the next browser starts there.
    std::string exportFolder;

    int showMessage(const std::string &text, unsigned type) const;
    // Frees what an upload handed over and its receiver did not take: records, descriptions and
    // trace entries (through freeTraceEntry).
    void freeUpload(QZVUploadJob &job) const;
};
