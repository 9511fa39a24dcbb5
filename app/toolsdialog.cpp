/*
 * Shows the external tools as list rows and lets the user add, edit, rename, reorder, remove,
 * import or run them. Each row's user data holds a raw pointer to a heap ExternalTool that the row
 * owns, and deleting the list item does not free it. Changes to a tool are stored at once, while
 * the order of the rows is written in done(). Code that alters rows sets m_updating, so that
 * onItemChanged reacts to in-place edits alone. A tool to execute is copied before the rows are
 * freed and started after the dialog has closed.
 */
#include "app/toolsdialog.h"

#include "app/tooldlg.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/driverscript.h"
#include "project/pages/librarylistpage.h"
#include "project/pages/librarypages.h"
#include "ui/uimessagebox.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kYesNo = 0x4, kIconQuestion = 0x20;
constexpr int kYes = 6;
// These ids also become the buttons' object names, through which Button() finds them.
enum : int { kAdd = 1125, kExecute = 1002, kRemove = 1127, kProperties = 1128, kUp = 1133, kDown = 1134, kInstall = 1089 };

// One editor is shared by all dialogs of the process; while it is empty, runToolDlg shows the real
// dialog.
CToolsDialog::ToolEditor &toolEditor()
{
    static CToolsDialog::ToolEditor editor;
    return editor;
}

int runToolDlg(CToolDlg &dialog)
{
    return toolEditor() ? toolEditor()(dialog) : dialog.exec();
}

// N is deduced from the array, so text that is too long is cut to N - 1 bytes and stays
// terminated. The "%s" keeps percent signs in a title or path from being read as a format.
template <std::size_t N>
void copyText(char (&field)[N], const std::string &text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// storeDialog overwrites the tool's flags with this value, so just these three bits remain after
// an edit.
unsigned flagsOf(const CToolDlg &dlg)
{
    return (dlg.m_releaseComPorts ? TOOL_CLOSE_ONLINE : 0u) | (dlg.m_wait ? TOOL_WAIT : 0u) |
           (dlg.m_reloadProject ? TOOL_RELOAD_PROJECT : 0u);
}

void storeDialog(ExternalTool &tool, const CToolDlg &dlg)
{
    copyText(tool.caption, dlg.m_title);
    copyText(tool.call, dlg.m_program);
    copyText(tool.params, dlg.m_parameters);
    tool.flags = flagsOf(dlg);
    // An empty language makes the tool usable under every language. The tool's number is not
    // touched here, so an edited tool keeps its identity.
    copyText(tool.language, dlg.m_currentLanguageOnly ? GetToolLanguageCode() : std::string());
}

} // namespace

// Returns the editor that was set before, so a caller can put it back; an empty one restores the
// real dialog.
CToolsDialog::ToolEditor CToolsDialog::SetToolEditor(ToolEditor editor)
{
    ToolEditor previous = std::move(toolEditor());
    toolEditor() = std::move(editor);
    return previous;
}

CToolsDialog::CToolsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("420"));
    setWindowTitle(QStringLiteral("Tools"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1055"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->installEventFilter(this);

    struct ButtonSpec
    {
        int id;
        const char *caption;
        QStyle::StandardPixmap icon;
    } specs[] = {
        {kAdd, "Add...", QStyle::SP_FileDialogNewFolder}, {kRemove, "Remove", QStyle::SP_TrashIcon},
        {kUp, "Up", QStyle::SP_ArrowUp},                   {kDown, "Down", QStyle::SP_ArrowDown},
        {kExecute, "Execute", QStyle::SP_MediaPlay},      {kProperties, "Properties", QStyle::SP_FileDialogInfoView},
        {kInstall, "Install...", QStyle::SP_DialogOpenButton},
    };
    auto *buttons = new QHBoxLayout;
    for (const ButtonSpec &spec : specs) {
        auto *b = new QPushButton(style()->standardIcon(spec.icon), {}, this);
        b->setObjectName(QString::number(spec.id));
        // Icon buttons: the caption becomes the tool tip.
        b->setToolTip(QString::fromLatin1(spec.caption));
        buttons->addWidget(b);
    }
    Button(kInstall)->setIcon({});
    Button(kInstall)->setText(QStringLiteral("..."));
    Button(kInstall)->setFixedWidth(32);
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("2"));
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(420, 300);

    connect(Button(kAdd), &QPushButton::clicked, this, &CToolsDialog::OnAdd);
    connect(Button(kRemove), &QPushButton::clicked, this, &CToolsDialog::OnRemove);
    connect(Button(kUp), &QPushButton::clicked, this, &CToolsDialog::OnUp);
    connect(Button(kDown), &QPushButton::clicked, this, &CToolsDialog::OnDown);
    connect(Button(kExecute), &QPushButton::clicked, this, &CToolsDialog::OnExecute);
    connect(Button(kProperties), &QPushButton::clicked, this, &CToolsDialog::OnProperties);
    connect(Button(kInstall), &QPushButton::clicked, this, &CToolsDialog::OnInstall);
    connect(close, &QPushButton::clicked, this, &CToolsDialog::reject);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CToolsDialog::updateButtons);
    connect(m_list, &QListWidget::itemChanged, this, &CToolsDialog::onItemChanged);
    // The call is queued so that the list finishes handling the double-click before a modal dialog
    // opens.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (selectedRow() >= 0)
            QTimer::singleShot(0, this, &CToolsDialog::OnProperties);
    });

    CLibraryWaitCursor wait;
    fill();
}

