/*
 * Holds one rung of a program: label, comment and the tree of elements, with loading, saving,
 * measuring, searching and painting. The network owns its tree and passes it the program handle
 * that the elements need. The tree's height is cached in m_rows, where -1 means unknown; code that
 * changes the tree resets it and GetRows measures again on demand. From the top, a network has a
 * label row, the comment rows, a free row and then the tree, and GetHeight, Layout and Paint must
 * agree on this.
 */
#include "ladder/network.h"

#include "ladder/exprtree.h"
#include "ladder/findreplace.h"
#include "ladder/ladderfile.h"
#include "ladder/modulesignature.h"
#include "ladder/ladderhost.h"
#include "ladder/livedraw.h"
#include "ladder/networklistwindow.h"
#include "ladder/paintparams.h"
#include "ladder/serdev.h"
#include "platform/textformat.h"

#include <algorithm>
#include <climits>

namespace ladder {

namespace {

constexpr LColour CommentGrey = 0x7F7F7F;

// The comment split into lines at CR LF, a lone CR or a lone LF.
std::vector<std::string_view> commentLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t pos = 0;
    // CR LF is taken as one break, so "a\r\n\r\nb" gives "a", "" and "b". A break at the very end
    // adds no empty line.
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

// Tab stops every four average character widths.
std::string expandTabs(LadderCanvas &canvas, std::string_view line)
{
    if (line.find('\t') == std::string_view::npos)
        return std::string(line);
    // At least 1, since the stop is a divisor below.
    const int stop = std::max(1, 4 * canvas.TextWidth("x"));
    std::string out;
    for (char c : line) {
        if (c != '\t') {
            out += c;
            continue;
        }
        const int width = canvas.TextWidth(out);
        // With stops every 28 and text 30 wide the next stop is 56; text ending exactly on 28 also
        // moves to 56.
        const int next = (width / stop + 1) * stop;
        // At least one space is added per tab. The test on the width of a space ends the loop on a
        // canvas that measures it as 0.
        do
            out += ' ';
        while (canvas.TextWidth(out) < next && canvas.TextWidth(" ") > 0);
    }
    return out;
}

// A text at the field's top left on white, as wide as the text and clipped to the field.
void writeOpaque(LadderCanvas &canvas, const LRect &field, std::string_view text, LColour colour)
{
    if (text.empty())
        return;
    const LRect extent{field.left, field.top, std::min(field.right, field.left + canvas.TextWidth(text)),
                       field.bottom};
    canvas.Text(field.left, field.top, text, colour, ColourWhite, &extent);
}

} // namespace

Network::Network(ExprTree *root, const char *label)
    : m_label(label)
    , m_root(root)
{
    // Measuring needs the grid unit; before it is set, the rows are left for GetRows to work out.
    if (m_root && GridUnit() > 0)
        RecalcRows();
}

Network::~Network()
{
    delete m_root;
}

// The tree is copied too, so both networks can be deleted independently. The copied row cache
// replaces what the constructor measured.
Network *Network::Clone() const
{
    auto *copy = new Network(m_root ? m_root->Clone() : nullptr, m_label.GetText());
    copy->m_comment = m_comment;
    copy->m_rows = m_rows;
    copy->m_ownerList = m_ownerList;
    copy->m_owner = m_owner;
    if (copy->m_root)
        copy->m_root->SetOwner(m_owner);
    return copy;
}

// Takes over the new tree but doesn't delete the previous one, which the caller must have taken
// charge of.
void Network::SetRoot(ExprTree *root)
{
    m_root = root;
    if (m_root)
        m_root->SetOwner(m_owner);
    m_rows = -1;
}

void Network::SetOwner(intptr_t program)
{
    m_owner = program;
    if (m_root)
        m_root->SetOwner(program);
}

bool Network::Read(SERDEV &device)
{
    if (LadderFileVersion() >= 1) {
        if (!m_comment.ReadLong(device) || !m_label.ReadShort(device))
            return false;
    } else {
        // Older files have an optional comment: a first byte of 127 announces it. Otherwise the
        // byte already belongs to the label, so the read position goes back by one.
        uint8_t first = 0;
        if (!ReadByte(device, first))
            return false;
        if (first == 127) {
            if (!m_comment.ReadLong(device))
                return false;
        } else {
            device.SeekRead(device.GetReadPosition() - 1);
        }
        if (!m_label.ReadLong(device))
            return false;
    }
    // The old tree is dropped only after both texts were read; a failure before this point keeps
    // it.
    delete m_root;
    m_root = nullptr;
    uint8_t typeByte = 0;
    if (!ReadByte(device, typeByte))
        return false;
    m_rows = -1;
    if (!ReadAndLoadElement(typeByte, device, m_root))
        return false;
    m_root->SetOwner(m_owner);
    m_root->Normalize();
    return true;
}

// Writes comment, then short label, then tree, the order Read expects from file version 1 on. A
// network without a tree can't be saved.
bool Network::Write(SERDEV &device)
{
    return m_root && m_comment.WriteLong(device) && m_label.WriteShort(device) && m_root->Save(device, false);
}

void Network::RecalcRows()
{
    const int rows = m_root ? m_root->MeasureHeight(1) : 0;
    // Two rows are added for the label and the free row above the tree. A missing tree or an
    // unusable height counts as one row, giving 3; the upper limit keeps the addition from
    // overflowing.
    m_rows = rows <= 0 || rows > INT_MAX - 2 ? 3 : rows + 2;
}

int Network::GetRows()
{
    if (m_rows == -1)
        RecalcRows();
    return m_rows;
}

int Network::CommentRows() const
{
    return std::clamp(m_comment.LineCount(), MinCommentRows, MaxCommentRows);
}

// With 3 comment rows, a tree of 4 rows and a unit of 20, this is (3 + 6) * 20 + 1 = 181.
int Network::GetHeight()
{
    return (CommentRows() + GetRows()) * GridUnit() + 1;
}

void Network::VisitTexts(TextVisitor &visitor)
{
    if (!visitor.NamesOnly()) {
        visitor.VisitTextField("Network::stLabel", m_label);
        visitor.VisitTextField("Network::stComment", m_comment);
    }
    if (m_root)
        m_root->VisitTexts(visitor);
}

bool Network::FindText(const FindRequest &request) const
{
    if (TextContains(m_label.str(), request) || TextContains(m_comment.str(), request))
        return true;
    return m_root && m_root->MatchesText(request);
}

int Network::UpdateCalls(const SignatureChange &change)
{
    if (!m_root || !m_root->UpdateCalls(change))
        return 0;
    // A changed signature can change the height of a box, so the cached rows no longer hold.
    m_rows = -1;
    return 1;
}

void Network::AfterLoad()
{
    if (m_root)
        m_root->Normalize();
}

void Network::GetRanges(int &firstA, int &lastA, int &firstB, int &lastB) const
{
    firstA = m_ranges[0];
    lastA = m_ranges[1];
    firstB = m_ranges[2];
    lastB = m_ranges[3];
}

void Network::Layout(EditInfo &info)
{
    if (!m_root)
        return;
    const int u = GridUnit();
    // A coil end picks its own edit position and gets the address of the root slot, through which
    // the root can be replaced.
    if (m_root->GetTypeCode() == TypeCoilEnd) {
        m_root->FillEditInfo(info, 0, nullptr, &m_root);
        return;
    }
    const int left = m_root->GetOutputX();
    // Other roots get a one-cell rectangle at their output. With 3 comment rows and a unit of 20
    // its top is 100 for an operand and 120 otherwise, one row lower.
    const int top = (CommentRows() + 2) * u + (m_root->IsOperand() ? 0 : u);
    info.rect = {left, top, left + u, top + u};
}

// Returns the height in the high 16 bits and the width in the low 16. A network outside the clip
// still reports its full height, so the caller can place the next one, but just the number column
// as width.
int Network::Paint(LadderCanvas &canvas, int index, int top, bool screen, const LRect &clip)
{
    PaintParams &p = ladder::Paint();
    const int u = GridUnit();
    const int numberWidth = p.numberColumnWidth;
    const int height = GetHeight();
    if (top + height <= clip.top || top >= clip.bottom)
        return (height << 16) | numberWidth;
    // Everything below is drawn with the network's top at 0: the elements keep their rectangles
    // relative to it, and the rails span the network's own rows.
    OriginShift shift(canvas, 0, top);
    const LRect local = clip.Moved(0, -top);
    const bool online = Host().IsDocumentOnline(m_owner) != 0;
    const LRect box{0, 0, numberWidth, height};
    if (!(box.right <= local.left || box.left >= local.right)) {
        const std::string number = plat::format("%04d", index + 1);
        if (screen) {
            // Raised: a light edge along the top, dark edges along the right and the bottom.
            const LColour fill = online && (Host().GetDisplayOptions() & LadderHost::HighlightOnline) ? p.onlineColour
                                                                                                  : p.background;
            canvas.Rectangle(box, LPen::None, fill);
            canvas.Line(box.left, box.top, box.right - 1, box.top, LPen::White);
            canvas.Line(box.right - 1, box.top, box.right - 1, box.bottom - 1, LPen::Black);
            canvas.Line(box.left, box.bottom - 1, box.right, box.bottom - 1, LPen::Black);
        } else {
            canvas.Rectangle(box, LPen::Black, ColourNone);
        }
        canvas.Text(box.left + 1, box.top + 1, number, ColourBlack);
    }
    // The rectangle is relative to the network while top is its document position, which
    // DrawPageGrid needs to find the page boundary.
    if (screen && canvas.IsRasterDisplay() && m_ownerList && !online)
        DrawPageGrid(canvas, top, {numberWidth, 0, local.right, height}, m_ownerList->GetZoom(), 0);
    int width = numberWidth;
    const LRect elementArea{numberWidth, 0, 2048, height};
    if (m_root && !(elementArea.right <= local.left || elementArea.left >= local.right)) {
        const bool rungEnd = m_root->GetTypeCode() == TypeCoilEnd;
        const int left = numberWidth + 1 + (rungEnd ? u : 0);
        const int w = m_root->MeasureWidth(canvas, 1);
        const int rootTop = (CommentRows() + 2) * u;
        // The left rail position is shared paint state: it is moved for a coil end while its tree
        // is drawn and put back afterwards, so that other drawing isn't shifted.
        const int saveRail = p.leftRailX;
        if (rungEnd) {
            p.leftRailX = numberWidth + 1;
            m_root->Draw(canvas, w + p.leftRailX + 1, rootTop, this, 1);
        } else {
            m_root->Draw(canvas, left + w, rootTop, this, 1);
        }
        p.leftRailX = saveRail;
        width = left + w;
        // Label and comment are written on the window's white, over the left rail's top.
        const LRect labelField{numberWidth + 1, 0, numberWidth + 1 + 20 * u, u};
        // The host's placeholder label appears on screen while offline; on paper or online an
        // empty label stays blank.
        const std::string label = m_label.IsEmpty() && screen && !online ? Host().GetLabelText() : m_label.str();
        writeOpaque(canvas, labelField, label, ColourBlack);
        const auto lines = commentLines(m_comment.str());
        const int shown = std::min<int>(static_cast<int>(lines.size()), CommentRows());
        for (int i = 0; i < shown; ++i)
            writeOpaque(canvas, {numberWidth + 1, (i + 1) * u, 32767, (i + 2) * u},
                        expandTabs(canvas, lines[static_cast<size_t>(i)]), screen ? CommentGrey : ColourBlack);
        // Comment lines beyond the rows reserved for them are not drawn; a small triangle in the
        // number column shows that there are more.
        if (static_cast<int>(lines.size()) > shown) {
            const int y = u + u / 2;
            canvas.FilledTriangle({numberWidth - 8, y - 2}, {numberWidth - 2, y - 2}, {numberWidth - 5, y + 2});
        }
    }
    // The mask keeps a large width from running into the height bits.
    return (height << 16) | (width & 0xFFFF);
}

} // namespace ladder
