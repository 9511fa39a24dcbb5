/*
 * Keeps a record on a window that watches its events and moves or stretches the child controls
 * listed in a table. DialogSizer_Set() finds or creates the record, copies the table, takes the
 * current size as the baseline and then restores a stored placement. A resize event reaches
 * Layout() unless the window is minimized; Layout() applies the difference from the last laid-out
 * size and makes the new size the baseline. The placement is written when the program hides the
 * window or the record is destroyed, and m_saved keeps one hide from being stored twice.
 */
#include "ui/dialogsizer.h"

#include "platform/userprofile.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kPropertyName = "DialogSizerProperty";
constexpr std::size_t kMaxItems = 4096;
constexpr std::size_t kMaxPath = 259;

// The window's placement as the profile keeps it: the 44 bytes of a WINDOWPLACEMENT.
struct Placement
{
    std::int32_t length = 44;
    std::int32_t flags = 0;
    std::int32_t showCmd = 1;
    std::int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// Save() and Restore() copy the struct as raw bytes, so its size and field order are the stored
// format.
static_assert(sizeof(Placement) == 44);

constexpr std::int32_t SW_HIDE = 0;
constexpr std::int32_t SW_SHOWNORMAL = 1;
constexpr std::int32_t SW_SHOWMAXIMIZED = 3;

// The sizer record of one window; a child of the window, so it goes with it.
class DialogSizer : public QObject
{
public:
    explicit DialogSizer(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QString::fromLatin1(kPropertyName));
        window->installEventFilter(this);
    }

    ~DialogSizer() override { Save(); }

    QWidget *m_window;
    std::vector<DialogSizerItem> m_items;
    std::vector<std::string> m_names;
    // Not owned. The destructor still writes through it, so the profile has to outlive the window.
    plat::UserProfile *m_root = nullptr;
    std::string m_section;
    std::string m_value;
    QSize m_lastClient;
    bool m_maximized = false;
    bool m_saved = false;
    QSizeGrip *m_grip = nullptr;

    // Searches nested children too and returns the first match. An item with a name is matched by
    // object name alone; without one, id 12 matches an object named "12" or a controlId of 12.
    QWidget *Control(const DialogSizerItem &item) const
    {
        const QString name = item.name ? QString::fromLatin1(item.name) : QString::number(item.id);
        const QList<QWidget *> children = m_window->findChildren<QWidget *>();
        for (QWidget *child : children) {
            if (child->objectName() == name)
                return child;
            const QVariant id = child->property("controlId");
            if (!item.name && id.isValid() && id.toUInt() == item.id)
                return child;
        }
        return nullptr;
    }

    void Layout(QSize client)
    {
        // Deltas are relative to the last layout, so a control missing now does not get this
        // change later on.
        const int dx = client.width() - m_lastClient.width();
        const int dy = client.height() - m_lastClient.height();
        for (const DialogSizerItem &item : m_items) {
            if (item.flags == DS_EndOfMap || item.id == DS_EndOfMap)
                break;
            QWidget *control = Control(item);
            if (!control)
                continue;
            QRect r = control->geometry();
            // Moving shifts both edges and sizing shifts the far one again: with dx = 10, DS_MoveX
            // and DS_SizeX together take left by 10 and right by 20.
            if (item.flags & DS_MoveX)
                r.adjust(dx, 0, dx, 0);
            if (item.flags & DS_MoveY)
                r.adjust(0, dy, 0, dy);
            if (item.flags & DS_SizeX)
                r.setRight(r.right() + dx);
            if (item.flags & DS_SizeY)
                r.setBottom(r.bottom() + dy);
            control->setGeometry(r);
        }
        m_lastClient = client;
        PlaceGrip();
    }

    void PlaceGrip()
    {
        if (!m_grip)
            return;
        const int w = m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        m_grip->setGeometry(m_lastClient.width() - w, m_lastClient.height() - w, w, w);
        m_grip->setVisible(!m_maximized);
        m_grip->raise();
    }

    void Restore()
    {
        if (!m_root)
            return;
        std::vector<unsigned char> data;
        if (!m_root->getBinary(m_section, m_value, data) || data.size() != sizeof(Placement))
            return;
        Placement p;
        std::memcpy(&p, data.data(), sizeof p);
        // An empty or inverted rectangle, such as one stored as zeros, leaves the window as it is.
        if (p.right <= p.left || p.bottom <= p.top)
            return;
        m_window->setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
        // showMaximized() would also show the window, so a hidden one gets just its normal
        // rectangle.
        if (m_window->isVisible() && p.showCmd == SW_SHOWMAXIMIZED)
            m_window->showMaximized();
    }

