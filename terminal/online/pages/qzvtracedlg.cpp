/*
 * Shows the terminal's trace memory as a sortable list and can clear, save, copy and print it. The
 * document owns the forty entry slots; the dialog's rows hold only slot numbers and look the
 * entries up when needed. New data comes either from a modal upload or from a background job
 * started by timer ticks, and UpdateDisplay then matches the rows to the slots. A depth counter
 * marks modal work, during which background results are not applied. Since such work runs an event
 * loop, the code checks afterwards whether the dialog was destroyed. The text functions are shared
 * by list, file, clipboard and printer.
 */
#include "terminal/online/pages/qzvtracedlg.h"

#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/pages/qzvsheetrunner.h"
#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvuploadengine.h"
#include "terminal/online/terminalonlineservices.h"
#include "terminal/online/traceentry.h"

#include "appservices/cisettings.h"
#include "appservices/registeredmessages.h"
#include "appservices/shellhelpers.h"
#include "link/qzvterminallink.h"
#include "platform/ticktimer.h"
#include "link/transferworker.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/userprofile.h"
#include "project/print/printengine.h"
#include "project/print/printproject.h"
#include "terminal/editor/qzvkonfview.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

// "The file %s was written, but no program could be started to show it. ..."
constexpr unsigned kTextNotShown = 61844;

// Set before the dialog is initialised and cleared by destroyWindow, ahead of the deferred
// deletion, so Open and GetOpen do not return a dialog that is ending.
CQZVTraceDlg *g_openTrace = nullptr;
// Turns null by itself when the document is deleted, so the functions fetch it anew and test it,
// also after a modal exchange.
QPointer<CQZVKonfDoc> g_traceDoc;
// -1 means not yet asked for; the first dialog made fetches it and later ones reuse it.
int g_refreshInterval = -1;
// Column and direction outlive the dialog, so a reopened list is sorted as the last one was.
int g_sortColumn = 0;
bool g_sortAscending = true;

// Loops over the document's and the upload engine's entry arrays rely on both having this many
// slots.
constexpr int kSlots = 40;
// Each row carries its slot number under this role, so it still finds its entry after sorting has
// moved it.
constexpr int kSlotRole = Qt::UserRole;

// Whole diagnosis texts found for error codes. The entry's own text holds 80 characters; a
// longer text is kept here so that nothing shown, saved, copied or printed is cut.
std::map<int, std::string> &wholeTexts()
{
    static std::map<int, std::string> texts;
    return texts;
}

// The entry gets as much as fits, with a terminating zero, and the map gets the whole text under
// the error code.
void storeInCache(TraceEntry &entry, const std::string &text)
{
    const std::size_t n = std::min(text.size(), sizeof entry.text - 1);
    std::memcpy(entry.text, text.data(), n);
    entry.text[n] = '\0';
    wholeTexts()[entry.event4] = text;
}

std::string cachedText(const TraceEntry &entry)
{
    // The length is bounded by the field, so a text without a terminating zero is not read beyond
    // it.
    const std::string own(entry.text, strnlen(entry.text, sizeof entry.text));
    if (own.empty())
        return own;
    // The whole text when the entry's copy is its head.
    auto it = wholeTexts().find(entry.event4);
    // The map is keyed by code only, so its text counts only if it begins with the entry's own.
    // "Short" in the entry and "Short circuit" in the map give the longer one; a different text
    // under the same code is ignored.
    if (it != wholeTexts().end() && it->second.compare(0, own.size(), own) == 0)
        return it->second;
    return own;
}

bool isSystemStart(const TraceEntry &e)
{
    return e.event1 == 0 && e.event3 == 1 && e.event4 == 0;
}

