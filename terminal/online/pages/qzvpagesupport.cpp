/*
 * Helpers for building property pages: they format stored texts, draw the grid icons, run the
 * transfer dialogs and fill and serve the property grids. Transfers pass through RunPageUpload and
 * RunPageDownload, which let the caller set up the engine, block in a modal dialog and report
 * success. Uploaded data belongs to the engine and is freed before RunPageUpload returns, so a
 * callback has to take out what should survive. Grid rows are mostly inserted with callback texts,
 * so their cells are asked for through the notify functions at display time. The set of error
 * numbers already asked for is the one state shared between calls.
 */
#include "terminal/online/pages/qzvpagesupport.h"

#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvuploaddlg.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/twochannelmodule.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <map>
#include <set>

// Walks the format once and takes the arguments in order. A placeholder without an argument left,
// or with one of the wrong type, prints nothing, and surplus arguments are ignored. A lone % at
// the end is copied as it is.
std::string PageFormat(const std::string &format, std::initializer_list<PageArg> args)
{
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[flags][width]conversion with the flags 0 - and a width of two digits at most.
        std::size_t j = i + 1;
        while (j < format.size() && (format[j] == '0' || format[j] == '-'))
            ++j;
        // Caps the width at two digits. A third digit then stands where the conversion letter is
        // expected, so the text counts as no placeholder.
        int digits = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9' && digits < 2) {
            ++j;
            ++digits;
        }
        // Not a placeholder: only the % is copied and scanning goes on with the next character, so
        // "50% of" comes out unchanged.
        if (j >= format.size() || std::string_view("dusxX").find(format[j]) == std::string_view::npos) {
            out += format[i];
            continue;
        }
        const char conversion = format[j];
        const std::string spec = format.substr(i, j - i);
        // Leaves i on the conversion letter, and the loop's own increment steps past it. This has
        // to come before the exits below, or the letter would be printed as text.
        i = j;
        if (arg == args.end())
            continue;
        const PageArg &value = *arg++;
        char buffer[64];
        // Strings are appended directly and not through the buffer, so their length is not
        // limited, but a width given for %s has no effect.
        if (conversion == 's') {
            if (const auto *text = std::get_if<std::string>(&value))
                out += *text;
            continue;
        }
        const auto *number = std::get_if<long long>(&value);
        if (!number)
            continue;
        // The argument is a long long whatever the format says, so "ll" is put in before the
        // letter: "%02x" with 10 becomes "%02llx" and prints "0a". Only u is cut to 32 bits: -1
        // prints 4294967295 with %u, but sixteen f digits with %x.
        if (conversion == 'd')
            std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), *number);
        else
            std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(),
                          static_cast<unsigned long long>(conversion == 'u' ? std::uint32_t(*number) : *number));
        out += buffer;
    }
    return out;
}

// The arguments must match the placeholders of the stored string in number, order and type, since
// a mismatch just leaves a gap in the text.
std::string PageText(unsigned id, std::initializer_list<PageArg> args)
{
    return PageFormat(plat::LoadString(id), args);
}

// The formatting runs on the ANSI bytes, and the finished text is converted to a QString
// afterwards.
QString PageQText(unsigned id, std::initializer_list<PageArg> args)
{
    return plat::fromAnsi(PageText(id, args));
}

int PageMessage(const std::string &text, unsigned type)
{
    return CQZVDocServices::instance().showMessage(text, type);
}

// Compares the kind and the channel layout, not the slot or any settings, so two equal modules in
// different slots count as the same. A null on either side is never a match, not even null with
// null.
bool SameModuleIdentity(const ModuleRecord *a, const ModuleRecord *b)
{
    return a && b && a->typeCode == b->typeCode && a->subcode == b->subcode && a->inputCount == b->inputCount
        && a->outputCount == b->outputCount && a->inputBits == b->inputBits && a->outputBits == b->outputBits;
}

// Lets ModuleRecordPtr release a record through FreeModule instead of a plain delete.
void ModuleRecordDeleter::operator()(ModuleRecord *rec) const
{
    FreeModule(rec);
}

