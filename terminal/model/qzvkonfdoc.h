#pragma once
// The terminal configuration document: 48 module slots, the system data and trace parameters,
// and, while online, mirrors of what the last upload read from the terminal. A model without
// windows: views listen to viewsUpdated() and call the slot operations and commands.

#include "terminal/model/qzvdocservices.h"

#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

struct ModuleRecord;
struct ParamItem;
struct TraceEntry;
struct QZVUploadJob;

constexpr int kSlotCount = 48;

// Command ids the document handles.
namespace QZVCmd {
constexpr int EditClearAll = 57633;
constexpr int SystemSettings = 40010;
constexpr int DiagnosisTrace = 40009;
constexpr int Terminal = 34088;
constexpr int ActualNominal = 40011;
constexpr int Refresh = 32870;
constexpr int RefreshKey = 42011;
constexpr int CheckConfiguration = 40012;
constexpr int DefaultSettings = 34032;
constexpr int DownloadSettings = 34087;
constexpr int FileSave = 57603;
constexpr int FileSaveAs = 57604;
constexpr int FilePrint = 57607;
constexpr int FilePrintDirect = 57608;
constexpr int FileSendMail = 57612;
constexpr int SaveAsHtml = 34089;
constexpr int SendHtmlReport = 34105;
constexpr int ExportL5K = 34099;
constexpr int ExportL5KMerge = 34101;
constexpr int ExportSiemens = 34108;
constexpr int ExportSiemensMerge = 34109;
constexpr int ExportPowerlink = 34110;
} // namespace QZVCmd

// Indexes of the capability words (nonzero: the terminal offers the function).
namespace QZVCap {
constexpr int Diagnosis = 0, Reserved = 1, Force = 2, FailSafe = 3, Idle = 4, Information = 5, Parameters = 6;
}

// The process-wide online-mode flag (set by the editor frame while the online view is shown).
bool IsOnlineMode();
void SetOnlineMode(bool online);

// The process-wide slot-owner table: entry n is -1 when slot n holds its own module or nothing,
// else the slot of the module that covers slot n.
int *GetSlotOwnerTable();
// Rebuilds an owner table from slots and the catalogue's Child(k) entries.
void RebuildSlotOwnerTable(ModuleRecord *const slots[kSlotCount], int owner[kSlotCount]);

class CQZVKonfDoc : public QObject
{
    Q_OBJECT

public:
    explicit CQZVKonfDoc(QObject *parent = nullptr);
    ~CQZVKonfDoc() override;

    // Document life cycle.
    bool IsModified() const; // always true while online
    void SetModifiedFlag(bool modified = true);
    const std::string &GetPathName() const { return m_pathName; }
    void SetPathName(const std::string &path) { m_pathName = path; }
    void DeleteContents();
    virtual void ResetContents(bool keepUpload);
    bool OnNewDocument();
    // False (document unchanged) for an empty path or a missing file.
    bool OnOpenDocument(const std::string &path);
    // False when the save was refused or failed; the old file then stays as it was.
    bool OnSaveDocument(const std::string &path);
    // Saves and, on success, makes path the document's path and clears the modified flag.
    bool DoSave(const std::string &path);
    // Saves a copy to path without making it the document's path.
    bool SaveCopyAs(const std::string &path);
    void UpdateAllViews();

    // Slots.
    ModuleRecord *GetModule(int slot) const;
    int SetModule(int slot, ModuleRecord *rec);
    int FindInputCollision(int after, int start, int count, int *end = nullptr) const;
    int FindOutputCollision(int after, int start, int count, int *end = nullptr) const;
    int InsertModule(int slot, ModuleRecord *rec);
    int PasteModules(int slot, const std::string &text);
    // The clipboard text of the module that the slot holds or is covered by ("" for none).
    std::string CopyModulesText(int slot) const;
    void DeleteModule(int slot);
    void SetModuleVariant(int slot, int variant);
    void MergeOnlineData(ModuleRecord *uploaded[kSlotCount]);
    int FindMasterSlot() const;
    ModuleRecord *GetMasterModule() const;
    // The bus node when the configuration has exactly one, else null.
    const ModuleRecord *SoleMasterModule() const;
    int CheckConfiguration(int *argument, int *inputBits, int *outputBits) const;
    int ValidateConfiguration(int *argument) const;
    int InsertCatalogModules(int slot);
    // The same with a given selection of catalogue indexes (module first, then covered slots).
    int InsertCatalogModules(int slot, const std::vector<int> &selection);
    // The slot that owns slot (itself when it is not covered); -1 for a slot out of range.
    int GetOwnerSlot(int slot) const;
    // Refreshes the slot-owner table from the slots.
    void RebuildSlotOwners();

