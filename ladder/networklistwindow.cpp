/*
 * Keeps a ladder program as an ordered list of networks and turns it into a binary file, a text
 * form, pixels and monitoring numbers. Loading and saving pass a SERDEV from network to network in
 * one fixed record order, with the file version held as shared state outside the class while a
 * load runs. Generating the text form also fills the line table, so a save generates before it
 * writes that table. Positions on screen are not stored: painting, scrolling and locating each add
 * up network heights from the top, and those heights depend on the shared grid unit that Paint
 * sets.
 */
#include "ladder/networklistwindow.h"

#include "ladder/exprtree.h"
#include "ladder/ladderhost.h"
#include "ladder/scroller.h"
#include "ladder/fileserdev.h"
#include "ladder/findreplace.h"
#include "ladder/modulesignature.h"
#include "ladder/laddercanvas.h"
#include "ladder/ladderfile.h"
#include "ladder/memserdev.h"
#include "ladder/network.h"
#include "ladder/paintparams.h"
#include "ladder/serdev.h"
#include "platform/safesave.h"
#include "platform/textformat.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace ladder {

namespace {

// The smallest network record: long comment length, short label length, root type byte.
constexpr int MinNetworkBytes = 6;

// Restores the version of newly written records when a load ends, however it ends.
struct VersionGuard
{
    // The version is global, so without this an early return from Load would leave the old file's
    // version in force for later reads and writes.
    ~VersionGuard() { SetLadderFileVersion(CurrentLadderFileVersion); }
};

// The lengths are compared first, so a name that is merely the beginning of another never counts
// as equal.
bool equalNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && CompareNames(a, b) == 0;
}

