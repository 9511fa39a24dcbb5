/*
 * Builds the main window with its menus, bars and catalog dock, and carries command ids to their
 * handlers. Menu items, buttons and shortcuts of one id share the QAction made by Action();
 * triggering it runs SendCommand and OnCmdMsg, which passes ids it does not handle to
 * CAppFrameHooks. Enabled and checked states come from UpdateCommandStates, run after a command,
 * when a menu opens and by a timer. OnCreate must run before the commands and bar methods, since
 * several of these use m_toolBar unchecked. OnClose saves the bar layout that OnCreate restores.
 */
#include "shell/mainframe.h"

#include "appservices/appframehooks.h"
#include "appservices/registeredmessages.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "shell/logo.h"
#include "shell/mdiclient.h"
#include "platform/atoms.h"
#include "project/operand.h"
#include "ui/uimessagebox.h"
#include "shell/toolbarcustomizedlg.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>
#include <QWidgetAction>
#include <QApplication>
#include <QCloseEvent>
#include <QSessionManager>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <iterator>
#include <sstream>

namespace {

// The menu of the terminal tool (resource 141): menu text and command id, 0 for a separator.
struct MenuItem
{
    // May hold a key name behind a tab, as in "&New\tCtrl+N". buildMenus cuts it off; the working
    // key comes from shortcutOf, so a changed key has to be changed there.
    const char *text;
    int id;
};
struct MenuDef
{
    const char *title;
    std::vector<MenuItem> items;
};

const std::vector<MenuDef> &menuDefs()
{
    static const std::vector<MenuDef> defs = {
        {"&File",
         {{"&New\tCtrl+N", 57600}, {"&Open...\tCtrl+O", 57601}, {"&Save\tCtrl+S", 57603}, {"Save &As...", 57604},
          {nullptr, 0}, {"Save as &HTML...", 34089}, {"Send HTML &report...", 34105},
          {nullptr, 0}, {"RSLogix (.L5K)...", 34099}, {"RSLogix Merge (.L5K)...", 34101},
          {"Siemens (.cfg)...", 34108}, {"Powerlink (.xdc)...", 34110},
          {nullptr, 0}, {"&Print...\tCtrl+P", 57607}, {"Print Pre&view", 57609}, {"P&rint Setup...", 57606},
          {nullptr, 0}, {"Recent File", -1}, {nullptr, 0}, {"E&xit", 57665}}},
        {"&Edit",
         {{"&Erase\tDel", 57632}, {"Cu&t\tCtrl+X", 57635}, {"&Copy\tCtrl+C", 57634}, {"&Paste\tCtrl+V", 57637},
          {nullptr, 0}, {"&Insert Module\tIns", 40002}, {"Clear &All", 57633}, {nullptr, 0},
          {"P&roperties\tAlt+Enter", 32842}}},
        {"&View",
         {{"&Toolbar", 59392}, {"&Status Bar", 59393}, {"&Catalog", 40001}, {nullptr, 0}, {"&Wizard...", 34084}}},
        {"&Online",
         {{"&Editor", 32864}, {"&Online", 32865}, {nullptr, 0}, {"&Refresh\tF5", 32870},
          {"Change &Update Speed...", 32855}, {nullptr, 0}, {"&System Settings...", 40010},
          {"&Diagnosis-Trace...", 40009}, {"Online &Terminal...", 34088}, {nullptr, 0},
          {"Actual-&Nominal-Comparison...", 40011}, {"Check &Configuration", 40012},
          {"De&fault Settings...", 34032}, {"Do&wnload Settings...", 34087}}},
        {"E&xtras", {{"&Preferences...", 32771}}},
        {"&Help",
         {{"&Help Topics", 57667}, {nullptr, 0}, {"USB adapter &driver", 34102}, {"&Program page", 34103},
          {"&Catalogue updates", 34107}, {nullptr, 0}, {"&About QZV-VKW...", 57664}}},
    };
    return defs;
}

// Toolbar 128, 0 for a separator.
const std::vector<int> kToolbar128 = {57600, 57601, 57603, 0,     57632, 57635, 57634, 57637, 0,
                                      32870, 0,     40010, 40009, 0,     34087, 40011, 0,     32864,
                                      32865, 0,     34088, 0,     57607, 0,     34084, 57669};

// Standard keys take the platform's own binding, so they can differ from the key named in
// menuDefs. An id without a case gets an empty sequence, which means no shortcut.
QKeySequence shortcutOf(int id)
{
    switch (id) {
    case 57600: return QKeySequence::New;
    case 57601: return QKeySequence::Open;
    case 57603: return QKeySequence::Save;
    case 57607: return QKeySequence::Print;
    case 57635: return QKeySequence::Cut;
    case 57634: return QKeySequence::Copy;
    case 57637: return QKeySequence::Paste;
    case 32870: return QKeySequence(Qt::Key_F5);
    case 57670: return QKeySequence(Qt::Key_F1);
    case 57669: return QKeySequence(Qt::SHIFT | Qt::Key_F1);
    case 34096: return QKeySequence(Qt::CTRL | Qt::Key_F1);
    default: return {};
    }
}

QString barName(int id)
{
    // Gives 59392 as "0xE800": the digits are raised to upper case together with the x, which is
    // then put back. saveState and restoreState find bars by these object names, so another format
    // would lose the saved places.
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
}

// {57600, 0, 57601} becomes "57600,0,57601"; buildToolBar and LoadBarState split such lists at the
// commas.
std::string joinIds(const std::vector<int> &ids)
{
    std::string out;
    for (int id : ids) {
        if (!out.empty())
            out += ',';
        out += std::to_string(id);
    }
    return out;
}

} // namespace

