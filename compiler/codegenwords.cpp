// Word-level code of CodeGen: addresses, loads and stores, expressions, comparisons, INC/DEC,
// indexed operands.
#include "compiler/codegen.h"

#include <cstring>

using namespace objmod;

namespace {

bool is(const char *text, const char *what)
{
    return std::strcmp(text, what) == 0;
}

// An indexed operand has the text "[XY", with its index letter in sub, so sub must not be read as
// a fieldbus module number for it.
bool isIndexed(const TreeNode *leaf)
{
    return leaf->text[0] == '[';
}

// O32 to O38 are reached through kernel services, not through plain moves. Callers must test for
// them before they fall back to a direct access at WordAddress.
bool isServiceWord(const char *text, int number)
{
    return is(text, "O") && number >= 32 && number <= 38;
}

} // namespace

// Turns an operand name and number into its offset in the operand data area and marks that word as
// used. An unknown name or a number out of range leaves offset at -1 and ends in internal(27),
// which does not return. A constant has no address, so it gets error 7 and offset 0.
int CodeGen::WordAddress(const char *text, int number)
{
    if (is(text, "@")) {
        m_s.CompilerError(7);
        return 0;
    }
    int offset = -1;
    const int n = number;
    auto in = [&](int limit) { return n >= 0 && n < limit; };
    if (is(text, "EW") && in(256))
        offset = kInputs + 2 * n;
    else if (is(text, "AW") && in(256))
        offset = kOutputs + 2 * n;
    else if (is(text, "MW") && in(10000))
        offset = kFlags + 2 * n;
    else if (is(text, "MD") && in(9999)) {
        // A double word covers flag words n and n + 1, so the limit is one lower than for MW and
        // the second word is marked here as well. MD 9998 is the last one allowed and covers words
        // 9998 and 9999.
        offset = kFlags + 2 * n;
        m_obj.markWord(offset + 2);
    } else if (is(text, "RW") && in(256))
        offset = kRegisters + 2 * n;
    else if (is(text, "ZV") && in(256))
        offset = kCounters + 6 * n + 2;
    else if (is(text, "ZW") && in(256))
        offset = kCounters + 6 * n + 4;
    else if (is(text, "P") && in(64))
        offset = kPrograms + 2 * n;
    else if (is(text, "TV") && in(256))
        offset = kTimers + 10 * n + 2;
    else if (is(text, "TW") && in(256))
        offset = kTimers + 10 * n + 4;
    else if (is(text, "FW") || is(text, "F"))
        offset = kErrorWord;
    else if (is(text, "O") && in(256))
        offset = kFunctionUnits + 2 * n;
    // Counters take 6 bytes each: status at 0, ZV at 2, ZW at 4. Timers take 10 bytes, with TV at
    // 2 and TW at 4. ZW 3, for example, lies at kCounters + 22.
    if (offset < 0)
        internal(27);
    m_obj.markWord(offset);
    return offset;
}

// Leaves the operand's value in AX. The special kinds must be sorted out first, because the final
// mov reads the data area directly.
void CodeGen::EmitLoadWord(const char *text, int number, int module)
{
    // The load overwrites AX, and some paths also change the flags, so an RLO still held in either
    // place would be lost.
    if (m_loc != None)
        internal(29);
    if (is(text, "@")) {
        movAx(number);
        return;
    }
    if (isServiceWord(text, number)) {
        m_obj.markWord(WordAddress(text, number));
        // BX, CX and DX are saved around the service call with raw bytes, so m_depth does not see
        // them; the pops below must mirror this order. AX is not saved because it brings back the
        // value.
        b({0x53, 0x51, 0x52});
        movAx(number);
        b({0x50});
        callService(kFuReadService);
        b({0x5A, 0x59, 0x5B});
        return;
    }
    if ((is(text, "EW") || is(text, "AW")) && module != 0) {
        TreeNode leaf;
        // Three bytes are the two letters and the terminating zero, which the "EW" or "AW" match
        // has already established.
        std::memcpy(leaf.text, text, 3);
        leaf.number = number;
        leaf.sub = module;
        fieldbusReadWord(&leaf);
        return;
    }
    if (text[0] == '[') {
        TreeNode leaf;
        // Here module carries the index letter, not a module number. indexedAccess reads just
        // text[1] and text[2], so the copy needs no terminator.
        std::strncpy(leaf.text, text, 3);
        leaf.number = number;
        leaf.sub = module;
        indexedAccess(&leaf, 0);
        return;
    }
    dataWord(0x8B, 0x84, WordAddress(text, number));
}

