#pragma once
// State of one back-end compile that both back ends share: messages and error counts, the
// expression trees of the sentence being compiled, the code buffer, labels and their fixups.
// One object per compile; nothing here is process-wide.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A node of the expression tree that the grammar's rule actions build for one sentence.
struct TreeNode
{
    int isOperator = 0; // 1 operator node, 0 leaf
    int kind = 0;       // operator: its code ('!', 'u', 277, ...); leaf: 'l' operand, 'a' empty
    TreeNode *left = nullptr;
    TreeNode *right = nullptr;
    char text[4] = {};  // leaf: operand letters ("EW", "@", "z0", "[MW")
    int number = 0;     // leaf: word, label or constant value
    int sub = 0;        // leaf: bit; fieldbus: module*256+bit; indexed: index letter; call: 'c'/'g'
    // Every node lives in the state's list until freed, so an aborted compile frees them all.
    TreeNode *prevLive = nullptr;
    TreeNode *nextLive = nullptr;
};

// Thrown by the fatal errors; caught by the back end's entry and counted there.
struct CompileAbort
{
    int code;
};

struct LabelEntry
{
    int number = 0;
    uint16_t position = 0; // 0 while not yet defined
    std::vector<uint16_t> fixups;
};

class CompileState
{
public:
    static constexpr int kCodeLimit = 65000;

    CompileState(const char *backEndName, FILE *log, const char *moduleName);
    ~CompileState();
    CompileState(const CompileState &) = delete;
    CompileState &operator=(const CompileState &) = delete;

    // Messages. NAME is the module name, LINE the current line of the token file.
    void ReportSyntaxError(const char *text);
    void CompilerError(int code);
    [[noreturn]] void CompilerFatalError(int code);
    [[noreturn]] void CompilerFatalErrorAt(int code, int place);
    // A fatal failure with its own text (lexer failures).
    [[noreturn]] void FatalText(const char *text);
    void CountError() { ++m_errors; }
    int errors() const { return m_errors; }
    void setLine(int line) { m_line = line; }
    int line() const { return m_line; }
    const std::string &moduleName() const { return m_moduleName; }
    // A line to the messages window and the log ("%s" style, no line end added).
    void message(const std::string &text, bool toLog = true);
    void logOnly(const std::string &text);

    // Trees.
    TreeNode *NewLeafNode(const char *text, int number, int sub);
    TreeNode *NewOperatorNode(int kind, TreeNode *left, TreeNode *right);
    void FreeTree(TreeNode *node);
    int nodeCount() const { return m_nodeCount; }

    // Code. Positions are offsets into the code, which starts at module offset 128.
    uint16_t pos() const { return static_cast<uint16_t>(m_code.size()); }
    void EmitCodeByte(uint8_t byte)
    {
        if (m_code.size() >= static_cast<size_t>(kCodeLimit))
            CompilerFatalError(2);
        m_code.push_back(byte);
    }
    void EmitCodeWord(uint16_t word);
    void EmitCodeDword(uint32_t value);
    void emit(std::initializer_list<uint8_t> bytes);
    void patchByte(uint16_t at, uint8_t value) { m_code.at(at) = value; }
    void patchWord(uint16_t at, uint16_t value);
    uint16_t wordAt(uint16_t at) const { return static_cast<uint16_t>(m_code.at(at) | (m_code.at(at + 1) << 8)); }
    const std::vector<uint8_t> &code() const { return m_code; }
    bool mode32() const { return m_mode32; }
    void setMode32(bool on) { m_mode32 = on; }

    // Labels and jumps.
    void DefineLabel(int number, uint16_t position);
    // The entry when its position is known; otherwise a fixup at fixupPosition is recorded.
    LabelEntry *ReferenceLabel(int number, uint16_t fixupPosition);
    void PatchJump(uint16_t target, uint16_t fixupPosition);
    const std::vector<LabelEntry> &labels() const { return m_labels; }
    // Patches every waiting fixup; a label never defined counts "step missing.".
    void ResolveLabels();
    void addEndOfCycleFixup(uint16_t position) { m_endOfCycle.push_back(position); }
    void patchEndOfCycle(uint16_t target);

private:
    std::string m_backEndName;
    FILE *m_log = nullptr;
    std::string m_moduleName;
    int m_line = 1;
    int m_errors = 0;
    int m_nodeCount = 0;
    TreeNode *m_live = nullptr;
    // Freed nodes, chained through nextLive, are used again: a compile makes and frees a few
    // nodes per token, and the heap would be the back end's largest cost.
    TreeNode *m_freeNodes = nullptr;
    std::vector<std::unique_ptr<TreeNode[]>> m_nodeBlocks;
    std::vector<uint8_t> m_code;
    bool m_mode32 = false;
    std::vector<LabelEntry> m_labels;
    std::vector<uint16_t> m_endOfCycle;
};