// The setup callback runs before the dialog starts, the take callback only after a successful
// upload. Either may be empty.
bool RunPageUpload(QWidget *parent, std::uint32_t mask, int moduleIndex,
                   const std::function<void(CQZVUploadEngine &)> &setup,
                   const std::function<void(CQZVUploadEngine &)> &take)
{
    CQZVUploadDlg dlg(parent);
    dlg.m_autoClose = 1;
    CQZVUploadEngine &engine = dlg.Engine();
    engine.m_operationMask = mask;
    engine.m_moduleIndex = moduleIndex;
    if (setup)
        setup(engine);
    // Both tests are needed: the dialog must have been accepted and the engine must report outcome
    // 1.
    const bool ok = dlg.DoModal() == QDialog::Accepted && engine.Outcome() == 1;
    if (ok && take)
        take(engine);
    // Runs after a failure too. Whatever the take callback left in the engine is gone from here
    // on, so pointers into the results must not be kept.
    engine.FreeResults();
    return ok;
}

// The ok flag separates two cases that both return null: a failed upload (false), and a successful
// one that brought no record for the slot or was given a slot outside 0 to 47 (true).
ModuleRecordPtr UploadModule(QWidget *parent, std::uint32_t mask, int slot, bool *ok,
                             const std::function<void(CQZVUploadEngine &)> &setup)
{
    ModuleRecordPtr rec;
    const bool done = RunPageUpload(parent, mask, slot, setup, [&](CQZVUploadEngine &engine) {
        if (slot >= 0 && slot < 48) {
            rec.reset(engine.m_modules[slot]);
            // Ownership has moved to rec, and the cleared pointer keeps FreeResults from freeing
            // the same record a second time.
            engine.m_modules[slot] = nullptr;
        }
    });
    if (ok)
        *ok = done;
    return rec;
}

namespace {

// Error numbers asked from the terminal since the last Refresh (answered or not).
std::set<int> &askedErrorTexts()
{
    static std::set<int> asked;
    return asked;
}

} // namespace

// Blocks in a dialog when the text is not known yet, so it must not be called while painting;
// ErrorTextOnce is for that. It does not look at the asked set, so a number that stayed without a
// text is asked for again on each call.
std::string FetchErrorText(int code, QWidget *parent)
{
    std::string text = GetErrorText(code);
    // Error 0 is no error: the terminal's text for an unknown number ("Error 0") would only hide that.
    if (!text.empty() || code == 0)
        return text;
    // Noted here as well, so that a later ErrorTextOnce does not repeat the question if no text
    // comes back.
    askedErrorTexts().insert(code);
    RunPageUpload(parent, 0x8000, -1, [code](CQZVUploadEngine &e) { e.m_errorNumber = code; },
                  [&](CQZVUploadEngine &e) { text = e.m_errorText; });
    // An empty answer is not stored, and the number stays unknown to GetErrorText.
    if (!text.empty())
        SetErrorText(code, text.c_str());
    return text;
}

// Returns at once with the known text or an empty one. An empty result may mean that a request is
// now queued, and whenAnswered then tells the caller to fetch the text again.
std::string ErrorTextOnce(int code, QWidget *context, std::function<void()> whenAnswered)
{
    std::string text = GetErrorText(code);
    if (!text.empty() || code == 0 || askedErrorTexts().contains(code))
        return text;
    // Marked before the timer fires, not after: several paints can happen in between, and each
    // would queue another dialog.
    askedErrorTexts().insert(code);
    // Asked later: the text is wanted while the grid paints, where no dialog may run.
    QPointer<QWidget> guard(context);
    // The timer hangs on the application and not on the widget, so the answer is still fetched and
    // stored if the page closes first. The guard is null then, the dialog gets no parent and the
    // callback is skipped.
    QTimer::singleShot(0, qApp, [code, guard, whenAnswered = std::move(whenAnswered)] {
        std::string answer;
        RunPageUpload(guard ? guard->window() : nullptr, 0x8000, -1,
                      [code](CQZVUploadEngine &e) { e.m_errorNumber = code; },
                      [&](CQZVUploadEngine &e) { answer = e.m_errorText; });
        if (!answer.empty())
            SetErrorText(code, answer.c_str());
        // Called after the text is stored, so a repaint started here finds it. It also runs when
        // no answer came; the number is still in the asked set, so that repaint starts no new
        // request.
        if (guard && whenAnswered)
            whenAnswered();
    });
    return text;
}