// Stores AX into the operand. As in EmitLoadWord, the special kinds come before the direct store,
// and the fieldbus test applies just to EW and AW with a nonzero module.
void CodeGen::EmitStoreWord(const char *text, int number, int module)
{
    if (is(text, "@")) {
        m_s.CompilerError(6);
        return;
    }
    if (isServiceWord(text, number)) {
        m_obj.markWord(WordAddress(text, number));
        fuWrite(number);
        return;
    }
    if (is(text, "FW") || is(text, "F")) {
        m_obj.markWord(kErrorWord);
        // The value in AX is handed to the general service instead of being moved into the error
        // word directly.
        generalService();
        // A nonzero error word ends the cycle.
        if (m32())
            dataByte(0x80, 0xBC, kErrorWord);
        else
            dataWord(0x83, 0xBC, kErrorWord);
        // This zero is the immediate operand that completes the cmp above. The je then skips the
        // end-of-cycle jump when the error word is 0.
        b({0x00});
        const uint16_t clear = jcc(0x74);
        EndOfCycleJump();
        land(clear);
        return;
    }
    if (is(text, "MD") || is(text, "ED") || is(text, "AD")) {
        if (!is(text, "MD"))
            internal(27);
        if (!m32())
            m_s.CompilerFatalErrorAt(43, 1300);
        const int offset = WordAddress(text, number);
        // movzx eax,ax followed by a 32-bit mov with no operand-size prefix. The upper half of the
        // double word becomes 0, so 0xFFFF in AX is stored as 65535, not as -1.
        b({0x0F, 0xB7, 0xC0, 0x89, 0x86});
        disp(offset);
        return;
    }
    if ((is(text, "EW") || is(text, "AW")) && module != 0) {
        TreeNode leaf;
        std::memcpy(leaf.text, text, 3);
        leaf.number = number;
        leaf.sub = module;
        fieldbusWriteWord(&leaf);
        return;
    }
    if (text[0] == '[') {
        TreeNode leaf;
        std::strncpy(leaf.text, text, 3);
        leaf.number = number;
        leaf.sub = module;
        indexedAccess(&leaf, 1);
        return;
    }
    dataWord(0x89, 0x84, WordAddress(text, number));
    // The counter bit is bit 0 of the record's first byte, 4 bytes below ZW. It is set with an or,
    // leaving the other bits alone, and this happens even when the stored value is 0.
    if (is(text, "ZW")) {
        // writing a counter word sets the counter bit
        dataByte(0x80, 0x8C, kCounters + 6 * number);
        b({0x01});
    }
}

