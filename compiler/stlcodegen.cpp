/*
 * Turns statement-list trees into 16- or 32-bit x86 code and completes it as an object module.
 * CompileSentence takes one tree at a time, puts the prologue ahead of the first and hands the
 * parts down to the Emit methods; WriteObjectModule then appends the closing code and the step
 * table. The generated code carries its place from cycle to cycle in header words: a resume offset
 * and a step result. The result is a flag image in AH where a clear zero flag means true, so a
 * stored 0 counts as true.
 */
#include "compiler/stlcodegen.h"

#include <algorithm>
#include <cstring>

using namespace objmod;

namespace {
// Length of a step's entry sequence, which a freshly started program skips.
constexpr int kEntry16 = 21;
// Both lengths must equal the bytes stepEntry emits, the cycle-ending jump included; a change
// there that is not repeated here sends the prologue's jumps into the middle of an instruction.
constexpr int kEntry32 = 37;
} // namespace

// Runs once, before any other code. It reads m_hasSteps, so setHasSteps has to come before the
// first tree is compiled.
void StlCodeGen::EmitPrologue()
{
    m_obj.clear();
    m_obj.setHeaderWord(0, 0x7EEB);
    m_obj.setHeaderWord(kFormatWord, kFormat);
    m_obj.setHeaderWord(kProcessorMode, m32() ? kMode32 : kMode16);
    m_prologueEmitted = true;
    if (m32()) {
        // pushad; mov ebp,esp; call next; sub dword [ebp-4],P+128; mov edi,[ebp-4]; mov esi,[edi+8]
        b({0x60, 0x8B, 0xEC, 0xE8, 0x00, 0x00, 0x00, 0x00});
        // The call pushes its own return address, and taking off its code position plus the 128
        // header bytes leaves the module's base. Here the position is 8, so 136 is subtracted and
        // edi points at the header.
        const uint16_t afterCall = m_s.pos();
        b({0x81, 0x6D, 0xFC});
        m_s.EmitCodeDword(static_cast<uint32_t>(afterCall + 128));
        b({0x8B, 0x7D, 0xFC, 0x8B, 0x77, 0x08});
    } else {
        // push bp/si/di/ds; mov bp,sp; push cs; call next; sub [bp-4],P+128; les di,[bp-4];
        // lds si,es:[di+8]
        b({0x55, 0x56, 0x57, 0x1E, 0x89, 0xE5, 0x0E, 0xE8, 0x00, 0x00});
        b({0x81, 0x6E, 0xFC});
        // The position is already behind the three opcode bytes, so 3 is taken off to get the
        // call's return position: 13 - 3 + 128 = 138.
        imm16(m_s.pos() - 3 + 128);
        b({0xC4, 0x7E, 0xFC, 0x26, 0xC5, 0x75, 0x08});
    }
    const char kind = moduleKind();
    if (kind == 'F' || !(kind == 'P' || m_hasSteps))
        return;
    uint16_t fresh = 0;
    // With steps, bit 0 of the cycle status makes the code pass over the stored resume offset, so
    // a chain starts at its first step even if an old offset is still in the header.
    if (m_hasSteps) {
        callService(kCycleStatusService);
        b({0xA8, 0x01});
        fresh = jcc(0x75);
    }
    movAxHeader(kResume);
    rr(0x09, 0xC0);
    // A resume offset of 0 means nothing is pending. Otherwise the 32-bit code adds the offset to
    // the base in edi and jumps through the header dword at 48h, while the 16-bit code jumps to AX
    // directly.
    const uint16_t none = jcc(0x74);
    if (m32())
        b({0x89, 0x7F, 0x48, 0x66, 0x01, 0x47, 0x48, 0xFF, 0x67, 0x48});
    else
        b({0xFF, 0xE0});
    if (m_hasSteps) {
        // both land in the first step's body, behind its entry sequence
        const int skip = m32() ? kEntry32 : kEntry16;
        // A short jump counts from the byte after its displacement, hence the - 1. The target
        // holds only if the first step's code follows the prologue directly.
        m_s.patchByte(fresh, static_cast<uint8_t>(m_s.pos() + skip - fresh - 1));
        m_s.patchByte(none, static_cast<uint8_t>(m_s.pos() + skip - none - 1));
    } else {
        land(none);
    }
}