// QSaveFile collects the bytes in a temporary file, and the target is replaced only by the commit,
// so a failed write leaves the old file as it was.
bool writeWhole(const std::string &path, const std::string &bytes)
{
    QSaveFile file(QString::fromUtf8(path.c_str()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as a failure too: fewer bytes than asked for would otherwise be
    // committed as a complete file.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return plat::CommitSaveFile(file);
}

} // namespace

// The line table gets its full size once, matching the limit in AppendNetwork, so code that fills
// it can index by network without resizing.
NetworkListWindow::NetworkListWindow(UndoStack *undo)
    : m_networks(undo)
    , m_lineTable(MaxNetworks, 0)
{
}

NetworkListWindow::~NetworkListWindow() = default;

// The cast is unchecked and relies on the list holding nothing but Network objects.
Network *NetworkListWindow::GetNetwork(int index) const
{
    return static_cast<Network *>(m_networks.Items().GetAt(index));
}

Network *NetworkListWindow::GetNetworkForModify(int index)
{
    return static_cast<Network *>(m_networks.GetForModify(index));
}

// Takes over the network only when it returns true. After false, for a null pointer or a full
// list, the caller still owns it, which is why Load deletes a refused network.
bool NetworkListWindow::AppendNetwork(Network *network)
{
    if (!network || GetCount() >= MaxNetworks)
        return false;
    m_networks.AppendRecorded(network);
    // The back pointer and the program are set here, so a network built elsewhere needs neither
    // before it is appended.
    network->SetOwnerList(this);
    network->SetOwner(m_program);
    return true;
}

void NetworkListWindow::DestroyNetworks()
{
    // This works on the plain item list and not through a recording call such as AppendRecorded.
    m_networks.Items().RemoveAll(true);
}

// Networks already in the list get the new program here; later ones receive it from AppendNetwork.
void NetworkListWindow::SetProgram(intptr_t program)
{
    m_program = program;
    for (UndoListElement *element : m_networks.Items())
        static_cast<Network *>(element)->SetOwner(program);
}

// The parts must be read in file order: header, networks, zoom, line table. The version has to be
// set before the first network is read, because the element readers choose their record layout by
// it.
int NetworkListWindow::Load(SERDEV &device)
{
    VersionGuard guard;
    SetLadderFileError({});
    int16_t first = 0;
    if (!ReadInt16(device, first)) {
        SetLadderFileError("The ladder file is empty or cannot be read.");
        return 0;
    }
    int count = first;
    // A first word of -1 announces a version and a count; any other value is itself the count. The
    // words -1, 143, 2 mean version 143 with two networks, while a leading 5 means five networks
    // read as version 140.
    if (first == -1) {
        int16_t version = 0;
        int16_t stored = 0;
        if (!ReadInt16(device, version) || !ReadInt16(device, stored)) {
            SetLadderFileError("The header of the ladder file is cut short.");
            return 0;
        }
        if (version < 0 || version > CurrentLadderFileVersion) {
            SetLadderFileError(plat::format("The ladder file has the unknown version %d.", version));
            return 0;
        }
        SetLadderFileVersion(version);
        count = stored;
    } else {
        SetLadderFileVersion(140);
    }
    // Bounds the count by what the device can still hold before anything is allocated. With 60
    // bytes left and at least 6 per network, a count of 11 is refused.
    if (count < 0 || count > device.Remaining() / MinNetworkBytes) {
        SetLadderFileError(plat::format("The ladder file is damaged: it cannot hold %d networks.", count));
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        auto *network = new Network();
        if (!network->Read(device)) {
            delete network;
            // A more exact message set while the network was being read is kept; the general one
            // only fills the gap.
            if (LadderFileError().empty())
                SetLadderFileError(plat::format("Network %d of the ladder file is damaged.", i + 1));
            return 0;
        }
        // Networks beyond the limit are still read in full and then dropped, since the zoom and
        // the line table follow them in the file.
        if (!AppendNetwork(network))
            delete network;
    }
    // Records below version 82 carry no zoom field, so reading one would consume bytes that are
    // not there.
    if (LadderFileVersion() < 82) {
        m_zoom = 100;
    } else {
        int32_t zoom = 0;
        if (!ReadInt32(device, zoom)) {
            SetLadderFileError("The ladder file ends before its zoom setting.");
            return 0;
        }
        m_zoom = zoom;
    }
    if (LadderFileVersion() >= 143) {
        // Cleared first, so that entries past the stored count are zero and not left from an
        // earlier program.
        std::fill(m_lineTable.begin(), m_lineTable.end(), 0);
        for (int i = 0; i < count; ++i) {
            int32_t line = 0;
            if (!ReadInt32(device, line)) {
                SetLadderFileError("The line table of the ladder file is cut short.");
                return 0;
            }
            // A stored table longer than the kept networks is read over, not kept.
            if (i < MaxNetworks)
                m_lineTable[static_cast<size_t>(i)] = line;
        }
    }
    return 1;
}

// The extension is what follows the last dot, but only if that dot comes after the last slash:
// "a.b/prog" becomes "a.b/prog.OUT", and "a.b/prog.KOP" becomes the same.
std::string NetworkListWindow::TextFormPath(const std::string &ladderPath)
{
    const size_t slash = ladderPath.find_last_of('/');
    const size_t dot = ladderPath.find_last_of('.');
    std::string path;
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        path = ladderPath + ".OUT";
    else
        path = ladderPath.substr(0, dot + 1) + "OUT";
    // A ladder file that already ends in OUT, in either case, would be overwritten by its own text
    // form. "x.out" therefore yields "x.out.OUT".
    if (equalNoCase(path, ladderPath))
        path = ladderPath + ".OUT";
    return path;
}

// Only a file device has a path to derive the text form's name from; on other devices just the
// ladder record is written.
int NetworkListWindow::Save(SERDEV &device)
{
    auto *file = dynamic_cast<FILESERDEV *>(&device);
    if (!file)
        return Save(device, nullptr);
    FILESERDEV text(TextFormPath(file->GetPath()), FILESERDEV::WriteMode);
    return Save(device, &text);
}

// Writes the layout that Load reads for the current version: -1, version, count, networks, zoom,
// line table. The count fits in 16 bits because AppendNetwork stops at 10000.
int NetworkListWindow::Save(SERDEV &device, SERDEV *textDevice)
{
    SetLadderFileError({});
    const int count = GetCount();
    if (!WriteInt16(device, -1) || !WriteInt16(device, CurrentLadderFileVersion)
        || !WriteInt16(device, static_cast<int16_t>(count))) {
        SetLadderFileError("The ladder file cannot be written.");
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (!GetNetwork(i)->Write(device)) {
            SetLadderFileError(plat::format(
                "Network %d cannot be written: a text is longer than 255 characters or the file cannot be written.",
                i + 1));
            return 0;
        }
    }
    if (!WriteInt32(device, m_zoom)) {
        SetLadderFileError("The ladder file cannot be written.");
        return 0;
    }
    // The text must be generated before the loop below, since that is what fills the line table. A
    // text device in an error state is passed over and does not fail the save.
    if (textDevice && textDevice->GetError() == SERDEV::Ok) {
        GenerateProgramCode(*textDevice);
    } else {
        // Without a text form the table still tells where each network would start.
        MEMSERDEV scratch;
        GenerateProgramCode(scratch);
    }
    for (int i = 0; i < count; ++i) {
        if (!WriteInt32(device, m_lineTable[static_cast<size_t>(i)])) {
            SetLadderFileError("The ladder file cannot be written.");
            return 0;
        }
    }
    return 1;
}

int NetworkListWindow::LoadFile(const std::string &path)
{
    FILESERDEV device(path, FILESERDEV::ReadMode);
    if (device.GetError() != SERDEV::Ok) {
        SetLadderFileError("The ladder file " + path + " cannot be opened.");
        return 0;
    }
    return Load(device);
}

// Both forms are built in memory first, so a network that cannot be written is found before either
// file on disk is touched.
int NetworkListWindow::SaveFile(const std::string &path)
{
    MEMSERDEV ladder;
    MEMSERDEV text;
    if (!Save(ladder, &text))
        return 0;
    // The ladder file goes first and decides the result; the text form is not attempted when it
    // fails.
    if (!writeWhole(path, ladder.GetBytes())) {
        SetLadderFileError("The ladder file " + path + " cannot be written; the old file is kept.");
        return 0;
    }
    // A text form that cannot be written does not make the save fail; the next save retries.
    writeWhole(TextFormPath(path), text.GetBytes());
    return 1;
}

int NetworkListWindow::GenerateProgramCode(SERDEV &device)
{
    std::fill(m_lineTable.begin(), m_lineTable.end(), 0);
    int result = 1;
    for (int i = 0; i < GetCount(); ++i) {
        // Taken before the block is written, so the entry refers to the position of the block's
        // leading blank line, not of its number line.
        m_lineTable[static_cast<size_t>(i)] = device.GetLineCount();
        if (!GenerateNetworkCode(GetNetwork(i), i, device))
            result = 0;
    }
    return result;
}

// Writes one block: a blank line, the number line, an optional label, the comment and the element
// text. Index 0 gives the number line \"\"*** 0001 *** without the backslashes, as numbers shown
// to the user start at 1.
int NetworkListWindow::GenerateNetworkCode(Network *network, int index, SERDEV &device)
{
    device.WriteLine("");
    device.WriteLine("\"\"" + plat::format("*** %04d ***", index + 1));
    const String &label = network->GetLabel();
    if (!label.IsEmpty())
        device.WriteLine("#" + label.str().substr(0, Network::LabelLength) + ";");
    const std::string &comment = network->GetComment().str();
    size_t pos = 0;
    // Splits the comment at CR, LF or CR LF, each pair counting as one break. "a\r\nb" gives two
    // lines, "a\n\nb" gives three with an empty one between, and a break at the very end adds no
    // further line.
    while (pos < comment.size()) {
        size_t end = pos;
        while (end < comment.size() && comment[end] != '\r' && comment[end] != '\n')
            ++end;
        device.WriteLine("\"\"" + comment.substr(pos, end - pos));
        pos = end;
        if (pos < comment.size() && comment[pos] == '\r')
            ++pos;
        if (pos < comment.size() && comment[pos] == '\n')
            ++pos;
    }
    // An empty rung has no root, and its block then ends after the comment.
    if (ExprTree *root = network->GetRoot())
        root->GenerateText(device, index, 1);
    return 1;
}

int NetworkListWindow::UpdateCalls(const SignatureChange &change)
{
    for (int i = 0; i < GetCount(); ++i)
        GetNetwork(i)->UpdateCalls(change);
    return GetCount();
}

bool NetworkListWindow::FindText(const FindRequest &request) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (GetNetwork(i)->FindText(request))
            return true;
    return false;
}

