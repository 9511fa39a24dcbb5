/*
 * Holds an owning list of operand entries and carries it between a file of fixed-size records and
 * the text files beside it. Load picks the newer of record file and INI; both readers parse each
 * operand before the entry joins the list, since the default format depends on the parsed type.
 * SaveAll writes the record file, then INI, CSV and IEC declarations. The INI keeps texts that the
 * record fields would cut, and the format, so the order of writing decides what the next Load
 * sees.
 */
#include "project/alloclist.h"

#include "appservices/shellhelpers.h"
#include "platform/paths.h"
#include "platform/safesave.h"
#include "platform/textfold.h"
#include "platform/textformat.h"
#include "project/operand.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Cuts at 255 characters to leave room for the final zero; null gives an empty field.
void copyField(char (&field)[256], const char *text)
{
    const std::size_t n = text ? std::min<std::size_t>(std::strlen(text), sizeof field - 1) : 0;
    if (n)
        std::memcpy(field, text, n);
    field[n] = 0;
}

bool readWholeFile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An empty file sets the fail bit on the buffer, not on the input stream, so it still counts
    // as read.
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

// Through a temporary file: a full disk leaves the old list as it was.
bool writeWholeFile(const std::string &path, const std::string &bytes)
{
    return plat::WriteFileSafely(path, bytes);
}

// A text field of a list-file record: its length byte, clamped to the field so that a damaged
// record never reads into the next field.
std::string recordText(const unsigned char *record, int lengthOffset, int fieldSize)
{
    const int length = std::min<int>(record[lengthOffset], fieldSize);
    return std::string(reinterpret_cast<const char *>(record + lengthOffset + 1), static_cast<std::size_t>(length));
}

// Overwrites n bytes with n bytes, so the record keeps its size and later offsets stay valid. The
// rest of the field keeps the filler the caller put there.
void putRecordText(std::string &record, int lengthOffset, int fieldSize, const char *text)
{
    // A text longer than its field is cut here; AllocList.INI keeps it whole.
    const std::size_t n = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(fieldSize));
    record[static_cast<std::size_t>(lengthOffset)] = static_cast<char>(n);
    record.replace(static_cast<std::size_t>(lengthOffset + 1), n, text, n);
}

using plat::format;

} // namespace

void AllocEntry::SetOperand(const char *text)
{
    copyField(operand, text);
}

void AllocEntry::SetSymbol(const char *text)
{
    copyField(symbol, text);
}

void AllocEntry::SetComment(const char *text)
{
    copyField(comment, text);
}

// Derives the display text, numbers and type from the operand text. SetOperand changes the text
// alone, so call this after it, or the derived fields describe the old operand.
bool AllocEntry::ParseOperandFields()
{
    return ParseOperand(operand, displayOperand, &word, &bit, &subBit, &operandType, nullptr) == 1;
}

CAllocList::~CAllocList()
{
    RemoveAll();
}

AllocEntry *CAllocList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_entries[static_cast<std::size_t>(index)];
}

// Compares the stored operand text, ignoring case but not other differences in spelling. The
// excluded entry is passed over, so a search can ask whether another entry has the same operand.
// With duplicates the first in list order is returned.
AllocEntry *CAllocList::FindByOperand(const char *canonical) const
{
    if (!canonical)
        return nullptr;
    for (AllocEntry *entry : m_entries) {
        if (entry != m_excluded && plat::equalNoCase(entry->operand, canonical))
            return entry;
    }
    return nullptr;
}

AllocEntry *CAllocList::FindBySymbol(const char *symbol) const
{
    // An empty symbol matches nothing; otherwise entries without a symbol would be found as equal
    // to each other.
    if (!symbol || !*symbol)
        return nullptr;
    for (AllocEntry *entry : m_entries) {
        if (entry != m_excluded && plat::equalNoCase(entry->symbol, symbol))
            return entry;
    }
    return nullptr;
}

// The list takes ownership: RemoveAll deletes the entry, so it must come from new and be added
// once. Null is ignored and still returns 1.
int CAllocList::Add(AllocEntry *entry)
{
    if (entry)
        m_entries.push_back(entry);
    return 1;
}

// Removes the entry without deleting it, so ownership passes to the caller. The exclusion is
// dropped with it, so that no pointer to an entry outside the list remains.
bool CAllocList::Detach(AllocEntry *entry)
{
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    if (m_excluded == entry)
        m_excluded = nullptr;
    return true;
}

void CAllocList::RemoveAll()
{
    for (AllocEntry *entry : m_entries)
        delete entry;
    m_entries.clear();
    m_excluded = nullptr;
}

// Puts the name into the folder of the list file, accepting either kind of slash. A list path
// without a folder gives the bare name, with no search for a differently cased file.
std::string CAllocList::companionPath(const char *name) const
{
    const std::size_t slash = m_filePath.find_last_of("\\/");
    if (slash == std::string::npos)
        return name;
    return plat::findFileNoCase(m_filePath.substr(0, slash + 1) + name);
}

