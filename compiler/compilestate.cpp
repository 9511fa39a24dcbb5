/*
 * Collects the output of one compile: code bytes go into m_code, and jumps to labels not yet
 * placed are kept as fixups and filled in once the target is known. Tree nodes come from a free
 * list and stay in the m_live list until FreeTree returns them for reuse. Ordinary errors raise
 * m_errors and let the compile go on, while fatal ones write their text and throw CompileAbort.
 */
#include "compiler/compilestate.h"

#include "appservices/msgwnd.h"

#include <algorithm>
#include <new>

namespace {

// A null result makes CompilerError build a text from the number itself, as happens for 9 and 10.
const char *errorText(int code)
{
    switch (code) {
    case 1: return "multiple defined step.";
    case 2: return "cannot increment/decrement an expression.";
    case 3: return "step missing.";
    case 4: return "unknown bit operation.";
    case 5: return "unknown bit operand.";
    case 6: return "unknown word operand.";
    case 7: return "cannot increment/decrement a constant.";
    case 8: return "module number out of range.";
    case 11: return " ERROR while reading the field-bus configuration. ";
    default: return nullptr;
    }
}

std::string fatalText(int code)
{
    switch (code) {
    case 1: return "out of memory.";
    case 2: return "code segment overflow.";
    case 3: return "Cannot open output file.";
    case 4: return "stack underflow.";
    case 5: return "step to large.";
    case 6: return "Unknown operation ";
    case 7: return "Valtaro Fieldbus not configured";
    case 42: return "No32 code generated yet";
    case 43: return "No16 code generated yet";
    default: break;
    }
    char buffer[64];
    // Codes from 10000 up lose that offset: 10012 gives "internal ERROR 12.", while an unlisted 50
    // gives "unknown ERROR 50.".
    if (code >= 10000)
        std::snprintf(buffer, sizeof buffer, "internal ERROR %d.", code - 10000);
    else
        std::snprintf(buffer, sizeof buffer, "unknown ERROR %d.", code);
    return buffer;
}

} // namespace

CompileState::CompileState(const char *backEndName, FILE *log, const char *moduleName)
    : m_backEndName(backEndName), m_log(log), m_moduleName(moduleName ? moduleName : "")
{
    // Taking room for the whole limit at once means emitting never moves the buffer. The limit
    // also keeps an offset within 16 bits, even with 128 added.
    m_code.reserve(kCodeLimit);
}

CompileState::~CompileState()
{
    // NewOperatorNode puts a parent ahead of its children in the list, so taking the head frees
    // the parent first and the children through it.
    while (m_live)
        FreeTree(m_live);
}

void CompileState::message(const std::string &text, bool toLog)
{
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    MsgWndPostEx(1, "%s", text.c_str());
    if (toLog && m_log)
        std::fputs(text.c_str(), m_log);
}

void CompileState::logOnly(const std::string &text)
{
    if (m_log)
        std::fputs(text.c_str(), m_log);
}

static std::string place(const std::string &name, int line)
{
    if (line == 0)
        return {};
    return name + "(" + std::to_string(line) + ") ";
}

void CompileState::ReportSyntaxError(const char *text)
{
    ++m_errors;
    message(place(m_moduleName, m_line) + text + "\r\n");
}

void CompileState::CompilerError(int code)
{
    std::string text;
    if (const char *known = errorText(code)) {
        text = known;
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "of unknown type %d.", code);
        text = buffer;
    }
    // The window gets the module and line, the log only the bare error text, so message() cannot
    // serve both here.
    MsgWndPostEx(1, "%s", (m_moduleName + "(" + std::to_string(m_line) + ") ERROR: " + text + "\r\n").c_str());
    logOnly("ERROR: " + text + "\r\n");
    ++m_errors;
}

// Does not return, so callers need no path after it. Nodes still live stay in m_live for the
// destructor, and m_errors is not raised here.
void CompileState::CompilerFatalError(int code)
{
    const std::string where = m_moduleName + "(" + std::to_string(m_line) + ") ";
    MsgWndPostEx(1, "%s", (where + " Compiler: " + fatalText(code) + "\r\n").c_str());
    logOnly(where + " Compiler: " + fatalText(code) + "\r\n");
    logOnly(where + "Compilation terminated\r\n\r\n");
    throw CompileAbort{code};
}

void CompileState::CompilerFatalErrorAt(int code, int where)
{
    message(m_moduleName + "(" + std::to_string(m_line) + ") " + m_backEndName + " line " + std::to_string(where) + "\r\n");
    CompilerFatalError(code);
}

void CompileState::FatalText(const char *text)
{
    const std::string where = m_moduleName + "(" + std::to_string(m_line) + ") ";
    message(where + " Compiler: " + text + "\r\n");
    logOnly(where + "Compilation terminated\r\n\r\n");
    throw CompileAbort{0};
}