int readInt(const std::uint8_t *block, int offset)
{
    std::int32_t v = 0;
    // Copied byte by byte because the offset in the block need not be aligned for an int.
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// The running time of the document's system block, "%d Days, %02d:%02d:%02d".
std::string documentTimeText(const CQZVKonfDoc &doc)
{
    // Days, hours, minutes and seconds are four consecutive 32-bit values from offset 8 on.
    return PageText(4067, {readInt(doc.m_systemBlock, 8), readInt(doc.m_systemBlock, 12),
                           readInt(doc.m_systemBlock, 16), readInt(doc.m_systemBlock, 20)});
}

// Writes text at a fixed column: blanks up to it, a longer earlier field cut off there.
void placeAt(std::string &line, std::size_t column, const std::string &text)
{
    // With three blanks and "12 (3456789)" the line is 15 characters long; placing the next field
    // at 12 cuts it to "12 (34567" behind the blanks. The columns stay aligned at the cost of the
    // field's tail.
    if (line.size() > column)
        line.resize(column);
    line.append(column - line.size(), ' ');
    line += text;
}

// The columns 12, 35, 45 and 55 must agree with those in entryLine.
std::string headerLine()
{
    std::string line;
    placeAt(line, 12, PageText(4070));
    placeAt(line, 35, PageText(4001));
    placeAt(line, 45, PageText(4014));
    placeAt(line, 55, PageText(4015));
    return line;
}

// Never asks the terminal for a missing error text, so saving and printing start no exchange of
// their own. Such a text appears as a question mark.
std::string entryLine(TraceEntry &e)
{
    std::string line;
    placeAt(line, 3, TraceNumberText(e, true));
    placeAt(line, 12, TraceTimeText(e));
    // Value 63 stands for no module. The column may be skipped because the next field pads the
    // line up to its own place.
    if (e.event2 != 63)
        placeAt(line, 35, TraceModuleText(e));
    placeAt(line, 45, TraceChannelText(e));
    placeAt(line, 55, TraceDiagnosisText(e, false));
    return line;
}

// Equal trace entries: the same values from number to event5 (the text cache is the dialog's).
bool sameEntry(const TraceEntry *a, const TraceEntry *b)
{
    // Two empty slots are equal; an empty and a filled one are not.
    if (!a || !b)
        return a == b;
    // The text must stay out of the comparison: it is filled in while displaying, so a freshly
    // read entry would otherwise differ from the same entry already shown and each tick would
    // rebuild the list.
    return a->number == b->number && a->traceId == b->traceId && a->days == b->days && a->hours == b->hours
           && a->minutes == b->minutes && a->seconds == b->seconds && a->hundredths == b->hundredths
           && a->event1 == b->event1 && a->event2 == b->event2 && a->event3 == b->event3 && a->event4 == b->event4
           && a->event5 == b->event5;
}

// Sort keys of a column; the time by days, hours, minutes, seconds and hundredths.
std::vector<int> sortKey(const TraceEntry &e, int column)
{
    // The lists are compared value by value from the front, so a later day wins over any hour. The
    // top bit of the hundredths is a mark and not part of the time, so it is masked out.
    switch (column) {
    case 1: return {e.days, e.hours, e.minutes, e.seconds, e.hundredths & 0x7F};
    case 2: return {e.event2};
    case 3: return {e.event3};
    case 4: return {e.event4};
    default: return {e.number};
    }
}

// A printer: paper coming out of the top of a grey body with a paper slot, 16 x 16 and 32 x 32.
QIcon printerIcon()
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // All shapes are given on a 16-unit grid; for the 32-pixel picture the scale is 2.
        p.scale(size / 16.0, size / 16.0);
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));  // paper waiting
        p.setBrush(QColor(150, 150, 150));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1); // body
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4)); // paper out
        p.setPen(QPen(QColor(60, 160, 60), 1.2));
        p.drawPoint(QPointF(12.5, 8.5));     // power lamp
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Pictures of the six buttons (the program's own icons are not part of this build).
QIcon buttonIcon(QStyle *style, int id)
{
    switch (id) {
    case 1013: return style->standardIcon(QStyle::SP_BrowserReload);
    case 1012: return style->standardIcon(QStyle::SP_TrashIcon);
    case 1016: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case 1015: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 1014: return printerIcon();
    default: return style->standardIcon(QStyle::SP_ComputerIcon);
    }
}

// The "Memory full/Overflow" and "Trace stopped" boxes: a lamp and the caption; clicking gives the
// focus back to the list.
QPushButton *makeStatusBox(int id, const QString &caption, QWidget *parent)
{
    auto *box = new QPushButton(caption, parent);
    box->setObjectName(QString::number(id));
    box->setCheckable(true);
    box->setFlat(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; }"));
    return box;
}

} // namespace

// --- Texts of one entry -------------------------------------------------------------------------

std::string TraceNumberText(const TraceEntry &entry, bool mark)
{
    // The stored number counts from 0 and is shown from 1: number 0 with trace id 17 gives "1
    // (17)", or "1 (17)*" if the mark is wanted and the top bit of the hundredths is set.
    std::string text = PageFormat("%d (%d)", {entry.number + 1, entry.traceId});
    if (mark && (entry.hundredths & 0x80))
        text += '*';
    return text;
}

std::string TraceTimeText(const TraceEntry &e)
{
    // Hundredths are shown as thousandths after removing the mark bit: 0x99 is the mark plus 25
    // and gives 250.
    return PageText(9209, {e.days, e.hours, e.minutes, e.seconds, (e.hundredths & 0x7F) * 10});
}

std::string TraceModuleText(const TraceEntry &e)
{
    return e.event2 == 63 ? std::string() : PageFormat("#%d", {e.event2});
}

std::string TraceChannelText(const TraceEntry &e)
{
    const int code = e.event4;
    // No channel is named for a system start, for an entry with bit 0x40 set, or for codes 128 to
    // 199, where TraceDiagnosisText prints event3 and event5 as plain numbers instead.
    if ((code >= 128 && code <= 199) || (e.event3 & 0x40) || isSystemStart(e))
        return {};
    const int ch = e.event3 & 0x3F;
    const bool input = (e.event3 & 0x80) != 0;
    // event5 is the number of further channels. An event3 of 0x82 with event5 of 3 is an input
    // range from 2 to 5; with event5 of 0 it is input 2 alone.
    if (e.event5 < 1)
        return PageText(input ? 4013 : 4012, {ch});
    return PageText(input ? 4069 : 4068, {ch, ch + e.event5});
}