std::string CAllocList::GetIniPath() const
{
    return companionPath("AllocList.INI");
}

std::string CAllocList::GetCsvPath() const
{
    return companionPath("AllocList.CSV");
}

std::string CAllocList::GetTxtPath() const
{
    return companionPath("AllocList.txt");
}

int CAllocList::Load(const char *path)
{
    m_filePath = plat::findFileNoCase(path ? path : "");
    const std::int64_t iniTime = GetFileTime64(GetIniPath());
    const std::int64_t listTime = GetFileTime64(m_filePath);
    // Equal times favour the INI, which holds the uncut texts and the formats.
    if (iniTime >= listTime)
        return LoadIni();

    std::string bytes;
    if (!readWholeFile(m_filePath, bytes))
        return 0;
    if (!ReadListFileBytes(bytes))
        return 0;
    // Writes the imported entries to the INI, so that the next Load can take them from there.
    Save();
    return 1;
}

// Appends one entry per complete record; leftover bytes at the end are ignored by the division.
// The first operand that does not parse ends the reading with 0, while entries added before it
// stay in the list.
int CAllocList::ReadListFileBytes(const std::string &bytes)
{
    const std::size_t records = bytes.size() / ALLOC_RECORD_SIZE;
    for (std::size_t i = 0; i < records; ++i) {
        const auto *record = reinterpret_cast<const unsigned char *>(bytes.data() + i * ALLOC_RECORD_SIZE);
        auto *entry = new AllocEntry;
        entry->SetOperand(recordText(record, 0, ALLOC_OPERAND_FIELD).c_str());
        entry->SetSymbol(recordText(record, 10, ALLOC_SYMBOL_FIELD).c_str());
        entry->SetComment(recordText(record, 20, ALLOC_COMMENT_FIELD).c_str());
        if (!entry->ParseOperandFields()) {
            // Not yet added, so the list would not free it.
            delete entry;
            return 0;
        }
        entry->format = GetDefaultOperandFormat(entry->operandType);
        Add(entry);
    }
    return 1;
}

int CAllocList::LoadIni()
{
    std::string text;
    // A missing file reads as an empty one.
    readWholeFile(GetIniPath(), text);
    return ReadIniText(text);
}

// Ends the entry being collected: it goes to the list or is deleted, and pending becomes null in
// both cases. No pending entry counts as success, which covers the first header of a file.
bool CAllocList::completeIniEntry(AllocEntry *&pending, bool &failed)
{
    if (!pending)
        return true;
    AllocEntry *entry = pending;
    pending = nullptr;
    if (!entry->ParseOperandFields()) {
        delete entry;
        failed = true;
        return false;
    }
    // A format of -1 stands for none chosen, and the default needs the type that the parse has
    // just set.
    if (entry->format == -1)
        entry->format = GetDefaultOperandFormat(entry->operandType);
    Add(entry);
    return true;
}

// Collects one entry at a time: a header line completes the previous entry and opens the next, and
// the lines below it fill in the fields. Unknown keys are skipped.
int CAllocList::ReadIniText(const std::string &text)
{
    AllocEntry *pending = nullptr;
    bool failed = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const bool lastLine = end == std::string::npos;
        if (lastLine)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = lastLine ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines are read into 256-byte buffers: one that does not fit ends the reading.
        if (line.size() >= 256)
            break;
        if (!line.empty() && line[0] == '[') {
            if (!completeIniEntry(pending, failed))
                return 0;
            // Leaves pending null, so the ITEM_ lines of this section are skipped; entries come
            // from their own sections.
            if (plat::equalNoCase(line, "[BELEGLISTE]"))
                continue;
            pending = new AllocEntry;
            const std::size_t close = line.find(']');
            // For "[M 1.0]" the bracket is at 6, so 5 characters from position 1 give "M 1.0".
            // Without a closing bracket the rest of the line is taken.
            pending->SetOperand(line.substr(1, close == std::string::npos ? std::string::npos : close - 1).c_str());
            continue;
        }
        if (!pending)
            continue;
        const std::string_view view(line);
        // The prefix is compared without case, and a shorter line simply fails to match. All that
        // follows the equals sign is kept, blanks included.
        if (plat::equalNoCase(view.substr(0, 7), "SYMBOL="))
            pending->SetSymbol(line.c_str() + 7);
        else if (plat::equalNoCase(view.substr(0, 8), "COMMENT="))
            pending->SetComment(line.c_str() + 8);
        else if (plat::equalNoCase(view.substr(0, 7), "FORMAT="))
            pending->format = static_cast<int>(std::strtol(line.c_str() + 7, nullptr, 10));
    }
    // No header follows the last entry, so it is completed here, also when an overlong line ended
    // the loop.
    if (!completeIniEntry(pending, failed))
        return 0;
    return 1;
}

