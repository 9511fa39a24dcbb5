/*
 * Copies, monitors and stores one output entry. Write puts out a flag byte and then one string
 * joining comment and operand; Read takes them in the same order and splits the string before
 * converting the operand to display form.
 */
#include "ladder/outputitem.h"

#include "ladder/ladderfile.h"
#include "ladder/operandtext.h"
#include "ladder/serdev.h"
#include "ladder/watchline.h"

namespace ladder {

OutputItem::OutputItem(const char *text)
    : m_name(text)
{
}

OutputItem *OutputItem::Clone() const
{
    // Rectangles, number, state flags and watch line stay at their defaults in the copy.
    auto *item = new OutputItem(m_name.GetText());
    item->m_flags = m_flags;
    item->m_comment = m_comment;
    return item;
}

void OutputItem::CreateWatchLine(WatchList *watchList)
{
    if (!watchList)
        return;
    m_watchLine = MakeOperandWatchLine(m_name.GetText());
    m_watchLine->SetFlag(WatchLine::Output, true);
    watchList->Add(m_watchLine);
}

bool OutputItem::Write(SERDEV &device) const
{
    // The low eight bits are stored, enough for the declared flags up to 16.
    if (!WriteByte(device, static_cast<uint8_t>(m_flags & 0xFF)))
        return false;
    return String(JoinCommentedText(m_comment.str(), m_name.str())).WriteShort(device);
}

bool OutputItem::Read(SERDEV &device)
{
    // Version 0 files hold a 16-bit value that can express inversion alone, so any nonzero value
    // becomes Inverted.
    if (LadderFileVersion() == 0) {
        int16_t flag = 0;
        if (!ReadInt16(device, flag))
            return false;
        m_flags = flag != 0 ? Inverted : 0;
    } else {
        uint8_t flags = 0;
        if (!ReadByte(device, flags))
            return false;
        m_flags = flags;
    }
    String stored;
    if (!stored.ReadShort(device))
        return false;
    std::string comment;
    std::string operand;
    SplitCommentedText(stored.str(), comment, operand);
    m_comment.Assign(comment);
    m_name.Assign(ToDisplayText(operand));
    return true;
}

} // namespace ladder