std::string TraceDiagnosisText(TraceEntry &e, bool mayAsk, QWidget *parent)
{
    if (isSystemStart(e))
        return PageText(146);
    const int code = e.event4;
    // The text is looked for in the catalogue, then in the entry's cache, and only then, if
    // allowed, asked from the terminal.
    std::string text = GetErrorText(code);
    if (text.empty())
        text = cachedText(e);
    if (text.empty() && mayAsk) {
        std::string answer;
        // The exchange can let other events run, yet e is used after it. The caller must therefore
        // keep the entry alive meanwhile, as UpdateDisplay does by raising the modal depth.
        RunPageUpload(parent, 0x8000, -1, [code](CQZVUploadEngine &u) { u.m_errorNumber = code; },
                      [&answer](CQZVUploadEngine &u) { answer = u.m_errorText; });
        // The upload keeps the text in the catalogue, where every later look-up finds it first; so
        // the list shows it as the file and the clipboard do.
        text = GetErrorText(code);
        // An answer that did not reach the catalogue is still shown, in quotation marks.
        if (text.empty() && !answer.empty())
            text = "\"" + answer + "\"";
    }
    if (text.empty())
        text = "?";
    // A question mark is stored as well. The entry then has a text of its own and the terminal is
    // not asked about it again at every redraw, while a catalogue text found later still wins.
    storeInCache(e, text);
    if (code >= 128 && code <= 199)
        return PageFormat("%d - %s (%d, %d)", {code, text, e.event3, e.event5});
    return PageFormat("%d - %s", {code, text});
}

// --- Text output ---------------------------------------------------------------------------------

bool WriteTraceText(const std::string *path)
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    if (!doc)
        return false;
    QFile file;
    std::string out;
    // With a path the lines are collected and written in one go; with a null path they go to the
    // printer line by line under a section title.
    if (path) {
        file.setFileName(plat::fromPath(*path));
        // Opened without text translation, so the line ends reach the file exactly as put together
        // below.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    } else {
        SetPrintSectionTitle(PageFormat("QZV Trace @ %s", {documentTimeText(*doc)}));
        PrintTextLine("");
    }
    if (path)
        out += headerLine() + "\r\n\r\n";
    else {
        PrintTextLine(headerLine());
        PrintTextLine("");
    }
    // Entries go out in slot order, not in the order the list is sorted in; empty slots are left
    // out.
    for (TraceEntry *e : doc->m_traceEntries) {
        if (!e)
            continue;
        const std::string line = entryLine(*e);
        if (path)
            out += line + "\r\n";
        else
            PrintTextLine(line);
    }
    if (!path) {
        PrintTextLine("");
        return true;
    }
    const bool written = file.write(out.data(), qint64(out.size())) == qint64(out.size());
    file.close();
    // Checked after closing, because buffered data may be written only then and a full disk may
    // show up that late.
    return written && file.error() == QFileDevice::NoError;
}

std::string CopyTraceText()
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    if (!doc)
        return {};
    // Tab-separated for pasting into a table. The leading tab leaves the title of the number
    // column empty, as in the list.
    std::string out = "\t" + PageText(4070) + "\t" + PageText(4001) + "\t" + PageText(4014) + "\t" + PageText(4015)
                      + "\n\n";
    for (TraceEntry *e : doc->m_traceEntries) {
        if (!e)
            continue;
        out += TraceNumberText(*e, true) + "\t" + TraceTimeText(*e) + "\t" + TraceModuleText(*e) + "\t"
               + TraceChannelText(*e) + "\t" + TraceDiagnosisText(*e, false) + "\n";
    }
    return out;
}

// --- The dialog ----------------------------------------------------------------------------------

CQZVTraceDlg *CQZVTraceDlg::Open(CQZVKonfDoc &doc, QWidget *parent)
{
    // An open dialog keeps its document and is only raised; doc matters just when a new one is
    // made.
    if (!g_openTrace) {
        auto *dlg = new CQZVTraceDlg(parent);
        g_openTrace = dlg;
        // Both globals must be set before initDialog, which already reads the trace into the
        // document.
        g_traceDoc = &doc;
        dlg->initDialog();
        // The dialog object still exists at this point because its deletion is deferred; the
        // cleared global is what tells that it has ended.
        if (g_openTrace != dlg)
            return nullptr; // closed while it read the trace (online mode ended)
    }
    g_openTrace->show();
    g_openTrace->raise();
    g_openTrace->activateWindow();
    return g_openTrace;
}

CQZVTraceDlg *CQZVTraceDlg::GetOpen()
{
    return g_openTrace;
}

bool CQZVTraceDlg::CloseOpen()
{
    if (!g_openTrace)
        return false;
    g_openTrace->destroyWindow();
    return true;
}

CQZVKonfDoc *CQZVTraceDlg::GetTraceDocument()
{
    return g_traceDoc.data();
}