// The keyword index of each statement-list instruction command (32916 upwards); -1: none.
constexpr int kStlInstructionKeywords[] = {28, 10, 24, 23, 27, 13, 14, 19, 15, 12, 16, 9,  17, 25, 22,
                                           18, 26, 21, 20, 8,  7,  6,  5,  4,  3,  2,  1,  0,  11, -1,
                                           -1, -1, -1, -1, -1};
// OnUpdateStlInstruction indexes the table with id minus StlInstructionFirst and no bounds check,
// so there must be an entry for each id of the range.
static_assert(std::size(kStlInstructionKeywords) == FrameCmd::StlInstructionLast - FrameCmd::StlInstructionFirst + 1);

CMainFrame::CMainFrame(QWidget *parent)
    : QMainWindow(parent)
    , m_mdiClient(std::make_unique<CMDIClient>())
{
    setObjectName(QStringLiteral("CMainFrame"));
    m_target = std::make_unique<plat::MessageTarget>(
        [this](UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { OnEndSession(true); });
}

void CMainFrame::OnEndSession(bool ending)
{
    if (!ending)
        return;
    const auto &hooks = CAppFrameHooks::instance();
    if (hooks.saveMainWindowPlacement)
        hooks.saveMainWindowPlacement();
    // The session ends whatever closeProject answers, so its result is not used here; in OnClose a
    // false keeps the window open.
    if (hooks.closeProject)
        hooks.closeProject();
}

CMainFrame::~CMainFrame()
{
    // The override cursor belongs to the application and would outlast the frame if help mode were
    // still on.
    ExitContextHelpMode();
}

HWND CMainFrame::GetSafeHwnd() const
{
    return m_target->handle();
}

namespace {

// The toolbar's pictures are one strip of square pictures, read once; its "Commands" text names
// the command of each picture in turn.
QIcon toolbarPicture(int id)
{
    static const QHash<int, QIcon> pictures = [] {
        QHash<int, QIcon> byCommand;
        const QImage strip(QStringLiteral(":/toolbar/strip.png"));
        const int size = strip.height();
        const QStringList commands = strip.text(QStringLiteral("Commands")).split(QLatin1Char(','));
        // The picture side is the strip's height: a strip 180 wide and 18 high holds ten, and an
        // eleventh name is ignored, as (10 + 1) * 18 is past the width. A strip that failed to
        // load has height 0 and gives no pictures.
        for (qsizetype i = 0; size > 0 && i < commands.size() && (i + 1) * size <= strip.width(); ++i)
            byCommand.insert(commands[i].toInt(), QIcon(QPixmap::fromImage(strip.copy(int(i) * size, 0, size, size))));
        return byCommand;
    }();
    return pictures.value(id);
}

} // namespace

// Finds the action of the id or makes it on first use. The frame owns it and it stays in
// m_actions, so taking it off a bar does not destroy it.
QAction *CMainFrame::Action(int id)
{
    auto it = m_actions.find(id);
    if (it != m_actions.end())
        return it->second;
    auto *action = new QAction(this);
    action->setData(id);
    action->setObjectName(QString::number(id));
    // The command's string: the status-bar prompt, a line break, the tool tip.
    const QString prompt = plat::fromAnsi(plat::LoadString(static_cast<UINT>(id)));
    const qsizetype lineBreak = prompt.indexOf(QLatin1Char('\n'));
    // "Opens a file\nOpen" gives the prompt "Opens a file" and the tool tip "Open". Without a line
    // break the whole string is the prompt and Qt derives the tool tip from the action's text.
    action->setStatusTip(lineBreak < 0 ? prompt : prompt.left(lineBreak));
    if (lineBreak >= 0)
        action->setToolTip(prompt.mid(lineBreak + 1));
    const QIcon icon = toolbarPicture(id);
    if (!icon.isNull())
        action->setIcon(icon);
    action->setShortcut(shortcutOf(id));
    connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
    m_actions.emplace(id, action);
    // Being on the frame itself makes the shortcut work even when no menu or bar shows the action.
    addAction(action);
    return action;
}

void CMainFrame::SendCommand(int id)
{
    OnCmdMsg(id);
    // Refreshed at once, so the effect of the command shows without waiting for the timer.
    UpdateCommandStates();
}

void CMainFrame::PostCommand(int id)
{
    // Runs when control is back in the event loop, after the caller has finished; with this as
    // context it is dropped if the frame dies first.
    QTimer::singleShot(0, this, [this, id] { SendCommand(id); });
}

void CMainFrame::UpdateCommandStates()
{
    for (auto &[id, action] : m_actions) {
        // The instruction texts are the frame's whatever view handles the command's state.
        if (id >= FrameCmd::StlInstructionFirst && id <= FrameCmd::StlInstructionLast)
            OnUpdateStlInstruction(id, action);
        // The frame decides first, then the hook. With no hook the command is greyed.
        if (!OnUpdateCmdUI(id, action)) {
            const auto &hooks = CAppFrameHooks::instance();
            action->setEnabled(hooks.isCommandEnabled ? hooks.isCommandEnabled(id) : false);
        }
    }
    OnUpdatePanes();
}

// The order matters. LoadBarState needs the toolbar and the dock to exist, as it looks bars up and
// places them. The timer starts last, since a refresh reads the visibility of the bars.
// buildToolBar already asks for the logo to be placed, which PlaceLogo skips while m_logo is null.
bool CMainFrame::OnCreate()
{
    buildMenus();
    buildStatusBar();
    buildToolBar();
    m_logo = new CLogo(this);
    m_logo->LoadLogo(256);
    m_logo->FitToBitmap();
    buildCatalogBar();
    LoadBarState();

    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(250);
    connect(m_updateTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    m_updateTimer->start();
    m_created = true;
    UpdateCommandStates();
    return true;
}

void CMainFrame::buildMenus()
{
    for (const MenuDef &def : menuDefs()) {
        QMenu *menu = menuBar()->addMenu(QString::fromLatin1(def.title));
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        for (const MenuItem &item : def.items) {
            if (!item.text) {
                menu->addSeparator();
            } else if (item.id == -1) {
                QMenu *recent = menu->addMenu(QString::fromLatin1(item.text));
                recent->setObjectName(QStringLiteral("RecentFiles"));
                connect(recent, &QMenu::aboutToShow, this, [this, recent] { addRecentFiles(recent); });
                addRecentFiles(recent);
            } else {
                QAction *action = Action(item.id);
                QString text = QString::fromLatin1(item.text);
                const qsizetype tab = text.indexOf(QLatin1Char('\t'));
                action->setText(tab < 0 ? text : text.left(tab));
                menu->addAction(action);
            }
        }
    }
    // setChecked has no effect on an action that is not checkable, so this is done before the
    // first UpdateCommandStates.
    for (int id : {59392, 59393, 40001, 32864, 32865})
        Action(id)->setCheckable(true);
    // No menu lists these two; asking for the action is what creates it and puts its key in force.
    Action(FrameCmd::Help); // F1
    Action(34096);          // Ctrl+F1: taken, with no effect
}

void CMainFrame::addRecentFiles(QMenu *menu)
{
    // clear() deletes the actions the menu made itself, so refilling on each opening does not pile
    // them up.
    menu->clear();
    const auto &hooks = CAppFrameHooks::instance();
    const std::vector<std::string> files = hooks.recentFiles ? hooks.recentFiles() : std::vector<std::string>();
    if (files.empty()) {
        menu->addAction(QStringLiteral("Recent File"))->setEnabled(false);
        return;
    }
    // At most 16 files get an id, counted up from FileMru1: the third file sends FileMru1 + 2.
    // These actions are not in m_actions, so UpdateCommandStates leaves them alone.
    for (std::size_t i = 0; i < files.size() && i < 16; ++i) {
        const int id = FrameCmd::FileMru1 + static_cast<int>(i);
        QAction *action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(plat::fromPath(files[i])));
        connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
    }
}

void CMainFrame::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(barName(kStatusBarId));
    m_messagePane = new QLabel(bar);
    m_messagePane->setObjectName(QStringLiteral("pane0"));
    m_messagePane->setMinimumWidth(400);
    bar->addWidget(m_messagePane, 1);
    m_addressPane = new QLabel(bar);
    m_addressPane->setObjectName(QStringLiteral("0xE708"));
    m_addressPane->setMinimumWidth(200);
    bar->addPermanentWidget(m_addressPane, 0);
    // Caps, num, scroll lock and insert: kept for their width, never lit.
    const UINT panes[] = {59137, 59138, 59139, 59140};
    for (UINT id : panes) {
        auto *label = new QLabel(bar);
        label->setObjectName(QString::number(id));
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(plat::fromAnsi(plat::LoadString(id))) + 8);
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
    ShowIdleMessage();
}