// Frees the tools of a dialog destroyed without passing through done(). After done() this is a
// second call on the same list.
CToolsDialog::~CToolsDialog()
{
    FreeListItemData<ExternalTool>(m_list);
}

QPushButton *CToolsDialog::Button(int id) const
{
    return findChild<QPushButton *>(QString::number(id));
}

// A row out of range, including -1, gives null. The tool still belongs to the row, so callers must
// not keep the pointer past its removal.
ExternalTool *CToolsDialog::GetRowTool(int row) const
{
    QListWidgetItem *item = m_list->item(row);
    return item ? static_cast<ExternalTool *>(item->data(Qt::UserRole).value<void *>()) : nullptr;
}

bool CToolsDialog::IsToolUsable(const ExternalTool &tool)
{
    return tool.language[0] == 0 || plat::equalNoCase(tool.language, GetToolLanguageCode());
}

// With GB as the current language, a tool "Three" for DE reads "Three [DE]". For usable tools the
// text is the bare caption, which onItemChanged relies on when it compares the two.
std::string CToolsDialog::RowText(const ExternalTool &tool)
{
    if (tool.language[0] == 0 || plat::equalNoCase(tool.language, GetToolLanguageCode()))
        return tool.caption;
    char text[300];
    std::snprintf(text, sizeof text, plat::LoadString(5709).c_str(), tool.caption, tool.language);
    return text;
}

int CToolsDialog::selectedRow() const
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    return selected.size() == 1 ? m_list->row(selected.front()) : -1;
}

// The order "3,,7,5" asks for tools 3, 0, 7 and 5, since atoi turns the empty entry into 0. A tool
// that cannot be loaded gets no row and so drops out of the order stored on closing.
void CToolsDialog::fill()
{
    // An empty entry is tool 0.
    for (const std::string &entry : GetToolOrderEntries()) {
        if (auto tool = LoadTool(std::atoi(entry.c_str())))
            appendRow(std::move(tool));
    }
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        m_list->item(0)->setSelected(true);
    }
    m_list->setEnabled(m_list->count() > 0);
    updateButtons();
}

// The row takes ownership through release(). Setting data on an item already in the list sends
// itemChanged, hence the m_updating bracket.
void CToolsDialog::appendRow(std::unique_ptr<ExternalTool> tool)
{
    m_updating = true;
    auto *item = new QListWidgetItem(m_list);
    item->setData(Qt::UserRole, QVariant::fromValue<void *>(tool.release()));
    m_updating = false;
    refreshRow(m_list->count() - 1);
}

// Rebuilds a row's look from its tool. It leaves m_updating false even if the caller had set it,
// so inside a muted stretch it has to come last, as in OnRemove.
void CToolsDialog::refreshRow(int row)
{
    QListWidgetItem *item = m_list->item(row);
    const ExternalTool *tool = GetRowTool(row);
    if (!item || !tool)
        return;
    m_updating = true;
    item->setText(plat::fromAnsi(RowText(*tool)));
    const bool usable = IsToolUsable(*tool);
    // A tool of another language is shown dimmed and cannot be renamed here.
    item->setForeground(usable ? m_list->palette().text() : m_list->palette().brush(QPalette::Disabled, QPalette::Text));
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (usable)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    // The icon depends on the position, not on the tool: with 25 menu rows, row 24 has one and row
    // 25 has none. Any change of position therefore needs a refresh.
    item->setIcon(row < MENU_ROWS ? style()->standardIcon(QStyle::SP_ComputerIcon) : QIcon());
    m_updating = false;
}

