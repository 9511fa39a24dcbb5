/*
 * Turns trees of contacts, operators and outputs into x86 machine code, 16-bit or 32-bit as m32()
 * tells, and appends it to the code in the CompileState. EmitBitExpr walks a condition and passes
 * the outputs attached to it to EmitOutputs, which leads to the assign and shift emitters. The
 * running result (RLO) lives in the zero flag, in a lahf image in AH, or in both; a clear zero
 * flag, or a clear bit 40h in AH, means true. m_loc records at compile time where it is, so code
 * that changes the flags or AH has to keep m_loc in step.
 */
#include "compiler/codegen.h"

#include <cstring>

using namespace objmod;


CodeGen::CodeGen(CompileState &state, ObjectModule &object, const std::string &projectFolder,
                 const std::string &moduleName)
    : m_s(state), m_obj(object), m_projectFolder(projectFolder), m_moduleName(moduleName)
{
}

// --- primitives -------------------------------------------------------------------------------

void CodeGen::disp(int offset)
{
    // The displacement is four bytes in 32-bit code and two in 16-bit code, so hand-counted jump
    // distances over such an instruction hold for one target only; jcc() and land() measure them
    // instead.
    if (m32())
        m_s.EmitCodeDword(static_cast<uint32_t>(offset));
    else
        imm16(offset);
}

// Callers pass the 16-bit ModRM byte. Adding 2 changes only its r/m part: 84h ([si+d16]) becomes
// 86h ([esi+d32]), and the register or operation field stays as it was. This works only for forms
// whose r/m is 100.
void CodeGen::dataByte(uint8_t op, uint8_t modrm, int offset)
{
    // [si+d16] has r/m 100; [esi+d32] r/m 110.
    b({op, static_cast<uint8_t>(m32() ? modrm + 2 : modrm)});
    disp(offset);
}

void CodeGen::dataWord(uint8_t op, uint8_t modrm, int offset)
{
    prefix();
    dataByte(op, modrm, offset);
}

// Reaches a header field through es:di in 16-bit code and through edi in 32-bit code, where 45h
// ([di+d8]) becomes 47h ([edi+d8]). The field offset is a signed byte, so an offset above 127
// would address memory before the header pointer.
void CodeGen::headerOp(uint8_t op, uint8_t modrm, int field, bool word)
{
    if (m32()) {
        if (word)
            b({0x66});
        b({op, static_cast<uint8_t>(modrm + 2), static_cast<uint8_t>(field)});
    } else {
        b({0x26, op, modrm, static_cast<uint8_t>(field)});
    }
}

void CodeGen::movHeaderImm(int field, int value)
{
    headerOp(0xC7, 0x45, field, true);
    imm16(value);
}

// Calls through a pointer kept in the header, then reloads di or edi from the frame slot at bp-4,
// because later header accesses depend on it. Nothing is popped for the arguments: callers push
// them and the service has to remove them.
void CodeGen::callService(int field)
{
    if (m32())
        b({0xFF, 0x57, static_cast<uint8_t>(field), 0x8B, 0x7D, 0xFC});
    else
        b({0x26, 0xFF, 0x5D, static_cast<uint8_t>(field), 0xC4, 0x7E, 0xFC});
}

// The count lets pop() detect an imbalance and tells saveRegisters how much to save. Pushes
// emitted directly with b() are not counted, so the code that emits them must balance them itself.
void CodeGen::push(uint8_t opcode)
{
    b({opcode});
    ++m_depth;
}

void CodeGen::pop(uint8_t opcode)
{
    if (m_depth == 0)
        m_s.CompilerFatalError(4);
    b({opcode});
    --m_depth;
}

void CodeGen::resetDepth()
{
    if (m_depth != 0)
        b(m32() ? std::initializer_list<uint8_t>{0x8B, 0xE5} : std::initializer_list<uint8_t>{0x89, 0xEC});
    m_depth = 0;
}

// Saves BX from depth 1, CX from depth 2 and DX from depth 3. These pushes bypass push(), so
// m_depth is unchanged when restoreRegisters runs and it pops exactly the same registers in
// reverse order. AX is left out, so a service result in AX survives the restore.
void CodeGen::saveRegisters()
{
    if (m_depth >= 1)
        b({0x53});
    if (m_depth >= 2)
        b({0x51});
    if (m_depth >= 3)
        b({0x52});
}

void CodeGen::restoreRegisters()
{
    if (m_depth >= 3)
        b({0x5A});
    if (m_depth >= 2)
        b({0x59});
    if (m_depth >= 1)
        b({0x5B});
}

// Emits a short jump with an empty distance and returns the position of that byte for land(). EBh,
// the unconditional short jump, has the same two-byte shape and is emitted through here as well.
uint16_t CodeGen::jcc(uint8_t opcode)
{
    b({opcode, 0x00});
    return static_cast<uint16_t>(m_s.pos() - 1);
}

// The distance counts from the byte after the displacement: with at = 100 and the code now at 110
// it is 9. A short jump reaches at most 127 bytes forward, so a longer block needs ForwardJump.
void CodeGen::land(uint16_t at)
{
    const int distance = m_s.pos() - at - 1;
    if (distance > 127)
        internal(90);
    m_s.patchByte(at, static_cast<uint8_t>(distance));
}

void CodeGen::EndOfCycleJump()
{
    m_s.addEndOfCycleFixup(ForwardJump());
}