void CMainFrame::SetMessageText(const QString &text)
{
    if (m_messagePane)
        m_messagePane->setText(text);
}

void CMainFrame::ShowIdleMessage()
{
    SetMessageText(plat::fromAnsi(plat::LoadString(57345)));
}

void CMainFrame::buildToolBar()
{
    m_toolBar = new QToolBar(plat::fromAnsi(plat::LoadString(5006)), this);
    m_toolBar->setObjectName(barName(kToolBarId));
    m_toolBar->setIconSize(QSize(18, 18));
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolBar, &QWidget::customContextMenuRequested, this, &CMainFrame::onToolbarContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_initialButtons = ToolbarResource();
    // Without the combo's id in the button set m_zoomAction is not made, and SetToolbarLayout
    // tests for that.
    if (std::find(m_initialButtons.begin(), m_initialButtons.end(), FrameCmd::ZoomCombo) != m_initialButtons.end()) {
        m_zoomCombo = new QComboBox;
        m_zoomCombo->setObjectName(QString::number(FrameCmd::ZoomCombo));
        m_zoomCombo->setFont(m_toolBar->font());
        m_zoomCombo->setFixedWidth(80);
        for (const char *zoom : {"25 %", "50 %", "75 %", "100 %", "150 %", "200 %", "300 %", "400 %"})
            m_zoomCombo->addItem(QString::fromLatin1(zoom));
        m_zoomCombo->setCurrentIndex(3);
        m_zoomCombo->setEnabled(false);
        m_zoomAction = new QWidgetAction(this);
        m_zoomAction->setDefaultWidget(m_zoomCombo);
        m_zoomAction->setData(FrameCmd::ZoomCombo);
        m_zoomAction->setEnabled(false);
    }
    // The default set goes on first, so a profile without a saved layout still leaves a filled
    // bar.
    ResetToolbar();

    // The user's layout, as saved when the frame last closed.
    const std::string saved = plat::UserProfile::instance().getString("Customize", "ToolBar03");
    if (!saved.empty()) {
        std::vector<int> ids;
        std::stringstream in(saved);
        std::string item;
        while (std::getline(in, item, ','))
            ids.push_back(std::atoi(item.c_str()));
        SetToolbarLayout(ids);
    }
}