// Moving and removing work for a tool of another language too; running and editing need a usable
// one. Up and Down stay enabled at the ends, where moveRow ignores them.
void CToolsDialog::updateButtons()
{
    const int row = selectedRow();
    const bool one = row >= 0;
    const bool usable = one && GetRowTool(row) && IsToolUsable(*GetRowTool(row));
    Button(kRemove)->setEnabled(one);
    Button(kUp)->setEnabled(one);
    Button(kDown)->setEnabled(one);
    Button(kExecute)->setEnabled(usable);
    Button(kProperties)->setEnabled(usable);
}

void CToolsDialog::OnAdd()
{
    CToolDlg dlg(this);
    // A replacement editor may never show the dialog, so the controls are loaded here, before it
    // runs.
    dlg.LoadControls();
    if (runToolDlg(dlg) != QDialog::Accepted)
        return;
    auto tool = std::make_unique<ExternalTool>();
    // -1 marks a tool without a number. SaveTool assigns one: with tools 0 and 2 stored, the new
    // tool becomes 1, the number done() later writes into the order.
    tool->number = -1;
    storeDialog(*tool, dlg);
    SaveTool(*tool);
    appendRow(std::move(tool));
    const int row = m_list->count() - 1;
    m_list->clearSelection();
    m_list->setCurrentRow(row);
    m_list->item(row)->setSelected(true);
    // The list is disabled while it has no rows, so the first added tool must enable it.
    m_list->setEnabled(true);
    m_list->setFocus();
    updateButtons();
}

void CToolsDialog::OnProperties()
{
    const int row = selectedRow();
    ExternalTool *tool = row >= 0 ? GetRowTool(row) : nullptr;
    if (!tool || !IsToolUsable(*tool))
        return;
    // The dialog edits copies of the fields, and the row's tool stays unchanged unless the result
    // is Accepted.
    CToolDlg dlg(this);
    dlg.m_title = tool->caption;
    dlg.m_program = tool->call;
    dlg.m_parameters = tool->params;
    dlg.m_wait = tool->flags & TOOL_WAIT;
    dlg.m_releaseComPorts = tool->flags & TOOL_CLOSE_ONLINE;
    dlg.m_reloadProject = tool->flags & TOOL_RELOAD_PROJECT;
    dlg.m_currentLanguageOnly = tool->language[0] != 0;
    dlg.LoadControls();
    if (runToolDlg(dlg) != QDialog::Accepted)
        return;
    storeDialog(*tool, dlg);
    SaveTool(*tool);
    refreshRow(row);
    m_list->setFocus();
}

void CToolsDialog::OnRemove()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (UiMessageBox(plat::LoadString(8000), kYesNo | kIconQuestion) != kYes)
        return;
    // The pointer is fetched before the item is deleted, as the item is its only holder. Removing
    // row 3 of 27 brings "Tool 25" to row 24, which then gets the menu icon.
    ExternalTool *tool = GetRowTool(row);
    m_updating = true;
    delete m_list->takeItem(row);
    // The row that moved up into the menu's last place now has a menu item.
    if (row < MENU_ROWS && m_list->count() >= MENU_ROWS)
        refreshRow(MENU_ROWS - 1);
    m_updating = false;
    if (tool) {
        // The number is read from the tool, so the stored entry is deleted before the object.
        DeleteTool(tool->number);
        delete tool;
    }
    m_list->setFocus();
    updateButtons();
}

// Requests beyond either end are ignored. takeItem hands the item over without deleting it, so its
// tool pointer survives the move. Refreshing two rows is enough because OnUp and OnDown move by a
// single place.
void CToolsDialog::moveRow(int from, int to)
{
    if (from < 0 || to < 0 || to >= m_list->count())
        return;
    m_updating = true;
    QListWidgetItem *item = m_list->takeItem(from);
    m_list->insertItem(to, item);
    m_updating = false;
    // Menu icons follow the rows.
    refreshRow(from);
    refreshRow(to);
    m_list->clearSelection();
    m_list->setCurrentRow(to);
    item->setSelected(true);
    m_list->setFocus();
    updateButtons();
}