// Takes ownership of the tree and frees it at the end; a null tree emits nothing, not even the
// prologue.
void StlCodeGen::CompileSentence(TreeNode *tree)
{
    if (!tree)
        return;
    if (!m_prologueEmitted)
        EmitPrologue();
    if (tree->isOperator && tree->kind == '#') {
        // Taken before GenStep, so that it marks the step's entry and not its body.
        const uint16_t begin = m_s.pos();
        GenStep(tree);
        resetDepth();
        TreeNode *body = tree->right;
        if (!body || !body->isOperator || body->kind != 'w')
            internal(57);
        const bool first = !m_firstStepJumpEmitted;
        // The prologue enters the first step behind its entry, which would have recorded the
        // number, so the body records it.
        if (first)
            movHeaderImm(kStepNumber, 1);
        // 0 reads as true, so a step without a condition moves on at once.
        movHeaderImm(kStepResult, 0);
        EmitStatementList(body->left);
        if (body->right)
            EmitSentence(body->right);
        // Step end: on to the next step's entry when the step result is true.
        movAxHeader(kStepResult);
        // sahf, then jnz over the jump that follows, which is 13 bytes long in 32-bit code and 3
        // in 16-bit code. A false result takes that jump and stays in the step.
        b({0x9E, 0x75, static_cast<uint8_t>(m32() ? 0x0D : 0x03)});
        // The first step may have been reached without a resume offset, so it goes back through
        // its own entry, which stores one and ends the cycle. Later steps came in through their
        // entry and can end the cycle directly.
        if (first)
            jumpTo(begin);
        else
            EndOfCycleJump();
        m_firstStepJumpEmitted = true;
    } else if (tree->isOperator && tree->kind == '!') {
        resetDepth();
        EmitSentence(tree);
    } else {
        resetDepth();
        EmitStatement(tree);
    }
    m_s.FreeTree(tree);
}

// The added constant is the distance from the pop to the end of the entry. In 16-bit code that is
// pop 1, add 3, store 4 and jump 3, which makes 11 or 0Bh; in 32-bit code it is 24 or 18h,
// relative to the base in edi.
void StlCodeGen::stepEntry(int number)
{
    // Records the step number and a resume offset just behind itself, then ends the cycle.
    movAx(number);
    movHeaderAx(kStepNumber);
    if (m32()) {
        b({0xE8, 0x00, 0x00, 0x00, 0x00, 0x58, 0x2B, 0xC7, 0x66, 0x05, 0x18, 0x00});
    } else {
        b({0xE8, 0x00, 0x00, 0x58, 0x05, 0x0B, 0x00});
    }
    movHeaderAx(kResume);
    EndOfCycleJump();
}

void StlCodeGen::GenStep(TreeNode *step)
{
    TreeNode *label = step->left;
    if (!label || label->isOperator || std::strcmp(label->text, "#") != 0)
        internal(0);
    m_s.DefineLabel(label->number, m_s.pos());
    if (m_hasSteps)
        stepEntry(label->number);
}

void StlCodeGen::EmitCondition(TreeNode *condition)
{
    resetDepth();
    m_loc = None;
    EmitBitExpr(condition);
    // lahf copies the flags to AH and leaves them intact, so the result can be stored and still be
    // branched on.
    if (m_loc == InFlags) {
        b({0x9F});
        m_loc = Both;
    }
    if (m_hasSteps)
        movHeaderAx(kStepResult);
}

void StlCodeGen::EmitStatementList(TreeNode *list)
{
    if (!list)
        return;
    if (list->isOperator && list->kind == '!') {
        EmitStatementList(list->left);
        EmitStatementList(list->right);
        return;
    }
    EmitStatement(list);
}