std::vector<int> CMainFrame::ToolbarResource() const
{
    return kToolbar128;
}

std::vector<int> CMainFrame::GetToolbarLayout() const
{
    std::vector<int> ids;
    for (QAction *action : m_toolBar->actions())
        ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
    return ids;
}

void CMainFrame::SetToolbarLayout(const std::vector<int> &ids)
{
    // Only buttons of the toolbar's own set can be placed.
    std::vector<int> placed;
    for (int id : ids) {
        if (id == 0 || std::find(m_initialButtons.begin(), m_initialButtons.end(), id) != m_initialButtons.end())
            placed.push_back(id);
    }
    // The saved layout is mostly the one the toolbar already shows: its buttons stay as they are.
    if (!m_toolBar->actions().isEmpty() && placed == GetToolbarLayout())
        return;
    // Buttons are rebuilt from here on, so whatever was attached to a button is lost and
    // onToolbarChanged has to attach it again.
    m_toolBar->clear();
    for (int id : placed) {
        if (id == 0)
            m_toolBar->addSeparator();
        else
            m_toolBar->addAction(id == FrameCmd::ZoomCombo && m_zoomAction ? m_zoomAction : Action(id));
    }
    onToolbarChanged();
}

void CMainFrame::onToolbarChanged()
{
    // The online display button drops down its window list.
    const auto onlineDisplay = m_actions.find(FrameCmd::OnlineDisplay);
    // widgetForAction gives null when the action is not on the bar, and the cast gives null for a
    // widget of another kind. A rebuilt button has no menu yet, so it gets one; a button that kept
    // its menu is left alone.
    if (auto *button = onlineDisplay == m_actions.end()
                           ? nullptr
                           : qobject_cast<QToolButton *>(m_toolBar->widgetForAction(onlineDisplay->second))) {
        if (!button->menu()) {
            auto *menu = new QMenu(button);
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillOnlineDisplayMenu(menu); });
            button->setMenu(menu);
            // The arrow opens the menu while the button itself still triggers its command.
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    PlaceLogo();
}

