#pragma once
// The property grid's tree of PropListNode records and the rows it shows, free of any window:
// where a node's row goes, which rows hiding and collapsing take away, and the cells (value
// texts, images, state image) that stay with a node while its row comes and goes.

#include "platform/wintypes.h"
#include "ui/proplistnode.h"

#include <map>
#include <string>
#include <vector>

class PropListRows
{
public:
    struct Row
    {
        PropListNode *node = nullptr;
        int indent = 0;
        UINT state = 0; // LVIS_SELECTED, LVIS_FOCUSED
    };

    // The sub-item cells of a node, columns 1..n.
    struct Cells
    {
        std::vector<std::string> texts;
        std::vector<bool> textCallback;
        std::vector<int> images;
        UINT stateImage = 0; // LVIS_STATEIMAGEMASK bits
    };

    // A node's text is either LPSTR_TEXTCALLBACK or a copy the node owns.
    static bool IsTextCallback(const char *text);
    // A new[] copy of the text; null and LPSTR_TEXTCALLBACK stay as they are.
    static char *CopyText(const char *text);

    PropListRows();
    ~PropListRows();
    PropListRows(const PropListRows &) = delete;
    PropListRows &operator=(const PropListRows &) = delete;

    PropListNode *Root() { return &m_root; }
    bool IsRoot(const PropListNode *node) const { return node == &m_root; }

    // A new node linked into the tree, without a row yet: parent null or TVI_ROOT for the top
    // level; after a sibling, TVI_FIRST or TVI_LAST. Takes text (copied unless a callback),
    // image and owner data of the item.
    PropListNode *Link(const LVITEMA *item, PropListNode *parent, PropListNode *after);
    // Takes a node without children and without a row out of the tree and frees it.
    void Free(PropListNode *node);

    // Gives the node its row (and its visible children theirs when it is expanded), or takes
    // the rows of the node and its whole subtree away. False only when a row was refused.
    bool Show(PropListNode *node, bool show);

    int Find(const PropListNode *node) const;
    int Count() const { return int(m_rows.size()); }
    Row &At(int row) { return m_rows[row]; }
    const Row &At(int row) const { return m_rows[row]; }
    // The first row whose state has any of the bits, -1 when none.
    int FirstWith(UINT state) const;

    void SetSubItemCount(int count);
    void InsertSubItem(int index);
    Cells &CellsOf(const PropListNode *node);
    const Cells *FindCells(const PropListNode *node) const;

private:
    bool InsertRow(int row, PropListNode *node, int indent);

    PropListNode m_root;
    std::vector<Row> m_rows;
    std::map<const PropListNode *, Cells> m_cells;
    int m_subItems = 0;
};
