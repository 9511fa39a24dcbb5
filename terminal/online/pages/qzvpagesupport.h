#pragma once
// What the online view and the pages of the terminal property sheets share: table texts with
// their placeholders filled by type, messages, the module identity check, the modal module upload
// with its record handed over, error texts asked from the terminal once, and the grid's pictures.

#include "platform/wintypes.h"

#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class CPropListCtrl;
class CQZVDownloadEngine;
class CQZVKonfDoc;
class CQZVUploadEngine;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class TwoChannelModule;
struct ModuleRecord;
struct NMHDR;
struct PropListNode;

// One argument of a table text: a number for %d, %u, %X (with flags and width) or a text for %s.
using PageArg = std::variant<long long, std::string>;

// The text of the string table entry with its placeholders filled in order (Windows-1252). A
// placeholder whose argument is missing or of the other kind is left out.
std::string PageText(unsigned id, std::initializer_list<PageArg> args = {});
std::string PageFormat(const std::string &format, std::initializer_list<PageArg> args);
QString PageQText(unsigned id, std::initializer_list<PageArg> args = {});

// Shows a message through the document's message box (type as QZVMsg); returns the answer.
int PageMessage(const std::string &text, unsigned type);

// True when both records are there and agree in type code, subcode and the four IO counts.
bool SameModuleIdentity(const ModuleRecord *a, const ModuleRecord *b);

struct ModuleRecordDeleter
{
    void operator()(ModuleRecord *rec) const;
};
using ModuleRecordPtr = std::unique_ptr<ModuleRecord, ModuleRecordDeleter>;

// A modal upload with autoClose. setup adjusts the engine before it runs, take reads it after a
// success (before its results are freed). Returns true on success.
bool RunPageUpload(QWidget *parent, std::uint32_t mask, int moduleIndex,
                   const std::function<void(CQZVUploadEngine &)> &setup = {},
                   const std::function<void(CQZVUploadEngine &)> &take = {});
// The same for one slot: the uploaded record of the slot (null on failure or when missing).
ModuleRecordPtr UploadModule(QWidget *parent, std::uint32_t mask, int slot, bool *ok = nullptr,
                             const std::function<void(CQZVUploadEngine &)> &setup = {});

// A page's Refresh of one module: the upload, then the uploaded record when it is the document's
// module in the slot; another module shows message 4017 and gives null, as does a failed upload
// (without a message). take reads the engine after a success.
ModuleRecordPtr UploadSameModule(QWidget *parent, CQZVKonfDoc *doc, std::uint32_t mask, int slot,
                                 const std::function<void(CQZVUploadEngine &)> &take = {});
// Before a page writes a module: reads the terminal's module in the slot (identity only) and
// compares it with the document's; another module shows message 4019. False: do not write.
bool CheckModuleBeforeWrite(QWidget *parent, CQZVKonfDoc *doc, int slot);
// A modal download with autoClose; setup fills the engine. True when it ended with success.
bool RunPageDownload(QWidget *parent, const std::function<void(CQZVDownloadEngine &)> &setup);

// A grid (control 2018) of the parent that hands its notifications to notify, with its small
// images and, unless none are given, its state images.
CPropListCtrl *CreatePageGrid(QWidget *parent, std::function<LRESULT(NMHDR *)> notify,
                              std::vector<QPixmap> smallImages, std::vector<QPixmap> stateImages,
                              const QRect &rect = QRect());

// The cell texts and in-place edits of a grid whose one editable column is valueColumn: a cell's
// text comes from cellText and is kept in cell while the grid shows it. Gives 1 for an edit of
// another column or one that beginEdit or endEdit refuses, else 0 (also for any other
// notification).
LRESULT ValueCellNotify(NMHDR *header, int valueColumn, std::string &cell,
                        const std::function<std::string(PropListNode *, int)> &cellText,
                        const std::function<bool(PropListNode *)> &beginEdit,
                        const std::function<bool(PropListNode *)> &endEdit);

// The cell texts of a grid that only shows: a cell's text comes from cellText and is kept in cell
// while the grid shows it; every edit is refused. Gives 1 for a begin-edit, else 0.
LRESULT ShownCellNotify(NMHDR *header, std::string &cell,
                        const std::function<std::string(const PropListNode *, int)> &cellText);

// The row whose state image a click (NM_CLICK) hit, or null.
PropListNode *StateImageClicked(CPropListCtrl *grid, NMHDR *header);

// A row of the page's error line (1018, read only) and its "Trace..." button (1012, shown when
// the program has a trace dialog).
QHBoxLayout *CreateErrorTraceRow(QWidget *page, QLineEdit *&error, QPushButton *&trace);