void CQZVTraceDlg::SetTraceDocument(CQZVKonfDoc *doc)
{
    // Only the pointer changes; the list shows the other document's entries after the next display
    // update.
    g_traceDoc = doc;
}

int CQZVTraceDlg::SortColumn()
{
    return g_sortColumn;
}

bool CQZVTraceDlg::SortAscending()
{
    return g_sortAscending;
}

CQZVTraceDlg::CQZVTraceDlg(QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_timer(std::make_unique<CTickTimer>())
{
    if (g_refreshInterval == -1)
        GetOnlineRefreshInterval(&g_refreshInterval);
    setObjectName(QStringLiteral("606"));
    // Deletion is left to destroyWindow, which defers it; deleting on close as well would pull the
    // object from under a running exchange.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    setSizeGripEnabled(true);
    setWindowTitle(QStringLiteral("Trace-Memory"));
    m_tickMessage = GetTickTimerMessage();
    m_completeMessage = GetQZVUploadWindowMsgComplete();
    m_progressMessage = GetQZVUploadWindowMsgProgress();
    const UINT reply = CQZVTerminalLink::GetReplyMessage();
    m_replyMessage = reply == UINT(-1) ? 0 : reply;
    // Timer ticks, terminal replies and the end of the background job come in here. An identifier
    // of 0 means the message is not available and matches nothing.
    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (m_tickMessage != 0 && message == m_tickMessage)
            return OnTick(wParam);
        if (m_replyMessage != 0 && message == m_replyMessage)
            return OnReply(wParam, lParam);
        if (m_completeMessage != 0 && message == m_completeMessage)
            return OnJobComplete(wParam);
        return 0;
    });
}

CQZVTraceDlg::~CQZVTraceDlg()
{
    // Repeats the essential clean-up for a dialog deleted without destroyWindow, for instance
    // together with its parent.
    m_timer->Stop();
    discardJob();
    if (g_openTrace == this)
        g_openTrace = nullptr;
}

HWND CQZVTraceDlg::NotifyWindow() const
{
    return m_target->handle();
}

void CQZVTraceDlg::initDialog()
{
    const std::string face = GetDialogFontFace();
    if (!face.empty()) {
        QFont f = font();
        f.setFamily(QString::fromStdString(face));
        setFont(f);
    }
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));

    auto *grid = new QGridLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("2018"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({QString(), PageQText(4070), PageQText(4001), PageQText(4014), PageQText(4015)});
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, &CQZVTraceDlg::OnColumnClick);
    const int c = AverageCharWidth(this);
    const int u = 3 * c + 3;
    // With an average character width of 6, u is 21 and the widths are 21, 84, 49, 49 and 84
    // pixels.
    const int widths[5] = {u, 4 * u, 7 * c + 7, 7 * c + 7, 4 * u};
    // Never narrower than the column's title in the font at hand.
    for (int i = 0; i < 5; ++i)
        m_list->setColumnWidth(i, std::max(widths[i], m_list->header()->sectionSizeHint(i)));
    m_empty = new QLabel(PageQText(4071), m_list->viewport());
    m_empty->setGeometry(8, 8, 1000, 24);
    grid->addWidget(m_list, 0, 0, 1, 6);

    m_full = makeStatusBox(1000, QStringLiteral("Memory full/Overflow"), this);
    m_stopped = makeStatusBox(1001, QStringLiteral("Trace stopped"), this);
    for (QPushButton *box : {m_full, m_stopped})
        connect(box, &QPushButton::clicked, this, [this] {
            // The boxes are checkable buttons, so a click has already flipped the check mark; it
            // is set back from the document's status.
            showStatusBoxes(); // a click does not change what the terminal reported
            m_list->setFocus();
        });
    grid->addWidget(m_full, 1, 0, 1, 2);
    grid->addWidget(m_stopped, 1, 2, 1, 2);
    auto *nowLabel = new QLabel(QStringLiteral("Now:"), this);
    nowLabel->setObjectName(QStringLiteral("2025"));
    m_now = new QLineEdit(this);
    m_now->setObjectName(QStringLiteral("1018"));
    m_now->setReadOnly(true);
    auto *now = new QHBoxLayout;
    now->addWidget(nowLabel);
    now->addWidget(m_now, 1);
    grid->addLayout(now, 1, 4, 1, 2);

    auto *buttons = new QHBoxLayout;
    auto iconButton = [this, buttons](int id, const QString &caption) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::number(id));
        b->setIcon(buttonIcon(style(), id));
        b->setToolTip(caption);
        b->setAccessibleName(caption);
        // Enter must stay with the Close button and not trigger the icon button that has the
        // focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_refresh = iconButton(1013, QStringLiteral("Refresh"));
    m_clear = iconButton(1012, QStringLiteral("Clear"));
    m_save = iconButton(1016, QStringLiteral("Save..."));
    m_copy = iconButton(1015, QStringLiteral("Copy to Clipboard"));
    m_print = iconButton(1014, QStringLiteral("Print..."));
    buttons->addStretch(1);
    m_autoUpdate = new QCheckBox(QStringLiteral("Auto Update"), this);
    m_autoUpdate->setObjectName(QStringLiteral("1002"));
    buttons->addWidget(m_autoUpdate);
    m_settings = new QPushButton(QStringLiteral("Settings..."), this);
    m_settings->setObjectName(QStringLiteral("1004"));
    m_settings->setAutoDefault(false);
    buttons->addWidget(m_settings);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    buttons->addWidget(close);
    grid->addLayout(buttons, 2, 0, 1, 6);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(3, 1);

    connect(m_refresh, &QPushButton::clicked, this, &CQZVTraceDlg::OnRefresh);
    connect(m_clear, &QPushButton::clicked, this, &CQZVTraceDlg::OnClear);
    connect(m_save, &QPushButton::clicked, this, &CQZVTraceDlg::OnSave);
    connect(m_copy, &QPushButton::clicked, this, &CQZVTraceDlg::OnCopy);
    connect(m_print, &QPushButton::clicked, this, &CQZVTraceDlg::OnPrint);
    connect(m_autoUpdate, &QCheckBox::clicked, this, &CQZVTraceDlg::OnAutoUpdate);
    connect(m_settings, &QPushButton::clicked, this, &CQZVTraceDlg::OnSettings);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(650, 400);

    const QString online = plat::fromAnsi(LoadMessageText(8901, {GetTerminalConnectionString()}));
    if (!windowTitle().contains(QStringLiteral("[ONLINE")))
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + online);
    RestoreWindowPos(this, "QZVTraceDlg");

    // The trace the document already holds is shown first, then the terminal is read.
    UpdateDisplay(true);
    OnRefresh();
    // Reading runs an event loop in which the dialog can be closed; nothing more may be started
    // then.
    if (m_destroyed)
        return;
    if (plat::UserProfile::instance().getInt("PREFERENCES", "TraceAutoUpdate", 0) != 0) {
        // Setting the check mark by program does not emit clicked, so OnAutoUpdate does not run.
        // The direct tick reads at once and starts the timer.
        m_autoUpdate->setChecked(true);
        OnTick(0);
    }
}