void NetworkListWindow::VisitTexts(TextVisitor &visitor)
{
    for (int i = 0; i < GetCount(); ++i)
        GetNetwork(i)->VisitTexts(visitor);
}

// Walks the list from the start, so the cost grows with the index. Both results stay untouched for
// an index out of range.
bool NetworkListWindow::GetNetworkTop(int index, int &top, int &height) const
{
    if (index < 0 || index >= GetCount())
        return false;
    top = 0;
    for (int i = 0; i < index; ++i)
        top += GetNetwork(i)->GetHeight();
    height = GetNetwork(index)->GetHeight();
    return true;
}

bool NetworkListWindow::GetNetworkTop(int index, int &top, LRect &rect) const
{
    int height = 0;
    if (!GetNetworkTop(index, top, height))
        return false;
    rect = {0, 0, 32767, height};
    return true;
}

// With a character height of 15, zoom 100 gives 16 pixels and zoom 50 gives 8. The namespace
// prefix is needed because the member function Paint hides the free one, and the wide type keeps a
// large zoom from overflowing.
int NetworkListWindow::GridUnitFor(int zoom)
{
    return static_cast<int>(static_cast<long long>(zoom) * (ladder::Paint().charHeight + 1) / 100);
}

int NetworkListWindow::PaintAll(LadderCanvas &canvas, const LRect &clip, bool screen, int &width, int &height,
                                int scrollTop)
{
    int top = 0;
    width = ladder::Paint().numberColumnWidth;
    int painted = 0;
    // The networks are painted in document coordinates, so the clip is moved down by what the
    // origin is moved up: with scrollTop 200, a window band 0..100 becomes 200..300.
    const LRect documentClip = clip.Moved(0, scrollTop);
    for (int i = 0; i < GetCount(); ++i) {
        OriginShift shift(canvas, 0, -scrollTop);
        const int result = GetNetwork(i)->Paint(canvas, i, top, screen, documentClip);
        // Network::Paint packs its height into the upper and its width into the lower 16 bits; the
        // width never falls below the number column it starts from.
        width = std::max(width, result & 0xFFFF);
        top += (result >> 16) & 0xFFFF;
        ++painted;
    }
    height = top;
    return painted;
}

