/*
 * Checks a ladder program by recursive descent over the scanner's current token. check() takes one
 * label or IF sentence at a time; ifSentence() reads the condition through expression(), then
 * hands over to executivePart(), which runs statement() until the network ends. The bracket depth
 * and the multi-bit and comparison flags are shared by these steps and decide in target() which
 * operands may be assigned. The end of the file puts this front end and the ladder back end into
 * one compile driver that the Start, busy and error functions share.
 */
#include "compiler/ladderfrontend.h"

#include "compiler/ladderbackend.h"
#include "compiler/stlcompiledriver.h"
#include "compiler/stlscanner.h"
#include "platform/stringtable.h"

#include <cstring>

bool LadderFrontEnd::isNetworkEnd() const
{
    // A network ends where the next label or IF begins, or at the end of the program; no token of
    // its own closes it.
    const int c = cls();
    return c == SC_STEP || c == SC_IF || c == SC_END;
}

// --- Program -----------------------------------------------------------------------------------

void LadderFrontEnd::check()
{
    m_scanner.beginPass2();
    m_labelCounter = 0;
    m_depth = 0;
    for (Bracket &b : m_brackets)
        b = Bracket();
    // State from an earlier pass must not reach the first network, since target() judges operands
    // by these flags.
    m_multiBit = m_comparison = m_multiBitInBrackets = m_negation = false;
    m_inCondition = m_wordFunctionAfterTarget = false;

    next();
    if (cls() == SC_END) {
        m_scanner.frontEndError(15);
        return;
    }
    while (cls() != SC_END) {
        switch (cls()) {
        case SC_STEP:
            label();
            break;
        case SC_IF:
            ifSentence();
            break;
        default:
            m_scanner.syntaxError(13);
            skipPast();
            break;
        }
        // Each network has to start at depth 0; a bracket left open is reported here and dropped,
        // so that it cannot upset the bracket checks of the networks after it.
        if (m_depth != 0) {
            m_scanner.syntaxError(21);
            m_depth = 0;
        }
    }
}

void LadderFrontEnd::label()
{
    // Labels are numbered by their order in the text: the third one is written as #3, whatever
    // stands around it.
    ++m_labelCounter;
    m_scanner.writeToken("#" + std::to_string(m_labelCounter));
    next();
    if (cls() == SC_STEP) {
        m_scanner.syntaxError(1);
        skip();
    } else if (cls() == SC_END) {
        // no position and no log line for this one
        FrontEndContext &context = m_scanner.context();
        context.postMessage(1, plat::LoadString(5178));
        ++context.errors;
    }
}

void LadderFrontEnd::ifSentence()
{
    m_multiBit = false;
    next();
    bool ok = true;
    // A NOP in place of the condition means there is nothing to evaluate, so expression() is not
    // called.
    if (cls() == SC_NOP) {
        next();
    } else {
        // While this is set, target() accepts only a TO that stores a comparison's bit.
        m_inCondition = true;
        // For the example below, expression() stops at the first q with the bracket still open.
        // The inner loop takes M0.1, the closing bracket is consumed, and expression(true) carries
        // on behind it. The q before A0.1 then stands at depth 0, which ends the loop and leaves
        // that target to executivePart().
        ok = expression(false);
        // A comparison in brackets may assign its result: w ( MW1 > @5 q M0.1 ) q A0.1
        while (ok && cls() == SC_TO && m_comparison && m_depth > 0) {
            while (ok && cls() == SC_TO) {
                const Target t = target(false);
                if (t != Target::Ok) {
                    if (t == Target::Failed)
                        m_scanner.syntaxError(23);
                    skip();
                    ok = false;
                }
            }
            if (ok && cls() == SC_CLOSE) {
                ok = closeBracket();
                if (ok) {
                    next();
                    ok = postfixAfterTargets();
                }
                if (!ok) {
                    m_depth = 0;
                    skip();
                }
            }
            if (ok)
                ok = expression(true);
        }
        // Cleared on the error path too, because the statements that follow have their own target
        // rules.
        m_inCondition = false;
        if (ok && m_depth != 0) {
            m_scanner.syntaxError(21);
            skip();
            ok = false;
        }
        // A rung needs a single bit, and a word gives one only through a comparison. ok stays
        // true, so the executive part is still checked after this error.
        if (ok && m_multiBit && !m_comparison)
            m_scanner.syntaxError(9);
    }
    if (!ok)
        return;
    // The executive part follows at once, without THEN.
    if (cls() == SC_NOP) {
        // A NOP is the whole executive part; any statement behind it is error 26.
        next();
        if (!isNetworkEnd()) {
            m_scanner.syntaxError(26);
            skipPast();
        }
        return;
    }
    executivePart();
    // statement() can end the loop before the network does, so whatever is left over is reported
    // here.
    if (!isNetworkEnd()) {
        m_scanner.syntaxError(26);
        skipPast();
    }
}