void StlCodeGen::EmitSentence(TreeNode *node)
{
    // '%' chains sentences: the left one is emitted by recursion, the right one by the loop.
    while (node && node->isOperator && node->kind == '%') {
        EmitSentence(node->left);
        node = node->right;
    }
    if (!node || !node->isOperator || node->kind != '!')
        internal(20);
    TreeNode *ifPart = node->left;
    TreeNode *parts = node->right;
    TreeNode *condition = ifPart && ifPart->isOperator ? ifPart->left : nullptr;
    if (condition) {
        EmitCondition(condition);
    } else {
        resetDepth();
        // Without a condition AH is cleared and loaded into the flags, which gives a clear zero
        // flag and so a true result.
        b({0x30, 0xE4});
        movHeaderAx(kStepResult);
        b({0x9E});
        m_loc = Both;
    }
    if (m_loc == None)
        internal(20);
    const int conditionLoc = m_loc;
    TreeNode *thenPart = parts && parts->isOperator ? parts->left : nullptr;
    TreeNode *otherwise = parts && parts->isOperator ? parts->right : nullptr;
    const uint8_t over = m32() ? 0x0D : 0x03;
    bool haveJ1 = false;
    uint16_t j1 = 0;
    if (thenPart) {
        if (m_loc == InAh) {
            b({0x9E});
            m_loc = Both;
        }
        // A true condition hops over the long jump, whose target is patched once the THEN part's
        // length is known.
        b({0x75, over});
        j1 = ForwardJump();
        haveJ1 = true;
        m_loc = None;
        EmitStatementList(thenPart);
    }
    if (otherwise) {
        m_loc = conditionLoc;
        uint16_t j2 = 0;
        if (haveJ1) {
            j2 = ForwardJump();
            m_s.PatchJump(m_s.pos(), j1);
        } else {
            if (m_loc == InAh)
                b({0x9E});
            // With no THEN part the test is reversed: a true condition takes the jump past the
            // OTHERWISE part.
            b({0x74, over});
            j2 = ForwardJump();
        }
        m_loc = None;
        if (otherwise->isOperator || otherwise->kind != 'a')
            EmitStatementList(otherwise);
        // Running the OTHERWISE part counts as a true result, so the step moves on although its
        // condition was false.
        if (m_hasSteps)
            movHeaderImm(kStepResult, 0);
        m_s.PatchJump(m_s.pos(), j2);
    } else if (haveJ1) {
        m_s.PatchJump(m_s.pos(), j1);
    }
}

void StlCodeGen::EmitStatement(TreeNode *node)
{
    resetDepth();
    m_loc = None;
    if (!node || (!node->isOperator && node->kind == 'a'))
        return;
    if (!node->isOperator) {
        if (std::strcmp(node->text, "b") == 0) {
            EmitJump(node->number);
            return;
        }
        internal(1);
    }
    switch (node->kind) {
    case 'i':
    case 'j':
        if (!node->left || node->left->isOperator) {
            m_s.CompilerError(2);
            return;
        }
        EmitIncDec(node);
        return;
    case 's': {
        TreeNode *target = node->left;
        if (!target || target->isOperator)
            internal(5);
        TreeNode *preset = node->right;
        if (!preset) {
            EmitSet(target);
            return;
        }
        if (preset->isOperator)
            internal(6);
        const int n = target->number;
        // The preset is loaded and stored before the target is set. A target whose text does not
        // start with Z is stored as TV.
        EmitLoadWord(preset->text, preset->number, 0);
        if (target->text[0] == 'Z') {
            if (n < 0 || n > 255)
                internal(9);
            EmitStoreWord("ZV", n, 0);
            // A counter record has 6 bytes: bit 0 of its first byte is set and the word at offset
            // 4 is cleared. For counter 3 these are kCounters + 18 and kCounters + 22.
            dataByte(0x80, 0x8C, kCounters + 6 * n);
            b({0x01});
            dataWord(0xC7, 0x84, kCounters + 6 * n + 4);
            imm16(0);
            m_loc = InAh;
            return;
        }
        EmitStoreWord("TV", n, 0);
        m_loc = None;
        EmitSet(target);
        return;
    }
    case 'r':
        if (!node->left || node->left->isOperator)
            internal(10);
        EmitReset(node->left);
        return;
    case 'c':
        if (!node->left || node->left->isOperator) {
            m_s.CompilerError(2);
            return;
        }
        EmitModuleCall(node);
        return;
    case 'l':
        m_loc = None;
        EmitBitExpr(node->right);
        m_loc = None;
        return;
    case 'L':
        EmitWordExpr(node);
        m_loc = InAh;
        return;
    case '+':
    case '-':
    case '*':
    case '/':
    case 'u':
    case 'o':
    case 'x':
        // a LOAD block continued after its targets: LOAD a TO b + c TO d
        EmitWordExpr(node);
        m_loc = None;
        return;
    default:
        internal(1);
    }
}