// Texts already stored remain; only numbers still without one can be asked for again by
// ErrorTextOnce.
void ForgetErrorTextRequests()
{
    askedErrorTexts().clear();
}

namespace QZVPageImages {

namespace {

QPixmap blank(int size = 16)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, so it has to be cleared before drawing on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap box(bool minus, bool plus, bool tick)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setPen(QColor(120, 120, 120));
    p.setBrush(Qt::white);
    p.drawRect(3, 3, 9, 9);
    p.setPen(QPen(Qt::black, 1));
    // A plus is the minus stroke with a vertical one added, so the plus flag alone draws both.
    if (minus || plus)
        p.drawLine(5, 7, 10, 7);
    if (plus)
        p.drawLine(7, 5, 7, 10);
    if (tick) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(5, 7, 7, 10);
        p.drawLine(7, 10, 11, 4);
    }
    return pixmap;
}

// The shapes are laid out on a 16 by 16 grid and the painter scales them, so size 32 draws
// everything, pen widths and font included, at twice the size. An unknown kind gives an empty
// picture.
QPixmap symbol(int kind, int size)
{
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 16.0;
    p.scale(s, s);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(11);
    p.setFont(font);
    switch (kind) {
    case 0: // tick
        p.setPen(QPen(QColor(0, 150, 0), 2.5));
        p.drawLine(QPointF(3, 8.5), QPointF(6.5, 12));
        p.drawLine(QPointF(6.5, 12), QPointF(13, 4));
        break;
    case 1: // information
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("i"));
        break;
    case 2: { // warning
        p.setPen(QColor(120, 90, 0));
        p.setBrush(QColor(250, 200, 0));
        const QPointF triangle[3] = {{8, 1}, {15, 15}, {1, 15}};
        p.drawPolygon(triangle, 3);
        p.setPen(Qt::black);
        p.drawText(QRectF(1, 4, 14, 11), Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    case 3: // error
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 30, 30));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    default:
        break;
    }
    return pixmap;
}

QPixmap smallImage(int index)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    switch (index) {
    case 1: // folder
        p.setPen(QColor(150, 110, 20));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        break;
    case 4: // module
        p.setPen(QColor(40, 40, 40));
        p.setBrush(QColor(170, 190, 210));
        p.drawRect(3, 1, 9, 13);
        p.fillRect(5, 3, 5, 2, QColor(0, 160, 0));
        break;
    case 5: // channel
        p.setPen(QColor(40, 40, 40));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(4, 4, 7, 7);
        break;
    case 6: // position
        p.setPen(QColor(40, 40, 40));
        p.setBrush(QColor(190, 210, 170));
        p.drawRect(3, 3, 9, 9);
        break;
    case 7:
        return symbol(1, 16);
    // Indexes 0, 2 and 3 end up here too and share the text lines picture.
    default: // value, item, setting
        p.setPen(QColor(90, 90, 90));
        p.drawLine(4, 5, 11, 5);
        p.drawLine(4, 8, 11, 8);
        p.drawLine(4, 11, 9, 11);
        break;
    }
    return pixmap;
}

} // namespace

// The position in the list is the image number that rows give as iImage, so the order must not
// change.
std::vector<QPixmap> Small()
{
    std::vector<QPixmap> images;
    for (int i = 0; i < 8; ++i)
        images.push_back(smallImage(i));
    return images;
}

// Numbers 0 to 7 stay as in Small and 8 to 10 are blank fillers. The marks are 11 ticked, 12 empty
// and 15 partly set, with 13, 14 and 16 as their greyed forms in that order.
std::vector<QPixmap> SmallWithGroupMarks()
{
    std::vector<QPixmap> images = Small();
    images.resize(17, blank());
    images[11] = box(false, false, true);
    images[12] = box(false, false, false);
    QPixmap some = box(false, false, false);
    QPainter p(&some);
    p.fillRect(5, 5, 6, 6, QColor(90, 90, 90));
    // The painter has to let go of the pixmap before it is copied into the list.
    p.end();
    images[15] = some;
    // The same three marks greyed, for a grid that takes no clicks.
    auto greyed = [](const QPixmap &mark) {
        QPixmap pale = blank();
        QPainter p(&pale);
        p.setOpacity(0.4);
        p.drawPixmap(0, 0, mark);
        return pale;
    };
    images[13] = greyed(images[11]);
    images[14] = greyed(images[12]);
    images[16] = greyed(images[15]);
    return images;
}

