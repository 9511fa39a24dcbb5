#pragma once
// What the online view and the pages of the terminal property sheets share: table texts with
// their placeholders filled by type, messages, the module identity check, the modal module upload
// with its record handed over, error texts asked from the terminal once, and the grid's pictures.

#include <QPixmap>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class CPropListCtrl;
class CQZVUploadEngine;
class QWidget;
struct ModuleRecord;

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