// Returns the position of the empty operand, a dword in 32-bit code and a word in 16-bit code, to
// be filled in once the target is known. The add in the 32-bit form changes the flags, so an RLO
// held only in the flags does not survive that jump.
uint16_t CodeGen::ForwardJump()
{
    if (m32()) {
        // mov [edi+72],edi; add dword [edi+72],target; jmp dword [edi+72]
        b({0x89, 0x7F, 0x48, 0x81, 0x47, 0x48});
        const uint16_t at = m_s.pos();
        m_s.EmitCodeDword(0);
        b({0xFF, 0x67, 0x48});
        return at;
    }
    b({0xE9});
    const uint16_t at = m_s.pos();
    imm16(0);
    return at;
}

void CodeGen::jumpTo(uint16_t target)
{
    if (m32()) {
        b({0x89, 0x7F, 0x48, 0x81, 0x47, 0x48});
        // The sum is taken from edi, so code offset 0 lies 128 bytes past the address in edi.
        m_s.EmitCodeDword(static_cast<uint32_t>(target + 128));
        b({0xFF, 0x67, 0x48});
    } else {
        b({0xE9});
        // The distance counts from the end of this word. For target 100 with the word at 201, it
        // is 100 - 201 - 2 = -103, and 203 - 103 gives 100 again.
        imm16(target - m_s.pos() - 2);
    }
}

// --- services ---------------------------------------------------------------------------------

void CodeGen::timerService(int code, int number)
{
    // 16-bit code pushes the function code first, 32-bit code the timer number first.
    if (m32()) {
        movAx(number);
        b({0x50});
        movAx(code);
        b({0x50});
    } else {
        movAx(code);
        b({0x50});
        movAx(number);
        b({0x50});
    }
    // AX has been overwritten by the arguments at this point, so a caller that holds the RLO in AH
    // must push AX before this method and pop it afterwards.
    callService(kTimerService);
}

void CodeGen::fuRead(int number)
{
    saveRegisters();
    movAx(number);
    b({0x50});
    callService(kFuReadService);
    restoreRegisters();
}

// The first push keeps the value for the code that follows, and the last pop finds it only because
// the service has removed its two arguments. 32-bit code passes the value first, 16-bit code the
// number first. BX is overwritten with the number, which is why the registers are saved
// beforehand.
void CodeGen::fuWrite(int number)
{
    saveRegisters();
    b({0x50}); // keeps AX
    if (m32()) {
        b({0x50});
        movBx(number);
        b({0x53});
    } else {
        movBx(number);
        b({0x53, 0x50});
    }
    callService(kFuWriteService);
    b({0x58});
    restoreRegisters();
}

void CodeGen::generalService()
{
    saveRegisters();
    b({0x50});
    callService(kGeneralService);
    restoreRegisters();
}

// Expects the new program state in AX and the program number in BX. It saves neither, so callers
// push both before loading them.
void CodeGen::programService()
{
    b(m32() ? std::initializer_list<uint8_t>{0x50, 0x53} : std::initializer_list<uint8_t>{0x53, 0x50});
    callService(kProgramService);
}

// With BX = 0 the first jump goes straight to the error block. With AX = -32768 and BX = -1 no
// jump is taken and the code falls into it, while AX = 7 and BX = -1 leaves by the dividend test.
// The compares leave AX and BX as they were for the division.
void CodeGen::divisionCheck()
{
    // AX / BX. idiv raises the processor's divide error for a zero divisor and for -32768 / -1,
    // whose quotient does not fit a word; both go to the kernel as error 34 and end the cycle.
    // cmp bx,0; je error; cmp bx,-1; jne ok; cmp ax,8000h; jne ok;
    // error: mov ax,34; general service; end of cycle
    prefix();
    b({0x83, 0xFB, 0x00});
    const uint16_t zero = jcc(0x74);
    prefix();
    b({0x83, 0xFB, 0xFF});
    const uint16_t divisorOk = jcc(0x75);
    prefix();
    b({0x3D, 0x00, 0x80});
    const uint16_t dividendOk = jcc(0x75);
    land(zero);
    movAx(34);
    generalService();
    EndOfCycleJump();
    land(divisorOk);
    land(dividendOk);
}

// --- helpers ----------------------------------------------------------------------------------

char CodeGen::moduleKind() const
{
    // The fourth character of the module name gives the kind, folded to upper case: ZU0P07V1
    // yields P. A name too short to have one yields 0.
    if (m_moduleName.size() < 4)
        return 0;
    const char kind = m_moduleName[3];
    return kind >= 'a' && kind <= 'z' ? static_cast<char>(kind - 'a' + 'A') : kind;
}

// Accepts a plain operand or one directly below a single 'n'. EmitContact can test such a node
// while an earlier result stays in AH, so EmitBitExpr needs no push of its own around it. A null
// node is not contact-like.
bool CodeGen::isContactLike(const TreeNode *node)
{
    if (!node)
        return false;
    if (!node->isOperator)
        return true;
    return node->kind == 'n' && node->left && !node->left->isOperator;
}

