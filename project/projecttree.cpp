/*
 * Keeps the in-memory project tree, link files plus modules sorted into three roots, in step with
 * the open project. Callers report a change as a hint to Update, which adjusts a single item where
 * it can and otherwise rebuilds the roots from the project's settings and module list. The
 * selection is a root and index pair, not a pointer, so code that inserts, sorts or erases items
 * has to set the index again afterwards.
 */
#include "project/projecttree.h"

#include "platform/textfold.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"

#include <QFileInfo>

#include <algorithm>

// Checks the stored pair on each call, so a stale or -1 index gives null. The pointer refers into
// the root's vector and must not be kept across a change to that root.
const ProjectTreeItem *CProjectTree::Selected() const
{
    if (m_selectedRoot < 0 || m_selectedRoot >= RootCount || m_selectedIndex < 0
        || m_selectedIndex >= static_cast<int>(m_roots[m_selectedRoot].size()))
        return nullptr;
    return &m_roots[m_selectedRoot][static_cast<std::size_t>(m_selectedIndex)];
}

void CProjectTree::Select(int root, int index)
{
    m_selectedRoot = root;
    m_selectedIndex = index;
}

int CProjectTree::rootOf(const ModuleEntry *entry)
{
    // Kinds other than MK_CMP and MK_CFM fall under the programs root.
    return entry->kind == MK_CMP ? RootCmp : entry->kind == MK_CFM ? RootCfm : RootPrograms;
}

ProjectTreeItem CProjectTree::moduleItem(ModuleEntry *entry)
{
    ProjectTreeItem item;
    item.text = std::string(entry->shortName) + " - " + entry->comment;
    item.image = entry->language == ML_IMPORTED ? 3 : entry->language == ML_STL ? 1 : entry->language == ML_LADDER ? 2 : -1;
    item.stateImage = entry->selectedForDownload ? 1 : 2;
    item.entry = entry;
    return item;
}

int CProjectTree::indexOf(int root, const ModuleEntry *entry) const
{
    const auto &items = m_roots[root];
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].entry == entry)
            return static_cast<int>(i);
    }
    return -1;
}

void CProjectTree::sortModules(int root)
{
    // Sorting moves items, so the selected entry is remembered here and its new index looked up
    // afterwards.
    const ModuleEntry *selected = Selected() && m_selectedRoot == root ? Selected()->entry : nullptr;
    std::stable_sort(m_roots[root].begin(), m_roots[root].end(), [](const ProjectTreeItem &a, const ProjectTreeItem &b) {
        return CompareTreeEntries(a.entry, b.entry) < 0;
    });
    if (selected)
        m_selectedIndex = indexOf(root, selected);
}

// The returned reference is valid only until the next item is added to the links root or it is
// cleared.
ProjectTreeItem &CProjectTree::AddLinkItem(const std::string &path, int number)
{
    ProjectTreeItem item;
    item.text = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    item.linkNumber = number;
    item.linkPath = path;
    m_roots[RootLinks].push_back(std::move(item));
    return m_roots[RootLinks].back();
}

void CProjectTree::rebuild()
{
    // Taken before the roots are cleared; afterwards it is only compared by address, never
    // dereferenced.
    const ModuleEntry *selected = Selected() ? Selected()->entry : nullptr;
    for (auto &root : m_roots)
        root.clear();
    m_selectedRoot = m_selectedIndex = -1;
    CJQXProject *project = GetProject();
    // An empty setting ends the list, while "-" only skips its number: File0=a, File1=-, File2=b
    // gives links numbered 0 and 2.
    for (int n = 0;; ++n) {
        const std::string path = project->ReadSetting("Links", "File" + std::to_string(n));
        if (path.empty())
            break;
        if (path != "-")
            AddLinkItem(path, n);
    }
    for (int i = 0; ModuleEntry *entry = project->GetModuleAt(i); ++i)
        m_roots[rootOf(entry)].push_back(moduleItem(entry));
    for (int root = RootPrograms; root <= RootCfm; ++root)
        sortModules(root);
    if (selected) {
        for (int root = RootPrograms; root <= RootCfm; ++root) {
            if (const int index = indexOf(root, selected); index >= 0)
                Select(root, index);
        }
    }
}

void CProjectTree::Update(int hint, ModuleEntry *entry)
{
    if (!GetProject()->IsOpen())
        return;
    // Without an entry these hints apply to the selected module; if there is none, nothing
    // changes.
    if (!entry && hint >= HintSelect && hint <= HintDownloadState && Selected())
        entry = Selected()->entry;
    if (!entry && hint >= HintSelect && hint <= HintDownloadState)
        return;
    switch (hint) {
    case HintSelect: {
        const int root = rootOf(entry);
        if (const int index = indexOf(root, entry); index >= 0)
            Select(root, index);
        break;
    }
    case HintAdd: {
        const int root = rootOf(entry);
        ProjectTreeItem item = moduleItem(entry);
        auto &items = m_roots[root];
        const auto at = std::upper_bound(items.begin(), items.end(), item, [](const ProjectTreeItem &a, const ProjectTreeItem &b) {
            return plat::compareNoCase(a.text, b.text) < 0;
        });
        items.insert(at, std::move(item));
        // The insertion has shifted indexes, so the selection is voided until the entry's sorted
        // position is known.
        m_selectedRoot = root;
        m_selectedIndex = -1;
        sortModules(root);
        Select(root, indexOf(root, entry));
        break;
    }
    // The entry's kind is read to find its root, so the module must still exist when this hint
    // arrives.
    case HintDelete: {
        const int root = rootOf(entry);
        if (const int index = indexOf(root, entry); index >= 0) {
            // Read before the erase, while the index still fits. Removing item 2 moves a selection
            // at 5 to 4.
            const ModuleEntry *selected = Selected() ? Selected()->entry : nullptr;
            m_roots[root].erase(m_roots[root].begin() + index);
            if (selected == entry)
                m_selectedRoot = m_selectedIndex = -1;
            else if (m_selectedRoot == root && m_selectedIndex > index)
                --m_selectedIndex;
        }
        break;
    }
    case HintDownloadState: {
        const int root = rootOf(entry);
        if (const int index = indexOf(root, entry); index >= 0)
            m_roots[root][static_cast<std::size_t>(index)].stateImage = entry->selectedForDownload ? 1 : 2;
        break;
    }
    default:
        rebuild();
        break;
    }
}

CProjectTree &GetProjectTree()
{
    static CProjectTree tree;
    return tree;
}

void UpdateProjectTree(int hint, ModuleEntry *entry)
{
    GetProjectTree().Update(hint, entry);
}

// Null sorts before a real entry, and two nulls are equal.
int CompareTreeEntries(const ModuleEntry *a, const ModuleEntry *b, long)
{
    if (!a || !b)
        return a ? 1 : b ? -1 : 0;
    return plat::compareNoCase(a->fileName, b->fileName);
}