std::function<std::vector<OnlineDisplayWindow>()> &CMainFrame::OnlineDisplayWindows()
{
    static std::function<std::vector<OnlineDisplayWindow>()> windows;
    return windows;
}

void CMainFrame::FillOnlineDisplayMenu(QMenu *menu)
{
    menu->clear();
    const auto &windows = OnlineDisplayWindows();
    const std::vector<OnlineDisplayWindow> list = windows ? windows() : std::vector<OnlineDisplayWindow>();
    // Capped at the size of the id range, or a later item would send an id outside it.
    const int count = std::min<int>(int(list.size()), FrameCmd::OnlineDisplayLast - FrameCmd::OnlineDisplayFirst + 1);
    for (int n = 0; n < count; ++n) {
        const OnlineDisplayWindow &window = list[std::size_t(n)];
        const QString text = window.controlText.isEmpty() ? window.pageCaption
                                                          : window.pageCaption + QLatin1Char(' ') + window.controlText;
        QAction *item = menu->addAction(text);
        item->setData(FrameCmd::OnlineDisplayFirst + n);
        connect(item, &QAction::triggered, this, [this, n] { SendCommand(FrameCmd::OnlineDisplayFirst + n); });
    }
}

// The index comes from an item made earlier, but the list is asked for again here. If it has
// become shorter since, the range check makes the command do nothing.
void CMainFrame::OnActivateOnlineDisplay(int index)
{
    const auto &windows = OnlineDisplayWindows();
    const std::vector<OnlineDisplayWindow> list = windows ? windows() : std::vector<OnlineDisplayWindow>();
    if (index < 0 || index >= int(list.size()) || !list[std::size_t(index)].frame)
        return;
    QWidget *frame = list[std::size_t(index)].frame;
    // A minimized window is restored. One with a maximize button is otherwise left as it is, so
    // that a maximized window stays maximized.
    if (frame->isMinimized() || !(frame->windowFlags() & Qt::WindowMaximizeButtonHint))
        frame->showNormal();
    frame->raise();
    frame->activateWindow();
}

// Debugger output, one line per atom that has a name.
void CMainFrame::OnAtomTrace()
{
    qDebug("--------------------------Start of atom trace");
    for (unsigned atom = 0xC000; atom <= 0xFFFF; ++atom) {
        std::string name;
        if (plat::GlobalGetAtomName(ATOM(atom), name))
            qDebug("%04X: %s", atom, name.c_str());
    }
    qDebug("--------------------------End of atom trace");
}