// Takes an index in AX, checks it at run time and leaves the matching byte offset in BX. The
// parameter keep says that the caller has pushed the value to be stored, so the error path has one
// more word to pop.
void CodeGen::EmitIndex(char head, bool keep)
{
    int bound = 0;
    if (head == 'A' || head == 'E' || head == 'R' || head == 'T' || head == 'Z')
        bound = 256;
    else if (head == 'M')
        bound = 10000;
    // cmp ax,bound with an unsigned jb, so one test also catches negative indexes: -1 counts as
    // 65535. A head without a case keeps bound 0, and since no unsigned value is below 0, its
    // indexes all take the error path.
    prefix();
    b({0x3D});
    imm16(bound);
    const uint16_t inRange = jcc(0x72);
    // The error part ends the cycle; the epilogue resets the stack, so the pops only mirror the
    // pushes and the depth does not change.
    movAx(35);
    generalService();
    if (keep)
        b({0x58});
    // indexedAccess pushes BX when the depth is at least 1, which makes it at least 2 here. A
    // depth above 1 therefore means that a saved BX is on the stack.
    if (m_depth > 1)
        b({0x5B});
    EndOfCycleJump();
    land(inRange);
    // The 32-bit form zero-extends into EBX because the whole register takes part in the address.
    if (m32())
        b({0x0F, 0xB7, 0xD8});
    else
        b({0x8B, 0xD8});
    // Doubling gives the offset for word operands. Timers and counters multiply on to their record
    // sizes of 10 and 6 bytes: timer index 7 gives 14, then 70.
    b({0xD1, 0xE3});
    if (head == 'T')
        b({0x6B, 0xDB, 0x05});
    else if (head == 'Z')
        b({0x6B, 0xDB, 0x03});
}

// Adds a checked run-time index to the address of element 0 and loads, stores, increments or
// decrements the word there. A store expects its value in AX.
void CodeGen::indexedAccess(TreeNode *leaf, int kind)
{
    // text "[XY", sub the index letter (E, M or R), number the index word
    const char head = leaf->text[1];
    const char what = leaf->text[2];
    const char indexLetter = static_cast<char>(leaf->sub);
    if (!head || (what != 'V' && what != 'W') || (indexLetter != 'E' && indexLetter != 'M' && indexLetter != 'R'))
        internal(27);
    const char base[3] = {head, what, 0};
    const int offset = WordAddress(base, 0);
    // BX is needed for the index. A nonzero depth is taken as the sign that it may hold an operand
    // of an enclosing expression, so it is saved then.
    const bool pushedBx = m_depth >= 1;
    if (pushedBx)
        push(0x53);
    // The value to store waits on the stack while AX fetches the index. The push is raw, so the
    // matching pop after EmitIndex must stay raw too.
    if (kind == 1)
        b({0x50});
    const int savedLoc = m_loc;
    m_loc = None;
    // The index is itself a word operand, EW, MW or RW, loaded with module 0 and so from the data
    // area.
    const char indexText[3] = {indexLetter, 'W', 0};
    EmitLoadWord(indexText, leaf->number, 0);
    EmitIndex(head, kind == 1);
    if (kind == 1)
        b({0x58});
    m_loc = savedLoc;
    // One row per kind, giving opcode and modrm. The 16-bit forms address [bx+si+d16]; the 32-bit
    // forms add the SIB byte 1E for [esi+ebx+d32] and a 0x66 prefix to stay at word size.
    static const uint8_t ops16[4][2] = {{0x8B, 0x80}, {0x89, 0x80}, {0xFF, 0x80}, {0xFF, 0x88}};
    static const uint8_t ops32[4][2] = {{0x8B, 0x84}, {0x89, 0x84}, {0xFF, 0x84}, {0xFF, 0x8C}};
    if (m32()) {
        b({0x66, ops32[kind][0], ops32[kind][1], 0x1E});
        m_s.EmitCodeDword(static_cast<uint32_t>(offset));
    } else {
        b({ops16[kind][0], ops16[kind][1]});
        imm16(offset);
    }
    if (pushedBx)
        pop(0x5B);
}

