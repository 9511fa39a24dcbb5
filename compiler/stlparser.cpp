#include "compiler/stlparser.h"

#include "compiler/stlscanner.h"

#include <cstring>

namespace {

bool isOneBit(int c)
{
    return (c >= SC_FLAG && c <= SC_PROGRAM) || c == SC_F_BIT || c == SC_S_BIT;
}

bool isMultiBit(int c)
{
    return (c >= SC_O_WORD && c <= SC_FLAG_WORD) || (c >= SC_F_WORD && c <= SC_Y) || c == SC_INDEXED;
}

bool isWordFunction(int c)
{
    return (c >= SC_SWAP && c <= SC_ROR) || c == SC_BID || c == SC_DEB || c == SC_CPL || c == SC_INV;
}

bool isArithmetic(int c)
{
    return c >= SC_PLUS && c <= SC_DIV;
}

bool isComparison(int c)
{
    return c >= SC_LT && c <= SC_NE;
}

bool isLogic(int c)
{
    return c == SC_AND || c == SC_OR || c == SC_EXOR;
}

} // namespace

int StlParser::cls() const
{
    return m_scanner.tokenClass();
}

int StlParser::next()
{
    return m_scanner.next();
}

void StlParser::skip()
{
    m_scanner.skipToSentence();
    m_depth = 0;
    for (Bracket &b : m_brackets)
        b = Bracket();
}

void StlParser::skipPast()
{
    m_scanner.skipPastToSentence();
    m_depth = 0;
    for (Bracket &b : m_brackets)
        b = Bracket();
}

bool StlParser::isSentenceEnd() const
{
    const int c = cls();
    return c == SC_STEP || c == SC_IF || c == SC_OTHRW || c == SC_END;
}

// --- Program -----------------------------------------------------------------------------------

void StlParser::run(const std::string &tokenPath, const std::string &xrefPath)
{
    FrontEndContext &context = m_scanner.context();
    const bool tokensOpen = context.tokens.open(tokenPath);
    const bool xrefOpen = context.xref.open(xrefPath);
    if (!tokensOpen || !xrefOpen) {
        ++context.errors;
        return;
    }
    check();
}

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
        if (m_depth != 0) {
            m_scanner.syntaxError(21);
            m_depth = 0;
        }
    }
}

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
        m_scanner.syntaxError(12);
        next();
        skip();
        return false;
    case SC_CMP:
    case SC_CFM:
        next();
        while (cls() == SC_WITH) {
            next();
            const int c = cls();
            if (!(c >= SC_O_WORD && c <= SC_FLAG_WORD) && !(c >= SC_F_WORD && c <= SC_Y) && c != SC_QUOTE) {
                m_scanner.syntaxError(7);
                skip();
                return false;
            }
            next();
        }
        return true;
    case SC_JMP:
        m_scanner.setJumpTargetExpected(true);
        next();
        m_scanner.setJumpTargetExpected(false);
        if (cls() != SC_TARGET) {
            m_scanner.syntaxError(8);
            skip();
            return false;
        }
        next();
        return false; // nothing follows a jump in its executive part
    case SC_SET:
        return setStatement();
    case SC_RESET: {
        next();
        const int c = cls();
        if (c != SC_FLAG && c != SC_OUTPUT && !(c >= SC_TIMER && c <= SC_PROGRAM) && c != SC_F_BIT) {
            m_scanner.syntaxError(7);
            skip();
            return false;
        }
        next();
        return true;
    }
    case SC_LOAD:
        next();
        return loadStatement();
    case SC_INC:
    case SC_DEC: {
        m_scanner.setCounterWordsWanted(true);
        next();
        m_scanner.setCounterWordsWanted(false);
        const int c = cls();
        const bool valid = c == SC_COUNTER || (c >= SC_TIMER_WORD && c <= SC_REGISTER) || c == SC_OUTPUT_WORD
            || (c >= SC_TIMER_PRESET && c <= SC_FLAG_WORD) || c == SC_X || c == SC_Y || c == SC_MD || c == SC_AD
            || (c == SC_INDEXED && m_scanner.token()[0] != 'E');
        if (!valid) {
            m_scanner.syntaxError(17);
            skip();
            return false;
        }
        next();
        return true;
    }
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
    if (c != SC_TIMER || cls() != SC_WITH)
        return true;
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

// Digits, optionally a point and digits, as a number of seconds from 0 to 655.35. A point without
// digits on both sides is refused too: the back end reads only that form as a time.
bool StlParser::checkTimeValue(const char *text) const
{
    const char *point = std::strchr(text, '.');
    if (point && std::strchr(point + 1, '.'))
        return false;
    const std::size_t length = std::strlen(text);
    const std::size_t integerDigits = point ? static_cast<std::size_t>(point - text) : length;
    if (integerDigits == 0 || (point && point[1] == '\0'))
        return false;
    // The whole seconds, without leading zeros, compared by their digits.
    std::size_t start = 0;
    while (start < integerDigits && text[start] == '0')
        ++start;
    const std::size_t significant = integerDigits - start;
    if (significant > 3)
        return false;
    int seconds = 0;
    for (std::size_t i = start; i < integerDigits; ++i)
        seconds = seconds * 10 + (text[i] - '0');
    if (seconds < 655)
        return true;
    if (seconds > 655)
        return false;
    // 655: the fraction may not exceed .35.
    const char *fraction = point ? point + 1 : "";
    const int first = fraction[0] ? fraction[0] - '0' : 0;
    const int second = fraction[0] && fraction[1] ? fraction[1] - '0' : 0;
    const int hundredths = first * 10 + second;
    if (hundredths != 35)
        return hundredths < 35;
    for (const char *rest = fraction[0] && fraction[1] ? fraction + 2 : ""; *rest; ++rest)
        if (*rest != '0')
            return false;
    return true;
}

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