void CMainFrame::OnUpdateStlInstruction(int id, QAction *action)
{
    // The id must lie in the instruction range; UpdateCommandStates tests that before the call.
    const int keyword = kStlInstructionKeywords[id - FrameCmd::StlInstructionFirst];
    if (keyword < 0)
        return;
    // Looked up at each refresh, so the text follows when another mnemonic set is chosen.
    const int set = CurrentMnemonicSet();
    std::string text = StlKeywordTable[set][keyword];
    // The jump is shown with both of its keywords, joined by a space.
    if (keyword == KW_JMP)
        text += std::string(" ") + StlKeywordTable[set][KW_TO];
    action->setText(plat::fromAnsi(text));
}

LRESULT CMainFrame::OnFindReplace(const FINDREPLACE *notification)
{
    if (!notification)
        return 0;
    if (notification->Flags & FR_DIALOGTERM)
        m_findDialog = nullptr;
    // The active view gets the notification first; what follows keeps a copy of the inputs in the
    // frame.
    if (HWND view = GetActiveViewTarget())
        plat::SendMessage(view, RegisterFindReplaceMsg(), 0, reinterpret_cast<LPARAM>(notification));
    // A null text counts as empty, since std::string cannot be built from null.
    auto text = [](const char *value) { return value ? std::string(value) : std::string(); };
    if (notification->Flags & FR_FINDNEXT) {
        m_findText = text(notification->lpstrFindWhat);
    } else if (notification->Flags & (FR_REPLACE | FR_REPLACEALL)) {
        m_findText = text(notification->lpstrFindWhat);
        m_replaceText = text(notification->lpstrReplaceWith);
    } else {
        // Other notifications, such as a plain closing, leave the remembered texts and options
        // alone.
        return 0;
    }
    m_matchCase = (notification->Flags & FR_MATCHCASE) ? 1 : 0;
    m_searchDown = (notification->Flags & FR_DOWN) ? 1 : 0;
    m_wholeWord = (notification->Flags & FR_WHOLEWORD) ? 1 : 0;
    return 0;
}

void CMainFrame::ResetToolbar()
{
    SetToolbarLayout(m_initialButtons);
}

void CMainFrame::onToolbarContextMenu(const QPoint &pos)
{
    if (m_toolBar->isFloating())
        return;
    QMenu menu(this);
    menu.setTitle(QStringLiteral("Toolbar"));
    QAction *customize = menu.addAction(QStringLiteral("Customise..."));
    if (menu.exec(m_toolBar->mapToGlobal(pos)) == customize)
        SendCommand(FrameCmd::Customize);
}

void CMainFrame::OnCustomize()
{
    // Tested again, as the command can also arrive without the context menu, for example through
    // WM_COMMAND.
    if (m_toolBar->isFloating())
        return;
    CToolbarCustomizeDlg dlg(this);
    dlg.exec();
}

void CMainFrame::buildCatalogBar()
{
    m_catalogDock = new QDockWidget(plat::fromAnsi(plat::LoadString(3011)), this);
    m_catalogDock->setObjectName(barName(kCatalogBarId));
    m_catalogDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_catalogDock->resize(250, 350);
    // Without a factory the dock stays empty. It is asked once, so it has to be set before
    // OnCreate.
    if (const auto &create = CatalogBarFactory())
        m_catalogBar = create(m_catalogDock);
    if (m_catalogBar)
        m_catalogDock->setWidget(m_catalogBar);
    addDockWidget(Qt::RightDockWidgetArea, m_catalogDock);
    // No saved state: the bar floats near the top right of the client area. Hidden first, or
    // turning it into a window of its own would show it (and lay out its tree) on the way.
    m_catalogDock->hide();
    m_catalogDock->setFloating(true);
    // In a frame 1200 wide the bar starts 800 from the left and 50 down; mapToGlobal is needed
    // because a floating dock is placed in screen coordinates.
    const QPoint topRight = mapToGlobal(QPoint(width() - 400, 50));
    m_catalogDock->move(topRight);
}

std::function<QWidget *(QWidget *)> &CMainFrame::CatalogBarFactory()
{
    static std::function<QWidget *(QWidget *)> factory;
    return factory;
}

QWidget *CMainFrame::GetControlBar(int id) const
{
    if (id == kToolBarId)
        return m_toolBar;
    if (id == kCatalogBarId)
        return m_catalogDock;
    if (id == kStatusBarId)
        return statusBar();
    // Null tells LoadBarState that a bar named in the profile does not exist.
    return nullptr;
}

