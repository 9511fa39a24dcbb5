#include "compiler/laddercodegen.h"

#include <cstring>

using namespace objmod;

LadderCodeGen::LadderCodeGen(CompileState &state, ObjectModule &object, const std::string &projectFolder,
                             const std::string &moduleName)
    : CodeGen(state, object, projectFolder, moduleName)
{
    m_parallel = true;
}

void LadderCodeGen::EmitPrologue()
{
    m_obj.clear();
    m_obj.setHeaderWord(0, 0x7EEB);
    m_obj.setHeaderWord(kFormatWord, kFormat);
    m_obj.setHeaderWord(kProcessorMode, kMode16);
    m_prologueEmitted = true;
    // push bp/si/di/ds; mov bp,sp; push cs; call next; sub [bp-4],138; les di,[bp-4];
    // lds si,es:[di+8]
    b({0x55, 0x56, 0x57, 0x1E, 0x89, 0xE5, 0x0E, 0xE8, 0x00, 0x00, 0x81, 0x6E, 0xFC});
    imm16(m_s.pos() - 3 + 128);
    b({0xC4, 0x7E, 0xFC, 0x26, 0xC5, 0x75, 0x08});
    const char kind = moduleKind();
    if (kind == 'F')
        return;
    callService(kCycleStatusService);
    if (kind == 'P') {
        // On a restart every network status bit is cleared. The fill needs AL = 0, so AL is set to
        // 1 again afterwards: the restart test below must still see the restart and start at the
        // first network instead of resuming where the program stopped before.
        // test al,1; je; xor ax,ax; mov cx,es:[di+22]; les di,es:[di+12]; rep stosb;
        // les di,[bp-4]; mov al,1
        b({0xA8, 0x01, 0x74, 0x11, 0x31, 0xC0, 0x26, 0x8B, 0x4D, 0x16, 0x26, 0xC4, 0x7D, 0x0C, 0xF3, 0xAA,
           0xC4, 0x7E, 0xFC, 0xB0, 0x01});
    }
    // mov cx,es:[di+28]; test al,1; jne; or cx,cx; je; jmp cx
    b({0x26, 0x8B, 0x4D, 0x1C, 0xA8, 0x01, 0x75, 0x06, 0x09, 0xC9, 0x74, 0x02, 0xFF, 0xE1});
}

void LadderCodeGen::CompileNetwork(TreeNode *network)
{
    if (m_s.mode32())
        m_s.CompilerFatalErrorAt(42, 5055);
    if (!m_prologueEmitted)
        EmitPrologue();
    m_parallel = true;
    EmitNetwork(network);
    m_s.FreeTree(network);
    ++m_networkCounter;
}

void LadderCodeGen::statusByte(uint8_t op, uint8_t modrm)
{
    b({0x26, op, modrm});
    imm16(m_networkCounter / 8);
}

void LadderCodeGen::EmitNetwork(TreeNode *network)
{
    if (!network || !network->isOperator)
        internal(57);
    TreeNode *rung = network;
    if (network->kind == '#') {
        TreeNode *label = network->left;
        if (!label || label->isOperator)
            internal(57);
        m_s.DefineLabel(label->number, m_s.pos());
        rung = network->right;
    }
    if (!rung || !rung->isOperator || rung->kind != '!')
        internal(57);
    TreeNode *head = rung->left;
    TreeNode *body = rung->right;
    const uint8_t mask = static_cast<uint8_t>(1u << (m_networkCounter % 8));
    const uint8_t notMask = static_cast<uint8_t>(~mask);

    resetDepth();
    m_loc = None;
    TreeNode *condition = head && head->isOperator ? head->left : nullptr;
    if (condition) {
        resetDepth();
        EmitBitExpr(condition);
        if (m_loc == InFlags) {
            b({0x9F});
            m_loc = Both;
        }
    } else {
        // A rung without condition clears its status bit and is true.
        b({0x26, 0xC4, 0x7D, 0x0C});
        statusByte(0x80, 0xA5);
        b({notMask, 0xC4, 0x7E, 0xFC, 0x30, 0xE4, 0x9E});
        m_loc = Both;
    }
    if (m_loc == None)
        internal(20);

    m_edge = false;
    if (body)
        EmitStatement(body);

    if (m_edge) {
        // The status bit receives the RLO, for the edge guard of the next cycle.
        if (m_loc == None)
            internal(58);
        b({0x26, 0xC4, 0x7D, 0x0C});
        if (m_loc & InAh)
            b({0x9E});
        b({0x75, 0x08});
        statusByte(0x80, 0xA5);
        b({notMask, 0xEB, 0x06});
        statusByte(0x80, 0x8D);
        b({mask, 0xC4, 0x7E, 0xFC});
    }
}

