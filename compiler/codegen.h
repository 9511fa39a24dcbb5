#pragma once
// Code generation below the sentence level, shared by the back ends: the result of logic
// operation (RLO) and where it lives, bit expressions, contacts, TO/SET/RESET of every operand
// kind, timers, word loads and stores, word expressions, comparisons, INC/DEC, indexed and
// fieldbus operands and the kernel service calls, in 16-bit and 32-bit form.
//
// The RLO: zero flag clear = true; in AH as a lahf image (AH 0 = true, 0x40 = false). Generated
// code addresses the header through ES:DI / EDI and the operand data area through DS:SI / ESI;
// [bp-4] / [ebp-4] keeps the module address for the whole cycle. Calling convention of the
// services: see objectmodule.h.

#include "compiler/compilestate.h"
#include "compiler/fieldbusconfig.h"
#include "compiler/objectmodule.h"

#include <string>

class CodeGen
{
public:
    // Where the RLO is: bit 0 in the flags, bit 1 in AH.
    enum Location { None = 0, InFlags = 1, InAh = 2, Both = 3 };

    CodeGen(CompileState &state, ObjectModule &object, const std::string &projectFolder,
            const std::string &moduleName);

    // Bit level.
    void EmitBitExpr(TreeNode *node);
    void EmitOutputs(TreeNode *node);
    void EmitContact(TreeNode *leaf, bool negate);
    void EmitAssign(TreeNode *leaf, bool negate);
    void EmitSet(TreeNode *leaf);
    void EmitReset(TreeNode *leaf);
    void EmitTimerStart(TreeNode *leaf);
    void EmitTimerStop(TreeNode *leaf);
    void EmitShift(TreeNode *contact);

    // Word level.
    int WordAddress(const char *text, int number);
    void EmitLoadWord(const char *text, int number, int module);
    void EmitStoreWord(const char *text, int number, int module);
    void EmitWordExpr(TreeNode *node);
    void EmitWordOp(int op, TreeNode *leaf, bool reversed);
    void EmitRegisterOp(int op);
    void EmitWordFunction(TreeNode *leaf);
    void EmitRelation(TreeNode *node);
    void EmitIncDec(TreeNode *node);

    int location() const { return m_loc; }
    void setLocation(int loc) { m_loc = loc; }
    int depth() const { return m_depth; }
    // mov sp,bp when values are pushed; the depth becomes 0.
    void resetDepth();

protected:
    // Primitive emitters; each writes the 16-bit or the 32-bit form.
    bool m32() const { return m_s.mode32(); }
    void b(std::initializer_list<uint8_t> bytes) { m_s.emit(bytes); }
    void prefix() { if (m32()) m_s.EmitCodeByte(0x66); }
    void imm16(int value) { m_s.EmitCodeWord(static_cast<uint16_t>(value)); }
    void disp(int offset);             // d16 / d32 of the operand data area
    void dataByte(uint8_t op, uint8_t modrm, int offset);  // op byte [si+d]
    void dataWord(uint8_t op, uint8_t modrm, int offset);  // op word [si+d]
    void headerOp(uint8_t op, uint8_t modrm, int field, bool word); // op es:[di+field]
    void movAxHeader(int field) { headerOp(0x8B, 0x45, field, true); }
    void movHeaderAx(int field) { headerOp(0x89, 0x45, field, true); }
    void movHeaderImm(int field, int value);
    void movAx(int value) { prefix(); b({0xB8}); imm16(value); }
    void movBx(int value) { prefix(); b({0xBB}); imm16(value); }
    void rr(uint8_t op, uint8_t modrm) { prefix(); b({op, modrm}); }
    void callService(int field);
    // Counted pushes and pops of the saved values (0 AX, 3 BX, 1 CX, 2 DX).
    void push(uint8_t opcode);
    void pop(uint8_t opcode);
    void saveRegisters();
    void restoreRegisters();
    // Short jumps: the position of the displacement byte, patched to the current position.
    uint16_t jcc(uint8_t opcode);
    void land(uint16_t displacementAt);
    // E9 jumps: the end-of-cycle jump and a forward jump whose displacement the caller patches.
    void EndOfCycleJump();
    uint16_t ForwardJump();
    void jumpTo(uint16_t target); // backward jump to a known position

    // Kernel services.
    void timerService(int code, int number);
    void fuRead(int number);
    void fuWrite(int number);
    void generalService(); // with AX
    void programService(); // with BX and AX
    void divisionCheck();
    // Parallel logic: RLO into the flags, then a je over the change (its displacement's position).
    uint16_t parallelSkip(int missing);
    void EmitIndex(char head, bool keep);
    void indexedAccess(TreeNode *leaf, int kind); // 0 load, 1 store, 2 inc, 3 dec

    // Fieldbus operands (16-bit code only).
    void CheckFieldbus();
    uint8_t fieldbusType(int module);
    void fieldbusOpen(bool output, int module);
    void fieldbusClose() { b({0xC4, 0x7E, 0xFC}); }
    bool isFieldbusLeaf(const TreeNode *leaf) const;
    void fieldbusBitPlace(const TreeNode *leaf, int *module, int *byte, uint8_t *mask);
    void fieldbusReadWord(const TreeNode *leaf);
    void fieldbusWriteWord(const TreeNode *leaf);

    // The module kind from the fourth character of the module name: 'P', 'B' (CMP) or 'F' (CFM).
    char moduleKind() const;
    [[noreturn]] void internal(int number) { m_s.CompilerFatalError(10000 + number); }
    [[noreturn]] void no32(int place) { m_s.CompilerFatalErrorAt(42, place); }
    void requireLeaf(const TreeNode *node, int number) { if (!node || node->isOperator) internal(number); }
    static bool isContactLike(const TreeNode *node);
    // Byte and mask of an E, A or M bit in the data area; false when out of range.
    bool bitPlace(const TreeNode *leaf, int *byte, uint8_t *mask) const;

    CompileState &m_s;
    ObjectModule &m_obj;
    std::string m_projectFolder;
    std::string m_moduleName;
    int m_loc = None;
    int m_depth = 0;
    int m_paramCounter = 32;
    bool m_fieldbusFirstUse = true;
    // Parallel logic (ladder): SET and RESET act only while the RLO is true, since every statement
    // of a rung sees the rung's result; serial code runs its statements only after a true condition.
    bool m_parallel = false;
    FieldbusConfig m_fieldbus;
};
