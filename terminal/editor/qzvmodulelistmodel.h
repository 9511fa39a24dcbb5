#pragma once
// The rows of the module list: one per slot (48), with slot number, module type, catalogue
// description and comment. The comment column is editable for slots that hold a module.

#include <QAbstractTableModel>
#include <QIcon>

#include <string>

class CQZVKonfDoc;
struct ModuleRecord;

class CQZVModuleListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ColModule = 0, ColType = 1, ColInfo = 2, ColComment = 3 };

    explicit CQZVModuleListModel(CQZVKonfDoc *doc, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The comment: refused (false) for a text of more than 31 characters or an empty slot.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The cell text as the list shows it (Windows-1252).
    std::string CellText(int row, int column) const;
    // A cell with no text, mark or colour: the columns after the slot number of an empty slot.
    bool IsBlankCell(int row, int column) const;
    // The module type as the list shows it (Windows-1252).
    static std::string ModuleTypeText(const ModuleRecord *rec);
    void Refill();
    void SetDropTarget(int row);
    int GetDropTarget() const { return m_dropTarget; }
    // The text of the last refused comment, handed out once, so that the edit opens again with it.
    QString TakeRefusedComment(int row);

Q_SIGNALS:
    // A comment was refused by the validation.
    void commentRefused(int row);

private:
    CQZVKonfDoc *m_doc = nullptr;
    int m_dropTarget = -1;
    int m_refusedRow = -1;
    QString m_refusedText;
    // The slot marks, decoded on the first row that shows one rather than once per cell and paint.
    mutable QIcon m_usedIcon;
    mutable QIcon m_emptyIcon;
};