uint16_t LadderCodeGen::OpenEdgeGuard()
{
    if (m_loc == None)
        internal(40);
    if (m_loc == InAh) {
        b({0x9E});
        m_loc = Both;
    } else if (m_loc == InFlags) {
        b({0x9F});
        m_loc = Both;
    }
    // je past the test (onto the skip); the status bit set: skip the guarded code
    b({0x74, 0x10, 0x26, 0xC4, 0x7D, 0x0C});
    statusByte(0x8A, 0x85);
    b({0xC4, 0x7E, 0xFC, 0x24, static_cast<uint8_t>(1u << (m_networkCounter % 8)), 0x74, 0x03});
    const uint16_t skip = ForwardJump();
    m_loc = InAh;
    m_edge = true;
    return skip;
}

void LadderCodeGen::EmitStatement(TreeNode *node)
{
    if (!node)
        return;
    if (!node->isOperator) {
        if (std::strcmp(node->text, "b") == 0) {
            EmitJump(node->number);
            return;
        }
        if (std::strcmp(node->text, "p") == 0) {
            if (m_loc == InAh) {
                b({0x9E});
                m_loc = Both;
            }
            b({0x74, 0x03});
            EndOfCycleJump();
            return;
        }
        internal(1);
    }
    switch (node->kind) {
    case '!':
        EmitStatement(node->left);
        EmitStatement(node->right);
        return;
    case 'q':
        EmitOutputs(node);
        return;
    case 's':
    case 'r': {
        TreeNode *target = node->left;
        if (!target || target->isOperator)
            internal(5);
        if (node->kind == 's' && node->right) {
            if (std::strcmp(target->text, "Z") == 0)
                EmitCounterPreset(target, node->right);
            else
                EmitTimerPreset(target, node->right);
            return;
        }
        const uint16_t skip = OpenEdgeGuard();
        if (node->kind == 's')
            EmitSet(target);
        else
            EmitReset(target);
        closeGuard(skip);
        return;
    }
    case 'i':
    case 'j': {
        const uint16_t skip = OpenEdgeGuard();
        if (!node->left || node->left->isOperator)
            m_s.CompilerError(2);
        else
            EmitIncDec(node);
        closeGuard(skip);
        return;
    }
    case 'c': {
        const uint16_t skip = OpenEdgeGuard();
        if (!node->left || node->left->isOperator)
            m_s.CompilerError(2);
        else
            EmitModuleCall(node);
        closeGuard(skip);
        return;
    }
    case 'L': {
        const uint16_t skip = OpenEdgeGuard();
        bool pushed = false;
        if (m_loc != None) {
            if (m_loc == InFlags)
                b({0x9F});
            m_loc = InAh;
            push(0x50);
            pushed = true;
        }
        m_loc = None;
        EmitWordExpr(node);
        if (pushed)
            pop(0x58);
        m_loc = InAh;
        closeGuard(skip);
        return;
    }
    case 'l': {
        // The shift block runs only while the rung's RLO is false.
        if (m_loc == InAh) {
            b({0x9E});
            m_loc = Both;
        }
        b({0x74, 0x03});
        const uint16_t skip = ForwardJump();
        const bool pushed = m_loc != None;
        if (pushed)
            push(0x50);
        m_loc = None;
        EmitBitExpr(node->right);
        if (pushed) {
            pop(0x58);
            m_loc |= InAh;
        } else {
            m_loc = None;
        }
        m_s.PatchJump(m_s.pos(), skip);
        return;
    }
    default:
        // 'm', 'H', 'I', 'J', 'K' have no ladder code
        internal(1);
    }
}

void LadderCodeGen::EmitCounterPreset(TreeNode *counter, TreeNode *preset)
{
    const int n = counter->number;
    if (n < 0 || n > 255 || !preset || preset->isOperator)
        internal(9);
    const uint16_t skip = OpenEdgeGuard();
    bool pushed = false;
    if (m_loc != None) {
        if (m_loc == InFlags)
            b({0x9F});
        m_loc = InAh;
        push(0x50);
        pushed = true;
    }
    m_loc = None;
    // a fieldbus word as preset is read as the data-area word of the same name
    EmitLoadWord(preset->text, preset->number, 0);
    EmitStoreWord("ZV", n, 0);
    dataByte(0x80, 0x8C, kCounters + 6 * n);
    b({0x01});
    dataWord(0xC7, 0x84, kCounters + 6 * n + 4);
    imm16(0);
    if (pushed)
        pop(0x58);
    m_loc = InAh;
    closeGuard(skip);
}

void LadderCodeGen::EmitTimerPreset(TreeNode *timer, TreeNode *preset)
{
    const int n = timer->number;
    if (n < 0 || n > 255 || !preset || preset->isOperator)
        internal(9);
    const bool plain = std::strcmp(timer->text, "T") == 0;
    uint16_t skip = 0;
    uint16_t whileTrue = 0;
    bool haveWhileTrue = false;
    if (plain) {
        skip = OpenEdgeGuard();
    } else {
        // TA and TE take the preset only while the RLO is true.
        if (m_loc == InAh)
            b({0x9E});
        else if (m_loc == InFlags)
            b({0x9F});
        m_loc = Both;
        whileTrue = jcc(0x74);
        haveWhileTrue = true;
    }
    push(0x50);
    m_loc = None;
    EmitLoadWord(preset->text, preset->number, 0);
    EmitStoreWord("TV", n, 0);
    m_loc = None;
    pop(0x58);
    m_loc = InAh;
    if (haveWhileTrue && (std::strcmp(timer->text, "TA") == 0 || std::strcmp(timer->text, "TE") == 0))
        land(whileTrue);
    else if (haveWhileTrue)
        internal(9); // TV, TW: no timer to start
    EmitSet(timer);
    if (plain)
        closeGuard(skip);
}