// Evaluates a word tree into AX by recursion, then passes the value on to targets and functions
// where the tree has them. Needs the RLO location to be None on entry.
void CodeGen::EmitWordExpr(TreeNode *node)
{
    if (m_loc != None)
        internal(32);
    if (!node)
        internal(31);
    if (!node->isOperator) {
        EmitLoadWord(node->text, node->number, node->sub);
        return;
    }
    // The targets and functions that follow a value in AX.
    auto walk = [&](auto &&self, TreeNode *item) -> void {
        if (!item)
            return;
        if (!item->isOperator) {
            // A function changes AX in place, so targets further to the right in the chain receive
            // the changed value.
            if (item->text[0] == 'z') {
                EmitWordFunction(item);
                return;
            }
            internal(41);
        }
        switch (item->kind) {
        case 'q':
            if (!item->left || item->left->isOperator)
                internal(42);
            EmitStoreWord(item->left->text, item->left->number, item->left->sub);
            m_loc = None;
            return;
        case '!':
            self(self, item->left);
            self(self, item->right);
            return;
        default:
            internal(41);
        }
    };
    switch (node->kind) {
    case '!':
        EmitWordExpr(node->left);
        walk(walk, node->right);
        return;
    case 'L':
        // Kinds 277 to 282 are the comparisons. They yield an RLO rather than a word, so their
        // outputs go through the bit-level EmitOutputs instead of walk.
        if (node->left && node->left->isOperator && node->left->kind >= 277 && node->left->kind <= 282) {
            EmitRelation(node->left);
            EmitOutputs(node->right);
            return;
        }
        EmitWordExpr(node->left);
        walk(walk, node->right);
        return;
    case '*':
    case '/':
    case '+':
    case '-':
    case 'u':
    case 'o':
    case 'x':
        break;
    default:
        internal(33);
    }
    const int op = node->kind;
    TreeNode *left = node->left;
    TreeNode *right = node->right;
    if (!left || !right)
        internal(33);
    // With a leaf on the left, the complex right side is computed first, which avoids saving an
    // intermediate result. For a - (b * c), AX holds b * c when a is applied, so - and / must be
    // told that the operands are reversed.
    if (right->isOperator && !left->isOperator) {
        EmitWordExpr(right);
        EmitWordOp(op, left, op == '-' || op == '/');
    } else {
        EmitWordExpr(left);
        if (right->isOperator) {
            // An outer value in BX is saved before the left result goes on the stack. The later
            // pop puts the left result in BX with the right one in AX, as EmitRegisterOp expects.
            if (m_depth != 0)
                push(0x53);
            push(0x50);
            m_loc = None;
            EmitWordExpr(right);
            pop(0x5B);
            EmitRegisterOp(op);
            // The depth is above 0 here exactly when BX was pushed before the left result, so this
            // pop matches that push.
            if (m_depth > 0)
                pop(0x5B);
        } else {
            EmitWordOp(op, right, false);
        }
    }
    m_loc = None;
}

// Combines the left operand in BX with the right operand in AX and leaves the result in AX.
// Subtraction and division depend on the order, so they exchange the registers first.
void CodeGen::EmitRegisterOp(int op)
{
    auto xchg = [&] {
        if (m32())
            b({0x66, 0x93});
        else
            b({0x87, 0xC3});
    };
    switch (op) {
    case '*': {
        // imul and idiv overwrite DX, so it is saved from a depth of 3 on. Just the low 16 bits of
        // a product are kept.
        const bool dx = m_depth >= 3;
        if (dx)
            push(0x52);
        rr(0xF7, 0xEB);
        if (dx)
            pop(0x5A);
        return;
    }
    case '/': {
        const bool dx = m_depth >= 3;
        if (dx)
            push(0x52);
        xchg();
        divisionCheck();
        // cwd extends the dividend's sign into DX before the signed idiv by BX. The quotient is
        // cut toward zero: -7 / 2 gives -3.
        if (m32())
            b({0x66, 0x99, 0x66, 0xF7, 0xFB});
        else
            b({0x99, 0xF7, 0xFB});
        if (dx)
            pop(0x5A);
        return;
    }
    case '+': rr(0x01, 0xD8); return;
    case '-': xchg(); rr(0x29, 0xD8); return;
    case 'u': rr(0x21, 0xD8); return;
    case 'o': rr(0x09, 0xD8); return;
    case 'x': rr(0x31, 0xD8); return;
    default: internal(55);
    }
}

