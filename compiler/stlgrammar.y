/* Grammar of statement-list token files (back end 1). Each rule builds the expression tree of
   its phrase; a finished step, sentence or single statement goes straight to the code generator,
   so one sentence's tree lives only until its code is emitted.

   Decisions where the program's texts leave room:
   - A program without steps may begin with one THEN part (statements without IF) followed by
     IF sentences; the front end accepts the same. The THEN part compiles as a sentence without
     condition.
   - Recovery: a sentence may be the error token (Sentence: error); after "Syntax error" three
     tokens must be shifted before the next message. Nothing is written after a syntax error.
   - The parser stack holds 150 states; deeper nesting reports "Parser stack overflow". */

%require "3.2"
%define api.pure full
%define api.prefix {stl_}
%define api.value.type {struct StlValue}
%parse-param {StlBackEnd &be}
%lex-param {StlBackEnd &be}

%code requires {
#include "compiler/compilestate.h"
#include "compiler/tokenfile.h"

#include <cstring>

class StlBackEnd;
struct StlValue
{
    TreeNode *node = nullptr;
    TokenValue tok;

    StlValue() = default;
    StlValue(const StlValue &other) { *this = other; }
    // Member by member: the parser copies a value at every step, often right after a rule's
    // action set one member, and a copy in wide pieces would read that member back through a
    // stalled store.
    StlValue &operator=(const StlValue &other)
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
#include "compiler/stlbackend.h"

#include <cstring>

#define YYINITDEPTH 150
#define YYMAXDEPTH 150

static int stl_lex(StlValue *value, StlBackEnd &be)
{
    return be.nextToken(value->node, value->tok);
}

static void stl_error(StlBackEnd &be, const char *message)
{
    be.syntaxError(message);
}

int StlBackEnd::ParseStatementList()
{
    return stl_parse(*this) == 0 ? 0 : 1;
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

%start StlProgram

%%

StlProgram
    : LeadThen
    | LeadThen SentenceProgram
    | StatementProgram
    | SentenceProgram
    | StepProgram
    ;

LeadThen
    : ThenPart { be.compile(be.op('!', be.op('w', nullptr, nullptr), be.op('w', $1.node, nullptr))); }
    ;

StatementProgram
    : Statement { be.compile($1.node); }
    | StatementProgram Statement { be.compile($2.node); }
    ;

SentenceProgram
    : Sentence { be.compile($1.node); }
    | SentenceProgram Sentence { be.compile($2.node); }
    ;

StepProgram
    : Step { be.gen().setHasSteps(); be.compile($1.node); }
    | StepProgram Step { be.gen().setHasSteps(); be.compile($2.node); }
    ;

Step
    : StepLabel SentenceList { $$.node = be.op('#', $1.node, be.op('w', nullptr, $2.node)); }
    | StepLabel ThenPart { $$.node = be.op('#', $1.node, be.op('w', $2.node, nullptr)); }
    | StepLabel ThenPart SentenceList { $$.node = be.op('#', $1.node, be.op('w', $2.node, $3.node)); }
    ;

StepLabel
    : T_STEP { $$.node = be.leaf("#", $1.tok.word, 0); }
    ;

SentenceList
    : Sentence
    | SentenceList Sentence { $$.node = be.opSafe('%', $1.node, $2.node); }
    ;

Sentence
    : IfPart ThenPart { $$.node = be.op('!', $1.node, be.op('w', $2.node, nullptr)); }
    | IfPart ThenPart OtherwisePart { $$.node = be.op('!', $1.node, be.op('w', $2.node, $3.node)); }
    | error { $$.node = nullptr; }
    ;

IfPart
    : 'w' Condition { $$.node = be.op('w', $2.node, nullptr); }
    ;

ThenPart
    : 'd' StatementList { $$.node = $2.node; }
    | 'd' 'a' { $$.node = nullptr; }
    ;

OtherwisePart
    : 'f' StatementList { $$.node = $2.node; }
    | 'f' 'a' { $$.node = be.leaf("", 0, 0); }
    ;

StatementList
    : Statement
    | StatementList Statement { $$.node = be.opSafe('!', $1.node, $2.node); }
    ;

Condition
    : BitExpr
    | 'l' BitExpr { $$.node = $2.node; }
    | Comparison
    | 'l' Comparison { $$.node = $2.node; }
    ;

BitExpr
    : BitExpr 'o' BitExpr { $$.node = be.opSafe('o', $1.node, $3.node); }
    | BitExpr 'x' BitExpr { $$.node = be.opSafe('x', $1.node, $3.node); }
    | BitExpr 'u' BitExpr { $$.node = be.opSafe('u', $1.node, $3.node); }
    | 'n' BitExpr { $$.node = $2.node ? be.op('n', $2.node, nullptr) : nullptr; }
    | '(' BitExpr ')' { $$.node = $2.node; }
    | '(' Comparison ')' { $$.node = $2.node; }
    | Contact
    ;

Contact
    : T_BIT { $$.node = be.leaf($1.tok.kind, $1.tok.word, $1.tok.bit); }
    | T_TIMER_BIT { $$.node = be.leaf($1.tok.timerKind, $1.tok.timerNumber, 0); }
    | T_COUNTER { $$.node = be.leaf($1.tok.kind, $1.tok.word, $1.tok.bit); }
    | 'a' { $$.node = nullptr; }
    ;

ShiftList
    : BitExpr
    | ShiftList 'v' Contact { $$.node = $3.node ? be.op('!', $1.node, be.op('v', $3.node, nullptr)) : $1.node; }
    | ShiftList 'q' Contact { $$.node = $3.node ? be.op('!', $1.node, be.op('q', $3.node, nullptr)) : $1.node; }
    ;

Comparison
    : Relation
    | Relation OutputList { $$.node = be.op('L', $1.node, $2.node); }
    ;

Relation
    : WordExpr T_LT WordExpr { $$.node = be.op(277, $1.node, $3.node); }
    | WordExpr T_GT WordExpr { $$.node = be.op(278, $1.node, $3.node); }
    | WordExpr T_NE WordExpr { $$.node = be.op(279, $1.node, $3.node); }
    | WordExpr T_LE WordExpr { $$.node = be.op(280, $1.node, $3.node); }
    | WordExpr T_EQ WordExpr { $$.node = be.op(281, $1.node, $3.node); }
    | WordExpr T_GE WordExpr { $$.node = be.op(282, $1.node, $3.node); }
    ;

Statement
    : ModuleCall
    | Jump
    | LoadBlock
    | ShiftBlock
    | 's' Contact { $$.node = $2.node ? be.op('s', $2.node, nullptr) : nullptr; }
    | 's' TimerOperand Preset { $$.node = be.op('s', $2.node, $3.node); }
    | 'r' Contact { $$.node = $2.node ? be.op('r', $2.node, nullptr) : nullptr; }
    | 'i' Word { $$.node = be.op('i', $2.node, nullptr); }
    | 'i' DoubleWord { $$.node = be.op('i', $2.node, nullptr); }
    | 'j' Word { $$.node = be.op('j', $2.node, nullptr); }
    | 'j' DoubleWord { $$.node = be.op('j', $2.node, nullptr); }
    ;

Jump
    : 'b' T_NUMBER { $$.node = be.leaf("b", $2.tok.word, 0); }
    ;

ModuleCall
    : CallHead { $$.node = be.op('c', $1.node, nullptr); }
    | CallHead ParameterList { $$.node = be.op('c', $1.node, $2.node); }
    ;

CallHead
    : 'c' T_NUMBER { $$.node = be.leaf("c", $2.tok.word, 'c'); }
    | 'g' T_NUMBER { $$.node = be.leaf("g", $2.tok.word, 'g'); }
    ;

ParameterList
    : 'm' Word { $$.node = $2.node; }
    | ParameterList 'm' Word { $$.node = be.op('!', $1.node, $3.node); }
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

ShiftBlock
    : 'l' ShiftList { $$.node = $2.node ? be.op('l', nullptr, $2.node) : nullptr; }
    | 'l' Comparison { $$.node = $2.node; }
    ;

LoadBlock
    : 'l' LoadExpr { $$.node = $2.node; }
    ;

LoadExpr
    : LoadChain
    | LoadExpr '+' LoadExpr { $$.node = be.op('+', $1.node, $3.node); }
    | LoadExpr '-' LoadExpr { $$.node = be.op('-', $1.node, $3.node); }
    | LoadExpr 'u' LoadExpr { $$.node = be.op('u', $1.node, $3.node); }
    | LoadExpr 'o' LoadExpr { $$.node = be.op('o', $1.node, $3.node); }
    | LoadExpr 'x' LoadExpr { $$.node = be.op('x', $1.node, $3.node); }
    | LoadExpr '/' LoadExpr { $$.node = be.op('/', $1.node, $3.node); }
    | LoadExpr '*' LoadExpr { $$.node = be.op('*', $1.node, $3.node); }
    | '(' LoadExpr ')' { $$.node = $2.node; }
    ;

LoadChain
    : WordExpr TargetList { $$.node = be.op('L', $1.node, $2.node); }
    ;

TargetList
    : Output
    | TargetList Output { $$.node = be.opSafe('!', $1.node, $2.node); }
    | TargetList WordFunction { $$.node = be.opSafe('!', $1.node, $2.node); }
    ;

OutputList
    : Output
    | OutputList Output { $$.node = be.opSafe('!', $1.node, $2.node); }
    ;

Output
    : 'q' Word { $$.node = be.op('q', $2.node, nullptr); }
    | 'q' DoubleWord { $$.node = be.op('q', $2.node, nullptr); }
    | 'q' Contact { $$.node = $2.node ? be.op('q', $2.node, nullptr) : nullptr; }
    | 'q' 'n' Contact { $$.node = $3.node ? be.op('q', be.op('n', $3.node, nullptr), nullptr) : nullptr; }
    | 'q' TimerOperand Preset { $$.node = be.op('m', $2.node, $3.node); }
    ;

WordExpr
    : WordExpr '+' WordExpr { $$.node = be.op('+', $1.node, $3.node); }
    | WordExpr '-' WordExpr { $$.node = be.op('-', $1.node, $3.node); }
    | WordExpr 'u' WordExpr { $$.node = be.op('u', $1.node, $3.node); }
    | WordExpr 'o' WordExpr { $$.node = be.op('o', $1.node, $3.node); }
    | WordExpr 'x' WordExpr { $$.node = be.op('x', $1.node, $3.node); }
    | WordExpr '/' WordExpr { $$.node = be.op('/', $1.node, $3.node); }
    | WordExpr '*' WordExpr { $$.node = be.op('*', $1.node, $3.node); }
    | WordOperand
    ;

WordOperand
    : Word
    | DoubleWord
    | '(' WordExpr ')' { $$.node = $2.node; }
    | Word WordFunctionList { $$.node = be.op('!', $1.node, $2.node); }
    | '(' WordExpr ')' WordFunctionList { $$.node = be.op('!', $2.node, $4.node); }
    ;

WordFunctionList
    : WordFunction
    | WordFunctionList WordFunction { $$.node = be.op('!', $1.node, $2.node); }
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
    | T_INDEXED { $$.node = be.leaf($1.tok.kind, $1.tok.word, $1.tok.bit); }
    | T_TIMER_WORD { $$.node = be.leaf($1.tok.timerKind, $1.tok.timerNumber, 0); }
    | T_CONSTANT { $$.node = be.leaf($1.tok.kind, $1.tok.word, 0); }
    ;

DoubleWord
    : T_DWORD { $$.node = be.leaf($1.tok.kind, $1.tok.word, $1.tok.bit); }
    ;

%%
