/* Grammar of ladder token files (back end 2). A ladder program is a list of networks; each
   network's tree goes to the code generator as soon as it is complete, so one network's tree lives
   only until its code is emitted.

   Decisions where the program's texts leave room:
   - Every operand leaf takes the values of its own token (carried on the value stack), never
     those of the look-ahead token: "s Z3" at the end of a network followed by a label "#2" gives
     the counter leaf Z3, not the label's values.
   - There is no error rule: the first syntax error is reported once and parsing stops.
   - The parser stack holds 150 states; deeper nesting reports "Parser stack overflow". */

%require "3.2"
%define api.pure full
%define api.prefix {ladder_}
%define api.value.type {struct LadderValue}
%parse-param {LadderBackEnd &be}
%lex-param {LadderBackEnd &be}

%code requires {
#include "compiler/compilestate.h"
#include "compiler/tokenfile.h"

#include <cstring>

class LadderBackEnd;
struct LadderValue
{
    TreeNode *node = nullptr;
    TokenValue tok;

    LadderValue() = default;
    LadderValue(const LadderValue &other) { *this = other; }
    // Member by member: the parser copies a value at every step, often right after a rule's
    // action set one member, and a copy in wide pieces would read that member back through a
    // stalled store.
    LadderValue &operator=(const LadderValue &other)
    {
        node = other.node;
        tok.bit = other.tok.bit;
        tok.word = other.tok.word;
        tok.timerNumber = other.tok.timerNumber;
        std::memcpy(tok.kind, other.tok.kind, sizeof tok.kind);
        std::memcpy(tok.timerKind, other.tok.timerKind, sizeof tok.timerKind);
        return *this;
    }
};
}

%code {
#include "compiler/ladderbackend.h"

#define YYINITDEPTH 150
#define YYMAXDEPTH 150

static int ladder_lex(LadderValue *value, LadderBackEnd &be)
{
    return be.nextToken(value->node, value->tok);
}

static void ladder_error(LadderBackEnd &be, const char *message)
{
    be.syntaxError(message);
}

int LadderBackEnd::ParseLadderProgram()
{
    return ladder_parse(*this) == 0 ? 0 : 1;
}
}

%token T_DWORD 257 T_WORD 258 T_TIMER_WORD 259 T_BIT 260 T_TIMER_BIT 261 T_COUNTER 262
%token T_INDEXED 263 T_STEP 264 T_CONSTANT 265 T_TIME 266 T_NUMBER 267
%token T_SWAP 268 T_SHL 269 T_SHR 270 T_ROL 271 T_ROR 272 T_INV 273 T_CPL 274 T_BID 275 T_DEB 276
%token T_LT 277 T_GT 278 T_NE 279 T_LE 280 T_EQ 281 T_GE 282

%left 'x'
%left 'o'
%left 'u'
%left '+' '-'
%left '*' '/'
%precedence 'n'

%start LadderProgram

%%

LadderProgram
    : NetworkList
    ;

NetworkList
    : NetworkList Network { be.compile($2.node); }
    | Network { be.compile($1.node); }
    ;

Network
    : NetworkLabel RungHead RungBody { $$.node = be.op('#', $1.node, be.op('!', $2.node, $3.node)); }
    | RungHead RungBody { $$.node = be.op('!', $1.node, $2.node); }
    ;

NetworkLabel
    : T_STEP { $$.node = be.leaf("#", $1.tok.word, 0); }
    ;

RungHead
    : 'w' RungCondition { $$.node = be.op('w', $2.node, nullptr); }
    ;

RungCondition
    : BitExpr
    | 'l' BitExpr { $$.node = $2.node; }
    ;

RungBody
    : StatementList
    | 'a' { $$.node = nullptr; }
    ;

BitExpr
    : BitExpr 'u' BitExpr { $$.node = be.opSafe('u', $1.node, $3.node); }
    | BitExpr 'o' BitExpr { $$.node = be.opSafe('o', $1.node, $3.node); }
    | BitExpr 'x' BitExpr { $$.node = be.opSafe('x', $1.node, $3.node); }
    | 'n' BitExpr { $$.node = $2.node ? be.op('n', $2.node, nullptr) : nullptr; }
    | '(' Comparison ')' { $$.node = $2.node; }
    | '(' BitExpr ')' { $$.node = $2.node; }
    | Contact
    ;

Contact
    : T_BIT { $$.node = be.leaf($1.tok.kind, $1.tok.word, $1.tok.bit); }
    | T_TIMER_BIT { $$.node = be.leaf($1.tok.timerKind, $1.tok.timerNumber, 0); }
    | T_COUNTER { $$.node = be.leaf("Z", $1.tok.word, $1.tok.bit); }
    | 'a' { $$.node = nullptr; }
    ;

Comparison
    : Relation
    | Relation OutputList { $$.node = be.op('L', $1.node, $2.node); }
    ;

Relation
    : WordExpr T_LT WordExpr { $$.node = be.op(277, $1.node, $3.node); }
    | WordExpr T_EQ WordExpr { $$.node = be.op(281, $1.node, $3.node); }
    | WordExpr T_GT WordExpr { $$.node = be.op(278, $1.node, $3.node); }
    | WordExpr T_LE WordExpr { $$.node = be.op(280, $1.node, $3.node); }
    | WordExpr T_NE WordExpr { $$.node = be.op(279, $1.node, $3.node); }
    | WordExpr T_GE WordExpr { $$.node = be.op(282, $1.node, $3.node); }
    ;