// Bits 0 to 7 lie in the low byte of a word and 8 to 15 in the high byte: E5.10 gives kInputs + 11
// and mask 04h. On false neither output is written, so callers must test the result before using
// them.
bool CodeGen::bitPlace(const TreeNode *leaf, int *byte, uint8_t *mask) const
{
    const char head = leaf->text[0];
    const int word = leaf->number;
    const int bit = leaf->sub;
    if (leaf->text[1] != 0 || word < 0 || bit < 0 || bit > 15)
        return false;
    int base = 0;
    int limit = 256;
    switch (head) {
    case 'E': base = kInputs; break;
    case 'A': base = kOutputs; break;
    case 'M': base = kFlags; limit = 10000; break;
    default: return false;
    }
    if (word >= limit)
        return false;
    *byte = base + 2 * word + (bit / 8) % 2;
    *mask = static_cast<uint8_t>(1u << (bit % 8));
    return true;
}

// For a word operand, sub is the module number itself; for a bit operand, the module sits above
// the low eight bits, so 256 is the smallest value that names one.
bool CodeGen::isFieldbusLeaf(const TreeNode *leaf) const
{
    const char head = leaf->text[0];
    if (head != 'E' && head != 'A')
        return false;
    if (leaf->text[1] == 'W')
        return leaf->sub != 0;
    return leaf->text[1] == 0 && leaf->sub >= 256;
}

// --- fieldbus ---------------------------------------------------------------------------------

void CodeGen::CheckFieldbus()
{
    // The configuration is loaded on the first fieldbus operand only, and the flag is cleared
    // before the attempt, so a failed load is reported once and not repeated for each operand. A
    // project without a configuration ends in the fatal error below.
    if (m32())
        no32(1100);
    if (m_fieldbusFirstUse) {
        m_fieldbusFirstUse = false;
        if (FieldbusConfig::exists(m_projectFolder) && !m_fieldbus.load(m_projectFolder))
            m_s.CompilerError(11);
    }
    if (m_fieldbus.isMissing())
        m_s.CompilerFatalError(7);
}

uint8_t CodeGen::fieldbusType(int module)
{
    return m_fieldbus.kindByte(module);
}

// Two far pointer loads: the first fetches the table of inputs or outputs from the header, the
// second the module's entry, four bytes per module. After that es:di points at the module's data,
// so no header field or service may be used until fieldbusClose.
void CodeGen::fieldbusOpen(bool output, int module)
{
    b({0x26, 0xC4, 0x7D, static_cast<uint8_t>(output ? kFieldbusOutputs : kFieldbusInputs)});
    b({0x26, 0xC4, 0xBD});
    imm16(4 * module);
}

// Splits sub into module and bit: 030Ah is module 3, bit 10. A value out of range reports error 8
// and sets the module to 0, leaving byte and mask alone; callers take module 0 as the sign to emit
// nothing.
void CodeGen::fieldbusBitPlace(const TreeNode *leaf, int *module, int *byte, uint8_t *mask)
{
    *module = leaf->sub >> 8;
    const int bit = leaf->sub & 0xFF;
    const int word = leaf->number;
    if (*module <= 0 || *module >= kCallTableEntries || bit > 15 || word < 0 || word > 255) {
        m_s.CompilerError(8);
        *module = 0;
        return;
    }
    CheckFieldbus();
    if (fieldbusType(*module) & 0x20)
        *byte = 2 * word + (bit / 8) % 2;
    else
        *byte = word;
    *mask = static_cast<uint8_t>(1u << (bit % 8));
    // The highest byte index used plus one is the length the module's data must have.
    m_obj.useFieldbus(*module, leaf->text[0] == 'A', *byte + 1);
}

void CodeGen::fieldbusReadWord(const TreeNode *leaf)
{
    const int module = leaf->sub;
    const int word = leaf->number;
    if (module <= 0 || module >= kCallTableEntries || word < 0 || word > 255) {
        m_s.CompilerError(8);
        return;
    }
    CheckFieldbus();
    const bool output = leaf->text[0] == 'A';
    fieldbusOpen(output, module);
    if (fieldbusType(module) & 0x20) {
        b({0x26, 0x8B, 0x85});
        imm16(2 * word);
        m_obj.useFieldbus(module, output, 2 * (word + 1));
        fieldbusClose();
    } else {
        b({0x26, 0x8A, 0x85});
        imm16(word);
        m_obj.useFieldbus(module, output, word + 1);
        fieldbusClose();
        // A module without the 20h bit delivers one byte in AL, so AH is cleared to make AX a
        // value from 0 to 255.
        b({0x30, 0xE4});
    }
}

// Stores AX, which the pointer loads leave untouched. A module without the 20h bit receives AL
// only, so 1234h arrives there as 34h.
void CodeGen::fieldbusWriteWord(const TreeNode *leaf)
{
    const int module = leaf->sub;
    const int word = leaf->number;
    if (module <= 0 || module >= kCallTableEntries || word < 0 || word > 255) {
        m_s.CompilerError(8);
        return;
    }
    CheckFieldbus();
    const bool output = leaf->text[0] == 'A';
    fieldbusOpen(output, module);
    if (fieldbusType(module) & 0x20) {
        b({0x26, 0x89, 0x85});
        imm16(2 * word);
        m_obj.useFieldbus(module, output, 2 * (word + 1));
    } else {
        b({0x26, 0x88, 0x85});
        imm16(word);
        m_obj.useFieldbus(module, output, word + 1);
    }
    fieldbusClose();
}

// --- bit expressions --------------------------------------------------------------------------