// --- Executive part ----------------------------------------------------------------------------

void LadderFrontEnd::executivePart()
{
    // A condition must act on something: a network that ends right after it is error 16.
    if (isNetworkEnd()) {
        m_scanner.frontEndError(16);
        return;
    }
    while (!isNetworkEnd()) {
        if (!statement())
            return;
    }
}

// One operation; false when the executive part ends here (after a jump or an error).
bool LadderFrontEnd::statement()
{
    switch (cls()) {
    case SC_THEN:
        return misplacedThen();
    case SC_TO: {
        // A load block with a word target leaves m_multiBit set, and target() would then refuse a
        // following one-bit TO with error 24.
        m_multiBit = false;
        m_comparison = false;
        const Target t = target(true);
        // Failed means nothing has been reported yet, so the caller issues 23; Reported means
        // target() has already given its own message.
        if (t != Target::Ok) {
            if (t == Target::Failed)
                m_scanner.syntaxError(23);
            skip();
            return false;
        }
        return true;
    }
    case SC_CMP:
    case SC_CFM:
        return moduleCall();
    case SC_JMP:
        return jump();
    case SC_SET:
        return setStatement();
    case SC_RESET:
        return resetStatement();
    case SC_LOAD:
        // loadStatement() expects the opening bracket as current token, whereas setStatement()
        // steps over its keyword itself.
        next();
        return loadStatement();
    case SC_INC:
    case SC_DEC:
        return incDec(false);
    default:
        m_scanner.syntaxError(24);
        skip();
        return false;
    }
}

bool LadderFrontEnd::setStatement()
{
    next();
    const int c = cls();
    // The range test depends on the order of the SC_ codes: a code inserted between SC_TIMER and
    // SC_PROGRAM would be accepted here.
    if (c != SC_FLAG && c != SC_OUTPUT && !(c >= SC_TIMER && c <= SC_PROGRAM)) {
        m_scanner.syntaxError(7);
        skip();
        return false;
    }
    next();
    // Only timers and counters can take a preset, and it is optional; without WITH the statement
    // is already complete.
    if ((c != SC_TIMER && c != SC_COUNTER) || cls() != SC_WITH)
        return true;
    if (c == SC_COUNTER) {
        // a counter's preset: one word operand, constant or quote
        next();
        const int preset = cls();
        const bool word = (preset >= SC_O_WORD && preset <= SC_FLAG_WORD) || (preset >= SC_F_WORD && preset <= SC_Y)
            || preset == SC_QUOTE;
        if (!word) {
            m_scanner.syntaxError(7);
            skip();
            return false;
        }
        next();
        return true;
    }
    // next() scans the preset, so the scanner has to know beforehand that a time value may come;
    // the switch goes off again at once so that later tokens are read normally.
    m_scanner.setTimeValueWanted(true);
    next();
    m_scanner.setTimeValueWanted(false);
    // The preset is a time value or a word operand; nothing else can be started with.
    const int preset = cls();
    const bool word = (preset >= SC_O_WORD && preset <= SC_FLAG_WORD) || (preset >= SC_F_WORD && preset <= SC_Y);
    // Two cases fail: a time value that checkTimeValue() rejects, and a token that is neither a
    // time value nor a word operand. Unlike a counter, a timer takes no SC_QUOTE.
    if ((preset == SC_TIME && !checkTimeValue(m_scanner.token())) || (preset != SC_TIME && !word)) {
        m_scanner.frontEndError(18);
        skip();
        return false;
    }
    next();
    return true;
}

// l ( expression targets ): the ladder's word operation.
bool LadderFrontEnd::loadStatement()
{
    if (cls() != SC_OPEN) {
        m_scanner.syntaxError(24);
        skip();
        return false;
    }
    next();
    ++m_depth; // the block's own bracket
    m_brackets[m_depth] = Bracket();
    // Brackets inside the expression must be balanced before the first target, so the depth is
    // compared with this value afterwards.
    const int blockDepth = m_depth;
    if (!expression(false))
        return false;
    if (m_depth != blockDepth || (cls() != SC_TO && cls() != SC_SHIFT)) {
        // Unbalanced brackets give 21; a balanced expression without any target gives 11.
        m_scanner.syntaxError(m_depth != blockDepth ? 21 : 11);
        skip();
        return false;
    }
    while (cls() == SC_TO || cls() == SC_SHIFT) {
        const Target t = target(false);
        if (t != Target::Ok) {
            if (t == Target::Failed)
                m_scanner.syntaxError(23);
            skip();
            return false;
        }
    }
    // A word function is allowed between two targets, but not after the last one, where no target
    // would receive its result.
    if (cls() != SC_CLOSE || m_wordFunctionAfterTarget) {
        m_scanner.syntaxError(24);
        skip();
        return false;
    }
    --m_depth;
    next();
    return true;
}