void CQZVTraceDlg::done(int result)
{
    QDialog::done(result);
    destroyWindow();
}

void CQZVTraceDlg::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        destroyWindow();
}

void CQZVTraceDlg::destroyWindow()
{
    // One close can lead here twice: closeEvent has QDialog reject the dialog, done arrives here,
    // and then closeEvent calls again.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_timer->Stop();
    if (isVisible())
        SaveWindowPos(this, "QZVTraceDlg");
    // Null if the dialog ends before its controls were made; the stored setting then stays as it
    // is.
    if (m_autoUpdate)
        plat::UserProfile::instance().writeInt("PREFERENCES", "TraceAutoUpdate", m_autoUpdate->isChecked() ? 1 : 0);
    discardJob();
    if (g_openTrace == this)
        g_openTrace = nullptr;
    hide();
    // Deleted once the event loop that asked for it runs again, so a modal exchange of this
    // dialog that is still unwinding never finds itself gone.
    deleteLater();
}

// FreeResults releases the entries the job still holds and must come before the engine itself
// goes.
void CQZVTraceDlg::discardJob()
{
    if (!m_job)
        return;
    m_job->FreeResults();
    m_job.reset();
}

// --- Reading and clearing -------------------------------------------------------------------------

void CQZVTraceDlg::OnRefresh()
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    if (!doc || m_destroyed)
        return;
    // While the counter is above zero, OnTick starts no background job and OnJobComplete drops its
    // result.
    ++m_modalDepth;
    int status = 0;
    std::uint8_t block[128];
    TraceEntry *entries[kSlots] = {};
    const bool ok = RunPageUpload(this, 0x1000, -1, {}, [&](CQZVUploadEngine &u) {
        status = u.m_traceStatus;
        std::memcpy(block, u.m_systemBlock, sizeof block);
        // Ownership moves from the engine to the local array. The engine's pointers are cleared so
        // that both do not release the same entries.
        std::copy(std::begin(u.m_traceEntries), std::end(u.m_traceEntries), entries);
        std::fill(std::begin(u.m_traceEntries), std::end(u.m_traceEntries), nullptr);
    });
    --m_modalDepth;
    // Fetched again because the document or the dialog may have gone during the exchange. In that
    // case, or after a failed read, the new entries are released and the old trace stays.
    doc = g_traceDoc.data();
    if (!ok || !doc || m_destroyed) {
        for (TraceEntry *e : entries)
            FreeTraceEntry(e);
        return;
    }
    doc->m_traceStatus = status;
    std::memcpy(doc->m_systemBlock, block, sizeof block);
    // The document takes over the new entries; the old ones have to be released first, as nothing
    // else refers to them.
    for (int i = 0; i < kSlots; ++i) {
        FreeTraceEntry(doc->m_traceEntries[i]);
        doc->m_traceEntries[i] = entries[i];
    }
    UpdateDisplay(true);
    m_list->setFocus();
}