void CodeGen::EmitBitExpr(TreeNode *node)
{
    // On entry m_loc tells whether an outer result is waiting. If so, it is kept in AH and the new
    // result is left in the flags, which makes m_loc Both on return; with None on entry the result
    // may end up in either place. The binary operators below depend on this.
    if (!node)
        internal(19);
    if (m_loc == InFlags) {
        b({0x9F});
        m_loc = Both;
    }
    if (isContactLike(node)) {
        if (m_loc != None)
            m_loc = InAh;
        if (node->isOperator)
            EmitContact(node->left, true);
        else
            EmitContact(node, false);
        return;
    }
    const bool outer = m_loc != None;
    // A compound node needs AH for itself, so a waiting outer result goes onto the stack and the
    // node is evaluated as if nothing were waiting.
    auto open = [&] {
        if (outer) {
            push(0x50);
            m_loc = None;
        }
    };
    auto close = [&] {
        // The inner result has to be in the flags before the pop, because the pop overwrites AH.
        // The pop itself leaves the flags alone, so both results are available afterwards.
        if (outer) {
            if (!(m_loc & InFlags)) {
                b({0x9E});
                m_loc |= InFlags;
            }
            pop(0x58);
            m_loc |= InAh;
        }
    };
    switch (node->kind) {
    case 'u':
    case 'o':
    case 'x': {
        open();
        TreeNode *first = node->left;
        TreeNode *second = node->right;
        // All three operators are commutative, so the compound side is evaluated first. The
        // contact can then be tested beside the result in AH, which saves a push and pop.
        if (!isContactLike(node->right) && isContactLike(node->left))
            std::swap(first, second);
        EmitBitExpr(first);
        if (m_loc == InFlags)
            b({0x9F});
        m_loc = InAh;
        EmitBitExpr(second);
        if (m_loc != Both)
            internal(25);
        // AH holds the first result and the flags the second. For 'u', a false second operand puts
        // 40h (false) into AH; for 'o', a true one clears AH (true); otherwise AH already holds
        // the answer. For 'x', the two images are xored and inverted, so equal zero-flag bits give
        // 1, which is false.
        if (node->kind == 'u')
            b({0x75, 0x02, 0xB4, 0x40});
        else if (node->kind == 'o')
            b({0x74, 0x02, 0x30, 0xE4});
        else
            b({0x88, 0xE0, 0x9F, 0x30, 0xC4, 0xF6, 0xD4});
        m_loc = InAh;
        close();
        return;
    }
    case 'n':
        open();
        EmitBitExpr(node->left);
        if (m_loc == None || m_loc == Both)
            internal(18);
        if (m_loc & InFlags)
            b({0x9F});
        // Bit 40h is the zero flag's place in the lahf image, so flipping it negates the result.
        b({0x80, 0xF4, 0x40});
        m_loc = InAh;
        close();
        return;
    case 'L':
    case '!':
        if (node->kind == 'L' && !(node->left && node->left->isOperator && node->left->kind >= 277 && node->left->kind <= 282))
            internal(26);
        open();
        // The condition is evaluated first and its outputs follow while the RLO is still held. The
        // outputs leave an RLO behind, so this node can itself be an operand of a larger
        // expression.
        EmitBitExpr(node->left);
        EmitOutputs(node->right);
        close();
        return;
    default:
        if (node->kind >= 277 && node->kind <= 282) {
            EmitRelation(node);
            return;
        }
        internal(24);
    }
}

// Walks the '!' list from left to right. Each output passes the RLO on to the next one, so the
// order matters where a shift replaces it.
void CodeGen::EmitOutputs(TreeNode *node)
{
    if (m_loc == None)
        internal(50);
    if (!node)
        return;
    switch (node->kind) {
    case '!':
        EmitOutputs(node->left);
        EmitOutputs(node->right);
        return;
    case 'q': {
        TreeNode *target = node->left;
        if (target && !target->isOperator)
            EmitAssign(target, false);
        else if (target && target->kind == 'n' && target->left && !target->left->isOperator)
            EmitAssign(target->left, true);
        else
            internal(3);
        return;
    }
    case 'v':
        EmitShift(node->left);
        return;
    default:
        internal(2);
    }
}

