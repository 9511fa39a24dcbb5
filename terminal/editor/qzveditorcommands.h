#pragma once
// The editor's settings commands on the configuration document: Default Settings (reset
// parameters, mapping, idle and fail-safe values and system settings to the catalogue's defaults)
// and Download Settings (write them to the connected terminal after checking that it holds the
// same modules), the actual-nominal comparison over an upload, and the update-speed dialog of the
// editor frame.

#include <cstdint>
#include <functional>

class CQZVKonfDoc;
class QWidget;
struct ModuleRecord;
struct QZVUploadJob;

// What Download Settings asks of the modal download of the online functions.
struct QZVDownloadRequest
{
    std::uint32_t operationMask = 0;
    int moduleIndex = -1;                   // 48: all modules, -1: none
    ModuleRecord *const *modules = nullptr; // the document's 48 slots when moduleIndex is 48
    const std::uint8_t *sysData = nullptr;  // SYS_DATA
    const std::uint8_t *traceParams = nullptr;
    bool autoClose = true;
};

class CQZVEditorCommands
{
public:
    // Download operation masks by choice.
    static constexpr std::uint32_t kMaskParameters = 0x1000004;   // module parameters, counter objects
    static constexpr std::uint32_t kMaskIdleFailSafe = 0x120000;  // idle table, fail-safe table
    static constexpr std::uint32_t kMaskSystem = 0x2010;          // system parameters, trace definitions

    // Runs the modal download; true when it ended with OK.
    using DownloadHook = std::function<bool(CQZVKonfDoc &doc, const QZVDownloadRequest &request)>;

    // Hooks Default Settings into the document and, unless the application set its own, the
    // update-speed dialog into the editor frame.
    static void Install();
    // The online functions hand in their download; Download Settings is offered only while set.
    static void SetDownloadHook(DownloadHook hook);
    static const DownloadHook &GetDownloadHook();

    static void OnDefaultSettings(CQZVKonfDoc &doc, QWidget *parent = nullptr);
    static void DefaultSettings(CQZVKonfDoc &doc, bool parameters, bool mapping, bool idleFailSafe, bool system);
    static void OnDownloadSettings(CQZVKonfDoc &doc, QWidget *parent = nullptr);
    static bool DownloadSettings(CQZVKonfDoc &doc, bool parameters, bool idleFailSafe, bool system);
    // The comparison dialog over the records of a full upload; true after Apply. Records taken
    // into the document are nulled in the job, the rest stay the caller's.
    static bool RunComparison(CQZVKonfDoc &doc, QZVUploadJob &job, QWidget *parent = nullptr);
    // The update-speed dialog over *interval; true on OK with the new value.
    static bool RunUpdateSpeedDialog(int *interval, QWidget *parent = nullptr);
};