// Applies a leaf operand to the value in AX. With reversed set, the leaf is the left operand, so -
// gives leaf - AX and / gives leaf / AX; the other operators ignore the flag.
void CodeGen::EmitWordOp(int op, TreeNode *leaf, bool reversed)
{
    if (!leaf || leaf->isOperator)
        internal(56);
    auto xchg = [&] {
        if (m32())
            b({0x66, 0x93});
        else
            b({0x87, 0xC3});
    };
    auto divide = [&] {
        divisionCheck();
        if (m32())
            b({0x66, 0x99, 0x66, 0xF7, 0xFB});
        else
            b({0x99, 0xF7, 0xFB});
    };
    const char *text = leaf->text;
    if (is(text, "@")) {
        const int c = leaf->number;
        switch (op) {
        case '*':
        case '/': {
            const bool bx = m_depth != 0;
            if (bx)
                push(0x53);
            const bool dx = m_depth >= 3;
            if (dx)
                push(0x52);
            movBx(c);
            if (op == '*') {
                rr(0xF7, 0xEB);
            } else {
                // AX holds the other operand and BX the constant, which suits AX / c. For c / AX
                // the two trade places, so that the divisor is in BX.
                if (reversed)
                    xchg();
                divide();
            }
            if (dx)
                pop(0x5A);
            if (bx)
                pop(0x5B);
            return;
        }
        case '+': prefix(); b({0x05}); imm16(c); return;
        case '-':
            prefix();
            b({0x2D});
            imm16(c);
            // AX - c is negated to get c - AX. With AX = 3 and c = 10, the subtraction gives -7
            // and neg gives 7.
            if (reversed)
                rr(0xF7, 0xD8);
            return;
        case 'u': prefix(); b({0x25}); imm16(c); return;
        case 'o': prefix(); b({0x0D}); imm16(c); return;
        case 'x': prefix(); b({0x35}); imm16(c); return;
        default: internal(55);
        }
    }
    const bool serviceWord = isServiceWord(text, leaf->number);
    const bool fieldbusWord = (is(text, "EW") || is(text, "AW")) && leaf->sub != 0;
    // An indexed operand, which the front end accepts in expressions, is fetched like these.
    const bool indexed = isIndexed(leaf);
    if (serviceWord || fieldbusWord || indexed) {
        // The operand is fetched into AX while the old AX waits on the stack.
        auto fetch = [&] {
            m_loc = None;
            if (serviceWord) {
                m_obj.markWord(WordAddress(text, leaf->number));
                fuRead(leaf->number);
            } else if (indexed) {
                indexedAccess(leaf, 0);
            } else {
                fieldbusReadWord(leaf);
            }
        };
        switch (op) {
        case '*': {
            const bool dx = m_depth >= 3;
            if (dx)
                push(0x52);
            b({0x50});
            fetch();
            // The old AX is popped into DX, which imul overwrites anyway, so this case needs no
            // saving of BX.
            b({0x5A});
            rr(0xF7, 0xEA);
            if (dx)
                pop(0x5A);
            return;
        }
        case '/': {
            const bool bx = m_depth != 0;
            if (bx)
                push(0x53);
            const bool dx = m_depth >= 3;
            if (dx)
                push(0x52);
            b({0x50});
            fetch();
            b({0x5B});
            // After the pop, AX holds the fetched operand and BX the old value. That is already
            // the reversed order, so it is the normal order that needs the exchange.
            if (!reversed)
                xchg();
            divide();
            if (dx)
                pop(0x5A);
            if (bx)
                pop(0x5B);
            return;
        }
        case '+':
        case 'u':
        case 'o':
        case 'x':
        case '-': {
            const bool bx = m_depth != 0;
            if (bx)
                push(0x53);
            b({0x50});
            fetch();
            b({0x5B});
            const uint8_t code = op == '+' ? 0x01 : op == 'u' ? 0x21 : op == 'o' ? 0x09 : op == 'x' ? 0x31 : 0x29;
            rr(code, 0xD8);
            if (bx)
                pop(0x5B);
            // The sub computed operand minus old value, so here the normal order needs the neg.
            // With old value 10 and operand 4, it gives -6, then 6.
            if (op == '-' && !reversed)
                rr(0xF7, 0xD8);
            return;
        }
        default: internal(55);
        }
    }
    const int d = WordAddress(text, leaf->number);
    switch (op) {
    case '*': {
        const bool dx = m_depth >= 3;
        if (dx)
            push(0x52);
        dataWord(0xF7, 0xAC, d);
        if (dx)
            pop(0x5A);
        return;
    }
    case '/': {
        const bool bx = m_depth != 0;
        if (bx)
            push(0x53);
        const bool dx = m_depth >= 3;
        if (dx)
            push(0x52);
        // The divisor is loaded into BX instead of dividing by memory, so that divide can serve
        // both operand orders.
        dataWord(0x8B, 0x9C, d);
        if (reversed)
            xchg();
        divide();
        if (dx)
            pop(0x5A);
        if (bx)
            pop(0x5B);
        return;
    }
    case '+': dataWord(0x03, 0x84, d); return;
    case '-':
        dataWord(0x2B, 0x84, d);
        if (reversed)
            rr(0xF7, 0xD8);
        return;
    case 'u': dataWord(0x23, 0x84, d); return;
    case 'o': dataWord(0x0B, 0x84, d); return;
    case 'x': dataWord(0x33, 0x84, d); return;
    default: internal(55);
    }
}

