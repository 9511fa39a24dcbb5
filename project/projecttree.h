#pragma once
// The content of the project window: four fixed roots (programs, CMP modules, CFM modules, links)
// with one item per program or module of the open project and one per linked file. The window
// that shows it belongs to the application shell; this class holds what it shows, so the tree
// follows the project's module list without a widget.

#include <string>
#include <vector>

struct ModuleEntry;

struct ProjectTreeItem
{
    std::string text;          // "<short name> - <comment>", or a link's display name
    int image = -1;            // 3 imported, 1 statement list, 2 ladder; -1 none
    int stateImage = 0;        // 1 selected for download, 2 not
    ModuleEntry *entry = nullptr;
    int linkNumber = -1;
    std::string linkPath;
};

class CProjectTree
{
public:
    enum Root { RootPrograms = 0, RootCmp = 1, RootCfm = 2, RootLinks = 3, RootCount = 4 };
    enum Hint { HintSelect = 1, HintAdd = 2, HintDelete = 3, HintDownloadState = 4, HintRebuild = 0 };

    const std::vector<ProjectTreeItem> &Children(int root) const { return m_roots[root]; }
    // The selected item, or null.
    const ProjectTreeItem *Selected() const;
    void Select(int root, int index);
    // Turns a change of the project's module list into the smallest change of the tree, or
    // rebuilds it (any hint but 1 to 4). Does nothing when no project is open. Without an entry the
    // selected item's entry is used where one is needed.
    void Update(int hint, ModuleEntry *entry);
    // Appends a link item for the file (which need not exist) under the links root.
    ProjectTreeItem &AddLinkItem(const std::string &path, int number = -1);

private:
    static int rootOf(const ModuleEntry *entry);
    static ProjectTreeItem moduleItem(ModuleEntry *entry);
    void sortModules(int root);
    int indexOf(int root, const ModuleEntry *entry) const;
    void rebuild();

    std::vector<ProjectTreeItem> m_roots[RootCount];
    int m_selectedRoot = -1;
    int m_selectedIndex = -1;
};

// The project window's tree (one for the program).
CProjectTree &GetProjectTree();
void UpdateProjectTree(int hint, ModuleEntry *entry);
// The sort of the module roots: file names compared without regard to case.
int CompareTreeEntries(const ModuleEntry *a, const ModuleEntry *b, long sortParameter = 0);