void CMainFrame::SaveBarState()
{
    auto &profile = plat::UserProfile::instance();
    // The buttons are kept apart from the dock state, since saveState stores where the bars are
    // but not what is on them.
    profile.writeString("Customize", "ToolBar03", joinIds(GetToolbarLayout()).c_str());
    const QByteArray state = saveState();
    profile.writeBinary("DockBarState", "State", std::vector<unsigned char>(state.begin(), state.end()));
    profile.writeString("DockBarState", "Bars", joinIds({kToolBarId, kCatalogBarId}).c_str());
}

bool CMainFrame::LoadBarState()
{
    auto &profile = plat::UserProfile::instance();
    std::vector<unsigned char> state;
    if (!profile.getBinary("DockBarState", "State", state) || state.empty())
        return false;
    // Every bar the saved state mentions must exist, or the state is ignored as a whole.
    std::stringstream in(profile.getString("DockBarState", "Bars"));
    std::string item;
    while (std::getline(in, item, ',')) {
        const int id = std::atoi(item.c_str()) & 0xFFFF;
        if (id != 0 && !GetControlBar(id))
            return false;
    }
    return restoreState(QByteArray(reinterpret_cast<const char *>(state.data()), static_cast<qsizetype>(state.size())));
}

bool CMainFrame::OnClose()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto &hooks = CAppFrameHooks::instance();
    {
        // What the window keeps of itself goes into the profile in one write of the file.
        plat::PrivateProfileBatch batch(plat::UserProfile::instance().path());
        SaveBarState();
        if (hooks.saveMainWindowPlacement)
            hooks.saveMainWindowPlacement();
    }
    // No hook counts as closed. A false travels to closeEvent, which ignores the event and keeps
    // the window open.
    const bool closed = !hooks.closeProject || hooks.closeProject();
    QApplication::restoreOverrideCursor();
    return closed;
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (OnClose())
        event->accept();
    else
        event->ignore();
}

// True means the id was dealt with. The frame's own ids are tried first, so the hook does not get
// to see them.
bool CMainFrame::OnCmdMsg(int id)
{
    switch (id) {
    case FrameCmd::Customize:
        OnCustomize();
        return true;
    case FrameCmd::ViewToolbar:
        m_toolBar->setVisible(!m_toolBar->isVisible());
        return true;
    case FrameCmd::ViewStatusBar:
        statusBar()->setVisible(!statusBar()->isVisible());
        return true;
    case FrameCmd::Help:
    case FrameCmd::HelpFinder:
    case FrameCmd::HelpIndex:
        WinHelp(0);
        return true;
    case FrameCmd::HelpUsing:
        WinHelp(0x1E144);
        return true;
    case FrameCmd::ContextHelp:
        EnterContextHelpMode();
        return true;
    case FrameCmd::AtomTrace:
        OnAtomTrace();
        return true;
    case 34009:
        return true;
    default:
        break;
    }
    if (id >= FrameCmd::OnlineDisplayFirst && id <= FrameCmd::OnlineDisplayLast) {
        OnActivateOnlineDisplay(id - FrameCmd::OnlineDisplayFirst);
        return true;
    }
    const auto &hooks = CAppFrameHooks::instance();
    return hooks.onCommand && hooks.onCommand(id);
}

// True means the state is settled here; false lets UpdateCommandStates ask the hook. An id handled
// in OnCmdMsg but not listed here, such as AtomTrace, therefore depends on the hook for being
// enabled.
bool CMainFrame::OnUpdateCmdUI(int id, QAction *action)
{
    switch (id) {
    case FrameCmd::ViewToolbar:
        action->setEnabled(true);
        action->setChecked(m_toolBar->isVisible());
        return true;
    case FrameCmd::ViewStatusBar:
        action->setEnabled(true);
        action->setChecked(statusBar()->isVisible());
        return true;
    case FrameCmd::Customize:
    case FrameCmd::Help:
    case FrameCmd::HelpFinder:
    case FrameCmd::HelpIndex:
    case FrameCmd::HelpUsing:
    case FrameCmd::ContextHelp:
    case 34009:
        action->setEnabled(true);
        return true;
    default:
        break;
    }
    return false;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RegisterIAmAJQXProgramMsg())
        return 1;
    if (message == RegisterFindReplaceMsg())
        return OnFindReplace(reinterpret_cast<const FINDREPLACE *>(lParam));
    if (message == 0x0111) { // WM_COMMAND
        // The low word of wParam is the command id; the high word is the notification code and is
        // cut off.
        SendCommand(static_cast<int>(wParam & 0xFFFF));
        return 0;
    }
    return 0;
}

