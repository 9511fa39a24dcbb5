#pragma once
// The allocation list of a project: symbolic names and comments for absolute operands. It reads
// and writes the list file C.bel (fixed 64-byte records), its text twin AllocList.INI (read in
// preference when it is not older, the only file that keeps the display formats) and two exports,
// AllocList.CSV and AllocList.txt (IEC 61131-3 declarations). The companion files live beside the
// list file; all of them are found without regard to the case of their names.
//
// No locking: the project's list changes on the UI thread only; other threads read through GetAt
// and the Find operations.

#include <string>
#include <vector>

// One entry, created with new and owned by the list. operandType, word, bit, subBit and
// displayOperand always come from operand through ParseOperand; files never store them.
struct AllocEntry
{
    int operandType = -1;
    int word = -1;
    int bit = -1;
    int subBit = -1;
    char operand[256] = {};        // canonical text, the key of the entry
    char symbol[256] = {};
    char comment[256] = {};
    char displayOperand[256] = {}; // display form in the current mnemonic set
    int format = -1;               // word display format: -1 none, 0 unsigned, 1 signed

    // Copies the texts in, cut to 255 characters.
    void SetOperand(const char *text);
    void SetSymbol(const char *text);
    void SetComment(const char *text);
    // Fills type, numbers and display text from operand; false when it is no valid operand.
    bool ParseOperandFields();
};

class CAllocList
{
public:
    CAllocList() = default;
    virtual ~CAllocList();
    CAllocList(const CAllocList &) = delete;
    CAllocList &operator=(const CAllocList &) = delete;

    // Null outside 0..count-1; callers walk from 0 until null.
    AllocEntry *GetAt(int index) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The first entry whose operand equals the text without regard to case; null when none.
    AllocEntry *FindByOperand(const char *canonical) const;
    // Null for an empty text; else the first entry whose symbol equals it without regard to case.
    AllocEntry *FindBySymbol(const char *symbol) const;
    // Both Finds skip this entry (the entry dialog checks duplicates against the others).
    void SetExcludedEntry(const AllocEntry *entry) { m_excluded = entry; }
    // Appends and takes ownership; no duplicate check. Returns 1.
    int Add(AllocEntry *entry);
    // Removes the entry from the list without deleting it; false when it is not in the list.
    bool Detach(AllocEntry *entry);
    void RemoveAll();

    // Remembers path (the list file C.bel) and reads AllocList.INI when it is not older than the
    // list file, else the list file (then rewriting AllocList.INI). 1 on success (also with neither
    // file present), 0 when a file cannot be read or holds an invalid operand; the entries read
    // before a failure stay. The list is expected to be empty.
    int Load(const char *path);
    int LoadIni();
    // Writes AllocList.INI.
    int Save();
    int ExportCsv();
    int ExportIec();
    // Writes C.bel, then AllocList.INI, AllocList.CSV and AllocList.txt, stopping at the first
    // file that cannot be written; 1 only when all four were written.
    int SaveAll();

    const std::string &GetFilePath() const { return m_filePath; }
    std::string GetIniPath() const;
    std::string GetCsvPath() const;
    std::string GetTxtPath() const;

    // Test and fuzz entry points: the readers on bytes instead of files.
    int ReadListFileBytes(const std::string &bytes);
    int ReadIniText(const std::string &text);
    // The list file's bytes for the current entries.
    std::string ListFileBytes() const;

private:
    std::string companionPath(const char *name) const;
    std::string iniText() const;
    std::string csvText() const;
    std::string iecText() const;
    bool completeIniEntry(AllocEntry *&pending, bool &failed);

    std::vector<AllocEntry *> m_entries;
    std::string m_filePath;
    const AllocEntry *m_excluded = nullptr;
};

// Size of one C.bel record and of its text fields.
constexpr int ALLOC_RECORD_SIZE = 64;
constexpr int ALLOC_OPERAND_FIELD = 9;
constexpr int ALLOC_SYMBOL_FIELD = 9;
constexpr int ALLOC_COMMENT_FIELD = 36;