// Applies a function without a second operand to AX. The digit after 'z' selects it: byte swap,
// shift left, shift right, rotate left, rotate right, not, negate and the two BCD conversions.
void CodeGen::EmitWordFunction(TreeNode *leaf)
{
    if (!leaf || leaf->isOperator || leaf->text[0] != 'z')
        internal(43);
    const int which = leaf->text[1] - '0';
    switch (which) {
    case 0: b({0x86, 0xC4}); return;
    case 1: rr(0xD1, 0xE0); return;
    case 2: rr(0xD1, 0xE8); return;
    case 3: rr(0xD1, 0xC0); return;
    case 4: rr(0xD1, 0xC8); return;
    case 5: rr(0xF7, 0xD0); return;
    case 6: rr(0xF7, 0xD8); return;
    case 7:
        if (m32())
            no32(1400);
        // binary 0..9999 to four packed BCD digits
        saveRegisters();
        b({0x31, 0xD2, 0xB9, 0xE8, 0x03, 0xF7, 0xF1, 0xB1, 0x04, 0xD3, 0xE0, 0x89, 0xC3, 0x89, 0xD0,
           0x31, 0xD2, 0xB9, 0x64, 0x00, 0xF7, 0xF1, 0x09, 0xC3, 0x89, 0xD0, 0xB1, 0x0A, 0xF6, 0xF1,
           0xB1, 0x04, 0xD2, 0xE0, 0x08, 0xE0, 0x88, 0xDC});
        restoreRegisters();
        return;
    case 8:
        if (m32())
            no32(1401);
        // four packed BCD digits to binary
        saveRegisters();
        b({0x89, 0xC3, 0x31, 0xC0, 0x88, 0xF8, 0xB1, 0x04, 0xD2, 0xE8, 0xB9, 0x0A, 0x00, 0xF7, 0xE1,
           0x80, 0xE7, 0x0F, 0x00, 0xF8, 0xF7, 0xE1, 0x88, 0xDF, 0xB1, 0x04, 0xD2, 0xEF, 0x00, 0xF8,
           0x80, 0xD4, 0x00, 0xB9, 0x0A, 0x00, 0xF7, 0xE1, 0x80, 0xE3, 0x0F, 0x00, 0xD8, 0x80, 0xD4, 0x00});
        restoreRegisters();
        return;
    default:
        internal(44);
    }
}