void CMainFrame::EnterContextHelpMode()
{
    // Entering twice would push the override cursor twice, and one restore would not bring the old
    // one back.
    if (m_contextHelp)
        return;
    m_contextHelp = true;
    // On the application, so that clicks in other windows and dialogs are caught too.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

void CMainFrame::ExitContextHelpMode()
{
    if (!m_contextHelp)
        return;
    m_contextHelp = false;
    QApplication::restoreOverrideCursor();
    // After a click the release is still to come, so the filter stays on and eventFilter takes it
    // off when the release arrives.
    if (!m_swallowRelease)
        qApp->removeEventFilter(this);
}

// The help context of what a click hits: a command's (toolbar button) as 0x10000 + id, a control's
// as 0x50000 + id, else the main window's own (0x20000 + 128).
unsigned CMainFrame::ContextHelpIdAt(QWidget *widget, const QPoint &) const
{
    // The button for command 57601 (0xE101) gives 0x1E101.
    if (auto *button = qobject_cast<QToolButton *>(widget)) {
        if (QAction *action = button->defaultAction(); action && action->data().toInt() > 0)
            return 0x10000u + unsigned(action->data().toInt());
    }
    // Goes up the parents until an object name is a decimal number: the status pane "59137"
    // (0xE701) gives 0x5E701. A name such as "0xE708" does not count, because toUInt reads base 10
    // here.
    for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        bool numeric = false;
        const unsigned id = w->objectName().toUInt(&numeric);
        if (numeric && id > 0 && id < 0x10000)
            return 0x50000u + id;
    }
    return 0x20000u + 128u;
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The press was taken, so its release is taken too; otherwise the widget would get a release
    // without a press.
    if (m_swallowRelease && type == QEvent::MouseButtonRelease) {
        m_swallowRelease = false;
        if (!m_contextHelp)
            qApp->removeEventFilter(this);
        return true;
    }
    // The application filter also sees objects that are no widgets, such as the QWindow behind a
    // top-level widget; they cannot be asked for a help context.
    if (!m_contextHelp || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Set before ExitContextHelpMode, which reads it to decide whether the filter stays.
        m_swallowRelease = true;
        if (mouse->button() != Qt::LeftButton) {
            ExitContextHelpMode();
            return true;
        }
        // Worked out now, because the widget may be gone when the timer fires.
        const unsigned context = ContextHelpIdAt(static_cast<QWidget *>(watched), mouse->globalPosition().toPoint());
        // The help comes after the click has been taken out of the event in hand.
        QTimer::singleShot(0, this, [this, context] { WinHelp(context); });
        ExitContextHelpMode();
        return true;
    }
    if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        ExitContextHelpMode();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The context number is not used: whatever was clicked, the same help file is opened.
void CMainFrame::WinHelp(unsigned)
{
    ExitContextHelpMode();
    const std::string &file = CAppFrameHooks::instance().helpFile;
    const QString path = plat::fromPath(file);
    if (file.empty() || !QFileInfo::exists(path) || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        UiMessageBox(plat::LoadString(61703), MB_ICONEXCLAMATION);
}

bool CMainFrame::event(QEvent *event)
{
    // Taken here, because QMainWindow would show the tip as a temporary message that hides the
    // normal panes.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        if (tip.isEmpty())
            ShowIdleMessage();
        else
            SetMessageText(tip);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && CAppFrameHooks::instance().openDocument)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMainFrame::dropEvent(QDropEvent *event)
{
    const auto &open = CAppFrameHooks::instance().openDocument;
    // The first local file is opened and the rest are ignored; links to the web are passed over.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile() && open) {
            open(plat::toPath(url.toLocalFile()));
            event->acceptProposedAction();
            break;
        }
    }
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The logo is in no layout, so its place has to follow the new width.
    PlaceLogo();
}

void CMainFrame::PlaceLogo()
{
    // Can be reached before both exist: from buildToolBar while there is no logo yet, or from a
    // resize before OnCreate.
    if (!m_logo || !m_toolBar)
        return;
    m_logo->PlaceInFrame(this);
}