void CQZVTraceDlg::OnClear()
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    if (!doc || m_destroyed)
        return;
    ++m_modalDepth;
    const int answer = PageMessage(PageText(4072), QZVMsg::YesNo | 0x20);
    if (answer != QZVMsg::IdYes || m_destroyed) {
        --m_modalDepth;
        return;
    }
    // A background read begun before the clearing is dropped, or its result could bring the
    // deleted entries back into the list.
    discardJob();
    CQZVDownloadDlg dlg(this);
    dlg.m_autoClose = 1;
    dlg.Engine().m_operationMask = 0x1000;
    dlg.Engine().m_moduleIndex = -1;
    // Closing the download dialog is not enough: the engine must also report success, otherwise
    // the list would look empty while the terminal still holds the trace.
    const bool ok = dlg.DoModal() == QDialog::Accepted && dlg.Engine().Outcome() == 1;
    --m_modalDepth;
    doc = g_traceDoc.data();
    if (!ok || !doc || m_destroyed)
        return;
    // The rows go before the entries they refer to are released.
    m_list->clear();
    for (TraceEntry *&e : doc->m_traceEntries) {
        FreeTraceEntry(e);
        e = nullptr;
    }
    doc->m_traceStatus = 0;
    UpdateDisplay(true);
    m_list->setFocus();
}

// --- Automatic update ------------------------------------------------------------------------------

void CQZVTraceDlg::OnAutoUpdate()
{
    // Ticking the box waits one interval before the first read. A negative interval is raised to
    // 0, since the cast to an unsigned type would turn it into an enormous one.
    if (m_autoUpdate->isChecked())
        m_timer->Start(DWORD(std::max(g_refreshInterval, 0)), NotifyWindow(), 0);
    else
        m_timer->Stop();
}

LRESULT CQZVTraceDlg::OnTick(WPARAM value)
{
    if (value != 0 || m_destroyed)
        return 0;
    // Stopping the timer cannot take back a tick already posted: after unticking, it does nothing.
    if (!m_autoUpdate || !m_autoUpdate->isChecked())
        return 0;
    // No job while a modal exchange of this dialog runs: its end would change the list under it.
    if (!isMinimized() && !m_job && !busyWithModal() && g_traceDoc) {
        // The job runs in the background and reports to the notify window. If it cannot be started
        // it is dropped at once, and a later tick can try again.
        auto job = std::make_unique<CQZVUploadEngine>();
        job->SetPort(&TerminalLinkPort());
        job->m_moduleIndex = -1;
        job->m_operationMask = 0x1000;
        m_job = std::move(job);
        if (m_job->Start(NotifyWindow()) != 1 || m_job->Outcome() < 0)
            discardJob();
    }
    // Restarted even if no job was begun, so that updating resumes after the window was minimised
    // or a modal exchange has ended. With an interval of 0 no further tick is asked for.
    if (g_refreshInterval > 0)
        m_timer->Start(DWORD(g_refreshInterval), NotifyWindow(), 0);
    return 0;
}

LRESULT CQZVTraceDlg::OnReply(WPARAM wParam, LPARAM lParam)
{
    // The job works on the link's replies itself; the dialog only passes them on.
    if (m_job)
        return m_job->OnReply(wParam, lParam);
    // A late reply of a discarded job: its text is ours to drop.
    DropReplyAtom(wParam);
    return 0;
}

LRESULT CQZVTraceDlg::OnJobComplete(WPARAM wParam)
{
    if (!m_job)
        return 0;
    // Taken out of the member first, so m_job is already free while the result is worked on, and
    // the engine is released on every way out.
    std::unique_ptr<CQZVUploadEngine> job = std::move(m_job);
    CQZVKonfDoc *doc = g_traceDoc.data();
    // While a modal exchange of this dialog runs, the rows it works on must stay: the result is
    // dropped like a failed one, and the next tick reads again.
    if ((wParam >> 16) != 0 || job->Outcome() != 1 || !doc || busyWithModal()) {
        // Reached on failure, without a document or during modal work; the document keeps the
        // trace it has.
        job->FreeResults();
        return 0;
    }
    bool changed = doc->m_traceStatus != job->m_traceStatus;
    doc->m_traceStatus = job->m_traceStatus;
    // Copied even when no entry changed, because the "Now" field is read from it and must move on.
    std::memcpy(doc->m_systemBlock, job->m_systemBlock, sizeof doc->m_systemBlock);
    // Stops at the first difference; one is enough to replace the whole set.
    for (int i = 0; i < kSlots && !changed; ++i)
        changed = !sameEntry(doc->m_traceEntries[i], job->m_traceEntries[i]);
    if (changed) {
        // All slots are handed over together, and the job's pointers are cleared so that
        // FreeResults below does not release what the document now owns. Without a change the
        // document keeps its entries along with their cached texts.
        for (int i = 0; i < kSlots; ++i) {
            FreeTraceEntry(doc->m_traceEntries[i]);
            doc->m_traceEntries[i] = job->m_traceEntries[i];
            job->m_traceEntries[i] = nullptr;
        }
    }
    job->FreeResults();
    // The engine goes before the display update, which may start an exchange of its own to ask for
    // an error text.
    job.reset();
    // With nothing changed only the time is redrawn, so selection and scroll position stay as the
    // user left them.
    UpdateDisplay(changed);
    return 0;
}