// The order is tied to the numbers DiagnosisStateImage returns. Win32 counts state images from 1,
// with 0 for none, so 1 is the tick, 2 information, 3 warning and 4 error.
std::vector<QPixmap> States()
{
    return {symbol(0, 16), symbol(1, 16), symbol(2, 16), symbol(3, 16), blank(), box(true, false, false),
            box(false, true, false)};
}

std::vector<QPixmap> Checks()
{
    return {blank(), box(true, false, false), box(false, true, false), box(false, false, true), box(false, false, false)};
}

QPixmap Large(int index)
{
    return symbol(index, 32);
}

QPixmap Lamp(int index)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Index 0 is red, 10 yellow and any other grey; 12 is also grey but is drawn without the
    // highlight, so it looks flat.
    QColor colour = index == 0 ? QColor(230, 20, 20) : index == 10 ? QColor(250, 210, 0) : QColor(150, 150, 150);
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    if (index != 12) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawEllipse(QRectF(5, 4, 4, 3));
    }
    return pixmap;
}

} // namespace QZVPageImages

// Maps a code to an image number of States by range: 127 gives 3 (warning), 128 and 199 give 4
// (error), 200 and above give 2 (information). Zero shows a tick or no image, as the caller
// chooses.
int DiagnosisStateImage(int code, bool tickForZero)
{
    if (code == 0)
        return tickForZero ? 1 : 0;
    if (code < 128)
        return 3;
    if (code < 200)
        return 4;
    return 2;
}

int AverageCharWidth(const QWidget *widget)
{
    return QFontMetrics(widget->font()).averageCharWidth();
}

// Measures the texts of the rows now in the grid, so it has to be called after they are filled in.
// A column the grid does not have is ignored.
void FitGridColumn(CPropListCtrl *grid, int column)
{
    if (column < 0 || column >= grid->GetColumnCount())
        return;
    const QFontMetrics metrics(grid->font());
    const int w = metrics.averageCharWidth();
    int width = 0;
    for (int row = 0; row < grid->GetItemCount(); ++row) {
        int extra = 2 * w;
        // The first column also holds the indentation and the icons, counted as 18 pixels a step:
        // a row with indent 2 gets (2 + 3) * 18 = 90 pixels on top of its text.
        if (column == 0)
            extra += (grid->GetIndent(row) + 3) * 18;
        width = std::max(width, metrics.horizontalAdvance(plat::fromAnsi(grid->GetItemText(row, column))) + extra);
    }
    // The header's title stays readable.
    if (const QHeaderView *header = grid->findChild<QHeaderView *>())
        width = std::max(width, metrics.horizontalAdvance(header->model()->headerData(column, Qt::Horizontal).toString()) + 3 * w);
    grid->SetColumnWidth(column, width);
}

// Leaves a row alone that already shows the image, so a periodic refresh without changes does not
// touch the grid. A negative row is ignored.
void SetRowStateImage(CPropListCtrl *grid, int row, int index)
{
    if (row >= 0 && grid->GetItemState(row, LVIS_STATEIMAGEMASK) != INDEXTOSTATEIMAGEMASK(index))
        grid->SetItemState(row, INDEXTOSTATEIMAGEMASK(index), LVIS_STATEIMAGEMASK);
}

