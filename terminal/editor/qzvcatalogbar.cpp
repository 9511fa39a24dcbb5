/*
 * Fills a tree with the module catalogue and hands the chosen module on as an entry, a list of
 * catalogue indices. The same entry travels as item data, as drag data, as the remembered
 * selection in the user profile and through the catalogSelection hook. The tree may be created
 * late, so code here goes through tree(), which creates and fills it when needed. Double-click and
 * Enter end in SendFrameCommand(), which looks for the main frame among the parents, while the
 * event filter on the viewport turns a left-button move into a drag.
 */
#include "terminal/editor/qzvcatalogbar.h"

#include "shell/mainframe.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace {

constexpr int kStrSystem = 4000;
constexpr int kStrUnknownModule = 4011; // "Code:%d/%d, I:%dx%d, O:%dx%d"
constexpr int kClassEntries = 20;
constexpr int kDoubleSubEntries = 255;
constexpr int kEntryRole = Qt::UserRole;
constexpr int kModuleRole = Qt::UserRole + 1;

// Where the bar keeps its selection between runs.
constexpr const char *kProfileSection = "CatalogBar";
constexpr const char *kProfileKey = "Selection";

// Writes the form that parseEntry() reads back: {12, 3} becomes "12,3", and an empty entry an
// empty string.
std::string entryText(const std::vector<int> &entry)
{
    std::string text;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(entry[i]);
    }
    return text;
}

// One bad field discards the whole entry, so a damaged profile value or drag never yields half a
// module: "12,3" gives {12, 3}, while "12,x" and "12,,3" give an empty list.
std::vector<int> parseEntry(const std::string &text)
{
    std::vector<int> entry;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string field = text.substr(pos, end - pos);
        char *stop = nullptr;
        const long v = std::strtol(field.c_str(), &stop, 10);
        if (field.empty() || (stop && *stop != '\0'))
            return {};
        entry.push_back(int(v));
        pos = end + 1;
    }
    return entry;
}

QList<int> toList(const std::vector<int> &v)
{
    return QList<int>(v.begin(), v.end());
}

} // namespace

const char *const CQZVCatalogBar::kMimeType = "application/x-qzv-catalog-entry";

QMimeData *CQZVCatalogBar::CreateMimeData(const std::vector<int> &entry)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kMimeType), QByteArray::fromStdString(entryText(entry)));
    return data;
}

std::vector<int> CQZVCatalogBar::EntryFromMimeData(const QMimeData *data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kMimeType)))
        return {};
    std::vector<int> entry = parseEntry(data->data(QString::fromLatin1(kMimeType)).toStdString());
    // The first index is that of the module itself and must not be negative; the indices after it
    // are not checked here.
    if (entry.empty() || entry.front() < 0)
        return {};
    return entry;
}