// --- Display ---------------------------------------------------------------------------------------

void CQZVTraceDlg::showStatusBoxes()
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    const int status = doc ? doc->m_traceStatus : 0;
    // Bit 1 of the status belongs to the full box, bit 2 to the stopped box; a status of 3 lights
    // both.
    const struct
    {
        QPushButton *box;
        int bit, on, off;
    } boxes[2] = {{m_full, 1, 0, 1}, {m_stopped, 2, 10, 11}};
    for (const auto &b : boxes) {
        const bool set = (status & b.bit) != 0;
        b.box->setChecked(set);
        b.box->setEnabled(set);
        // Lamps: lit while the flag is set, grey otherwise.
        b.box->setIcon(QIcon(QZVPageImages::Lamp(set ? b.on : 12)));
    }
}

// Returns -1 for a row that does not exist.
int CQZVTraceDlg::RowSlot(int row) const
{
    QTreeWidgetItem *item = m_list->topLevelItem(row);
    return item ? item->data(0, kSlotRole).toInt() : -1;
}

void CQZVTraceDlg::fillRow(int row)
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    QTreeWidgetItem *item = m_list->topLevelItem(row);
    const int slot = RowSlot(row);
    if (!doc || !item || slot < 0 || slot >= kSlots || !doc->m_traceEntries[slot])
        return;
    TraceEntry &e = *doc->m_traceEntries[slot];
    // The diagnosis text is the only one that may ask the terminal and let events run, so nothing
    // is written into the row before all five are ready.
    const std::string texts[5] = {TraceNumberText(e, g_sortColumn == 0), TraceTimeText(e), TraceModuleText(e),
                                  TraceChannelText(e), TraceDiagnosisText(e, true, this)};
    // The text asked from the terminal may have come while the list changed.
    if (m_destroyed || m_list->topLevelItem(row) != item)
        return;
    for (int i = 0; i < 5; ++i)
        item->setText(i, plat::fromAnsi(texts[i]));
    const std::vector<QPixmap> states = QZVPageImages::States();
    // The picture number counts from 1; a value outside the available pictures leaves the row's
    // icon as it is.
    const int image = DiagnosisStateImage(e.event4, true);
    if (image >= 1 && image <= int(states.size()))
        item->setIcon(0, QIcon(states[std::size_t(image - 1)]));
}

void CQZVTraceDlg::sortRows()
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    if (!doc)
        return;
    std::vector<QTreeWidgetItem *> items;
    // Taking the items out keeps them alive; they are only put back in another order, so their
    // slot numbers and texts survive.
    while (m_list->topLevelItemCount() > 0)
        items.push_back(m_list->takeTopLevelItem(0));
    auto key = [doc](QTreeWidgetItem *item) {
        const int slot = item->data(0, kSlotRole).toInt();
        const TraceEntry *e = slot >= 0 && slot < kSlots ? doc->m_traceEntries[slot] : nullptr;
        return e ? sortKey(*e, g_sortColumn) : std::vector<int>{};
    };
    // Stable, so rows with equal keys keep their previous order: sorting by time and then by
    // module leaves each module's rows in time order.
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        const std::vector<int> ka = key(a), kb = key(b);
        if (ka.empty() || kb.empty())
            return false; // a row without an entry compares equal
        // Descending swaps the operands instead of reversing the result, so equal rows keep their
        // order in both directions.
        return g_sortAscending ? ka < kb : kb < ka;
    });
    for (QTreeWidgetItem *item : items)
        m_list->addTopLevelItem(item);
}

// With full false only the running time is renewed. Otherwise rows are added for newly filled
// slots and removed for emptied ones, then sorted and filled with text.
void CQZVTraceDlg::UpdateDisplay(bool full)
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    if (!doc || m_destroyed)
        return;
    m_now->setText(plat::fromAnsi(documentTimeText(*doc)));
    if (!full)
        return;
    showStatusBoxes();
    for (int slot = 0; slot < kSlots; ++slot) {
        int row = -1;
        // Looks for the row by its stored slot, since sorting has separated row numbers from slot
        // numbers. A slot filled before and after keeps its row, and fillRow renews the texts.
        for (int r = 0; r < m_list->topLevelItemCount(); ++r)
            if (RowSlot(r) == slot)
                row = r;
        if (doc->m_traceEntries[slot] && row < 0) {
            auto *item = new QTreeWidgetItem;
            item->setData(0, kSlotRole, slot);
            m_list->addTopLevelItem(item);
        } else if (!doc->m_traceEntries[slot] && row >= 0) {
            delete m_list->takeTopLevelItem(row);
        }
    }
    sortRows();
    // Texts after the order, so that a terminal asked for an error text sees the final list.
    ++m_modalDepth;
    // Filling a row may run an event loop in which the dialog is closed, so the flag is tested
    // before each row.
    for (int r = 0; r < m_list->topLevelItemCount() && !m_destroyed; ++r)
        fillRow(r);
    --m_modalDepth;
    if (m_destroyed)
        return;
    m_empty->setVisible(m_list->topLevelItemCount() == 0);
    if (m_list->topLevelItemCount() > 0) {
        for (int i = 0; i < 5; ++i)
            m_list->resizeColumnToContents(i);
        m_list->clearSelection();
    }
    update();
}