    void Save()
    {
        if (!m_root || m_saved)
            return;
        Placement p;
        const QRect normal = m_window->isMaximized() ? m_window->normalGeometry() : m_window->geometry();
        p.showCmd = m_window->isMaximized() ? SW_SHOWMAXIMIZED : m_window->isVisible() ? SW_SHOWNORMAL : SW_HIDE;
        p.left = normal.left();
        p.top = normal.top();
        // Right and bottom are exclusive here, unlike QRect::right(): left 100 and width 300 store
        // 400, and Restore() gets 300 back from the subtraction.
        p.right = normal.left() + normal.width();
        p.bottom = normal.top() + normal.height();
        std::vector<unsigned char> data(sizeof p);
        std::memcpy(data.data(), &p, sizeof p);
        m_root->writeBinary(m_section.c_str(), m_value.c_str(), data);
        m_saved = true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Resize:
            // A minimized window keeps its layout; restoring lays out against the size before.
            if (!m_window->isMinimized()) {
                m_maximized = m_window->isMaximized();
                Layout(static_cast<QResizeEvent *>(event)->size());
            }
            break;
        case QEvent::WindowStateChange:
            m_maximized = m_window->isMaximized();
            PlaceGrip();
            break;
        case QEvent::Show:
            // A shown window can be moved again, so the next hide has to store anew.
            m_saved = false;
            // A page that becomes active lays out the sheet around it.
            if (QWidget *parent = m_window->parentWidget()) {
                for (QWidget *p = parent; p; p = p->parentWidget()) {
                    auto *sizer = dynamic_cast<DialogSizer *>(
                        p->findChild<QObject *>(QString::fromLatin1(kPropertyName), Qt::FindDirectChildrenOnly));
                    if (sizer) {
                        sizer->Layout(p->size());
                        break;
                    }
                }
            }
            break;
        case QEvent::Hide:
            if (!m_window->isMinimized() && !event->spontaneous())
                Save();
            break;
        default:
            break;
        }
        return false;
    }
};

DialogSizer *findSizer(QWidget *window)
{
    return window ? dynamic_cast<DialogSizer *>(
               window->findChild<QObject *>(QString::fromLatin1(kPropertyName), Qt::FindDirectChildrenOnly))
                  : nullptr;
}

} // namespace

BOOL DialogSizer_Set(QWidget *window, const DialogSizerItem *items, BOOL sizeGrip, plat::UserProfile *root,
                     const char *valuePath, const QSize *maxSize)
{
    if (!window || !items || (root && (!valuePath || !*valuePath)) || (!root && valuePath))
        return FALSE;
    // The scan is bounded, so a table without its end marker is refused once kMaxItems entries
    // have been read.
    std::size_t count = 0;
    while (count < kMaxItems && items[count].flags != DS_EndOfMap && items[count].id != DS_EndOfMap)
        ++count;
    if (count == kMaxItems)
        return FALSE;
    if (valuePath && std::strlen(valuePath) > kMaxPath)
        return FALSE;

    // A second call reuses the record; another one would filter the same events and move the
    // controls twice.
    DialogSizer *sizer = findSizer(window);
    if (!sizer)
        sizer = new DialogSizer(window);
    // The controls must be in their set-up positions for this size. The baseline has to be taken
    // before Restore() resizes the window, or the first layout would use a wrong difference.
    window->setMinimumSize(window->size());
    sizer->m_lastClient = window->size();

    // The end marker is copied too, because Layout() looks for it to stop.
    sizer->m_items.assign(items, items + count + 1);
    // The names are kept by the sizer, so the caller's table may go.
    sizer->m_names.clear();
    // Reserving up front keeps the strings in place: a reallocation would move short strings and
    // leave the c_str() pointers already stored dangling.
    sizer->m_names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i].name) {
            sizer->m_names.emplace_back(items[i].name);
            sizer->m_items[i].name = sizer->m_names.back().c_str();
        }
    }

    if (sizeGrip && !sizer->m_grip) {
        sizer->m_grip = new QSizeGrip(window);
        sizer->m_grip->setObjectName(QStringLiteral("DialogSizerGrip"));
    } else if (!sizeGrip && sizer->m_grip) {
        delete sizer->m_grip;
        sizer->m_grip = nullptr;
    }
    sizer->PlaceGrip();

    if (maxSize)
        window->setMaximumSize(*maxSize);

    sizer->m_root = root;
    if (root) {
        const std::string path(valuePath);
        const std::size_t split = path.find_last_of("\\/");
        // "Main/Setup/Pos" gives section "Main/Setup" and value "Pos"; a bare "Pos" goes under
        // "DialogSizer".
        sizer->m_section = split == std::string::npos ? std::string("DialogSizer") : path.substr(0, split);
        sizer->m_value = split == std::string::npos ? path : path.substr(split + 1);
        sizer->Restore();
    }
    return TRUE;
}

void DialogSizer_Layout(int clientWidth, int clientHeight, QWidget *window)
{
    if (DialogSizer *sizer = findSizer(window))
        sizer->Layout(QSize(clientWidth, clientHeight));
}