CQZVCatalogBar::CQZVCatalogBar(QWidget *parent, Build build) : QWidget(parent)
{
    setObjectName(QStringLiteral("CQZVCatalogBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The document reads the selection for Insert Module.
    QPointer<CQZVCatalogBar> self(this);
    // There is one hook for the whole process, so a bar created later takes it over from this one.
    CQZVDocServices::instance().catalogSelection = [self]() {
        return self ? self->GetSelection() : std::vector<int>();
    };
    if (build == Build::Now)
        CreateTree();
}

// m_tree has to be set before BuildTree() is called, because BuildTree() calls back here while it
// is null. Key presses arrive at the tree but mouse events at its viewport, hence the event filter
// on both.
void CQZVCatalogBar::CreateTree()
{
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1027"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setColumnCount(1);
    m_tree->setExpandsOnDoubleClick(true);
    m_tree->setFrameShape(QFrame::StyledPanel);
    m_tree->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    layout()->addWidget(m_tree);
    setFocusProxy(m_tree);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CQZVCatalogBar::OnSelectionChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CQZVCatalogBar::OnItemActivated);
    BuildTree();
    if (isVisible()) {
        // Made while the bar is being shown: in place before the first paint.
        m_tree->show();
        layout()->activate();
    }
}

// The cast lets const callers such as GetSelection() and sizeHint() trigger the creation. Calling
// any of them therefore ends the delayed state, whereas HasTree() merely looks.
QTreeWidget *CQZVCatalogBar::tree() const
{
    if (!m_tree)
        const_cast<CQZVCatalogBar *>(this)->CreateTree();
    return m_tree;
}

QSize CQZVCatalogBar::sizeHint() const
{
    tree();
    return QWidget::sizeHint();
}

QSize CQZVCatalogBar::minimumSizeHint() const
{
    tree();
    return QWidget::minimumSizeHint();
}

bool CQZVCatalogBar::event(QEvent *event)
{
    // The tree is made before the base class handles the event, so the bar is not shown or focused
    // while still empty.
    if (event->type() == QEvent::Show || event->type() == QEvent::FocusIn)
        tree();
    return QWidget::event(event);
}

CQZVCatalogBar::~CQZVCatalogBar()
{
    // The hook's guarded pointer turns null with this bar, so the document then sees no selection.
}

void CQZVCatalogBar::RegisterFactory()
{
    CMainFrame::CatalogBarFactory() = [](QWidget *dock) -> QWidget * {
        return new CQZVCatalogBar(dock, Build::OnFirstUse);
    };
}

// Modules without a catalogue text are described by their numbers, for example "Code:10/1, I:2x8,
// O:1x16". That needs a temporary record, which must go back through FreeModule() once its numbers
// are printed. The result is empty when no record can be made.
std::string CQZVCatalogBar::GetModuleItemText(int catalogIndex)
{
    std::string text = GetModuleText(catalogIndex);
    if (!text.empty())
        return text;
    ModuleRecord *m = CreateModule(catalogIndex);
    if (!m)
        return {};
    const std::string format = plat::LoadString(kStrUnknownModule);
    char buf[256];
    // A replacement format from the string table must take six ints in this same order.
    std::snprintf(buf, sizeof buf, format.empty() ? "Code:%d/%d, I:%dx%d, O:%dx%d" : format.c_str(), m->typeCode,
                  m->subcode, m->inputCount, m->inputBits, m->outputCount, m->outputBits);
    FreeModule(m);
    return buf;
}

// Works in four passes: a folder for each catalogue class, the modules under the folders, removal
// of folders left empty, then the remembered selection. Items from before the call are destroyed,
// so pointers to them must not be kept.
void CQZVCatalogBar::BuildTree()
{
    if (!m_tree) {
        CreateTree(); // fills it
        return;
    }
    // Clearing the tree and selecting the remembered item both change the current item. The flag
    // keeps OnSelectionChanged() from writing those changes to the profile.
    m_restoring = true;
    m_tree->clear();
    std::string rootText = GetCatalogSystemText();
    if (rootText.empty())
        rootText = plat::LoadString(kStrSystem);
    if (rootText.empty())
        rootText = "System";
    auto *root = new QTreeWidgetItem(m_tree, {plat::fromAnsi(rootText)});
    // The small pictures alone: the style's icons decode every size they have, at each start.
    const QIcon folderIcon(style()->standardPixmap(QStyle::SP_DirIcon));
    const QIcon moduleIcon(style()->standardPixmap(QStyle::SP_FileIcon));
    root->setIcon(0, QIcon(style()->standardPixmap(QStyle::SP_DriveHDIcon)));

    struct Folder
    {
        QTreeWidgetItem *item;
        CatalogClass range;
    };
    std::vector<Folder> folders;
    for (int i = 0; i < kClassEntries; ++i) {
        if (std::unique_ptr<CatalogClass> c = GetCatalogClass(i)) {
            folders.push_back({new QTreeWidgetItem(root, {plat::fromAnsi(c->name)}), *c});
            folders.back().item->setIcon(0, folderIcon);
        }
    }

    // Adds one module below each folder whose class range contains its class, bounds included.
    // Ranges that overlap show it more than once, and a class outside all ranges leaves it out.
    auto visit = [&](int n) {
        if (GetModuleCode(n) == -1)
            return;
        const int cls = GetModuleClass(n);
        if (cls == -1)
            return;
        for (Folder &folder : folders) {
            if (cls < folder.range.firstClass || cls > folder.range.lastClass)
                continue;
            bool combined = false;
            // Combinations are numbered from 1, and the first count of zero or less ends them. A
            // module with at least one combination gets no plain item of its own.
            for (int k = 1; k <= kDoubleSubEntries; ++k) {
                int values[48];
                std::string name;
                const int count = GetModuleDoubleSub(n, k, values, name);
                if (count <= 0)
                    break;
                combined = true;
                auto *item = new QTreeWidgetItem(folder.item, {plat::fromAnsi(name)});
                // The entry takes one value more than count, since values[0] comes before the
                // counted ones: a count of 2 stores values[0] to values[2].
                item->setData(0, kEntryRole, QVariant::fromValue(toList(std::vector<int>(values, values + count + 1))));
                item->setIcon(0, moduleIcon);
                // GetSelection() and SelectEntry() tell modules from folders by this mark.
                item->setData(0, kModuleRole, true);
            }
            if (!combined) {
                auto *item = new QTreeWidgetItem(folder.item, {plat::fromAnsi(GetModuleItemText(n))});
                item->setData(0, kEntryRole, QVariant::fromValue(QList<int>{n}));
                item->setIcon(0, moduleIcon);
                item->setData(0, kModuleRole, true);
            }
        }
    };
    for (const int n : GetCatalogModuleNumbers())
        visit(n);

    // The loop runs over the vector, not the tree, so deleting an item, which also takes it out of
    // the tree, does not disturb it.
    for (Folder &folder : folders) {
        if (folder.item->childCount() == 0)
            delete folder.item;
        else
            folder.item->setExpanded(true);
    }
    root->setExpanded(true);
    // The bar is narrow and names are long: the whole name on hovering.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        (*it)->setToolTip(0, (*it)->text(0));

    const std::vector<int> remembered =
        parseEntry(plat::UserProfile::instance().getString(kProfileSection, kProfileKey));
    // An entry no longer in the catalogue selects nothing, and the profile keeps it for a later
    // rebuild.
    if (!remembered.empty())
        SelectEntry(remembered);
    m_restoring = false;
}

std::vector<int> CQZVCatalogBar::GetSelection() const
{
    const QTreeWidgetItem *item = tree()->currentItem();
    if (!item || item->childCount() > 0 || !item->data(0, kModuleRole).toBool())
        return {};
    const QList<int> list = item->data(0, kEntryRole).value<QList<int>>();
    return std::vector<int>(list.begin(), list.end());
}

bool CQZVCatalogBar::SelectEntry(const std::vector<int> &entry)
{
    const QList<int> wanted = toList(entry);
    for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
        // The whole list must match, so {5} does not select the combination {5, 7}. If a module
        // stands in several folders, the first one is taken.
        if ((*it)->data(0, kModuleRole).toBool() && (*it)->data(0, kEntryRole).value<QList<int>>() == wanted) {
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it);
            return true;
        }
    }
    return false;
}