// Returns the record only if it is the same kind of module as the document's. A failed upload
// returns null without a message from here, while a mismatch, including a missing document or
// module, shows one.
ModuleRecordPtr UploadSameModule(QWidget *parent, CQZVKonfDoc *doc, std::uint32_t mask, int slot,
                                 const std::function<void(CQZVUploadEngine &)> &take)
{
    ModuleRecordPtr up;
    const bool done = RunPageUpload(parent, mask, slot, {}, [&](CQZVUploadEngine &engine) {
        if (slot >= 0 && slot < 48) {
            up.reset(engine.m_modules[slot]);
            engine.m_modules[slot] = nullptr;
        }
        // Runs before the identity check, so the callback may only collect data; it should be
        // applied once this function has returned a record. The slot's own record has already left
        // the engine at this point.
        if (take)
            take(engine);
    });
    if (!done)
        return nullptr;
    if (!SameModuleIdentity(up.get(), doc ? doc->GetModule(slot) : nullptr)) {
        PageMessage(PageText(4017, {slot}), QZVMsg::IconStop);
        return nullptr;
    }
    return up;
}

// Reads the module back and compares it, then drops the uploaded record. It writes nothing itself:
// the caller goes on with its download only when this returns true.
bool CheckModuleBeforeWrite(QWidget *parent, CQZVKonfDoc *doc, int slot)
{
    bool done = false;
    ModuleRecordPtr up = UploadModule(parent, 0, slot, &done);
    if (!done)
        return false;
    if (!SameModuleIdentity(up.get(), doc ? doc->GetModule(slot) : nullptr)) {
        PageMessage(PageText(4019, {slot}), QZVMsg::IconStop);
        return false;
    }
    return true;
}

// Everything to be sent must be put into the engine by setup, because the transfer runs inside
// DoModal and the engine goes away with the dialog on return.
bool RunPageDownload(QWidget *parent, const std::function<void(CQZVDownloadEngine &)> &setup)
{
    CQZVDownloadDlg dlg(parent);
    dlg.m_autoClose = 1;
    if (setup)
        setup(dlg.Engine());
    return dlg.DoModal() == QDialog::Accepted && dlg.Engine().Outcome() == 1;
}

// The bit number is the child's position under the heading, so the third child is bit 2. Visiting
// stops after 64 children, which is what a 64-bit mask can hold; a null group visits nothing.
void ForEachGroupChild(const PropListNode *group, const std::function<void(const PropListNode *, int)> &visit)
{
    int bit = 0;
    for (const PropListNode *child = group ? group->firstChild : nullptr; child && bit < 64;
         child = child->nextSibling, ++bit)
        visit(child, bit);
}

CPropListCtrl *CreatePageGrid(QWidget *parent, std::function<LRESULT(NMHDR *)> notify,
                              std::vector<QPixmap> smallImages, std::vector<QPixmap> stateImages, const QRect &rect)
{
    auto *grid = new CPropListCtrl(parent);
    grid->Create(0, rect, parent, 2018);
    // Rows with callback texts get their contents only through this handler, so it is in place
    // before the caller can insert any.
    grid->SetNotifyHandler(std::move(notify));
    grid->SetImageList(std::move(smallImages), LVSIL_SMALL);
    if (!stateImages.empty())
        grid->SetImageList(std::move(stateImages), LVSIL_STATE);
    return grid;
}

// For the two edit notifications 0 means accepted and 1 refused; only the value column can be
// edited, and only if the callback agrees.
LRESULT ValueCellNotify(NMHDR *header, int valueColumn, std::string &cell,
                        const std::function<std::string(PropListNode *, int)> &cellText,
                        const std::function<bool(PropListNode *)> &beginEdit,
                        const std::function<bool(PropListNode *)> &endEdit)
{
    // Only the label and display-info notifications carry an item; the others are smaller.
    if (header->code != LVN_GETDISPINFOA && header->code != LVN_BEGINLABELEDITA && header->code != LVN_ENDLABELEDITA)
        return 0;
    auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
    auto *node = reinterpret_cast<PropListNode *>(info->item.lParam);
    switch (header->code) {
    case LVN_GETDISPINFOA:
        // The text goes into the caller's string because the grid reads pszText after this
        // function has returned, when a local string would be gone. The next request overwrites
        // it.
        cell = cellText(node, info->item.iSubItem);
        info->item.pszText = cell.data();
        return 0;
    case LVN_BEGINLABELEDITA:
        return info->item.iSubItem == valueColumn && beginEdit(node) ? 0 : 1;
    default:
        // A null text means the user gave up the edit, so endEdit is not called and the value
        // stays as it was.
        if (!info->item.pszText)
            return 0; // cancelled
        return info->item.iSubItem == valueColumn && endEdit(node) ? 0 : 1;
    }
}