void NetworkListWindow::Paint(LadderCanvas &canvas, bool screenMode, const LRect &clip, int scrollTop, int &width,
                              int &height, int startY)
{
    PaintParams &p = ladder::Paint();
    const int zoom = canvas.IsRasterDisplay() ? m_zoom : 100;
    // The grid unit is set before any height is asked for, since network heights are multiples of
    // it. The lower bound of 1 keeps rows from collapsing to nothing with a small font and zoom.
    p.gridUnit = std::max(1, GridUnitFor(std::clamp(zoom, 10, 1000)));
    p.paintedProgram = m_program;
    if (screenMode) {
        PaintAll(canvas, clip, true, width, height, scrollTop);
        // The painted program counts only during painting, so both ways out of this method reset
        // it.
        p.paintedProgram = 0;
        return;
    }
    width = 0;
    const int bandTop = scrollTop + clip.top;
    int bandBottom = scrollTop + clip.bottom;
    int top = 0;
    bool first = true;
    for (int i = 0; i < GetCount(); ++i) {
        Network *network = GetNetwork(i);
        const int h = network->GetHeight();
        // Networks that start before startY or end above the band are passed over but still
        // counted into top, as positions are measured from the start of the document.
        if (top < startY || top + h <= bandTop) {
            top += h;
            continue;
        }
        if (top >= bandBottom)
            break;
        // A network that does not fit is left for the next page, unless it is the first on this
        // one; a network taller than a page would otherwise never be painted. In a band 0..1000
        // with networks 400 high, two are painted and height returns 800.
        if (top + h > bandBottom) {
            if (!first) {
                // The rest goes onto the next page.
                bandBottom = top;
                break;
            }
        }
        OriginShift shift(canvas, 0, -scrollTop);
        const int result = network->Paint(canvas, i, top, false, {clip.left, top, clip.right, top + h});
        width = std::max(width, result & 0xFFFF);
        top += h;
        first = false;
    }
    height = top;
    p.paintedProgram = 0;
}