// Compares two words and leaves an RLO. An RLO already in AH is kept on the stack meanwhile; one
// in the flags is refused, because the comparison would destroy it.
void CodeGen::EmitRelation(TreeNode *node)
{
    if ((m_loc & InFlags) || !node || !node->isOperator)
        internal(35);
    const bool outer = m_loc != None;
    if (outer) {
        push(0x50);
        m_loc = None;
    }
    TreeNode *left = node->left;
    TreeNode *right = node->right;
    if (!left || !right)
        internal(35);
    // Normally BX ends up with the left value and AX with the right. When just the right side is
    // an operator it is evaluated first, and the registers hold the opposite: AX left, BX right.
    const bool swapped = right->isOperator && !left->isOperator;
    const bool bx = m_depth != 0;
    if (bx)
        push(0x53);
    auto xchg = [&] {
        if (m32())
            b({0x66, 0x93});
        else
            b({0x93});
    };
    if (!swapped) {
        EmitWordExpr(left);
        if (right->isOperator)
            push(0x50);
        else
            xchg();
        m_loc = None;
        EmitWordExpr(right);
        if (right->isOperator)
            pop(0x5B);
    } else {
        EmitWordExpr(right);
        xchg();
        m_loc = None;
        EmitWordExpr(left);
    }
    switch (node->kind) {
    case 279: // <>
        // The zero flag is clear when the values differ, which is already the RLO's form for true.
        rr(0x29, 0xD8);
        m_loc = InFlags;
        break;
    case 281: // =
        rr(0x29, 0xD8);
        // Equal values set the zero flag, which would read as false. lahf copies the flags to AH
        // and the xor with 0x40 inverts the zero bit there.
        b({0x9F, 0x80, 0xF4, 0x40});
        m_loc = InAh;
        break;
    case 277:
    case 278:
    case 280:
    case 282: {
        uint8_t jump = 0;
        switch (node->kind) {
        // The cmp is AX against BX, so the jump depends on which side AX holds. For 277, left <
        // right, ja tests right > left in the normal case and jb tests left < right when swapped.
        // The jumps are unsigned: 0xFFFF is greater than 1.
        case 277: jump = swapped ? 0x72 : 0x77; break;
        case 278: jump = swapped ? 0x77 : 0x72; break;
        case 280: jump = swapped ? 0x76 : 0x73; break;
        default: jump = swapped ? 0x73 : 0x76; break;
        }
        rr(0x39, 0xD8);
        // The taken jump skips 4 bytes to xor ah,ah, which gives true. Otherwise AH becomes 0x40
        // for false and the short jmp passes over the xor.
        b({jump, 0x04, 0xB4, 0x40, 0xEB, 0x02, 0x30, 0xE4});
        m_loc = InAh;
        break;
    }
    default:
        internal(34);
    }
    if (bx)
        pop(0x5B);
    if (outer) {
        // The new result moves into the flags before AX is popped, since pop leaves flags
        // unchanged. Afterwards the flags hold this comparison and AH the outer RLO, two separate
        // values even though both location bits are set.
        if (m_loc == InAh) {
            b({0x9E});
            m_loc |= InFlags;
        }
        pop(0x58);
        m_loc |= InAh;
    }
}

