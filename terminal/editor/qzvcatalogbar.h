#pragma once
// The "Catalog" bar: the module catalogue as a tree (one folder per module class, the modules or
// module combinations under it). A module is inserted by double-click, Enter, or by dragging it
// onto a slot of the graphic view or the module list (mime type kMimeType). The bar remembers its
// selection in the user profile; the document reads it for Insert Module.

#include <QWidget>
#include <string>
#include <vector>

class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

class CQZVCatalogBar : public QWidget
{
    Q_OBJECT

public:
    // A dragged catalogue entry: the catalogue indices of the module and of the modules of its
    // covered slots, as decimal numbers separated by commas.
    static const char *const kMimeType;
    static QMimeData *CreateMimeData(const std::vector<int> &entry);
    // Empty when the data holds no catalogue entry.
    static std::vector<int> EntryFromMimeData(const QMimeData *data);

    // When the tree is made: at once, or when first shown, measured or asked for (the main
    // frame's bar starts hidden, and most starts never open it).
    enum class Build { Now, OnFirstUse };

    explicit CQZVCatalogBar(QWidget *parent = nullptr, Build build = Build::Now);
    ~CQZVCatalogBar() override;

    // Makes the main frame build its catalogue dock around this bar.
    static void RegisterFactory();

    // Rebuilds the tree from the catalogue.
    void BuildTree();
    // The selected module's entry (empty for a folder or nothing).
    std::vector<int> GetSelection() const;
    // Selects the item whose entry equals entry; false when there is none.
    bool SelectEntry(const std::vector<int> &entry);
    QTreeWidget *GetTree() const { return tree(); }
    // Whether the tree has been made yet.
    bool HasTree() const { return m_tree != nullptr; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool IsDragging() const { return m_dragging; }

    // The display name of a catalogue module: its Type and Text, else its codes and counts.
    static std::string GetModuleItemText(int catalogIndex);

Q_SIGNALS:
    // Insert Module was asked for (double-click or Enter on a module).
    void insertRequested();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // The tree, made and filled on the first call.
    QTreeWidget *tree() const;
    void CreateTree();
    void OnSelectionChanged();
    void OnItemActivated(QTreeWidgetItem *item);
    void SendFrameCommand(int id);
    void StartDrag();

    QTreeWidget *m_tree = nullptr;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_restoring = false;
};