void StlCodeGen::EmitJump(int label)
{
    if (m32()) {
        b({0x89, 0x7F, 0x48, 0x81, 0x47, 0x48});
        const uint16_t at = m_s.pos();
        const LabelEntry *entry = m_s.ReferenceLabel(label, at);
        m_s.EmitCodeDword(entry ? static_cast<uint32_t>(entry->position + 128) : 0);
        b({0xFF, 0x67, 0x48});
    } else {
        b({0xE9});
        const uint16_t at = m_s.pos();
        const LabelEntry *entry = m_s.ReferenceLabel(label, at);
        // The distance counts from the end of the two-byte field: a label at 100 with the field at
        // 150 gives -52. Without an entry the field holds 0 until ResolveLabels runs.
        imm16(entry ? entry->position - at - 2 : 0);
    }
}

void StlCodeGen::EmitModuleCall(TreeNode *call)
{
    TreeNode *head = call->left;
    const bool cmp = std::strcmp(head->text, "c") == 0;
    if (!cmp && std::strcmp(head->text, "g") != 0)
        internal(36);
    const int number = head->number;
    // The call tables have 100 entries.
    if (number < 0 || number >= kCallTableEntries) {
        m_s.CompilerError(8);
        return;
    }
    m_obj.markCall(cmp, number);
    if (call->right) {
        m_loc = None;
        // Parameters go to consecutive function unit words from 32 on, in list order and before
        // the call is emitted.
        m_paramCounter = 32;
        auto each = [&](auto &&self, TreeNode *item) -> void {
            if (item->isOperator && item->kind == '!') {
                self(self, item->left);
                self(self, item->right);
                return;
            }
            if (item->isOperator) {
                m_s.CompilerError(2);
                return;
            }
            EmitLoadWord(item->text, item->number, item->sub);
            m_obj.markWord(kFunctionUnits + 2 * m_paramCounter);
            fuWrite(m_paramCounter);
            ++m_paramCounter;
            m_loc = None;
        };
        each(each, call->right);
    }
    uint16_t distanceAt = 0;
    if (cmp) {
        // keep the resume offset and resume behind the call in the next cycle
        movAxHeader(kResume);
        movHeaderAx(kSavedResume);
        if (m32())
            b({0xE8, 0x00, 0x00, 0x00, 0x00, 0x58, 0x2B, 0xC7, 0x66, 0x05});
        else
            b({0xE8, 0x00, 0x00, 0x58, 0x05});
        distanceAt = m_s.pos();
        imm16(0);
        movHeaderAx(kResume);
    }
    movAx(number);
    b({0x50});
    callService(cmp ? kCmpService : kCfmService);
    if (cmp) {
        EndOfCycleJump();
        // The distance runs from the pop, which lies 2 bytes before the field in 16-bit code and 5
        // in 32-bit code, to the code right here. The old resume offset is then put back, or later
        // cycles would enter behind the call instead of in the step.
        m_s.patchWord(distanceAt, static_cast<uint16_t>(m_s.pos() - distanceAt + (m32() ? 5 : 2)));
        movAxHeader(kSavedResume);
        movHeaderAx(kResume);
    }
}