// Leaves the contact's value in the flags and keeps an earlier result in AH. Only one result may
// be waiting on entry, since there is no third place to hold it.
void CodeGen::EmitContact(TreeNode *leaf, bool negate)
{
    requireLeaf(leaf, 46);
    if (m_loc == Both)
        internal(47);
    if (m_loc == InFlags) {
        b({0x9F});
        m_loc = InAh;
    }
    const char *text = leaf->text;
    // Only AL is loaded, so AH survives. The and sets the zero flag when the bit, inverted first
    // for a negated contact, is 0, which is the form of a false RLO.
    auto test = [&](int byte, uint8_t mask, uint8_t mark) {
        m_obj.markBits(byte, mark);
        dataByte(0x8A, 0x84, byte);
        if (negate)
            b({0xF6, 0xD0});
        b({0x24, mask});
        m_loc |= InFlags;
    };
    if ((text[0] == 'E' || text[0] == 'A') && text[1] == 0 && leaf->sub >= 256) {
        int module = 0, byte = 0;
        uint8_t mask = 0;
        fieldbusBitPlace(leaf, &module, &byte, &mask);
        if (module == 0)
            return;
        const bool pushed = m_loc != None;
        // The kept result is pushed before the module access and popped after the test; the pop
        // does not disturb the flags that now hold the contact.
        if (pushed)
            push(0x50);
        fieldbusOpen(text[0] == 'A', module);
        b({0x26, 0x8A, 0x85});
        imm16(byte);
        fieldbusClose();
        if (negate)
            b({0xF6, 0xD0});
        b({0x24, mask});
        m_loc |= InFlags;
        if (pushed) {
            pop(0x58);
            m_loc |= InAh;
        }
        return;
    }
    int byte = 0;
    uint8_t mask = 0;
    if (bitPlace(leaf, &byte, &mask)) {
        if (m_loc & InFlags)
            internal(21);
        test(byte, mask, mask);
        return;
    }
    const int n = leaf->number;
    if (std::strcmp(text, "T") == 0 || std::strcmp(text, "TA") == 0 || std::strcmp(text, "TE") == 0) {
        if (n >= 0 && n < 256) {
            // Timer records are ten bytes apart, and T, TA and TE all read bit 0 of the first
            // byte. The counters below work the same way with six-byte records.
            test(kTimers + 10 * n, 1, 1);
            return;
        }
    } else if (std::strcmp(text, "Z") == 0) {
        if (n >= 0 && n < 256) {
            test(kCounters + 6 * n, 1, 1);
            return;
        }
    } else if (std::strcmp(text, "P") == 0 || std::strcmp(text, "PS") == 0) {
        const int program = leaf->sub;
        if (n == 0 && program >= 0 && program < 64) {
            // P tests bit 1 of the program's state and PS tests bit 0.
            const uint8_t mask = text[1] ? 1 : 2;
            test(kPrograms + 2 * program, mask, mask);
            return;
        }
    } else if (std::strcmp(text, "S") == 0) {
        const bool pushed = m_loc != None;
        // The service returns its answer in AL and may change AH, so a waiting result goes onto
        // the stack first.
        if (pushed)
            push(0x50);
        callService(kCycleStatusService);
        if (negate)
            b({0xF6, 0xD0});
        b({0x24, 0x01});
        m_loc |= InFlags;
        if (pushed) {
            pop(0x58);
            m_loc |= InAh;
        }
        return;
    } else if (std::strcmp(text, "F") == 0) {
        const bool wasSet = m_loc != None;
        m_obj.markWord(kErrorWord);
        if (m32()) // the low byte only
            dataByte(0x80, 0xBC, kErrorWord);
        else
            dataWord(0x83, 0xBC, kErrorWord);
        b({0x00});
        m_loc |= InFlags;
        // The compare leaves AH alone, but negating goes through lahf and would overwrite a
        // waiting result. In that case the inverted value is moved back to the flags with sahf
        // before AH is popped.
        if (negate) {
            if (wasSet)
                push(0x50);
            m_loc = InFlags;
            b({0x9F, 0x80, 0xF4, 0x40});
            m_loc = InAh;
            if (wasSet) {
                b({0x9E});
                pop(0x58);
                m_loc = Both;
            }
        }
        return;
    }
    m_s.CompilerError(5);
    m_loc = InFlags;
}

void CodeGen::EmitAssign(TreeNode *leaf, bool negate)
{
    requireLeaf(leaf, 3);
    const char *text = leaf->text;
    if ((text[0] == 'E' || text[0] == 'A') && text[1] == 0 && leaf->sub >= 256) {
        int module = 0, byte = 0;
        uint8_t mask = 0;
        fieldbusBitPlace(leaf, &module, &byte, &mask);
        if (module == 0)
            return;
        b({0x26, 0xC4, 0x7D, static_cast<uint8_t>(text[0] == 'A' ? kFieldbusOutputs : kFieldbusInputs)});
        if (!(m_loc & InFlags))
            b({0x9E});
        if (m_loc == InFlags)
            b({0x9F});
        m_loc = InAh;
        b({0x26, 0xC4, 0xBD});
        imm16(4 * module);
        // The distances are counted by hand: the and instruction takes six bytes and the jump
        // after it two, hence 8; the or instruction takes six.
        b({0x75, 0x08, 0x26, 0x80, 0xA5});
        imm16(byte);
        b({static_cast<uint8_t>(~mask), 0xEB, 0x06, 0x26, 0x80, 0x8D});
        imm16(byte);
        b({mask});
        fieldbusClose();
        return;
    }
    if (text[0] == 'E' || text[0] == 'A' || (text[0] == 'M' && text[1] == 0)) {
        int byte = 0;
        uint8_t mask = 0;
        if (!bitPlace(leaf, &byte, &mask))
            internal(8);
        m_obj.markBits(byte, mask);
        // The and and or below change the flags, so the RLO must also be in AH for the next output
        // in the list. The jump needs it in the flags, so whichever copy is missing is made here.
        if (m_loc & InAh)
            b({0x9E});
        else if (m_loc & InFlags)
            b({0x9F});
        else
            internal(22);
        const uint16_t toSet = jcc(negate ? 0x74 : 0x75);
        dataByte(0x80, 0xA4, byte);
        b({static_cast<uint8_t>(~mask)});
        const uint16_t over = jcc(0xEB);
        land(toSet);
        dataByte(0x80, 0x8C, byte);
        b({mask});
        land(over);
        m_loc = InAh;
        return;
    }
    const int n = leaf->number;
    if (text[0] == 'P') {
        const bool status = text[1] == 'S';
        const int program = leaf->sub;
        if (n != 0 || program < 0 || program >= 64 || (text[1] && !status))
            internal(4);
        const int word = kPrograms + 2 * program;
        m_obj.markBits(word, 3);
        if (m_loc == InFlags) {
            b({0x9F});
            m_loc = Both;
        }
        // BX and AX are pushed because the service takes its arguments in them. The load changes
        // only AL, so the RLO image in AH is still there for the sahf before the jump.
        b({0x53, 0x50});
        dataByte(0x8A, 0x84, word);
        movBx(program);
        b({0x9E});
        const uint16_t toClear = jcc(negate ? 0x75 : 0x74);
        const uint8_t bit = status ? 1 : 2;
        b({0x0C, bit});
        const uint16_t over = jcc(0xEB);
        land(toClear);
        b({0x24, static_cast<uint8_t>(~bit)});
        land(over);
        // Sign-extends AL over AH, which drops the RLO image there; the pushed AX brings it back
        // after the call.
        prefix();
        b({0x98});
        programService();
        b({0x58, 0x5B});
        m_loc = InAh;
        // The state word is read again after the service call. If it is then exactly 1, the rest
        // of the cycle is skipped; any other value continues behind the jump.
        dataWord(0x83, 0xBC, word);
        b({0x01});
        const uint16_t stays = jcc(0x75);
        EndOfCycleJump();
        land(stays);
        return;
    }
    if (text[0] == 'T') {
        if (n < 0 || n > 255)
            internal(4);
        if (m_loc == InFlags) {
            b({0x9F});
            m_loc = Both;
        }
        if (!(m_loc & InFlags)) {
            b({0x9E});
            m_loc = Both;
        }
        const uint16_t toStop = jcc(negate ? 0x75 : 0x74);
        EmitTimerStart(leaf);
        const uint16_t over = jcc(0xEB);
        land(toStop);
        // Restores the compile-time state of the other branch: EmitTimerStart removed InFlags from
        // m_loc, but code arriving by the jump still has the RLO in both places.
        m_loc = Both;
        EmitTimerStop(leaf);
        land(over);
        m_loc = InAh;
        return;
    }
    if (std::strcmp(text, "Z") == 0) {
        if (n < 0 || n > 255)
            internal(4);
        // The RLO must survive the counter code in AH.
        if (m_loc == InFlags)
            b({0x9F});
        else if (m_loc == InAh)
            b({0x9E});
        m_loc = InAh;
        const uint16_t toClear = jcc(0x74);
        dataByte(0x80, 0x8C, kCounters + 6 * n);
        b({0x01});
        // Starting a counter also zeroes the word at offset 4 of its record; clearing it below
        // touches only bit 0.
        dataWord(0xC7, 0x84, kCounters + 6 * n + 4);
        imm16(0);
        const uint16_t over = jcc(0xEB);
        land(toClear);
        dataByte(0x80, 0xA4, kCounters + 6 * n);
        b({0xFE});
        land(over);
        return;
    }
    internal(4);
}