    // Property sheets.
    QZVSheetRequest GetModuleSheet(int slot, int startPage) const;
    QZVSheetRequest GetSystemSheet() const;
    void ShowModuleProperties(int slot, int startPage);
    // Properties and System Settings work only once the property sheets are registered
    // (CQZVDocServices::runPropertySheet); until then both commands are disabled.
    static bool PropertySheetsAvailable();

    // Modes.
    int GetFailSafeMode() const;
    void SetFailSafeMode(int mode);
    int GetIdleMode() const;
    void SetIdleMode(int mode);
    int GetForceMode() const { return m_forceMode; }
    void SetForceMode(int mode) { m_forceMode = mode & 3; }

    // Takes over the data of a full upload that is not kept in the slots (used by Refresh and
    // by a save while online).
    void TakeUploadMirrors(QZVUploadJob &job, bool full);

    // Commands.
    bool IsCommandEnabled(int id) const;
    // Why a command is off, for its tool tip; empty when it is on or there is nothing to say.
    std::string CommandDisabledHint(int id) const;
    bool OnCommand(int id); // false when the command is unknown or disabled
    void OnEditClearAll();
    void OnSystemSettings();
    void OnDiagnosisTrace();
    void OnTerminal();
    void OnActualNominal();
    bool OnRefresh();
    // True while Refresh reads the terminal into the emptied document.
    bool IsReadingTerminal() const { return m_readingTerminal; }
    int OnCheckConfiguration(); // the message id shown (4085 when ok)
    void OnDefaultSettings();
    void OnDownloadSettings();
    void OnFilePrint(bool direct);
    // The status pane's address text.
    std::string GetAddressPaneText() const;

    // Data the online functions, views and exports read and change.
    std::uint8_t m_sysData[8] = {};     // SYS_DATA; byte 2: bits 0-1 fail-safe, 4-5 idle mode
    std::uint8_t m_traceParams[8] = {}; // TRACE_PARAMS
    int m_idleModeMirror = -1;
    int m_failSafeModeMirror = -1;
    int m_systemInfo[6] = {};
    std::uint8_t m_systemBlock[128] = {};
    TraceEntry *m_traceEntries[40] = {};
    int m_traceStatus = 0;
    int m_traceWord = 0;
    int m_descriptionCount = 0;
    ParamItem *m_descriptions = nullptr; // owned, FreeParamItemArray
    int m_configCount = 0;
    std::vector<std::uint8_t> m_configData;
    int m_capabilities[7] = {};
    int m_forceMode = 2;
    int m_commentElement = 0; // L5K export
    int m_commentBit = 0;

Q_SIGNALS:
    void viewsUpdated();
    void modifiedChanged(bool modified);
    // Refresh brought a new configuration: online views rebuild their rows.
    void onlineRowsRebuildRequested();
    // A periodic refresh changed the diagnosis or the actual values of a slot's module.
    void diagnosisChanged(int slot);
    void forceValuesChanged(int slot);

private:
    bool allocateWords(ModuleRecord *rec, bool inputs);
    // Takes a module and the records of its covered slots out of the slots into its covered-slot
    // list; reports how many left and right covered slots it took.
    ModuleRecord *liftModule(int slot, int *left, int *right);
    void putBack(int slot, ModuleRecord *rec, int left, int right);
    void freeWithCovered(ModuleRecord *rec);
    void freeSlots();
    void freeUploadMirrors();

    std::string m_pathName;
    bool m_modified = false;
    bool m_readingTerminal = false;
    ModuleRecord *m_slots[kSlotCount] = {};
};