// Call it once, after the last tree, as it appends to the code. An input without statements still
// gets its prologue here.
std::vector<uint8_t> StlCodeGen::WriteObjectModule(uint32_t compileTime)
{
    if (!m_prologueEmitted)
        EmitPrologue();
    const char kind = moduleKind();
    if (m_hasSteps && kind == 'P') {
        // A program whose last step's condition holds parks at its end.
        movAxHeader(kStepResult);
        b({0x9E});
        const uint16_t over = jcc(0x74);
        if (m32())
            b({0xE8, 0x00, 0x00, 0x00, 0x00, 0x58, 0x2B, 0xC7, 0x66, 0x05, 0x0B, 0x00});
        else
            b({0xE8, 0x00, 0x00, 0x58, 0x05, 0x08, 0x00});
        movHeaderAx(kResume);
        land(over);
        m_parkPosition = m_s.pos();
    } else if (m_hasSteps && kind == 'B') {
        // A CMP module's chain starts again at its first step.
        movAxHeader(kStepResult);
        b({0x9E});
        const uint16_t over = jcc(0x74);
        rr(0x31, 0xC0);
        movHeaderAx(kStepResult);
        movHeaderAx(kStepNumber);
        movHeaderAx(kResume);
        land(over);
    }
    // Cycle-ending jumps land here, behind the code that parks or restarts the chain, so only code
    // that runs through to the end reaches that part.
    m_s.patchEndOfCycle(m_s.pos());
    if (m_hasSteps && kind == 'P') {
        // A parked program reports to the kernel in every cycle.
        uint16_t p58 = 0;
        if (m32()) {
            b({0xE8, 0x00, 0x00, 0x00, 0x00});
            p58 = m_s.pos();
            b({0x58, 0x2B, 0xC7});
        } else {
            b({0xE8, 0x00, 0x00});
            p58 = m_s.pos();
            b({0x58});
        }
        prefix();
        b({0x2D});
        // Turns the popped address into the park position in the form the resume word holds, so
        // that the two can be compared.
        imm16(p58 - m_parkPosition);
        headerOp(0x3B, 0x45, kResume, true);
        const uint16_t notParked = jcc(0x75);
        if (m32())
            b({0x56, 0x8B, 0x75, 0x24, 0x66, 0x8B, 0x5E, 0x22, 0x5E});
        else
            b({0x06, 0x56, 0xC4, 0x76, 0x0C, 0x26, 0x8B, 0x5C, 0x22, 0x5E, 0x07});
        rr(0x31, 0xC0);
        programService();
        land(notParked);
    }
    if (m32())
        b({0x8B, 0xE5, 0x61, 0xC2, 0x04, 0x00});
    else
        b({0x89, 0xEC, 0x1F, 0x5F, 0x5E, 0x5D, 0xCA, 0x04, 0x00});

    // Has to wait until the last jump and label are emitted. With errors counted no module is
    // built and the result is empty.
    m_s.ResolveLabels();
    if (m_s.errors() != 0)
        return {};
    const auto &labels = m_s.labels();
    if (!labels.empty()) {
        int highest = 0;
        for (const LabelEntry &label : labels) {
            if (label.number < 0 || label.number > 255)
                m_s.CompilerFatalError(5);
            highest = std::max(highest, label.number);
        }
        // A nop puts the table at an even code position.
        if (m_s.pos() % 2)
            b({0x90});
        m_obj.setHeaderWord(kStepTable, static_cast<uint16_t>(m_s.pos() + 128));
        // The count is the highest label number, so that every label has its entry.
        m_s.EmitCodeWord(static_cast<uint16_t>(highest));
        // Numbers without a label point at the start of the code. Labels 1 and 3 give the count 3
        // and four offsets: 128, label 1, 128, label 3.
        for (int number = 0; number <= highest; ++number) {
            uint16_t offset = 128;
            for (const LabelEntry &label : labels) {
                if (label.number == number && label.position != 0)
                    offset = static_cast<uint16_t>(label.position + 128);
            }
            m_s.EmitCodeWord(offset);
        }
    }
    m_obj.setHeaderDword(kCompileTime, compileTime);
    // Set after the step table, because the offset is that of the first byte behind all the code.
    m_obj.setHeaderWord(kUsageMapOffset, static_cast<uint16_t>(128 + m_s.pos()));
    m_obj.setHeaderWord(kLanguage, 0);
    m_obj.setHeaderWord(kUsageMapSizeField, kUsageMapSize);
    m_obj.setHeaderWord(kNetworkCount, 0);
    m_obj.setHeaderWord(kNetworkBytes, 0);
    return m_obj.serialize(m_s.code(), [this](int module) { return fieldbusType(module); });
}