// Parallel logic: the flags take the RLO and a je skips the change while it is false.
uint16_t CodeGen::parallelSkip(int missing)
{
    if (m_loc == None)
        internal(missing);
    if (m_loc == InAh)
        b({0x9E});
    else if (m_loc == InFlags)
        b({0x9F});
    m_loc = InAh;
    return jcc(0x74);
}

// Outside parallel logic the code is emitted without a test, because the surrounding code has
// already decided whether it runs. With m_parallel set, the change is skipped at run time while
// the RLO is false.
void CodeGen::EmitSet(TreeNode *leaf)
{
    requireLeaf(leaf, 6);
    const char *text = leaf->text;
    // The or instruction changes the flags, so an RLO held there moves to AH first. None stays
    // None, as a statement may have no RLO at all.
    auto keepRlo = [&] {
        if (m_loc == InFlags)
            b({0x9F});
        if (m_loc != None)
            m_loc = InAh;
    };
    if ((text[0] == 'E' || text[0] == 'A') && text[1] == 0 && leaf->sub >= 256) {
        int module = 0, byte = 0;
        uint8_t mask = 0;
        fieldbusBitPlace(leaf, &module, &byte, &mask);
        if (module == 0)
            return;
        const bool guarded = m_parallel;
        uint16_t skip = 0;
        if (guarded)
            skip = parallelSkip(63);
        else
            keepRlo();
        fieldbusOpen(text[0] == 'A', module);
        b({0x26, 0x80, 0x8D});
        imm16(byte);
        b({mask});
        fieldbusClose();
        if (guarded)
            land(skip);
        return;
    }
    if ((text[0] == 'E' || text[0] == 'A' || text[0] == 'M') && text[1] == 0) {
        int byte = 0;
        uint8_t mask = 0;
        if (!bitPlace(leaf, &byte, &mask))
            internal(9);
        m_obj.markBits(byte, mask);
        const bool guarded = m_parallel;
        uint16_t skip = 0;
        if (guarded)
            skip = parallelSkip(23);
        else
            keepRlo();
        dataByte(0x80, 0x8C, byte);
        b({mask});
        if (guarded)
            land(skip);
        return;
    }
    const int n = leaf->number;
    if (text[0] == 'P' && (text[1] == 0 || (text[1] == 'S' && text[2] == 0))) {
        const int program = leaf->sub;
        if (n != 0 || program < 0 || program >= 64)
            internal(9);
        m_obj.markBits(kPrograms + 2 * program, 3);
        keepRlo();
        const int saved = m_loc;
        b({0x53, 0x50});
        // The real location is set aside while AX is loaded as an ordinary word, then put back
        // once the pops have restored AH.
        m_loc = None;
        EmitLoadWord("P", program, 0);
        movBx(program);
        // Setting P raises both state bits and setting PS only bit 0, so a state of 0 becomes 3 or
        // 1.
        b({0x0C, static_cast<uint8_t>(text[1] ? 0x01 : 0x03)});
        programService();
        b({0x58, 0x5B});
        m_loc = saved;
        return;
    }
    if (text[0] == 'T' && (text[1] == 0 || ((text[1] == 'A' || text[1] == 'E') && text[2] == 0))) {
        if (n < 0 || n > 255)
            internal(9);
        // Statements carry no RLO of their own: a statement runs only when its sentence's
        // condition held, so the timer start is given a true RLO (T starts, TA sets its bits,
        // TE starts on its first run) instead of failing for the missing result.
        if (m_loc == None) {
            // Zero in AH has bit 40h clear, which reads as true.
            b({0x30, 0xE4});
            m_loc = InAh;
        }
        EmitTimerStart(leaf);
        return;
    }
    if (std::strcmp(text, "Z") == 0) {
        if (n < 0 || n > 255)
            internal(9);
        const bool guarded = m_parallel;
        uint16_t skip = 0;
        if (guarded)
            skip = parallelSkip(23);
        else
            keepRlo();
        dataByte(0x80, 0x8C, kCounters + 6 * n);
        b({0x01});
        dataWord(0xC7, 0x84, kCounters + 6 * n + 4);
        imm16(0);
        if (guarded)
            land(skip);
        return;
    }
    internal(7);
}

