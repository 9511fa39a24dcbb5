/*
 * Keeps a sibling-linked tree of nodes next to a flat vector of displayed rows. Linking changes
 * only the tree; showing a node afterwards works out its row from its siblings and parent, and
 * hiding takes out the rows of its whole subtree. Positions are found by searching the vector,
 * because each insertion or removal shifts the rows below. Cells are keyed by node address, so
 * they survive hiding and go only when the node is freed.
 */
#include "ui/proplistrows.h"

#include <algorithm>
#include <cstring>

namespace {

// Frees the descendants but not the node passed in, because the destructor calls it on the root,
// which is a member and not a heap object.
void freeSubtree(PropListNode *node)
{
    while (PropListNode *child = node->firstChild) {
        // The head moves on before the child is deleted, since its nextSibling is gone afterwards.
        node->firstChild = child->nextSibling;
        freeSubtree(child);
        if (!PropListRows::IsTextCallback(child->item.pszText))
            delete[] child->item.pszText;
        delete child;
    }
}

} // namespace

bool PropListRows::IsTextCallback(const char *text)
{
    return text == LPSTR_TEXTCALLBACK;
}

char *PropListRows::CopyText(const char *text)
{
    if (!text || IsTextCallback(text))
        return const_cast<char *>(text);
    const std::size_t n = std::strlen(text);
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

PropListRows::PropListRows()
{
    m_root.collapsed = 0;
}

PropListRows::~PropListRows()
{
    freeSubtree(&m_root);
}

PropListNode *PropListRows::Link(const LVITEMA *item, PropListNode *parent, PropListNode *after)
{
    auto *node = new PropListNode;
    node->collapsed = 1;
    node->toggleOnDoubleClick = 1;
    node->visible = 1;
    if (item) {
        node->item.pszText = CopyText(item->pszText);
        node->item.iImage = item->iImage;
        node->item.lParam = item->lParam;
    }
    if (!parent || parent == TVI_ROOT)
        parent = &m_root;
    // TVI_LAST and TVI_FIRST are markers and must be turned into a real sibling or null before
    // anything is dereferenced. TVI_LAST under a childless parent ends as null and so takes the
    // head insertion below.
    if (after == TVI_LAST) {
        after = parent->firstChild;
        while (after && after->nextSibling)
            after = after->nextSibling;
    } else if (after == TVI_FIRST) {
        after = nullptr;
    }
    if (after) {
        // The sibling decides the parent.
        node->parent = after->parent;
        node->prevSibling = after;
        node->nextSibling = after->nextSibling;
        after->nextSibling = node;
    } else {
        node->parent = parent;
        node->nextSibling = parent->firstChild;
        parent->firstChild = node;
    }
    if (node->nextSibling)
        node->nextSibling->prevSibling = node;
    return node;
}

void PropListRows::Free(PropListNode *node)
{
    if (!node || node == &m_root)
        return;
    PropListNode *parent = node->parent;
    if (node->prevSibling)
        node->prevSibling->nextSibling = node->nextSibling;
    else if (parent && parent->firstChild == node)
        parent->firstChild = node->nextSibling;
    if (node->nextSibling)
        node->nextSibling->prevSibling = node->prevSibling;
    // A later node may be allocated at the same address and would inherit these cells if they
    // stayed.
    m_cells.erase(node);
    if (!IsTextCallback(node->item.pszText))
        delete[] node->item.pszText;
    delete node;
}

bool PropListRows::InsertRow(int row, PropListNode *node, int indent)
{
    if (row < 0 || row > Count())
        return false;
    m_rows.insert(m_rows.begin() + row, Row{node, indent, 0});
    return true;
}

bool PropListRows::Show(PropListNode *node, bool show)
{
    if (!node || node == &m_root)
        return false;
    if (!show) {
        for (PropListNode *child = node->firstChild; child; child = child->nextSibling)
            Show(child, false);
        const int row = Find(node);
        if (row >= 0)
            m_rows.erase(m_rows.begin() + row);
        return true;
    }
    // A node that already has a row is left in place, and its children are not looked at again.
    if (Find(node) >= 0)
        return true;

    int insertAt = -1;
    int indent = 0;
    for (PropListNode *sibling = node->prevSibling; sibling; sibling = sibling->prevSibling) {
        int row = Find(sibling);
        if (row < 0)
            continue;
        indent = m_rows[row].indent;
        // Below the last displayed row of the sibling's subtree.
        PropListNode *current = sibling;
        // Follows the last displayed child downwards. With A at row 0 and its children B and C at
        // rows 1 and 2, a sibling shown after A goes to row 3 with A's indent.
        while (!current->collapsed && current->firstChild) {
            PropListNode *last = nullptr;
            for (PropListNode *child = current->firstChild; child; child = child->nextSibling)
                if (Find(child) >= 0)
                    last = child;
            if (!last)
                break;
            current = last;
            row = Find(current);
        }
        insertAt = row + 1;
        break;
    }
    if (insertAt < 0) {
        // With no displayed sibling before it, a top-level node goes to row 0, and a child of a
        // parent at row 4, indent 1, to row 5, indent 2.
        if (node->parent == &m_root) {
            insertAt = 0;
            indent = 0;
        } else {
            const int parentRow = Find(node->parent);
            // A parent that is collapsed or has no row leaves the node without one too; that
            // counts as success.
            if (parentRow < 0 || node->parent->collapsed)
                return true;
            insertAt = parentRow + 1;
            indent = m_rows[parentRow].indent + 1;
        }
    }
    if (!InsertRow(insertAt, node, indent))
        return false;
    node->item.iItem = insertAt;
    for (PropListNode *child = node->firstChild; child; child = child->nextSibling)
        if (!Show(child, child->visible != 0))
            return false;
    return true;
}

int PropListRows::Find(const PropListNode *node) const
{
    if (!node)
        return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].node == node)
            return int(i);
    return -1;
}

int PropListRows::FirstWith(UINT state) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].state & state)
            return int(i);
    return -1;
}

void PropListRows::SetSubItemCount(int count)
{
    m_subItems = std::max(count, 0);
}

void PropListRows::InsertSubItem(int index)
{
    ++m_subItems;
    for (auto &[node, cells] : m_cells) {
        // Cells grow on demand, so a node may hold fewer than the index asks for. With one cell
        // and index 3 the blank is appended at 1, which gives the same result as padding first,
        // because padding is blank too.
        const std::size_t at = std::min<std::size_t>(std::size_t(std::max(index, 0)), cells.texts.size());
        cells.texts.insert(cells.texts.begin() + at, std::string());
        cells.textCallback.insert(cells.textCallback.begin() + at, false);
        cells.images.insert(cells.images.begin() + at, -1);
    }
}

// Creates or widens the cells to the current column count, but never narrows them.
PropListRows::Cells &PropListRows::CellsOf(const PropListNode *node)
{
    Cells &cells = m_cells[node];
    if (cells.texts.size() < std::size_t(m_subItems)) {
        cells.texts.resize(m_subItems);
        cells.textCallback.resize(m_subItems, false);
        cells.images.resize(m_subItems, -1);
    }
    return cells;
}

const PropListRows::Cells *PropListRows::FindCells(const PropListNode *node) const
{
    const auto it = m_cells.find(node);
    return it == m_cells.end() ? nullptr : &it->second;
}