// The read-only counterpart of ValueCellNotify: each attempt to edit a label is refused. As there,
// the cell string must outlive the call.
LRESULT ShownCellNotify(NMHDR *header, std::string &cell,
                        const std::function<std::string(const PropListNode *, int)> &cellText)
{
    if (header->code == LVN_BEGINLABELEDITA)
        return 1;
    if (header->code == LVN_GETDISPINFOA) {
        auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
        cell = cellText(reinterpret_cast<const PropListNode *>(info->item.lParam), info->item.iSubItem);
        info->item.pszText = cell.data();
    }
    return 0;
}

// Call this only for notifications that carry an NMLISTVIEW, such as clicks, as the position is
// read from it. A click elsewhere on the row returns null.
PropListNode *StateImageClicked(CPropListCtrl *grid, NMHDR *header)
{
    auto *info = reinterpret_cast<NMLISTVIEW *>(header);
    UINT flags = 0;
    PropListNode *node = grid->HitTestNode(info->ptAction, &flags);
    return flags & LVHT_ONITEMSTATEICON ? node : nullptr;
}

// The widgets belong to the page, but the returned layout has no parent until the caller adds it
// to one. The trace button shows only if a trace dialog service is set when the row is created.
QHBoxLayout *CreateErrorTraceRow(QWidget *page, QLineEdit *&error, QPushButton *&trace)
{
    auto *row = new QHBoxLayout;
    error = new QLineEdit(page);
    error->setObjectName(QStringLiteral("1018"));
    error->setReadOnly(true);
    trace = new QPushButton(QStringLiteral("Trace..."), page);
    trace->setObjectName(QStringLiteral("1012"));
    trace->setVisible(bool(CQZVDocServices::instance().showTraceDialog));
    row->addWidget(error, 1);
    row->addWidget(trace);
    return row;
}

std::uint64_t GroupChildMask(const PropListNode *group, const std::function<bool(const PropListNode *)> &test)
{
    std::uint64_t mask = 0;
    ForEachGroupChild(group, [&](const PropListNode *child, int bit) {
        if (test(child))
            mask |= std::uint64_t(1) << bit;
    });
    return mask;
}

// The value a group mask has when every child is set: three children give 7, no group gives 0.
std::uint64_t GroupFullMask(const PropListNode *group)
{
    return GroupChildMask(group, [](const PropListNode *) { return true; });
}

// With a null heading it creates one and returns it, to be passed in again on the next call; an
// existing heading is reused.
PropListNode *FillCounterHeading(CPropListCtrl *grid, const TwoChannelModule &counter, PropListNode *heading,
                                 int group, int slot, std::initializer_list<int> valueColumns)
{
    if (!grid)
        return nullptr;
    if (!heading) {
        LVITEMA lv;
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        std::string text = PageText(group == TwoChannelModule::kGroupOutputs ? 4029 : 4032);
        lv.pszText = text.data();
        lv.iImage = 1;
        heading = grid->InsertItem(&lv, TVI_ROOT, TVI_LAST);
        if (!heading)
            return nullptr;
        // Tagged before InsertChannelItems runs, which is given only the grid and this heading to
        // work from.
        heading->ownerData[TwoChannelModule::kOwnerGroup] = DWORD(group);
        heading->ownerData[TwoChannelModule::kOwnerTag] = DWORD(slot);
    }
    counter.InsertChannelItems(grid, heading);
    // Channels sit below the heading and values below the channels, so the walk goes two levels
    // down. Only the value rows get callback cells.
    for (PropListNode *channel = heading->firstChild; channel; channel = channel->nextSibling) {
        for (PropListNode *value = channel->firstChild; value; value = value->nextSibling) {
            for (int column : valueColumns)
                grid->SetNodeText(value, column, LPSTR_TEXTCALLBACK);
        }
    }
    grid->Expand(heading, TVE_EXPAND);
    return heading;
}