WordExpr
    : WordExpr '*' WordExpr { $$.node = be.op('*', $1.node, $3.node); }
    | WordExpr '/' WordExpr { $$.node = be.op('/', $1.node, $3.node); }
    | WordExpr '+' WordExpr { $$.node = be.op('+', $1.node, $3.node); }
    | WordExpr '-' WordExpr { $$.node = be.op('-', $1.node, $3.node); }
    | WordExpr 'u' WordExpr { $$.node = be.op('u', $1.node, $3.node); }
    | WordExpr 'o' WordExpr { $$.node = be.op('o', $1.node, $3.node); }
    | WordExpr 'x' WordExpr { $$.node = be.op('x', $1.node, $3.node); }
    | '(' WordExpr ')' { $$.node = $2.node; }
    | WordOperand
    ;

WordOperand
    : Word
    | Word WordFunctionList { $$.node = be.op('!', $1.node, $2.node); }
    ;

WordFunctionList
    : WordFunctionList WordFunction { $$.node = be.op('!', $1.node, $2.node); }
    | WordFunction
    ;

WordFunction
    : T_SWAP { $$.node = be.leaf("z0", 0, 0); }
    | T_SHL { $$.node = be.leaf("z1", 0, 0); }
    | T_SHR { $$.node = be.leaf("z2", 0, 0); }
    | T_ROL { $$.node = be.leaf("z3", 0, 0); }
    | T_ROR { $$.node = be.leaf("z4", 0, 0); }
    | T_INV { $$.node = be.leaf("z5", 0, 0); }
    | T_CPL { $$.node = be.leaf("z6", 0, 0); }
    | T_BID { $$.node = be.leaf("z7", 0, 0); }
    | T_DEB { $$.node = be.leaf("z8", 0, 0); }
    ;

Word
    : T_WORD { $$.node = be.leaf($1.tok.kind, $1.tok.word, $1.tok.bit); }
    | T_TIMER_WORD { $$.node = be.leaf($1.tok.timerKind, $1.tok.timerNumber, 0); }
    | T_CONSTANT { $$.node = be.leaf("@", $1.tok.word, 0); }
    ;

StatementList
    : StatementList Statement { $$.node = be.opSafe('!', $1.node, $2.node); }
    | Statement
    ;

Statement
    : Output
    | 's' Contact { $$.node = $2.node ? be.op('s', $2.node, nullptr) : nullptr; }
    | 'r' Contact { $$.node = $2.node ? be.op('r', $2.node, nullptr) : nullptr; }
    | 'i' Word { $$.node = be.op('i', $2.node, nullptr); }
    | 'j' Word { $$.node = be.op('j', $2.node, nullptr); }
    | 's' TimerOperand Preset { $$.node = be.op('s', $2.node, $3.node); }
    | 's' CounterOperand CounterPreset { $$.node = be.op('s', $2.node, $3.node); }
    | 'q' TimerOperand Preset { $$.node = be.op('m', $2.node, $3.node); }
    | 'q' TimerOperand 'm' 'H' { $$.node = be.op('H', $2.node, nullptr); }
    | 'q' TimerOperand 'm' 'I' { $$.node = be.op('I', $2.node, nullptr); }
    | 'q' TimerOperand 'm' 'J' { $$.node = be.op('J', $2.node, nullptr); }
    | 'q' TimerOperand 'm' 'K' { $$.node = be.op('K', $2.node, nullptr); }
    | Jump
    | 'p' { $$.node = be.leaf("p", 0, 0); }
    | ModuleCall
    | LoadBlock
    | ShiftBlock
    ;

Output
    : 'q' Word { $$.node = be.op('q', $2.node, nullptr); }
    | 'q' Contact { $$.node = $2.node ? be.op('q', $2.node, nullptr) : nullptr; }
    | 'q' 'n' Contact { $$.node = $3.node ? be.op('q', be.op('n', $3.node, nullptr), nullptr) : nullptr; }
    ;

OutputList
    : OutputList Output { $$.node = be.opSafe('!', $1.node, $2.node); }
    | Output
    ;

TimerOperand
    : T_TIMER_BIT { $$.node = be.leaf($1.tok.timerKind, $1.tok.timerNumber, 0); }
    | T_TIMER_WORD { $$.node = be.leaf($1.tok.timerKind, $1.tok.timerNumber, 0); }
    ;

Preset
    : 'm' T_NUMBER { $$.node = be.leaf("@", static_cast<int>(static_cast<unsigned>($2.tok.word) * 100u), 0); }
    | 'm' T_TIME { $$.node = be.leaf("@", $2.tok.word, 0); }
    | 'm' Word { $$.node = $2.node; }
    ;

CounterOperand
    : T_COUNTER { $$.node = be.leaf("Z", $1.tok.word, 0); }
    ;

CounterPreset
    : 'm' Word { $$.node = $2.node; }
    ;

Jump
    : 'b' T_NUMBER { $$.node = be.leaf("b", $2.tok.word, 0); }
    ;

ModuleCall
    : CallHead { $$.node = be.op('c', $1.node, nullptr); }
    | CallHead ParameterList { $$.node = be.op('c', $1.node, $2.node); }
    ;

CallHead
    : 'c' T_NUMBER { $$.node = be.leaf("c", $2.tok.word, 99); }
    | 'g' T_NUMBER { $$.node = be.leaf("g", $2.tok.word, 103); }
    ;

ParameterList
    : ParameterList 'm' Word { $$.node = be.op('!', $1.node, $3.node); }
    | 'm' Word { $$.node = $2.node; }
    ;

LoadBlock
    : 'l' '(' WordExpr OutputList ')' { $$.node = be.op('L', $3.node, $4.node); }
    ;

ShiftBlock
    : 'l' ShiftList { $$.node = $2.node ? be.op('l', nullptr, $2.node) : nullptr; }
    ;

ShiftList
    : BitExpr
    | ShiftList 'v' Contact { $$.node = $3.node ? be.op('!', $1.node, be.op('v', $3.node, nullptr)) : $1.node; }
    ;

%%
