/*
 * Walks the token stream once, forwards, and judges each sentence by the current token class and a
 * few flags about the expression just read. check() rewinds the scanner for pass 2 and dispatches
 * on the sentence's first keyword to step(), ifSentence() or thenPart(); the latter two lead
 * through executivePart() to one handler per operation. A handler that succeeds leaves the scanner
 * on the first token it did not use. After an error the scanner is moved to a sentence start, and
 * the loop in check() carries on.
 */
#include "compiler/stlparser.h"

#include "compiler/stlscanner.h"

#include <cstring>

// THEN is not among these: inside an executive part it reaches statement(), which treats it as
// misplaced.
bool StlParser::isSentenceEnd() const
{
    const int c = cls();
    return c == SC_STEP || c == SC_IF || c == SC_OTHRW || c == SC_END;
}

// --- Program -----------------------------------------------------------------------------------

void StlParser::check()
{
    m_scanner.beginPass2();
    m_stepProgram = false;
    m_stepCounter = 0;
    m_depth = 0;
    for (Bracket &b : m_brackets)
        b = Bracket();
    m_multiBit = m_comparison = m_multiBitInBrackets = m_negation = false;
    m_inCondition = m_wordFunctionAfterTarget = false;

    next();
    if (cls() == SC_END) {
        m_scanner.frontEndError(15);
        return;
    }
    const int first = cls();
    if (first != SC_STEP && first != SC_IF && first != SC_THEN && first != SC_OTHRW) {
        // A program of one executive part without condition.
        executivePart();
        if (cls() != SC_END)
            m_scanner.syntaxError(29);
        return;
    }
    // The first token settles this for the whole program: one that opens with IF gets error 22 at
    // any later STEP.
    m_stepProgram = first == SC_STEP;
    while (cls() != SC_END) {
        switch (cls()) {
        case SC_STEP:
            step();
            break;
        case SC_IF:
            ifSentence();
            break;
        case SC_THEN:
            thenPart();
            // A THEN without IF has no OTHRW part, so OTHRW is refused here although it ends the
            // executive part. It starts a sentence itself, hence skipPast(), which leaves it
            // behind.
            if (cls() != SC_STEP && cls() != SC_IF && cls() != SC_END) {
                m_scanner.syntaxError(27);
                skipPast();
            }
            break;
        default:
            m_scanner.syntaxError(13);
            skipPast();
            break;
        }
        // An unclosed bracket is reported and the depth cleared, or the next sentence would
        // inherit it.
        if (m_depth != 0) {
            m_scanner.syntaxError(21);
            m_depth = 0;
        }
    }
}

// Writes the step's number in place of its label, because the scanner holds back STEP tokens.
// Numbers count up in source order, as the label table of pass 1 does: the second step becomes
// "#2", and a jump to its label is written as 2.
void StlParser::step()
{
    if (m_isCfm)
        m_scanner.frontEndError(30);
    if (!m_stepProgram) {
        m_scanner.syntaxError(22);
        skipPast();
        return;
    }
    ++m_stepCounter;
    m_scanner.writeToken("#" + std::to_string(m_stepCounter));
    next();
    if (cls() == SC_STEP) {
        m_scanner.syntaxError(1);
        skip();
    } else if (cls() == SC_END) {
        m_scanner.frontEndError(41);
    }
}

// Each failure clears ok but still ends in afterCondition(), so the THEN and OTHRW parts of a
// sentence with a bad condition are checked too.
void StlParser::ifSentence()
{
    m_multiBit = false;
    next();
    if (cls() == SC_NOP) {
        next();
        if (cls() != SC_THEN) {
            m_scanner.syntaxError(10);
            skip();
        }
        afterCondition();
        return;
    }
    if (cls() == SC_LOAD)
        next();
    // Tells target() to accept only one-bit targets after a comparison; it must be off again
    // before the THEN part is read, where word targets are legal.
    m_inCondition = true;
    bool ok = expression(false);
    if (ok && m_depth != 0) {
        m_scanner.syntaxError(21);
        skip();
        ok = false;
    }
    // Targets inside a condition are one-bit results of a comparison (the grammar has no others).
    while (ok && (cls() == SC_TO || cls() == SC_SHIFT)) {
        const Target t = target();
        if (t != Target::Ok) {
            if (t == Target::Failed)
                m_scanner.syntaxError(23);
            skip();
            ok = false;
        }
    }
    m_inCondition = false;
    if (ok && cls() != SC_THEN) {
        m_scanner.syntaxError(10);
        skip();
        ok = false;
    }
    if (ok) {
        if (m_depth != 0) {
            m_scanner.syntaxError(21);
            m_depth = 0;
        }
        // A word value alone is no condition; it takes a comparison to turn it into the one bit
        // that IF tests.
        if (m_multiBit && !m_comparison)
            m_scanner.syntaxError(9);
    }
    afterCondition();
}

// The THEN part of an IF sentence (when the token is THEN) and its OTHRW part; after a condition
// that failed, the recovery may have stopped at either.
void StlParser::afterCondition()
{
    if (cls() == SC_THEN) {
        thenPart();
        const int c = cls();
        if (c != SC_STEP && c != SC_IF && c != SC_OTHRW && c != SC_END) {
            m_scanner.syntaxError(26);
            skipPast();
            return;
        }
    }
    if (cls() != SC_OTHRW)
        return;
    m_multiBit = false;
    next();
    if (cls() == SC_NOP) {
        next();
        if (cls() != SC_STEP && cls() != SC_IF && cls() != SC_END) {
            m_scanner.syntaxError(27);
            skipPast();
        }
        return;
    }
    executivePart();
}