// The children of a heading as bits of a mask (the first child is bit 0, at most 64).
std::uint64_t GroupChildMask(const PropListNode *group, const std::function<bool(const PropListNode *)> &test);
// Every child of a heading with its bit (at most 64).
void ForEachGroupChild(const PropListNode *group, const std::function<void(const PropListNode *, int)> &visit);
// The mask of all children of a heading.
std::uint64_t GroupFullMask(const PropListNode *group);

// A plain module's heading (string headingId, "Inputs" or "Outputs") at the end, expanded, with
// one channel row per channel: row i carries lParamBase + i + 1 as owner data, and its name and
// the given value columns are supplied by the page. Returns the heading.
PropListNode *InsertChannelGroup(CPropListCtrl *grid, unsigned headingId, int count, int lParamBase,
                                 std::initializer_list<int> valueColumns);
// A channel row's name: "type (O3)" / "type (I3)", the name alone when the type has no text.
std::string ChannelRowName(int number, int channelType);

// An interface module's line heading (the catalogue's text of parameter 512 + line) at the end.
// The heading of an interface line (0 to 3): the catalogue's text, else "Line 1" to "Line 4" as the
// catalogue names them.
std::string KvrLineText(int line);
PropListNode *InsertKvrLine(CPropListCtrl *grid, int line);
// The channels first..last of the JZ module at line/position below its line's heading (nothing
// when first is -1 or last below first): row c carries lParamBase + c + 1, the first one the
// module's "M%d [%d]" and image 6, the others no text and image 0; the given columns are the
// page's.
void InsertKvrChannels(CPropListCtrl *grid, PropListNode *heading, int line, int position, int first, int last,
                       int lParamBase, std::initializer_list<int> valueColumns);

// A counter module's heading of one side (row group 22 inputs, 23 outputs): inserted at the end
// when heading is null, its channel nodes replaced by the ones the channel types now call for,
// and the given value columns of their rows supplied by the page. Returns the heading.
PropListNode *FillCounterHeading(CPropListCtrl *grid, const TwoChannelModule &counter, PropListNode *heading,
                                 int group, int slot, std::initializer_list<int> valueColumns);
// A counter module's value row below a heading of the group, by channel and value kind (shown
// rows only), or null.
PropListNode *FindCounterRow(const CPropListCtrl *grid, int group, int channel, int kind);

// The diagnosis text of an error number. When the catalogue has none, the terminal is asked once
// (later, outside any paint, then whenAnswered runs); until then and after a failed or empty answer
// the text stays empty. ForgetErrorTextRequests lets a Refresh ask again.
std::string ErrorTextOnce(int code, QWidget *context, std::function<void()> whenAnswered = {});
void ForgetErrorTextRequests();
// Asks the terminal at once (modal) when the catalogue has no text; empty when it has none either.
std::string FetchErrorText(int code, QWidget *parent);

// Pictures of the grids (drawn; magenta stands for transparent in the originals).
namespace QZVPageImages {
// Small images: 0 value, 1 folder, 2 item, 3 setting, 4 module, 5 channel, 6 position, 7 information.
std::vector<QPixmap> Small();
// Small images followed by the marks of a digital group's value cell: 11 all children marked,
// 12 none marked, 15 some marked; 13, 14 and 16 the same greyed for a disabled grid (8-10 blank).
std::vector<QPixmap> SmallWithGroupMarks();
// State images, one-based: 1 tick, 2 information, 3 warning, 4 error, 5 blank, 6 minus box, 7 plus box.
std::vector<QPixmap> States();
// Check-box states, one-based: 1 blank, 2 minus box, 3 plus box, 4 ticked box, 5 empty box.
std::vector<QPixmap> Checks();
// Large symbols (32 pixels): 0 tick, 1 information, 2 warning, 3 error.
QPixmap Large(int index);
// Lamps (16 pixels): 0 red, 10 yellow, 12 grey.
QPixmap Lamp(int index);
} // namespace QZVPageImages

// The state image of a diagnosis number: 0 none/tick (as asked), 1..127 warning, 128..199 error,
// 200..255 information.
int DiagnosisStateImage(int code, bool tickForZero);

// Average character width of a widget's font, as the column widths count it.
int AverageCharWidth(const QWidget *widget);
// Sizes a grid column to its widest text (header included).
void FitGridColumn(CPropListCtrl *grid, int column);
// Sets a row's state image (one-based index, 0 none).
void SetRowStateImage(CPropListCtrl *grid, int row, int index);
