/*
 * Builds and maintains monitoring entries, each joining an operand name, a type and the latest
 * value bytes. An operand text goes through the host's word test to pick the type, then through
 * the constant check, and ends in the constructor, which takes over both objects. Constants get
 * their bytes at construction, while other entries have none until SetValue supplies them.
 */
#include "ladder/watchline.h"

#include "ladder/ladderhost.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ladder {

NameVarDesc::NameVarDesc(const char *name)
{
    // One byte is left out of the copy, and as the array starts zeroed, a longer name still ends
    // in a zero.
    if (name)
        std::strncpy(m_name, name, sizeof m_name - 1);
}

WatchLine::WatchLine(Type *type, AbstractVarDesc *desc, int flags)
    : m_desc(desc)
    , m_flags(flags)
{
    if (type) {
        // The given type is gone after this, so a caller must not use its pointer again.
        m_type.reset(type->Clone());
        delete type;
    }
    // The value is stored low byte first: 300 in a two-byte type becomes 0x2C, 0x01. Bytes beyond
    // the fourth stay zero.
    if ((m_flags & Constant) && m_type) {
        const int size = m_type->GetSize();
        const int value = m_type->GetValue();
        m_value.resize(static_cast<size_t>(size));
        for (int i = 0; i < size && i < 4; ++i)
            m_value[static_cast<size_t>(i)] = static_cast<unsigned char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
    }
    if (m_type)
        AddDescription(m_type->GetTypeName().c_str(), false);
}

WatchLine::~WatchLine()
{
    // The online view may still show the line.
    ReleaseWatchLine(Host(), this);
}

void WatchLine::AddDescription(const char *text, bool skipBlanks)
{
    if (!text)
        return;
    if (skipBlanks)
        while (*text && std::isspace(static_cast<unsigned char>(*text)))
            ++text;
    if (!*text)
        return;
    // The flag also decides the layout: with it each text starts a new line, without it the text
    // continues the last one.
    if (skipBlanks && !m_description.IsEmpty())
        m_description.Append("\n");
    m_description.Append(text);
}

const std::vector<unsigned char> &WatchLine::GetValue(bool &valid) const
{
    valid = (m_flags & Valid) != 0;
    return m_value;
}

void WatchLine::SetValue(const std::vector<unsigned char> &bytes, bool valid)
{
    m_value = bytes;
    SetFlag(Valid, valid);
}

WatchLine *WatchLine::Clone() const
{
    // The constructor deletes the type it receives, so it must be given a clone and not the line's
    // own.
    auto *copy = new WatchLine(m_type ? m_type->Clone() : nullptr, m_desc ? m_desc->Clone() : nullptr, m_flags);
    copy->m_value = m_value;
    // Assigned and not appended, because the constructor has already put the type name there.
    copy->m_description = m_description;
    copy->m_spareText = m_spareText;
    copy->m_valueText = m_valueText;
    return copy;
}

WatchLine *MakeWatchLine(Type *type, const char *text)
{
    int flags = WatchLine::Variable;
    if (text && text[0] == 'K') {
        // The number must be in the type before the line is built, since the constructor takes the
        // constant's bytes from it. Text after the K that is no number gives 0.
        if (type)
            type->SetValue(std::atoi(text + 1));
        flags = WatchLine::Valid | WatchLine::Variable | WatchLine::Constant;
    }
    return new WatchLine(type, new NameVarDesc(text), flags);
}

WatchLine *MakeOperandWatchLine(const char *text)
{
    Type *type = Host().IsWordOperand(text ? text : "") ? static_cast<Type *>(new WordType()) : new BoolType();
    return MakeWatchLine(type, text);
}

bool IsWordWatchLine(const WatchLine *line)
{
    return line && line->GetType() && line->GetType()->GetKind() != 0;
}

void WatchList::ClampRange()
{
    // The end is limited first because the start is limited by it: with 3 lines, a range of 5 to 8
    // becomes 3 to 3.
    m_last = std::min(m_last, GetCount());
    m_first = std::min(m_first, m_last);
}

} // namespace ladder