// rungOutput: TO at statement level, which assigns the rung's result (one bit, optionally
// negated with N) or, after a word operation, a word.
LadderFrontEnd::Target LadderFrontEnd::target(bool rungOutput)
{
    // Taken before next() moves on, because TO and SHIFT accept different operands: words, timers,
    // counters and programs are open to TO only.
    const bool isTo = cls() == SC_TO;
    next();
    int c = cls();
    if (rungOutput && c == SC_N) {
        next();
        c = cls();
        const bool oneBit = c == SC_FLAG || c == SC_OUTPUT || (c >= SC_TIMER && c <= SC_PROGRAM);
        if (!oneBit)
            return Target::Failed;
        next();
        return Target::Ok;
    }
    const bool wordTarget = (c >= SC_O_WORD && c <= SC_REGISTER) || c == SC_OUTPUT_WORD
        || (c >= SC_TIMER_PRESET && c <= SC_FLAG_WORD) || (c >= SC_F_WORD && c <= SC_Y);
    // A rung's result is one bit: the back end has no code for TO a word outside a word operation.
    if (rungOutput && wordTarget)
        return Target::Failed;
    if (isTo && wordTarget) {
        // A word can be stored only from a word expression; a one-bit result gives 14, and a
        // comparison, which yields a bit, gives 24.
        if (!m_multiBit) {
            m_scanner.syntaxError(14);
            return Target::Reported;
        }
        if (m_comparison) {
            m_scanner.syntaxError(24);
            return Target::Reported;
        }
        next();
        // Each word target starts afresh, so the flag tells only about functions behind the latest
        // one.
        m_wordFunctionAfterTarget = false;
        while (!rungOutput && isWordFunction(cls())) {
            next();
            m_wordFunctionAfterTarget = true;
        }
        return Target::Ok;
    }
    bool oneBit = c == SC_FLAG || c == SC_OUTPUT || (isTo && c >= SC_TIMER && c <= SC_PROGRAM);
    // Inside a condition a one-bit target is valid only as the TO of a comparison.
    if (m_inCondition && (!isTo || !m_comparison))
        oneBit = false;
    if (!oneBit)
        return Target::Failed;
    // The reverse of the word case: a word that was not compared cannot go into one bit.
    if (m_multiBit && !m_comparison) {
        m_scanner.syntaxError(24);
        return Target::Reported;
    }
    next();
    return Target::Ok;
}

// Closing brackets after the targets of a comparison.
bool LadderFrontEnd::postfixAfterTargets()
{
    // The caller has consumed the first bracket; this loop takes further ones and stops on the
    // first other token, which expression(true) then reads.
    while (cls() == SC_CLOSE) {
        if (!closeBracket())
            return false;
        next();
    }
    return true;
}

// --- The ladder chain ----------------------------------------------------------------------------

namespace {

// Error positions, cross-reference lines and the operand rules follow the scanner context's
// ladder flag, which the driver sets for this chain before pass 1.
void ladderPass2(StlScanner &scanner, const std::string &tokenPath, const std::string &xrefPath)
{
    // A new front end for every run, so no checker state survives from one compile to the next.
    LadderFrontEnd(scanner).run(tokenPath, xrefPath);
}

} // namespace

void UseLadderChain(StlCompileDriver &driver)
{
    driver.setLadderChain(&ladderPass2, &CompileToObject2);
}

StlCompileDriver &LadderCompileChain()
{
    // Built on the first call and kept until the program ends; the second static installs the
    // ladder functions exactly once, after the driver exists.
    static StlCompileDriver chain;
    static const bool ready = [] {
        UseLadderChain(chain);
        return true;
    }();
    (void)ready;
    return chain;
}

int StartLadderCompile(const char *projectFolder, const char *moduleName)
{
    return LadderCompileChain().start(projectFolder, moduleName);
}

int IsLadderCompilerBusy()
{
    // Asks the same driver that StartLadderCompile() started, as does the error count below.
    return LadderCompileChain().busy() ? 1 : 0;
}

int GetLadderCompileErrors()
{
    return LadderCompileChain().errors();
}
