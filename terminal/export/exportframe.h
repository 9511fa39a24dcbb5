#pragma once
// The frame every export command runs through: a saved configuration file to read (a temporary
// copy when the document is unsaved, changed or online), the target chosen in a file dialog or a
// folder browser, then the format's builder. Also the helpers several builders share.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CQZVKonfDoc;
struct ParamItem;
struct L5kModuleBlock;
struct S7CfgRecord;

// Dialog flags of the Windows file dialog that the commands pass on.
namespace ExportFlags {
constexpr unsigned OverwritePrompt = 0x0002;
constexpr unsigned HideReadOnly = 0x0004;
constexpr unsigned NoChangeDir = 0x0008;
constexpr unsigned PathMustExist = 0x0800;
constexpr unsigned FileMustExist = 0x1000;
constexpr unsigned Save = 0x080E;
constexpr unsigned Open = 0x100C;
} // namespace ExportFlags

// (document, target path, configuration file path, temporary flag); reports its own results.
using ExportCallback = std::function<void(CQZVKonfDoc &doc, const std::string &target, const std::string &configPath,
                                          bool temporary)>;

struct ExportFileRequest
{
    std::string filter;       // Qt filter list, ";;"-separated
    std::string startFolder;  // empty: the dialog's own choice
    std::string proposedName; // file name only
    std::string extension;    // default extension without the dot
    bool open = false;        // open dialog (the file must exist), else save dialog
};

// The dialogs the frame asks; the defaults show Qt dialogs owned by the active window. Tests put
// their own answers in. Each returns false when the user cancelled.
struct ExportPrompts
{
    std::function<bool(const ExportFileRequest &request, std::string &path)> chooseFile;
    std::function<bool(const std::string &title, const std::string &startFolder, std::string &folder)> chooseFolder;
    // The block selection: the chosen index, -1 when cancelled.
    std::function<int(const std::vector<L5kModuleBlock> &blocks, std::uint32_t preselectAddress)> chooseL5kBlock;
    std::function<int(const std::vector<S7CfgRecord> &records)> chooseS7Record;
    // The POWERLINK node selection: the node number 1..239, -1 when cancelled.
    std::function<int()> chooseNode;
    // An open dialog for a device description file; path holds the proposal on entry.
    std::function<bool(const ExportFileRequest &request, const std::string &title, std::string &path)> chooseDeviceFile;
};
ExportPrompts &GetExportPrompts();
// "Text (*.a)|*.a|...||" as a Qt filter list, each pattern also in lower and upper case.
std::string QtFileFilter(const std::string &windowsFilter);

// path empty on entry: file dialog; a file name on entry: folder browser, name kept. True when
// the callback ran; path then holds the target.
bool RunExport(CQZVKonfDoc &doc, unsigned filterId, unsigned flags, const std::string &extension, std::string &path,
               const ExportCallback &callback);

// The lines with CR LF line ends (UTF-8: byte order mark, lines converted from Windows-1252).
// Nothing happens for an empty list. False when the file could not be written; a file that
// existed is then left as it was.
bool WriteExportLines(const std::string &path, const std::vector<std::string> &lines, bool utf8, bool quiet);

// Writes bytes to path through a temporary file in the same folder, so that a failure leaves an
// existing file as it was. errorText receives the reason on failure, as message text.
bool WriteFileAtomically(const std::string &path, const std::string &bytes, std::string *errorText = nullptr);
// A file read for a merge: its bytes, its lines without their ends, each line's own end ("\r\n",
// "\n", "\r", or empty for a last line without one) and the first line end it uses ("\r\n" when
// none), so that what a merge keeps goes back byte for byte.
struct MergeFile
{
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<std::string> ends;
    std::string eol = "\r\n";
};
// Reads path for a merge; false (message 565 shown) when it cannot be read.
bool ReadMergeFile(const std::string &path, MergeFile &file);
// Reads a whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string &path, std::string &bytes, std::string *errorText = nullptr);
// The text of message 565 for path and reason, shown with the stop icon.
void ShowOpenFileError(const std::string &path, const std::string &reason);
// A path as message text: the file system's own string turned into the messages' code page.
std::string MessagePath(const std::string &path);
// Shows a message through the document services.
int ShowExportMessage(const std::string &text, unsigned type);

// Stable sort by (byte offset, bit offset); out may be in.
void SortParamItems(std::vector<ParamItem *> &out, const std::vector<ParamItem *> &in);
// Mirrors each item's bytes inside the block base .. base + count - 1, then sorts.
void MirrorParamItems(std::vector<ParamItem *> &out, const std::vector<ParamItem *> &in, int base, int count);
std::string GetIecTypeName(int count, int bits);
// A value of a CiA 301 data type as text.
std::string FormatParamValue(std::uint32_t low, std::uint32_t high, int dataType, bool hex);
// A template beside the program (Templates/<name>); tests set another folder.
std::string ExportTemplatePath(const std::string &name);
void SetExportTemplateFolderForTest(const std::string &folder); // empty: beside the program
// The program's product-version text ("QZV-VKW 4.2.0.17").
std::string ExportProgramVersion();
// Reads a text file into lines without their line ends; false (message 565 shown) when it cannot
// be opened.
bool ReadTextLines(const std::string &path, std::vector<std::string> &lines);
// The local time of the export in a strftime format; tests fix the time.
std::string ExportTimeText(const char *format);
void SetExportTimeForTest(long long secondsSinceEpoch); // 0: the real time
// The file-name part of a path ("\" or "/").
std::string ExportFileName(const std::string &path);