void StlParser::thenPart()
{
    m_multiBit = false;
    next();
    if (cls() == SC_NOP) {
        next();
        if (!isSentenceEnd()) {
            m_scanner.syntaxError(26);
            skipPast();
        }
        return;
    }
    executivePart();
}

// --- Executive part ----------------------------------------------------------------------------

void StlParser::executivePart()
{
    if (isSentenceEnd()) {
        m_scanner.frontEndError(16);
        return;
    }
    while (!isSentenceEnd()) {
        if (!statement())
            return;
    }
}

// One operation; false when the executive part ends here (after a jump or an error).
bool StlParser::statement()
{
    switch (cls()) {
    case SC_THEN:
        return misplacedThen();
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
        next();
        return loadStatement();
    case SC_INC:
    case SC_DEC:
        return incDec(true);
    default:
        m_scanner.syntaxError(24);
        skip();
        return false;
    }
}

bool StlParser::setStatement()
{
    next();
    const int c = cls();
    if (c != SC_FLAG && c != SC_OUTPUT && !(c >= SC_TIMER && c <= SC_PROGRAM)) {
        m_scanner.syntaxError(7);
        skip();
        return false;
    }
    next();
    // c still holds the operand's class, which next() has replaced as the current one. A WITH
    // after anything but a timer is not consumed; statement() then rejects it with error 24.
    if (c != SC_TIMER || cls() != SC_WITH)
        return true;
    // Must be set before next(), because the scanner decides while reading characters whether
    // digits such as 12.5 form one time value.
    m_scanner.setTimeValueWanted(true);
    next();
    m_scanner.setTimeValueWanted(false);
    // The preset is a time value or a word operand; nothing else can be started with.
    const int preset = cls();
    const bool word = (preset >= SC_O_WORD && preset <= SC_FLAG_WORD) || (preset >= SC_F_WORD && preset <= SC_Y)
        || preset == SC_INDEXED;
    if ((preset == SC_TIME && !checkTimeValue(m_scanner.token())) || (preset != SC_TIME && !word)) {
        m_scanner.frontEndError(18);
        skip();
        return false;
    }
    next();
    return true;
}

// Loops over an expression and its targets: a word expression may continue with an operator after
// its targets, and the new result then needs targets of its own.
bool StlParser::loadStatement()
{
    if (!expression(false))
        return false;
    for (;;) {
        if (m_depth != 0) {
            m_scanner.syntaxError(21);
            skip();
            return false;
        }
        if (cls() != SC_TO && cls() != SC_SHIFT) {
            m_scanner.syntaxError(11);
            skip();
            return false;
        }
        while (cls() == SC_TO || cls() == SC_SHIFT) {
            const Target t = target();
            if (t != Target::Ok) {
                if (t == Target::Failed)
                    m_scanner.syntaxError(23);
                skip();
                return false;
            }
        }
        // A word expression with its targets may go on with an operator (the grammar's LoadExpr);
        // one-bit expressions and comparisons end at their targets.
        const int c = cls();
        if (!(isArithmetic(c) || isLogic(c)) || !m_multiBit || m_comparison)
            return true;
        if (m_wordFunctionAfterTarget) {
            m_scanner.syntaxError(24);
            skip();
            return false;
        }
        if (!expression(true))
            return false;
    }
}

// Reported means the message is already out; Failed leaves it to the caller, which adds error 23.
// Callers must keep the two apart, or one mistake is counted twice.
StlParser::Target StlParser::target()
{
    const bool isTo = cls() == SC_TO;
    next();
    const int c = cls();
    const bool wordTarget = (c >= SC_O_WORD && c <= SC_REGISTER) || c == SC_OUTPUT_WORD
        || (c >= SC_TIMER_PRESET && c <= SC_FLAG_WORD) || (c >= SC_F_WORD && c <= SC_Y) || c == SC_INDEXED
        || c == SC_MD || c == SC_AD;
    if (isTo && !m_inCondition && wordTarget) {
        if (!m_multiBit) {
            m_scanner.syntaxError(14);
            return Target::Reported;
        }
        if (m_comparison) {
            m_scanner.syntaxError(24);
            return Target::Reported;
        }
        // The token is the indexed operand's head, such as "EW["; an input word is no target.
        if (c == SC_INDEXED && m_scanner.token()[0] == 'E')
            return Target::Failed;
        next();
        m_wordFunctionAfterTarget = false;
        while (isWordFunction(cls())) {
            next();
            m_wordFunctionAfterTarget = true;
        }
        return Target::Ok;
    }
    // One-bit targets; inside a condition only TO after a comparison.
    bool oneBit = c == SC_FLAG || c == SC_OUTPUT || (isTo && c >= SC_TIMER && c <= SC_PROGRAM);
    // A condition may store its result only by TO, and only once a comparison has made it one bit.
    if (m_inCondition && (!isTo || !m_comparison))
        oneBit = false;
    if (!oneBit)
        return Target::Failed;
    if (m_multiBit && !m_comparison) {
        m_scanner.syntaxError(24);
        return Target::Reported;
    }
    next();
    return Target::Ok;
}

