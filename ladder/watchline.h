#pragma once
// Monitoring entries: an operand's descriptor with its type and live value, kept in the watch list
// of the program shown in an editor.

#include "ladder/langtype.h"
#include "ladder/ladderstring.h"
#include "ladder/listelement.h"
#include "ladder/ptrlist.h"

#include <memory>
#include <vector>

namespace ladder {

class AbstractVarDesc
{
public:
    virtual ~AbstractVarDesc() = default;
    virtual AbstractVarDesc *Clone() const = 0;
};

// The descriptor naming an operand: at most 31 characters are kept.
class NameVarDesc : public AbstractVarDesc
{
public:
    explicit NameVarDesc(const char *name);
    AbstractVarDesc *Clone() const override { return new NameVarDesc(m_name); }
    const char *GetName() const { return m_name; }

private:
    char m_name[32] = {};
};

class WatchLine : public ListElement
{
public:
    // Forced: the controller holds the value forced; ForceRequest: a force (its value text in the
    // force text) or, without Forced, a release is pending.
    enum Flags { Valid = 0x01, Forced = 0x02, ForceRequest = 0x04, Variable = 0x20, Output = 0x80, Constant = 0x100 };

    // Keeps a clone of the type and destroys the given one; keeps the descriptor.
    WatchLine(Type *type, AbstractVarDesc *desc, int flags);
    ~WatchLine() override;

    void AddDescription(const char *text, bool skipBlanks);
    // The value bytes and whether they are valid.
    const std::vector<unsigned char> &GetValue(bool &valid) const;
    bool HasFlag(int mask) const { return (m_flags & mask) != 0; }
    void SetFlag(int mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
    const String &GetValueText() const { return m_valueText; }
    void SetValueText(std::string_view text) { m_valueText.Assign(text); }
    void SetValue(const std::vector<unsigned char> &bytes, bool valid);
    const String &GetForceText() const { return m_spareText; }
    void SetForceText(std::string_view text) { m_spareText.Assign(text); }
    const Type *GetType() const { return m_type.get(); }
    const AbstractVarDesc *GetDesc() const { return m_desc.get(); }
    const String &GetDescription() const { return m_description; }
    WatchLine *Clone() const;

private:
    std::unique_ptr<Type> m_type;
    std::unique_ptr<AbstractVarDesc> m_desc;
    int m_flags = 0;
    std::vector<unsigned char> m_value;
    String m_description;
    String m_spareText;
    String m_valueText;
};

// A monitoring entry for an operand text: a constant "K<n>" holds its own value.
WatchLine *MakeWatchLine(Type *type, const char *text);
// A monitoring entry over a WORD type when the project model calls the operand a word operand,
// else over a BOOL type.
WatchLine *MakeOperandWatchLine(const char *text);
// True for a line whose value is a word (shown as "=" and the value).
bool IsWordWatchLine(const WatchLine *line);

class WatchList
{
public:
    ~WatchList() { m_lines.RemoveAll(true); }
    void Add(WatchLine *line) { m_lines.Append(line); }
    int GetCount() const { return m_lines.GetCount(); }
    WatchLine *GetAt(int i) const { return m_lines.GetAt(i); }
    void SetFirst(int n) { m_first = n; }
    void SetLast(int n) { m_last = n; }
    int GetFirst() const { return m_first; }
    int GetLast() const { return m_last; }
    void ClampRange();

private:
    PtrList<WatchLine> m_lines;
    int m_first = 0;
    int m_last = 0;
};

} // namespace ladder
