#pragma once
// The project cross reference: for every operand that the project's selected programs use, the
// programs that use it and where. It comes from the cross-reference files the compilers leave
// beside each source (NAME.XREF) and, for imported modules, from the usage maps of their object
// files. Each operand is described by its allocation-list entry when the list has one.

#include "project/alloclist.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Module label -> the references of one operand in that module.
using XRefModuleMap = std::map<std::string, std::vector<std::string>>;

// Operands in the order they were first met, with their module maps.
struct XRefOperandMap
{
    std::vector<std::string> operands;
    std::map<std::string, XRefModuleMap> modules;
};

class CrossReference
{
public:
    // 1 when built, 0 when it could not be (no project, missing project data, unknown module type).
    int Build();
    // Entries sorted by operand, in step with their module maps.
    const std::vector<AllocEntry> &Entries() const { return m_entries; }
    const std::vector<XRefModuleMap> &Modules() const { return m_modules; }
    // True when a cross-reference file was missing or older than its source or the allocation list.
    bool IsNotRecent() const { return m_notRecent; }
    void Clear();

private:
    std::vector<AllocEntry> m_entries;
    std::vector<XRefModuleMap> m_modules;
    bool m_notRecent = true;
};

// The process-wide cross reference that the project print reads.
CrossReference &GetCrossReference();
int BuildCrossReference();

// The usage maps of an object file.
struct ObjectUsage
{
    std::vector<std::uint8_t> map;      // 27298 bytes
    std::vector<std::uint8_t> cmpCalls; // 200 bytes: c operands
    std::vector<std::uint8_t> cfmCalls; // 200 bytes: g operands
};

// Reads the usage maps of one object file of the project folder. 0 on success; 1 cannot open,
// 3 short, 7 not a valid header for this project, 20/21/22 program/CMP/CFM number too high,
// 40 unknown kind, 41 a C module (which has none).
int ReadObjectUsage(const std::string &projectFolder, const std::string &objectName, bool mode32, ObjectUsage &usage);

void AddXRef(const std::string &operand, XRefOperandMap &map, const std::string &moduleLabel, const char *reference);
// Adds the lines of a cross-reference file: the operand before the first blank, the reference the
// first word after it; lines without a blank are passed over.
void AddXRefLines(std::string_view text, XRefOperandMap &map, const std::string &moduleLabel);
// An operand's entry: the allocation list's, or one made from the operand text.
AllocEntry MakeXRefEntry(const std::string &operand, const CAllocList *list);

// Operand type descending, then word, bit and sub-bit ascending; -1, 0 or 1.
int CompareXRefEntries(const AllocEntry &a, const AllocEntry &b);

// The operands an imported module uses, named by letters and number, in the order of the list.
std::vector<std::string> UsedOperands(const ObjectUsage &usage);
