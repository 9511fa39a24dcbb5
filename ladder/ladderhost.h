#pragma once
// What the ladder library needs of the project model: operand conversion and checks, comments,
// keyword translation and a few user texts. The program installs its own host; without one the
// library uses this base, which knows the canonical operand notation only and no allocation list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ladder {

struct ModuleSignature;
struct LBitmap;
class WatchLine;

// What the editor hands the project model when a name typed into a field is to be inserted as a
// symbol: the text (cut at the first "[" and "."), and for a module call's instance the box's name.
struct SymbolRequest
{
    std::string name;
    std::string boxName;
    std::string operand;   // the field's text; the model may rewrite it
    std::string comment;
    std::string typeName;
    std::string initialValue;
    std::string scope;
    int32_t kind = 0;
    int32_t fieldFlags = 0;
    int32_t networkIndex = -1;
    int32_t result = 0;
};

// The window that shows the monitored values of a program (the online view).
class MonitoringWindow
{
public:
    virtual ~MonitoringWindow() = default;
    // The window's answer to a message; message 1230 carries a watch line that is being destroyed.
    virtual int SendMessage(int message, WatchLine *line) = 0;
};

class LadderHost
{
public:
    virtual ~LadderHost() = default;

    // The online flag of the document that owns a network; 0 for none (-1).
    virtual int IsDocumentOnline(intptr_t document) const;
    // 1 for an absolute operand in canonical form, with its display text in the user's set.
    virtual int HostParseOperand(std::string_view canonical, std::string *display, int *word, int *bit, int *subBit,
                                 int *type) const;
    // 1 when the text is an absolute operand in any mnemonic set, with its canonical text.
    virtual int HostNormalizeOperand(std::string_view text, std::string *canonical) const;
    // 0 for a bit operand, 1 otherwise.
    virtual int IsWordOperand(std::string_view text) const;
    virtual int IsKnownOperand(std::string_view text) const;
    // The tooltip comment of an operand ("'" + ...); nonzero when it holds more than the apostrophe.
    virtual int GetOperandComment(std::string_view text, std::string *out) const;
    virtual std::string KeywordToDisplay(std::string_view internal) const;
    virtual std::string KeywordFromDisplay(std::string_view display) const;
    virtual std::string LoadTempString(int id) const;
    // The placeholder label of a new jump ("<Label>").
    virtual std::string GetLabelText() const;
    // The signature of the module POU a box name calls, or null (no such module, no signature).
    // The base asks the process-wide POU list, which builds units from the module information.
    virtual const ModuleSignature *FindModuleSignature(std::string_view name) const;
    // The comment of the module POU a box name calls; empty when there is none.
    virtual std::string GetModuleComment(std::string_view name) const;
    // For a CMP or CFM call of a project module: its information file and comment.
    virtual int GetModuleInfoFile(std::string_view text, std::string *path, std::string *comment) const;
    // The language code of the active resources ("GB").
    virtual std::string GetResourceLanguageCode() const;
    // One parameter line of a module description (a heading first for n = 0).
    virtual std::string FormatInputParamLine(int n, std::string_view text) const;
    virtual std::string FormatOutputParamLine(int n, std::string_view text) const;
    // Opens the definition of an operand (a called module's source, or the help on the text).
    virtual void OpenOperandDefinition(std::string_view) const {}
    // The constant mnemonic of the user's set (row 24 of the operand mnemonics).
    virtual std::string ConstantMnemonic() const { return "@"; }
    // The folders searched for module bitmaps.
    virtual std::vector<std::string> GetBitmapFolders() const;
    // The decoded bitmap of the module a box name calls, or null.
    virtual const LBitmap *FindModuleBitmap(std::string_view name) const;

    // The display options of the editor.
    enum DisplayOption { HighlightOnline = 1, ItemNumbers = 2, SymbolInsertion = 4 };
    virtual int GetDisplayOptions() const { return SymbolInsertion; }
    // The printable size of a page at zoom 100 in screen pixels; false when there is none.
    virtual bool GetPrintablePageSize(int &width, int &height) const;
    // Inserts a typed name into the allocation list (as an operand, or as a module call's
    // instance with the box's name); the request's operand may come back rewritten.
    virtual int AllocateOperandInEdit(SymbolRequest &) const { return 0; }
    virtual int AllocateOperandInEditStr(SymbolRequest &) const { return 0; }
    // The window that shows monitored values, or null.
    MonitoringWindow *GetMonitoringWindow() const { return m_monitor; }
    void SetMonitoringWindow(MonitoringWindow *window) { m_monitor = window; }

private:
    MonitoringWindow *m_monitor = nullptr;
};

// Tells the host's monitoring window that a watch line is being destroyed (message 1230); 1 when
// the window answered non-zero, and the host then forgets it.
int ReleaseWatchLine(LadderHost &host, WatchLine *line);
constexpr int ReleaseWatchLineMessage = 1230;

// The process-wide host; never null (the base when none is set).
LadderHost &Host();
// Installs a host (null restores the base); the caller keeps it alive while it is set.
void SetLadderHost(LadderHost *host);

// Set 0 of the operand mnemonics, the canonical form of the stored texts; two-letter heads come
// before the one-letter heads that begin them.
extern const char *const CanonicalOperandHeads[25];
// The canonical parse: head and up to three numbers separated by points (a constant may be
// hexadecimal after "$" or carry a sign). Row of the mnemonic table, or -1.
int ParseCanonicalOperand(std::string_view text, int *word = nullptr, int *bit = nullptr, int *subBit = nullptr);

} // namespace ladder
