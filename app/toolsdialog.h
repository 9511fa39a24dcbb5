#pragma once
// Dialog 420 "Tools": the external tools of the Tools menu in menu order, to add, edit, rename in
// place, move, remove, run and import from driver scripts. The menu order is stored when the
// dialog closes, each tool's own section at once.

#include "project/externaltool.h"

#include <QDialog>
#include <QListWidget>

#include <optional>
#include <string>

class CToolDlg;
class QPushButton;

// Deletes the record of every row (a T* in the row's Qt::UserRole), last row first; the rows stay.
template <typename T>
void FreeListItemData(QListWidget *list)
{
    for (int row = list->count() - 1; row >= 0; --row) {
        QListWidgetItem *item = list->item(row);
        delete static_cast<T *>(item->data(Qt::UserRole).value<void *>());
        item->setData(Qt::UserRole, QVariant::fromValue<void *>(nullptr));
    }
}

class CToolsDialog : public QDialog
{
    Q_OBJECT
public:
    // Rows up to this one can appear in the Tools menu.
    static constexpr int MENU_ROWS = 25;

    explicit CToolsDialog(QWidget *parent = nullptr);
    ~CToolsDialog() override;

    QListWidget *List() const { return m_list; }
    QPushButton *Button(int id) const;
    ExternalTool *GetRowTool(int row) const;
    // Modal run; a tool chosen with Execute runs after the dialog closed.
    int exec() override;
    // The tool Execute chose, run by exec after closing.
    const std::optional<ExternalTool> &ToolToRun() const { return m_toRun; }

    // Whether the tool is meant for the program's language (or for all).
    static bool IsToolUsable(const ExternalTool &tool);
    // The row's text: the caption, with the language in brackets for another language.
    static std::string RowText(const ExternalTool &tool);

    // How Add and Properties run the preset tool dialog (exec unless replaced; tests drive it).
    using ToolEditor = std::function<int(CToolDlg &dialog)>;
    static ToolEditor SetToolEditor(ToolEditor editor);

public Q_SLOTS:
    void done(int result) override;
    void OnAdd();
    void OnRemove();
    void OnProperties();
    void OnUp();
    void OnDown();
    void OnExecute();
    void OnInstall();
    // The import after the Install file dialog.
    void InstallFile(const std::string &path);

private:
    void fill();
    void appendRow(std::unique_ptr<ExternalTool> tool);
    void refreshRow(int row);
    void moveRow(int from, int to);
    void updateButtons();
    void onItemChanged(QListWidgetItem *item);
    int selectedRow() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QListWidget *m_list = nullptr;
    std::optional<ExternalTool> m_toRun;
    bool m_updating = false;
    bool m_closed = false;
};