// The index, top and network are entered before Layout, which completes the same record. The
// column is not used.
bool NetworkListWindow::LocateEditField(EditInfo &info, int index, int) const
{
    int top = 0;
    for (int i = 0; i < GetCount(); ++i) {
        Network *network = GetNetwork(i);
        if (i == index) {
            info.editorWords[0] = i;
            info.editorWords[2] = top;
            info.network = network;
            network->Layout(info);
            return true;
        }
        top += network->GetHeight();
    }
    return false;
}

int NetworkListWindow::ScrollIntoView(Scroller *scroller, Scroller *second, int index) const
{
    const int count = GetCount();
    const bool online = Host().IsDocumentOnline(m_program) != 0;
    // The index equal to the count is let through only while monitoring, as the empty row exists
    // only then.
    if (index < 0 || index > count || (index == count && !online))
        return 0;
    int top = 0;
    for (int i = 0; i < index; ++i)
        top += GetNetwork(i)->GetHeight();
    const int height = index < count ? GetNetwork(index)->GetHeight() : GridUnit() + 1;
    const LRect rect{0, 1, ladder::Paint().numberColumnWidth, height + 1};
    for (Scroller *s : {scroller, second})
        if (s)
            s->EnsureVisible(top, rect);
    return index;
}

void NetworkListWindow::InvalidateNetworks(LadderWindow &window, int first, int last, int scrollTop) const
{
    const PaintParams &p = ladder::Paint();
    const int count = GetCount();
    int top = 0;
    for (int i = 0; i < count; ++i) {
        const int h = GetNetwork(i)->GetHeight();
        // The marked box starts below the first text line of the network and stays two pixels
        // inside its edges. At top 100, height 81, character height 15 and no scrolling it covers
        // 116 to 179.
        if (i >= first && i <= last)
            window.InvalidateRect(
                {2, top + p.charHeight + 1 - scrollTop, p.numberColumnWidth - 2, top + h - 2 - scrollTop}, true);
        // Heights are added up for networks outside first..last as well, so that top is right for
        // the later ones and for the empty row.
        top += h;
    }
    // The empty row after the last network, shown while the program is monitored.
    if (last == count && Host().IsDocumentOnline(m_program))
        window.InvalidateRect({2, top - scrollTop + 1, p.numberColumnWidth - 2, top - scrollTop + GridUnit()}, true);
}

void NetworkListWindow::CreateWatchLines(WatchList &watchList)
{
    for (int i = 0; i < GetCount(); ++i)
        if (ExprTree *root = GetNetwork(i)->GetRoot())
            root->CreateWatchLines(watchList);
}

// One counter runs through the whole program, so numbers are unique across networks. If the first
// network takes three numbers and the second two, their ranges are 0..2 and 3..4; a network
// without numbered elements gets a last number one below its first.
void NetworkListWindow::NumberElements()
{
    int counter = 0;
    for (int i = 0; i < GetCount(); ++i) {
        Network *network = GetNetwork(i);
        const int first = counter;
        if (ExprTree *root = network->GetRoot())
            root->Number(counter);
        network->SetRanges(first, counter - 1, first, counter - 1);
    }
}

} // namespace ladder
