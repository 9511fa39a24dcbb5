/*
 * Keeps two lists in step with the main frame's toolbar: the buttons not in use and the ones in
 * use. The frame owns the real layout, and fill() rebuilds both lists from it. Adding, removing
 * and moving edit the right-hand list first and then call apply(), which hands its ids back to the
 * frame in display order. Reset goes the other way: the frame changes first and the lists are read
 * again. Each list entry carries its command id in Qt::UserRole, with 0 standing for a separator.
 */
#include "shell/toolbarcustomizedlg.h"

#include "platform/stringtable.h"
#include "shell/mainframe.h"
#include "ui/uimessagebox.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// The item is made without a parent, so the list it is added to becomes its owner. A non-zero id
// must have an action in the frame, since the action is used without a check.
QListWidgetItem *makeItem(CMainFrame *frame, int id)
{
    auto *item = new QListWidgetItem;
    item->setData(Qt::UserRole, id);
    if (id == 0) {
        item->setText(QStringLiteral("Separator"));
    } else {
        QAction *action = frame->Action(id);
        item->setIcon(action->icon());
        item->setText(action->toolTip().isEmpty() ? action->text() : action->toolTip());
    }
    return item;
}

} // namespace

CToolbarCustomizeDlg::CToolbarCustomizeDlg(CMainFrame *frame)
    : QDialog(frame)
    , m_frame(frame)
{
    setObjectName(QStringLiteral("CustomizeToolbar"));
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    auto *grid = new QGridLayout(this);
    m_available = new QListWidget(this);
    m_available->setObjectName(QStringLiteral("available"));
    m_current = new QListWidget(this);
    m_current->setObjectName(QStringLiteral("current"));
    grid->addWidget(new QLabel(QStringLiteral("Available toolbar buttons:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Current toolbar buttons:"), this), 0, 2);
    grid->addWidget(m_available, 1, 0, 5, 1);
    grid->addWidget(m_current, 1, 2, 5, 1);
    auto *add = new QPushButton(QStringLiteral("&Add ->"), this);
    auto *remove = new QPushButton(QStringLiteral("<- &Remove"), this);
    auto *up = new QPushButton(QStringLiteral("Move &Up"), this);
    auto *down = new QPushButton(QStringLiteral("Move &Down"), this);
    auto *reset = new QPushButton(QStringLiteral("R&eset"), this);
    reset->setObjectName(QStringLiteral("reset"));
    grid->addWidget(add, 1, 1);
    grid->addWidget(remove, 2, 1);
    grid->addWidget(up, 3, 1);
    grid->addWidget(down, 4, 1);
    grid->addWidget(reset, 5, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::Help, this);
    grid->addWidget(buttons, 6, 0, 1, 3);
    // Close has the reject role, yet it is wired to accept(): edits are already in the toolbar by
    // then, so there is nothing to cancel.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] {
        UiMessageBox(plat::LoadString(5008), MB_ICONINFORMATION);
    });
    connect(add, &QPushButton::clicked, this, &CToolbarCustomizeDlg::onAdd);
    connect(remove, &QPushButton::clicked, this, &CToolbarCustomizeDlg::onRemove);
    connect(up, &QPushButton::clicked, this, [this] { onMove(-1); });
    connect(down, &QPushButton::clicked, this, [this] { onMove(1); });
    connect(reset, &QPushButton::clicked, this, &CToolbarCustomizeDlg::onReset);
    fill();
}

void CToolbarCustomizeDlg::fill()
{
    m_available->clear();
    m_current->clear();
    const std::vector<int> current = m_frame->GetToolbarLayout();
    // The separator comes first and is offered whatever the current layout holds, because a
    // toolbar may contain several.
    m_available->addItem(makeItem(m_frame, 0));
    for (int id : m_frame->GetInitialToolbarLayout()) {
        // Buttons already in use are left out, so a button sits in just one of the two lists.
        // Separators within the initial layout are skipped, as the one entry above serves for
        // them.
        if (id != 0 && std::find(current.begin(), current.end(), id) == current.end())
            m_available->addItem(makeItem(m_frame, id));
    }
    for (int id : current)
        m_current->addItem(makeItem(m_frame, id));
}

void CToolbarCustomizeDlg::apply()
{
    std::vector<int> ids;
    for (int i = 0; i < m_current->count(); ++i)
        ids.push_back(m_current->item(i)->data(Qt::UserRole).toInt());
    m_frame->SetToolbarLayout(ids);
}

void CToolbarCustomizeDlg::onAdd()
{
    QListWidgetItem *item = m_available->currentItem();
    if (!item)
        return;
    const int id = item->data(Qt::UserRole).toInt();
    // The new entry goes in front of the selected one, or to the end when nothing is selected.
    // With A, B, C and B selected, adding X gives A, X, B, C.
    const int row = m_current->currentRow() < 0 ? m_current->count() : m_current->currentRow();
    m_current->insertItem(row, makeItem(m_frame, id));
    // A button moves across and leaves this list, while the separator stays so that it can be
    // added again. takeItem() gives up ownership, hence the delete.
    if (id != 0)
        delete m_available->takeItem(m_available->row(item));
    apply();
}

void CToolbarCustomizeDlg::onRemove()
{
    QListWidgetItem *item = m_current->currentItem();
    if (!item)
        return;
    // The id is read before the item is deleted, as it is needed afterwards to build the entry for
    // the other list.
    const int id = item->data(Qt::UserRole).toInt();
    delete m_current->takeItem(m_current->row(item));
    // A removed separator just disappears, since the available list already has its permanent one.
    if (id != 0)
        m_available->addItem(makeItem(m_frame, id));
    apply();
}

void CToolbarCustomizeDlg::onMove(int delta)
{
    const int row = m_current->currentRow();
    const int target = row + delta;
    // No selection gives row -1, which has to be tested by itself: moving down from it would yield
    // target 0, a valid row.
    if (row < 0 || target < 0 || target >= m_current->count())
        return;
    QListWidgetItem *item = m_current->takeItem(row);
    // The target index also holds after the item was taken out. With A, B, C, moving A down takes
    // it from row 0 and inserts it at row 1 of B, C, giving B, A, C.
    m_current->insertItem(target, item);
    // The selection follows the moved item, so repeated clicks carry the same button further.
    m_current->setCurrentRow(target);
    apply();
}

void CToolbarCustomizeDlg::onReset()
{
    m_frame->ResetToolbar();
    fill();
}