// Finds a value row by its owner tags: its own group tag, channel and kind, plus the group tag of
// its parent, since both groups can hold the same channel and kind. A null grid gives null.
PropListNode *FindCounterRow(const CPropListCtrl *grid, int group, int channel, int kind)
{
    for (int row = 0; grid && row < grid->GetItemCount(); ++row) {
        PropListNode *node = grid->GetItemNode(row);
        if (node->ownerData[TwoChannelModule::kOwnerGroup] == DWORD(TwoChannelModule::kGroupValue) && node->parent
            && node->parent->ownerData[TwoChannelModule::kOwnerGroup] == DWORD(group)
            && int(node->ownerData[TwoChannelModule::kOwnerChannel]) == channel
            && int(node->ownerData[TwoChannelModule::kOwnerId]) == kind)
            return node;
    }
    return nullptr;
}

PropListNode *InsertChannelGroup(CPropListCtrl *grid, unsigned headingId, int count, int lParamBase,
                                 std::initializer_list<int> valueColumns)
{
    if (!grid)
        return nullptr;
    LVITEMA lv;
    lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    std::string heading = PageText(headingId);
    lv.pszText = heading.data();
    lv.iImage = 1;
    lv.lParam = 0;
    PropListNode *group = grid->InsertItem(&lv, TVI_ROOT, TVI_LAST);
    for (int i = 0; group && i < count; ++i) {
        lv.pszText = LPSTR_TEXTCALLBACK;
        lv.iImage = 5;
        // Counted from 1 so that 0 stays with the heading: with base 0 and count 8 the rows carry
        // 1 to 8. A handler has to subtract base + 1 to get the channel index.
        lv.lParam = LPARAM(lParamBase + i + 1);
        if (PropListNode *node = grid->InsertItem(&lv, group, TVI_LAST)) {
            for (int column : valueColumns)
                grid->SetNodeText(node, column, LPSTR_TEXTCALLBACK);
        }
    }
    if (group)
        grid->Expand(group, TVE_EXPAND);
    return group;
}

// Numbers from 128 up are shown less 128, so 130 becomes 2 in text 4013; numbers below 64 are used
// as they are in text 4012. Those between have no name of their own.
std::string ChannelRowName(int number, int channelType)
{
    const std::string name = number >= 128 ? PageText(4013, {number - 128})
        : number < 64                      ? PageText(4012, {number})
                                           : std::string();
    const std::string type = GetChannelText(channelType);
    return type.empty() ? name : type + " (" + name + ")";
}

std::string KvrLineText(int line)
{
    std::string text = GetParamText(0, 512 + line);
    return text.empty() ? "Line " + std::to_string(line + 1) : text;
}

PropListNode *InsertKvrLine(CPropListCtrl *grid, int line)
{
    if (!grid)
        return nullptr;
    std::string text = KvrLineText(line);
    LVITEMA lv;
    lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    lv.pszText = text.data();
    lv.iImage = 1;
    // Zero marks a heading, as the channel rows below it start at base + 1.
    lv.lParam = 0;
    return grid->InsertItem(&lv, TVI_ROOT, TVI_LAST);
}

// Inserts the channels first to last, both included, for one module of the line. A negative first
// means the module has no channels here.
void InsertKvrChannels(CPropListCtrl *grid, PropListNode *heading, int line, int position, int first, int last,
                       int lParamBase, std::initializer_list<int> valueColumns)
{
    if (!grid || !heading || first < 0)
        return;
    for (int c = first; c <= last; ++c) {
        std::string text = c == first ? PageFormat("M%d [%d]", {position, 4 * line + position}) : std::string();
        LVITEMA lv;
        lv.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        lv.pszText = text.data();
        lv.iImage = c == first ? 6 : 0;
        // Built from the channel's own index and not its place under the heading, so numbering
        // stays unique across modules and lines.
        lv.lParam = LPARAM(lParamBase + c + 1);
        if (PropListNode *node = grid->InsertItem(&lv, heading, TVI_LAST)) {
            for (int column : valueColumns)
                grid->SetNodeText(node, column, LPSTR_TEXTCALLBACK);
        }
    }
}