void CToolsDialog::OnUp()
{
    const int row = selectedRow();
    moveRow(row, row - 1);
}

// Without a selection row is -1 and the target is 0, a valid row, so moveRow has to test its
// source as well.
void CToolsDialog::OnDown()
{
    const int row = selectedRow();
    moveRow(row, row + 1);
}

void CToolsDialog::onItemChanged(QListWidgetItem *item)
{
    if (m_updating)
        return;
    const int row = m_list->row(item);
    ExternalTool *tool = GetRowTool(row);
    if (!tool || !IsToolUsable(*tool))
        return;
    std::string text = plat::toAnsi(item->text());
    if (text == tool->caption)
        return;
    if (text.empty()) {
        UiMessageBox(plat::LoadString(8001), MB_ICONEXCLAMATION);
    } else {
        // The caption field holds 255 characters; a longer title is cut.
        copyText(tool->caption, text);
        SaveTool(*tool);
    }
    // Rewrites the row from the tool in both cases: a refused empty title gives way to the old
    // caption, and a cut title shows as it was stored.
    refreshRow(row);
}

void CToolsDialog::OnExecute()
{
    const int row = selectedRow();
    const ExternalTool *tool = row >= 0 ? GetRowTool(row) : nullptr;
    if (!tool || !IsToolUsable(*tool))
        return;
    // accept() leads to done(), which frees the rows, so the tool is copied first.
    m_toRun = *tool;
    accept();
}

// The tool starts after the modal loop has ended, when done() has already stored the order.
int CToolsDialog::exec()
{
    const int result = QDialog::exec();
    if (m_toRun)
        RunTool(*m_toRun);
    return result;
}

void CToolsDialog::OnInstall()
{
    FileDialogRequest request;
    request.folder = "A:\\JQX";
    request.filter = plat::LoadString(8207);
    request.defaultExtension = "dmk";
    const std::string path = ChooseFile(this, request);
    if (!path.empty())
        InstallFile(path);
}

void CToolsDialog::InstallFile(const std::string &path)
{
    if (!HasFileExtension(path, "dmk")) {
        char text[1400];
        std::snprintf(text, sizeof text, plat::LoadString(8210).c_str(), FileNameOf(path).c_str());
        UiMessageBox(text, MB_ICONSTOP);
        return;
    }
    CLibraryWaitCursor wait;
    InstallDriverScript(path, nullptr);
    // clear() deletes the items but not the tools they point to, so these are freed first. The
    // list is then rebuilt from the stored order, whatever the installation did.
    FreeListItemData<ExternalTool>(m_list);
    m_updating = true;
    m_list->clear();
    m_updating = false;
    fill();
    m_list->setFocus();
}

bool CToolsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Keys of an open in-place edit go to its editor, not to the list.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert) {
            // Queued, so that the key event is finished before the tool dialog opens; Delete is
            // handled likewise for its question.
            QTimer::singleShot(0, this, &CToolsDialog::OnAdd);
            return true;
        }
        if (key == Qt::Key_Delete && selectedRow() >= 0) {
            QTimer::singleShot(0, this, &CToolsDialog::OnRemove);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Both accept() and reject() end here. m_closed limits the storing to the first call, because
// afterwards the rows no longer hold live tools.
void CToolsDialog::done(int result)
{
    // The menu order is stored however the dialog closes.
    if (!m_closed) {
        m_closed = true;
        std::string order;
        for (int row = 0; row < m_list->count(); ++row) {
            if (const ExternalTool *tool = GetRowTool(row)) {
                // The comma counts towards the limit: after 253 characters, ",12" would make 256
                // and the loop stops. Later, shorter numbers are not tried, so the stored order is
                // an unbroken run from the first row.
                const std::string entry = (order.empty() ? "" : ",") + std::to_string(tool->number);
                if (order.size() + entry.size() > 255)
                    break; // the list keeps what fits its 255 characters
                order += entry;
            }
        }
        SetToolOrder(order);
        FreeListItemData<ExternalTool>(m_list);
    }
    QDialog::done(result);
}