void CQZVTraceDlg::OnColumnClick(int column)
{
    // A second click on the same column turns the direction round; another column starts
    // ascending.
    if (column == g_sortColumn) {
        g_sortAscending = !g_sortAscending;
    } else {
        g_sortColumn = column;
        g_sortAscending = true;
    }
    sortRows();
    // The "*" mark shows only while sorted by the first column.
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        // Only the first column is rewritten. The other texts do not depend on the sorting, and a
        // full refill could ask the terminal again.
        CQZVKonfDoc *doc = g_traceDoc.data();
        const int slot = RowSlot(r);
        if (doc && slot >= 0 && slot < kSlots && doc->m_traceEntries[slot])
            m_list->topLevelItem(r)->setText(0, plat::fromAnsi(TraceNumberText(*doc->m_traceEntries[slot],
                                                                               g_sortColumn == 0)));
    }
}

// --- Save, copy, print, settings -------------------------------------------------------------------

void CQZVTraceDlg::OnSave()
{
    // The caption as the proposed name, without what a file name cannot hold.
    QString name = windowTitle().left(259);
    for (QChar bad : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('?'), QLatin1Char('*')})
        name.replace(bad, QLatin1Char('_'));
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("TraceSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    QStringList filters;
    const QStringList parts = PageQText(203).split(QLatin1Char('|'));
    // The text holds pairs of description and pattern. "Text|*.txt|" gives the filter "Text
    // (*.txt)"; a description that already has a parenthesis is taken as it is, and an empty one
    // ends the list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        filters << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + " (" + parts[i + 1] + ")");
    }
    dialog.setNameFilters(filters);
    const std::string folder = plat::UserProfile::instance().getString("PREFERENCES", "BACKUP_DIR");
    if (!folder.empty())
        dialog.setDirectory(plat::fromPath(folder));
    dialog.selectFile(name + QStringLiteral(".txt"));
    ++m_modalDepth;
    // The selection is tested as well because constFirst below needs at least one file.
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    --m_modalDepth;
    if (!accepted || m_destroyed)
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    const std::string path = plat::toPath(chosen);
    const QString dir = QFileInfo(chosen).absolutePath();
    // The folder is remembered before writing, so the next dialog starts there even if the save
    // fails.
    if (!dir.isEmpty())
        plat::UserProfile::instance().writeString("PREFERENCES", "BACKUP_DIR", plat::toPath(dir).c_str());
    if (!WriteTraceText(&path)) {
        // Not opened: the shell would show an old file or none as if the save had worked.
        ++m_modalDepth;
        PageMessage(PageText(4099, {plat::utf8ToAnsi(path)}), QZVMsg::Ok | QZVMsg::IconExclamation);
        --m_modalDepth;
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(chosen))) {
        // The file is there; only showing it failed, and the user is told so rather than left
        // waiting for a window.
        ++m_modalDepth;
        PageMessage(PageText(kTextNotShown, {plat::utf8ToAnsi(path), std::string(
                                             "No program to show it was found (xdg-open, package xdg-utils).")}),
                    QZVMsg::Ok | QZVMsg::IconExclamation);
        --m_modalDepth;
    }
}

void CQZVTraceDlg::OnCopy()
{
    const std::string text = CopyTraceText();
    CopyTextToClipboard(text.c_str());
}

void CQZVTraceDlg::OnPrint()
{
    // Printing gets its lines through WriteTraceText, which walks the document's entries; the
    // counter keeps a background result from replacing them meanwhile.
    ++m_modalDepth;
    PrintProject("TRACE", this);
    --m_modalDepth;
}

void CQZVTraceDlg::OnSettings()
{
    CQZVKonfDoc *doc = g_traceDoc.data();
    if (!doc)
        return;
    // A sheet with the trace page alone; slot -1 because the settings belong to no module.
    QZVSheetRequest request;
    request.caption = PageText(4051);
    request.pages = {QZVPage::Trace};
    request.startPage = 0;
    request.slot = -1;
    request.online = true;
    ++m_modalDepth;
    RunTerminalPropertySheet(*doc, request);
    --m_modalDepth;
}

void RegisterTraceDialog()
{
    CQZVDocServices::instance().showTraceDialog = [](CQZVKonfDoc &doc) {
        QWidget *main = nullptr;
        // The frame is found by its object name among the top-level windows, the last match being
        // used. Without one, the active window becomes the parent.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("CQZVChildFrame"))
                main = w;
        CQZVTraceDlg::Open(doc, main ? main : QApplication::activeWindow());
    };
    // Lets the print engine fetch the trace section; the null path selects the printer.
    GetPrintBodies().trace = [] { WriteTraceText(nullptr); };
}