void CQZVCatalogBar::OnSelectionChanged()
{
    if (m_restoring)
        return;
    const std::vector<int> entry = GetSelection();
    // Stepping onto a folder gives an empty entry and leaves the remembered module in place.
    if (!entry.empty())
        plat::UserProfile::instance().writeString(kProfileSection, kProfileKey, entryText(entry).c_str());
}

void CQZVCatalogBar::OnItemActivated(QTreeWidgetItem *item)
{
    // GetSelection() reads the current item, so the check makes sure that the item double-clicked
    // is the one to be inserted.
    if (item && item == m_tree->currentItem() && !GetSelection().empty())
        SendFrameCommand(FrameCmd::InsertModule);
}

void CQZVCatalogBar::SendFrameCommand(int id)
{
    // The signal goes out before the search for a frame, so listeners get it even where the bar
    // has no main frame above it.
    if (id == FrameCmd::InsertModule)
        Q_EMIT insertRequested();
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        if (auto *frame = qobject_cast<CMainFrame *>(p)) {
            frame->SendCommand(id);
            return;
        }
    }
}

void CQZVCatalogBar::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // A bar whose tree did not exist yet had no focus proxy and received the focus itself; it is
    // passed on here.
    tree()->setFocus();
}

bool CQZVCatalogBar::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_tree)
        return QWidget::eventFilter(watched, event);
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter inserts a module but opens or closes a folder. Either way the key is
            // swallowed, so the tree does not act on it a second time.
            if (!GetSelection().empty()) {
                SendFrameCommand(FrameCmd::InsertModule);
            } else if (QTreeWidgetItem *item = m_tree->currentItem()) {
                item->setExpanded(!item->isExpanded());
            }
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            SendFrameCommand(FrameCmd::ViewCatalog);
            return true;
        }
    }
    if (watched == m_tree->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Press and release are only noted and still reach the tree, which goes on selecting
            // and expanding as usual.
            m_pressed = mouse->button() == Qt::LeftButton;
            m_pressPos = mouse->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressed = false;
        } else if (event->type() == QEvent::MouseMove && m_pressed) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The distance is the sum of both axes: a press at (10,10) and a move to (16,15) give
            // 11, enough for a start distance of 10.
            if ((mouse->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                m_pressed = false;
                // The drag carries the item under the press, not one the cursor has crossed since.
                if (QTreeWidgetItem *item = m_tree->itemAt(m_pressPos))
                    m_tree->setCurrentItem(item);
                StartDrag();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CQZVCatalogBar::StartDrag()
{
    const std::vector<int> entry = GetSelection();
    QTreeWidgetItem *item = m_tree->currentItem();
    if (entry.empty() || !item)
        return; // folders are not dragged

    // The drag picture: the item's text on a light label.
    const QString text = item->text(0);
    const QFontMetrics metrics(m_tree->font());
    const QSize size(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter p(&pixmap);
        p.setPen(palette().color(QPalette::Mid));
        p.setBrush(palette().color(QPalette::Base));
        // drawRect() paints its right and bottom edge one pixel outside the given size, so the
        // size is reduced by one to keep the border inside the picture.
        p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
        p.setFont(m_tree->font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(CreateMimeData(entry));
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(-15, -15)); // the picture hangs right of and below the cursor
    m_dragging = true;
    // exec() returns after the drop or the cancel, so IsDragging() is true for just that time. The
    // drag owns the mime data.
    drag->exec(Qt::CopyAction);
    m_dragging = false;
}