// Mirrors EmitSet, clearing bits with the inverted mask: mask 04h becomes an and with FBh. F and
// program resets go through a service instead of changing memory here.
void CodeGen::EmitReset(TreeNode *leaf)
{
    requireLeaf(leaf, 11);
    const char *text = leaf->text;
    auto keepRlo = [&] {
        if (m_loc == InFlags)
            b({0x9F});
        if (m_loc != None)
            m_loc = InAh;
    };
    if ((text[0] == 'E' || text[0] == 'A') && text[1] == 0 && leaf->sub >= 256) {
        int module = 0, byte = 0;
        uint8_t mask = 0;
        fieldbusBitPlace(leaf, &module, &byte, &mask);
        if (module == 0)
            return;
        const bool guarded = m_parallel;
        uint16_t skip = 0;
        if (guarded)
            skip = parallelSkip(64);
        else
            keepRlo();
        fieldbusOpen(text[0] == 'A', module);
        b({0x26, 0x80, 0xA5});
        imm16(byte);
        b({static_cast<uint8_t>(~mask)});
        fieldbusClose();
        if (guarded)
            land(skip);
        return;
    }
    if ((text[0] == 'E' || text[0] == 'A' || text[0] == 'M') && text[1] == 0) {
        int byte = 0;
        uint8_t mask = 0;
        if (!bitPlace(leaf, &byte, &mask))
            internal(13);
        m_obj.markBits(byte, mask);
        const bool guarded = m_parallel;
        uint16_t skip = 0;
        if (guarded)
            skip = parallelSkip(24);
        else
            keepRlo();
        dataByte(0x80, 0xA4, byte);
        b({static_cast<uint8_t>(~mask)});
        if (guarded)
            land(skip);
        return;
    }
    const int n = leaf->number;
    if (std::strcmp(text, "F") == 0) {
        m_obj.markWord(kErrorWord);
        b({0x50});
        // The error number passed is 0, where divisionCheck passes 34. AX is pushed around the
        // call because it carries the number and may hold the RLO.
        if (m32())
            b({0x66, 0x33, 0xC0});
        else
            b({0x31, 0xC0});
        generalService();
        b({0x58});
        return;
    }
    if (text[0] == 'P' && (text[1] == 0 || (text[1] == 'S' && text[2] == 0))) {
        const int program = leaf->sub;
        if (n != 0 || program < 0 || program >= 64)
            internal(13);
        m_obj.markBits(kPrograms + 2 * program, 3);
        keepRlo();
        const int saved = m_loc;
        b({0x53, 0x50});
        m_loc = None;
        EmitLoadWord("P", program, 0);
        movBx(program);
        // Resetting P clears both state bits, resetting PS only bit 0.
        b({0x24, static_cast<uint8_t>(text[1] ? 0xFE : 0xFC)});
        programService();
        b({0x58, 0x5B});
        m_loc = saved;
        // A program that resets itself ends its cycle.
        if (!text[1] && m_moduleName.size() >= 6 && (m_moduleName[3] == 'P' || m_moduleName[3] == 'p')
            && m_moduleName[4] >= '0' && m_moduleName[4] <= '9' && m_moduleName[5] >= '0' && m_moduleName[5] <= '9'
            && (m_moduleName[4] - '0') * 10 + (m_moduleName[5] - '0') == program)
            EndOfCycleJump();
        return;
    }
    if (text[0] == 'T' && (text[1] == 0 || ((text[1] == 'A' || text[1] == 'E') && text[2] == 0))) {
        if (n < 0 || n > 255)
            internal(13);
        if (m_loc == InFlags) {
            b({0x9F});
            m_loc = Both;
        }
        EmitTimerStop(leaf);
        return;
    }
    if (std::strcmp(text, "Z") == 0) {
        if (n < 0 || n > 255)
            internal(13);
        // Parallel logic: the flags are loaded from AH first, as for every other RESET, so that
        // the skip tests the rung's result and not what the code before it left in the flags.
        const bool guarded = m_parallel;
        uint16_t skip = 0;
        if (guarded) {
            m_obj.markBits(kCounters + 6 * n, 1);
            skip = parallelSkip(24);
        } else {
            keepRlo();
        }
        dataByte(0x80, 0xA4, kCounters + 6 * n);
        b({0xFE});
        if (guarded)
            land(skip);
        return;
    }
    internal(12);
}