void LadderCodeGen::EmitJump(int label)
{
    if (m_loc == InAh) {
        b({0x9E});
        m_loc = Both;
    } else if (m_loc == InFlags) {
        m_loc = Both;
    }
    // je over it; mov ax,n; mov es:[di+34],ax; call next; mov ax,d; pop bx; add ax,bx;
    // mov es:[di+28],ax; end of cycle
    b({0x74, 0x17});
    movAx(label);
    movHeaderAx(kStepNumber);
    b({0xE8, 0x00, 0x00});
    const uint16_t secondMov = m_s.pos();
    b({0xB8});
    const uint16_t at = m_s.pos();
    const LabelEntry *entry = m_s.ReferenceLabel(label, at);
    imm16(entry ? entry->position - secondMov : 3);
    b({0x5B, 0x01, 0xD8});
    movHeaderAx(kResume);
    EndOfCycleJump();
}

void LadderCodeGen::EmitModuleCall(TreeNode *call)
{
    TreeNode *head = call->left;
    const bool cmp = head->sub == 99;
    const int number = head->number;
    // The call tables have 100 entries.
    if (number < 0 || number >= kCallTableEntries) {
        m_s.CompilerError(8);
        return;
    }
    m_obj.markCall(cmp, number);
    if (call->right) {
        if (m_loc == InFlags)
            b({0x9F});
        if (m_loc != None)
            m_loc = InAh;
        const int saved = m_loc;
        const bool pushed = m_loc != None;
        if (pushed)
            push(0x50);
        m_loc = None;
        m_paramCounter = 32;
        auto each = [&](auto &&self, TreeNode *item) -> void {
            if (item->isOperator && item->kind == '!') {
                self(self, item->left);
                self(self, item->right);
                return;
            }
            if (item->isOperator)
                internal(37);
            EmitLoadWord(item->text, item->number, item->sub);
            m_obj.markWord(kFunctionUnits + 2 * m_paramCounter);
            fuWrite(m_paramCounter);
            ++m_paramCounter;
            m_loc = None;
        };
        each(each, call->right);
        if (pushed)
            pop(0x58);
        m_loc = saved;
    }
    b({0x50});
    uint16_t distanceAt = 0;
    uint16_t popAt = 0;
    if (cmp) {
        // keep the resume offset; the next cycle resumes behind the call's end of cycle
        movAxHeader(kResume);
        movHeaderAx(kSavedResume);
        b({0xE8, 0x00, 0x00});
        popAt = m_s.pos();
        b({0x58, 0x05});
        distanceAt = m_s.pos();
        imm16(0);
        movHeaderAx(kResume);
    }
    movAx(number);
    b({0x50});
    callService(cmp ? kCmpService : kCfmService);
    b({0x58});
    movHeaderAx(kStepResult);
    if (cmp) {
        EndOfCycleJump();
        m_s.patchWord(distanceAt, static_cast<uint16_t>(m_s.pos() - popAt));
        movAxHeader(kSavedResume);
        movHeaderAx(kResume);
    }
    movAxHeader(kStepResult);
    b({0x9E});
    m_loc = Both;
}

std::vector<uint8_t> LadderCodeGen::WriteObjectModule()
{
    if (!m_prologueEmitted)
        EmitPrologue();
    if (moduleKind() != 'F') {
        // a cycle that reaches the end starts at the first network next time
        b({0x31, 0xC0});
        movHeaderAx(kStepNumber);
        movHeaderAx(kResume);
    }
    m_s.patchEndOfCycle(m_s.pos());
    b({0x89, 0xEC, 0x1F, 0x5F, 0x5E, 0x5D, 0xCA, 0x04, 0x00});
    m_s.ResolveLabels();
    if (m_s.errors() != 0)
        return {};
    m_obj.setHeaderWord(kLanguage, 1);
    m_obj.setHeaderWord(kNetworkCount, static_cast<uint16_t>(m_networkCounter));
    m_obj.setHeaderWord(kNetworkBytes, static_cast<uint16_t>((m_networkCounter + 7) / 8));
    m_obj.setHeaderWord(kUsageMapOffset, static_cast<uint16_t>(128 + m_s.pos()));
    m_obj.setHeaderWord(kUsageMapSizeField, kUsageMapSize);
    return m_obj.serialize(m_s.code(), [this](int module) { return fieldbusType(module); });
}