TreeNode *CompileState::NewLeafNode(const char *text, int number, int sub)
{
    if (!m_freeNodes) {
        constexpr std::size_t kBlock = 256;
        std::unique_ptr<TreeNode[]> block(new (std::nothrow) TreeNode[kBlock]);
        if (!block)
            CompilerFatalError(1);
        // Chains the new block through nextLive; the last element becomes the head and is handed
        // out first.
        for (std::size_t i = 0; i < kBlock; ++i) {
            block[i].nextLive = m_freeNodes;
            m_freeNodes = &block[i];
        }
        m_nodeBlocks.push_back(std::move(block));
    }
    TreeNode *node = m_freeNodes;
    // The link must be read before the node is reset, because the reset clears nextLive.
    m_freeNodes = node->nextLive;
    *node = TreeNode();
    node->kind = text && text[0] ? 'l' : 'a';
    if (text) {
        // At most three letters are copied, so the fourth byte stays zero and ends the string.
        for (int i = 0; i < 3 && text[i]; ++i)
            node->text[i] = text[i];
    }
    node->number = number;
    node->sub = sub;
    node->nextLive = m_live;
    if (m_live)
        m_live->prevLive = node;
    m_live = node;
    ++m_nodeCount;
    return node;
}

TreeNode *CompileState::NewOperatorNode(int kind, TreeNode *left, TreeNode *right)
{
    // Starting from an empty leaf gives operators the same list linking and counting as leaves.
    // The new node takes over both subtrees.
    TreeNode *node = NewLeafNode(nullptr, 0, 0);
    node->isOperator = 1;
    node->kind = kind;
    node->left = left;
    node->right = right;
    return node;
}

// Frees the whole subtree, so pass its root only: a child freed on its own would be freed again
// through its parent.
void CompileState::FreeTree(TreeNode *node)
{
    if (!node)
        return;
    if (node->isOperator) {
        TreeNode *left = node->left;
        TreeNode *right = node->right;
        node->left = node->right = nullptr;
        FreeTree(left);
        FreeTree(right);
    }
    if (node->prevLive)
        node->prevLive->nextLive = node->nextLive;
    else
        m_live = node->nextLive;
    if (node->nextLive)
        node->nextLive->prevLive = node->prevLive;
    --m_nodeCount;
    node->nextLive = m_freeNodes;
    m_freeNodes = node;
}

void CompileState::EmitCodeWord(uint16_t word)
{
    // Both bytes must fit before either is stored: a size of 64998 is accepted and ends at exactly
    // 65000.
    if (m_code.size() >= static_cast<size_t>(kCodeLimit - 1))
        CompilerFatalError(2);
    m_code.push_back(static_cast<uint8_t>(word & 0xFF));
    m_code.push_back(static_cast<uint8_t>(word >> 8));
}

void CompileState::EmitCodeDword(uint32_t value)
{
    EmitCodeWord(static_cast<uint16_t>(value & 0xFFFF));
    EmitCodeWord(static_cast<uint16_t>(value >> 16));
}

void CompileState::emit(std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        EmitCodeByte(b);
}

void CompileState::patchWord(uint16_t at, uint16_t value)
{
    m_code.at(at) = static_cast<uint8_t>(value & 0xFF);
    m_code.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void CompileState::DefineLabel(int number, uint16_t position)
{
    for (LabelEntry &label : m_labels) {
        if (label.number == number) {
            // Position 0 stands for a label that has only been referenced so far; any other value
            // means a second definition, which is counted and then replaces the first.
            if (label.position != 0)
                CompilerError(1);
            label.position = position;
            return;
        }
    }
    m_labels.push_back(LabelEntry{number, position, {}});
}

// The returned pointer leads into m_labels, and adding another label can move the entries, so use
// it before the next label call.
LabelEntry *CompileState::ReferenceLabel(int number, uint16_t fixupPosition)
{
    for (LabelEntry &label : m_labels) {
        if (label.number == number) {
            if (label.position != 0)
                return &label;
            label.fixups.push_back(fixupPosition);
            return nullptr;
        }
    }
    m_labels.push_back(LabelEntry{number, 0, {fixupPosition}});
    return nullptr;
}

// In 32 mode the word becomes the target plus 128, so target 50 gives 178. Otherwise it is a
// distance from the byte after the word, added to what the word already holds: target 50, fixup 10
// and a word of 0 give 38.
void CompileState::PatchJump(uint16_t target, uint16_t fixupPosition)
{
    if (m_mode32)
        patchWord(fixupPosition, static_cast<uint16_t>(target + 128));
    else
        patchWord(fixupPosition, static_cast<uint16_t>(wordAt(fixupPosition) + target - fixupPosition - 2));
}

void CompileState::ResolveLabels()
{
    for (LabelEntry &label : m_labels) {
        if (label.fixups.empty())
            continue;
        if (label.position == 0) {
            CompilerError(3);
            continue;
        }
        for (uint16_t fixup : label.fixups)
            PatchJump(label.position, fixup);
        // Outside 32 mode PatchJump adds to the word, so a fixup kept here would be applied twice
        // by another call.
        label.fixups.clear();
    }
}

void CompileState::patchEndOfCycle(uint16_t target)
{
    for (uint16_t fixup : m_endOfCycle)
        PatchJump(target, fixup);
    m_endOfCycle.clear();
}