// T calls the service without testing the RLO, so the caller must already have branched on it. TA
// and TE test it themselves and use bit 1 of the status byte to remember the previous run. An RLO
// held only in the flags is gone afterwards, so a caller that still needs it must have it in AH.
void CodeGen::EmitTimerStart(TreeNode *leaf)
{
    if (m_loc == None)
        internal(65);
    const char *text = leaf->text;
    const int n = leaf->number;
    const int status = kTimers + 10 * n;
    if (std::strcmp(text, "T") == 0) {
        m_obj.markBits(status, 1);
        if (m_loc == InFlags) {
            b({0x9F});
            m_loc = Both;
        }
        const bool pushed = m_loc & InAh;
        if (pushed)
            b({0x50});
        timerService(1, n);
        if (pushed)
            b({0x58});
        m_loc &= ~InFlags;
        return;
    }
    const bool off = std::strcmp(text, "TA") == 0;
    if (!off && std::strcmp(text, "TE") != 0)
        internal(9);
    m_obj.markBits(status, 3);
    if (!(m_loc & InFlags)) {
        b({0x9E});
        m_loc |= InFlags;
    }
    if (off) {
        // While the RLO is true both bits are set; on its falling edge the timer starts.
        const uint16_t toSet = jcc(0x75);
        m_loc &= ~InFlags;
        // Bit 1 is still set only if the RLO was true on the run before. The timer then starts
        // once, and bit 1 is cleared so that the next false run does not start it again; bit 0 is
        // left as it is.
        dataByte(0x8A, 0x84, status);
        b({0x24, 0x02});
        const uint16_t notRunning = jcc(0x74);
        const bool pushed = m_loc & InAh;
        if (pushed)
            b({0x50});
        timerService(513, n);
        if (pushed)
            b({0x58});
        land(notRunning);
        dataByte(0x80, 0xA4, status);
        b({0xFD});
        const uint16_t over = jcc(0xEB);
        land(toSet);
        dataByte(0x80, 0x8C, status);
        b({0x03});
        land(over);
    } else {
        // On the rising edge of the RLO the timer starts; while it is false both bits clear.
        const uint16_t toReset = jcc(0x74);
        m_loc &= ~InFlags;
        // With the RLO false, true, true over three runs, the second finds bit 1 clear, starts the
        // timer and sets the bit; the third finds it set and starts nothing.
        dataByte(0x8A, 0x84, status);
        b({0x24, 0x02});
        const uint16_t running = jcc(0x75);
        const bool pushed = m_loc & InAh;
        if (pushed)
            b({0x50});
        timerService(257, n);
        if (pushed)
            b({0x58});
        land(running);
        dataByte(0x80, 0x8C, status);
        b({0x02});
        const uint16_t over = jcc(0xEB);
        land(toReset);
        dataByte(0x80, 0xA4, status);
        b({0xFC});
        land(over);
    }
    m_loc &= ~InFlags;
}

void CodeGen::EmitTimerStop(TreeNode *leaf)
{
    const char *text = leaf->text;
    if (std::strcmp(text, "T") != 0 && std::strcmp(text, "TA") != 0 && std::strcmp(text, "TE") != 0)
        internal(9);
    m_obj.markBits(kTimers + 10 * leaf->number, 1);
    const bool pushed = m_loc & InAh;
    if (pushed)
        b({0x50});
    timerService(2, leaf->number);
    if (pushed)
        b({0x58});
    // The service leaves the flags undefined.
    m_loc &= ~InFlags;
}

// One stage of a shift register: the bit takes the RLO, and the bit's old value becomes the RLO
// for the next output. With RLO 1 and two stages holding 0 and 1, they end as 1 and 0, and the RLO
// is 1.
void CodeGen::EmitShift(TreeNode *contact)
{
    if (m32())
        no32(1200);
    requireLeaf(contact, 26);
    if (contact->text[1] != 0)
        internal(26);
    if (contact->text[0] != 'A' && contact->text[0] != 'M')
        internal(28);
    if (m_loc == None)
        internal(49);
    int byte = 0;
    uint8_t mask = 0;
    if (!bitPlace(contact, &byte, &mask))
        internal(28);
    m_obj.markBits(byte, mask);
    if (m_loc == InFlags)
        b({0x9F});
    // the bit test must not lose the RLO held in AH
    b({0x8A, 0x84});
    imm16(byte);
    b({0x24, mask});
    // AL holds the RLO image after the first exchange, so lahf can capture the old bit's zero flag
    // in AH. The next exchange brings the RLO back to AH for sahf, and the last returns the old
    // bit's image to AH, where the push keeps it. The flags then hold the RLO for the jump.
    b({0x86, 0xE0, 0x9F, 0x86, 0xE0, 0x9E, 0x86, 0xE0, 0x50});
    // Distances counted by hand for 16-bit code: five bytes for the and instruction plus two for
    // the jump make 7, and the or instruction takes five.
    b({0x75, 0x07, 0x80, 0xA4});
    imm16(byte);
    b({static_cast<uint8_t>(~mask), 0xEB, 0x05, 0x80, 0x8C});
    imm16(byte);
    b({mask, 0x58});
    m_loc = InAh;
}
