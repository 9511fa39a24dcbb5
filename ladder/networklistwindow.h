#pragma once
// The model of one ladder program: its networks in program order, the editor's zoom, the table
// that maps networks to lines of the text form, the program it belongs to and the undo manager
// that records its changes. It loads and saves the ladder file (.KOP) and writes the text form
// (.OUT) beside it.

#include "ladder/undoaction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ladder {

class WatchList;

class Network;
class SERDEV;

class NetworkListWindow
{
public:
    explicit NetworkListWindow(UndoStack *undo = nullptr);
    ~NetworkListWindow();
    NetworkListWindow(const NetworkListWindow &) = delete;
    NetworkListWindow &operator=(const NetworkListWindow &) = delete;

    static constexpr int MaxNetworks = 10000;

    int GetCount() const { return m_networks.Items().GetCount(); }
    Network *GetNetwork(int index) const;
    // Records the network's state (while a transaction is open) before the caller changes it.
    Network *GetNetworkForModify(int index);
    // Refused when the list is full; recorded while a transaction is open.
    bool AppendNetwork(Network *network);
    void DestroyNetworks();
    UndoableList &GetList() { return m_networks; }
    UndoStack *GetUndo() const { return m_networks.GetUndo(); }

    int GetZoom() const { return m_zoom; }
    void SetZoom(int zoom) { m_zoom = zoom; }
    intptr_t GetProgram() const { return m_program; }
    void SetProgram(intptr_t program);
    const std::vector<int32_t> &GetLineTable() const { return m_lineTable; }

    // Reads a whole ladder file into an empty list; 0 with LadderFileError() set on failure.
    int Load(SERDEV &device);
    // Writes the whole file and the text form beside it (named like the device's path with the
    // extension OUT); 0 with LadderFileError() set on failure.
    int Save(SERDEV &device);
    // Writes the file to the device and the text form to textDevice (none: no text form).
    int Save(SERDEV &device, SERDEV *textDevice);
    // Loads a ladder file by path.
    int LoadFile(const std::string &path);
    // Saves by path: both files are written completely before they replace the old ones.
    int SaveFile(const std::string &path);

    // The text form of all networks; fills the line table. 1 when every block was written.
    int GenerateProgramCode(SERDEV &device);
    int GenerateNetworkCode(Network *network, int index, SERDEV &device);

    // Passes a module's signature change to every network; the network count.
    int UpdateCalls(const struct SignatureChange &change);
    // True when any network holds the find text.
    bool FindText(const struct FindRequest &request) const;
    // Visits every network's texts in order.
    void VisitTexts(class TextVisitor &visitor);

    // The sum of the heights of the networks before the index.
    bool GetNetworkTop(int index, int &top, int &height) const;
    // The same with the network's band (0, 0, 32767, its height); false (nothing changed) for an
    // index out of range.
    bool GetNetworkTop(int index, int &top, struct LRect &rect) const;
    // Screen mode: every network at its running top, shifted up by scrollTop; the clip is in
    // window coordinates. The number of networks painted.
    int PaintAll(class LadderCanvas &canvas, const struct LRect &clip, bool screen, int &width, int &height,
                 int scrollTop = 0);
    // Paints on a screen (screenMode) or page by page (no program: the networks from document
    // position startY that fit into the page band scrollTop + clip); the grid unit follows the
    // zoom (100 on any device but a screen). Width and height results as the Parts say: the widest
    // network and the running top after the last one.
    void Paint(class LadderCanvas &canvas, bool screenMode, const struct LRect &clip, int scrollTop, int &width,
               int &height, int startY);
    // Fills the edit information of network `index`'s connection point: its index, top and
    // network, then the network's Layout. False for an index out of range.
    bool LocateEditField(struct EditInfo &info, int index, int column) const;
    // Scrolls the number box of network `index` into view with each given scroller. The index
    // equal to the count stands for the empty row after the last network while the program is
    // monitored. The index, or 0 without scrolling for an index beyond the networks.
    int ScrollIntoView(class Scroller *scroller, class Scroller *second, int index) const;
    // Marks the number boxes of the networks first..last for repainting in the window.
    void InvalidateNetworks(class LadderWindow &window, int first, int last, int scrollTop) const;
    // Numbers the elements of every network for monitoring and keeps each network's range.
    void NumberElements();
    // Creates the monitoring entries of every network's operands into the program's watch list.
    void CreateWatchLines(WatchList &watchList);
    // The grid unit for a zoom: zoom / 100 x (character height + 1).
    static int GridUnitFor(int zoom);

    // The text form's name for a ladder file: the extension replaced by OUT, never the file itself.
    static std::string TextFormPath(const std::string &ladderPath);

private:
    UndoableList m_networks;
    int m_zoom = 100;
    intptr_t m_program = -1;
    std::vector<int32_t> m_lineTable;
};

} // namespace ladder