// Adds or subtracts 1 in place. Kinds that cannot be changed directly in the data area are read,
// changed and written back through services.
void CodeGen::EmitIncDec(TreeNode *node)
{
    if (!node || !node->isOperator || (node->kind != 'i' && node->kind != 'j'))
        internal(14);
    TreeNode *leaf = node->left;
    if (!leaf || leaf->isOperator)
        internal(15);
    const bool inc = node->kind == 'i';
    // The arithmetic below changes the flags, so an RLO held there is first copied to AH.
    if (m_loc == InFlags) {
        b({0x9F});
        m_loc = InAh;
    }
    const char *text = leaf->text;
    const int n = leaf->number;
    if (is(text, "@")) {
        m_s.CompilerError(7);
        return;
    }
    if (isServiceWord(text, n)) {
        m_obj.markWord(WordAddress(text, n));
        b({0x50});
        fuRead(n);
        prefix();
        b({static_cast<uint8_t>(inc ? 0x40 : 0x48)});
        fuWrite(n);
        b({0x58});
        return;
    }
    if (is(text, "FW") || is(text, "F")) {
        if (m32())
            no32(1500);
        m_obj.markWord(kErrorWord);
        b({0x50});
        dataWord(0x8B, 0x84, kErrorWord);
        b({static_cast<uint8_t>(inc ? 0x40 : 0x48)});
        generalService();
        dataWord(0x83, 0xBC, kErrorWord);
        // The zero completes the cmp and 0x58 pops AX. The pop comes before the je, which it does
        // not disturb, so the stack is level on both paths.
        b({0x00, 0x58});
        const uint16_t clear = jcc(0x74);
        EndOfCycleJump();
        land(clear);
        return;
    }
    if ((is(text, "EW") || is(text, "AW")) && leaf->sub != 0) {
        const int module = leaf->sub;
        if (module <= 0 || module >= kCallTableEntries || n < 0 || n > 255) {
            m_s.CompilerError(8);
            return;
        }
        CheckFieldbus();
        const bool output = text[0] == 'A';
        fieldbusOpen(output, module);
        // Type bit 0x20 selects word access. The extent reported is the end of the operand in
        // bytes: for n = 3 a word module needs 8 bytes, a byte module 4.
        if (fieldbusType(module) & 0x20) {
            b({0x26, 0xFF, static_cast<uint8_t>(inc ? 0x85 : 0x8D)});
            imm16(2 * n);
            m_obj.useFieldbus(module, output, 2 * (n + 1));
        } else {
            b({0x26, 0xFE, static_cast<uint8_t>(inc ? 0x85 : 0x8D)});
            imm16(n);
            m_obj.useFieldbus(module, output, n + 1);
        }
        // Opening the module redirected ES:DI, which the rest of the generated code uses for the
        // header, so it is reloaded from the saved address.
        fieldbusClose();
        m_loc &= ~InFlags;
        return;
    }
    if (is(text, "MD")) {
        const int d = WordAddress(text, n);
        if (m32()) {
            dataByte(0xFF, inc ? 0x84 : 0x8C, d); // a dword without the prefix
        } else {
            // 16-bit code adds 1 to the low word and carries into the high word with adc, or uses
            // sub and sbb. A plain inc or dec would not set the carry: 0x0000FFFF + 1 must become
            // 0x00010000.
            dataByte(0x83, inc ? 0x84 : 0xAC, d);
            b({0x01});
            dataByte(0x83, inc ? 0x94 : 0x9C, d + 2);
            b({0x00});
        }
        return;
    }
    if (isIndexed(leaf)) {
        indexedAccess(leaf, inc ? 2 : 3);
        return;
    }
    const int d = WordAddress(text, n);
    dataWord(0xFF, inc ? 0x84 : 0x8C, d);
    if (is(text, "ZW")) {
        const int status = kCounters + 6 * n;
        if (inc) {
            // reaching the preset clears the counter bit
            const int saved = m_loc;
            // AX is needed for the comparison and may hold the RLO in AH, so it is saved around
            // the test.
            push(0x50);
            m_loc = None;
            dataWord(0x8B, 0x84, d);
            // d - 2 is the counter's ZV word, the preset. The bit is cleared just when the two are
            // equal, not when the count is already past the preset.
            dataWord(0x3B, 0x84, d - 2);
            const uint16_t differ = jcc(0x75);
            dataByte(0x80, 0xA4, status);
            b({0xFE});
            land(differ);
            pop(0x58);
            m_loc = saved;
        } else {
            // reaching 0 clears it
            dataWord(0x83, 0xBC, d);
            b({0x00});
            const uint16_t differ = jcc(0x75);
            dataByte(0x80, 0xA4, status);
            b({0xFE});
            land(differ);
        }
    }
}