std::string CAllocList::ListFileBytes() const
{
    std::string bytes;
    bytes.reserve(m_entries.size() * ALLOC_RECORD_SIZE);
    for (const AllocEntry *entry : m_entries) {
        // Blanks fill whatever the texts leave free. Each text has its length byte in front, at 0,
        // 10 and 20, the same offsets ReadListFileBytes uses.
        std::string record(ALLOC_RECORD_SIZE, ' ');
        putRecordText(record, 0, ALLOC_OPERAND_FIELD, entry->operand);
        putRecordText(record, 10, ALLOC_SYMBOL_FIELD, entry->symbol);
        putRecordText(record, 20, ALLOC_COMMENT_FIELD, entry->comment);
        record[57] = 0;
        bytes += record;
    }
    return bytes;
}

std::string CAllocList::iniText() const
{
    std::string text = "[BELEGLISTE]\r\n";
    // This index of operands is not used by ReadIniText; the sections below carry the data.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        text += format("ITEM_%d=%s\r\n", static_cast<int>(i), m_entries[i]->operand);
    for (const AllocEntry *entry : m_entries) {
        text += format("[%s]\r\nSYMBOL=%s\r\nCOMMENT=%s\r\nFORMAT=%d\r\n\r\n", entry->operand, entry->symbol,
                       entry->comment, entry->format);
    }
    return text;
}

std::string CAllocList::csvText() const
{
    std::string text;
    for (const AllocEntry *entry : m_entries) {
        char operand[OPERAND_TEXT_SIZE], kind[OPERAND_TEXT_SIZE], ident[OPERAND_TEXT_SIZE];
        // An operand that cannot be formatted gets no line, so the CSV may have fewer lines than
        // the list has entries.
        if (!FormatOperand(entry->operand, operand, kind, ident))
            continue;
        // An entry without a symbol is listed under the identifier derived from its operand.
        text += format("%s;%s;%s;%s\r\n", entry->symbol[0] ? entry->symbol : ident, operand, kind, entry->comment);
    }
    return text;
}

// Declares entries that have a symbol and a type listed in the switch, and leaves out the others.
// Format 1 selects the signed type: symbol Level, flag word 10 gives "Level AT %MW10: INT;", with
// any other format WORD. Bits become BOOL, such as %MX3.5 for word 3, bit 5.
std::string CAllocList::iecText() const
{
    std::string text;
    for (const AllocEntry *entry : m_entries) {
        if (!entry->symbol[0])
            continue;
        const bool isSigned = entry->format == 1;
        // Each handled case sets exactly one of these two. A set word pattern takes one number,
        // the bit pattern below takes word and bit.
        const char *word = nullptr;
        const char *bitArea = nullptr;
        switch (entry->operandType) {
        case OT_FLAG_WORD:
            word = isSigned ? "  %s AT %%MW%d: INT; (* %s *)\r\n" : "  %s AT %%MW%d: WORD; (* %s *)\r\n";
            break;
        case OT_FLAG_DWORD:
            word = isSigned ? "  %s AT %%MD%d: DINT; (* %s *)\r\n" : "  %s AT %%MD%d: DWORD; (* %s *)\r\n";
            break;
        case OT_INPUT_WORD:
            word = isSigned ? "  %s AT %%IW%d: INT; (* %s *)\r\n" : "  %s AT %%IW%d: WORD; (* %s *)\r\n";
            break;
        case OT_OUTPUT_WORD:
            word = isSigned ? "  %s AT %%QW%d: INT; (* %s *)\r\n" : "  %s AT %%QW%d: WORD; (* %s *)\r\n";
            break;
        case OT_FLAG:
            bitArea = "MX";
            break;
        case OT_INPUT:
            bitArea = "IX";
            break;
        case OT_OUTPUT:
            bitArea = "QX";
            break;
        default:
            continue;
        }
        if (word)
            text += format(word, entry->symbol, entry->word, entry->comment);
        else
            text += format("  %s AT %%%s%d.%d: BOOL; (* %s *)\r\n", entry->symbol, bitArea, entry->word, entry->bit,
                           entry->comment);
    }
    return text;
}

int CAllocList::Save()
{
    return writeWholeFile(GetIniPath(), iniText()) ? 1 : 0;
}

int CAllocList::ExportCsv()
{
    return writeWholeFile(GetCsvPath(), csvText()) ? 1 : 0;
}

int CAllocList::ExportIec()
{
    return writeWholeFile(GetTxtPath(), iecText()) ? 1 : 0;
}

int CAllocList::SaveAll()
{
    // The record file must come before the INI. Written last it could be the newer one, and the
    // next Load would then read its shortened texts and lose the chosen formats.
    if (!writeWholeFile(m_filePath, ListFileBytes()))
        return 0;
    // Stops at the first failure, so 0 can mean that some files are already new and the remaining
    // ones still old.
    return Save() && ExportCsv() && ExportIec() ? 1 : 0;
}