// --- Expressions -------------------------------------------------------------------------------

bool StlParser::expression(bool continuing)
{
    if (expressionBody(continuing))
        return true;
    m_depth = 0;
    m_multiBit = false;
    skip();
    return false;
}

bool StlParser::expressionBody(bool continuing)
{
    if (!continuing) {
        for (Bracket &b : m_brackets)
            b = Bracket();
        m_multiBit = false;
        m_comparison = false;
        m_multiBitInBrackets = false;
        if (!firstOperand())
            return false;
    }
    for (;;) {
        const int c = cls();
        if (isArithmetic(c)) {
            if (!m_multiBit) {
                m_scanner.syntaxError(6);
                return false;
            }
            next();
            if (cls() == SC_OPEN) {
                if (!openBracket(true, false))
                    return false;
                next();
                if (!prefix(false))
                    return false;
            }
            if (!multiBitOperand(17))
                return false;
        } else if (isComparison(c)) {
            m_brackets[m_depth].comparison = true;
            if (!m_multiBit) {
                m_scanner.syntaxError(24);
                return false;
            }
            if (m_comparison) {
                m_scanner.syntaxError(19);
                return false;
            }
            if (m_depth == 0)
                m_multiBitInBrackets = false;
            m_comparison = true;
            next();
            if (!prefix(false) || !multiBitOperand(17))
                return false;
        } else if (isLogic(c)) {
            next();
            if (cls() == SC_OPEN) {
                if (m_multiBit) {
                    if (!openBracket(true, false))
                        return false;
                    next();
                    if (!prefix(false) || !multiBitOperand(17))
                        return false;
                } else {
                    if (!openBracket(false, true))
                        return false;
                    next();
                    if (!prefix(false))
                        return false;
                    if (isMultiBit(cls())) {
                        if (!multiBitOperand(7))
                            return false;
                    } else if (!oneBitOperand(7)) {
                        return false;
                    }
                }
            } else if (cls() == SC_N) {
                if (m_multiBit) {
                    m_scanner.syntaxError(24);
                    return false;
                }
                if (!prefix(true))
                    return false;
                if (isMultiBit(cls())) {
                    if (!multiBitOperand(7))
                        return false;
                } else if (!oneBitOperand(16)) {
                    return false;
                }
            } else if (m_multiBit) {
                if (!multiBitOperand(17))
                    return false;
            } else if (!oneBitOperand(16)) {
                return false;
            }
        } else {
            return true;
        }
    }
}

// Opening brackets and N before an operand. A bracket opened after N is a logic bracket (when
// negationMakesLogic or always after N); two N at once are refused.
bool StlParser::prefix(bool negationMakesLogic)
{
    bool lastWasN = false;
    for (;;) {
        if (cls() == SC_N) {
            if (lastWasN) {
                m_scanner.syntaxError(24);
                return false;
            }
            m_negation = true;
            lastWasN = true;
            next();
        } else if (cls() == SC_OPEN) {
            if (!openBracket(false, m_negation || negationMakesLogic))
                return false;
            negationMakesLogic = false;
            lastWasN = false;
            next();
        } else {
            return true;
        }
    }
}

bool StlParser::firstOperand()
{
    m_negation = false;
    if (!prefix(false))
        return false;
    if (isOneBit(cls()))
        return oneBitOperand(25);
    if (isMultiBit(cls()))
        return multiBitOperand(25);
    m_scanner.syntaxError(25);
    return false;
}

bool StlParser::oneBitOperand(int missingError)
{
    if (!isOneBit(cls())) {
        m_scanner.syntaxError(missingError);
        return false;
    }
    m_negation = false;
    return postfix();
}

void StlParser::markMultiBit()
{
    if (!m_multiBit) {
        m_multiBit = true;
        m_comparison = false;
        m_multiBitInBrackets = m_depth > 0;
    }
    m_brackets[m_depth].multiBit = true;
}

bool StlParser::multiBitOperand(int missingError)
{
    if (!isMultiBit(cls())) {
        m_scanner.syntaxError(missingError);
        return false;
    }
    if (m_negation) {
        m_negation = false;
        m_scanner.syntaxError(24);
        return false;
    }
    markMultiBit();
    return postfix();
}

bool StlParser::postfix()
{
    next();
    for (;;) {
        if (isWordFunction(cls())) {
            if (!m_multiBit) {
                m_scanner.syntaxError(6);
                return false;
            }
            next();
        } else if (cls() == SC_CLOSE) {
            if (!closeBracket())
                return false;
            next();
        } else {
            return true;
        }
    }
}

bool StlParser::openBracket(bool arithmetic, bool logic)
{
    if (m_depth >= kMaxDepth) {
        m_scanner.syntaxError(4);
        return false;
    }
    ++m_depth;
    m_brackets[m_depth] = Bracket();
    m_brackets[m_depth].arithmetic = arithmetic;
    m_brackets[m_depth].logic = logic;
    m_negation = false;
    return true;
}

bool StlParser::closeBracket()
{
    if (m_depth == 0) {
        m_scanner.syntaxError(5);
        return false;
    }
    Bracket &level = m_brackets[m_depth];
    if (level.multiBit) {
        if (level.comparison) {
            if (level.arithmetic) {
                m_scanner.syntaxError(24);
                return false;
            }
            m_multiBit = false; // a comparison in brackets is a one-bit result
        } else if (level.logic) {
            m_scanner.syntaxError(20);
            return false;
        } else {
            m_brackets[m_depth - 1].multiBit = true;
        }
    }
    level = Bracket();
    --m_depth;
    return true;
}
