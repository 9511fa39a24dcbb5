/*
 * Checks expressions and a few statements token by token, reporting faults to the scanner by
 * number and building no tree. expressionBody alternates operators and operands: prefix takes N
 * and opening brackets before an operand, postfix takes word functions and closing brackets after
 * it. m_multiBit tells whether the value so far is a word or a single bit, and m_brackets keeps
 * the same kind of facts for each depth, with level 0 outside all brackets. Methods work on the
 * current token and leave the first one they do not use for their caller. After a fault the rest
 * of the sentence is skipped and the bracket state cleared.
 */
#include "compiler/expressionchecker.h"

#include "compiler/stlscanner.h"

#include <cstring>

// --- Operand groups ------------------------------------------------------------------------------

bool ExpressionChecker::isOneBit(int c)
{
    // The groups test ranges, so they depend on the order of the SC_ constants; a new class placed
    // inside a range joins that group.
    return (c >= SC_FLAG && c <= SC_PROGRAM) || c == SC_F_BIT || c == SC_S_BIT;
}

bool ExpressionChecker::isMultiBit(int c)
{
    return (c >= SC_O_WORD && c <= SC_FLAG_WORD) || (c >= SC_F_WORD && c <= SC_Y) || c == SC_INDEXED;
}

bool ExpressionChecker::isWordFunction(int c)
{
    return (c >= SC_SWAP && c <= SC_ROR) || c == SC_BID || c == SC_DEB || c == SC_CPL || c == SC_INV;
}

bool ExpressionChecker::isArithmetic(int c)
{
    return c >= SC_PLUS && c <= SC_DIV;
}

bool ExpressionChecker::isComparison(int c)
{
    return c >= SC_LT && c <= SC_NE;
}

bool ExpressionChecker::isLogic(int c)
{
    return c == SC_AND || c == SC_OR || c == SC_EXOR;
}

// --- Tokens and recovery -----------------------------------------------------------------------

int ExpressionChecker::cls() const
{
    return m_scanner.tokenClass();
}

int ExpressionChecker::next()
{
    return m_scanner.next();
}

void ExpressionChecker::skip()
{
    m_scanner.skipToSentence();
    m_depth = 0;
    // Levels are cleared along with the depth, so marks from the broken sentence cannot affect the
    // next one.
    for (Bracket &b : m_brackets)
        b = Bracket();
}

void ExpressionChecker::skipPast()
{
    m_scanner.skipPastToSentence();
    m_depth = 0;
    for (Bracket &b : m_brackets)
        b = Bracket();
}

void ExpressionChecker::run(const std::string &tokenPath, const std::string &xrefPath)
{
    FrontEndContext &context = m_scanner.context();
    // Both files are tried before either result is tested. A failure counts as one error, even
    // when both fail, and check() is not run.
    const bool tokensOpen = context.tokens.open(tokenPath);
    const bool xrefOpen = context.xref.open(xrefPath);
    if (!tokensOpen || !xrefOpen) {
        ++context.errors;
        return;
    }
    check();
}

// Digits, optionally a point and digits, as a number of seconds from 0 to 655.35. A point without
// digits on both sides is refused too: the back end reads only that form as a time.
bool ExpressionChecker::checkTimeValue(const char *text)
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
    // Leading zeros are passed over so that the digit count measures size: "0012" has two
    // significant digits, and "000" has none and counts as 0.
    while (start < integerDigits && text[start] == '0')
        ++start;
    const std::size_t significant = integerDigits - start;
    // Four significant digits already exceed 655, and stopping here keeps the sum below from
    // overflowing on long input.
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
    // A missing digit counts as zero, so "655.3" compares as 30 hundredths and passes, while
    // "655.4" compares as 40 and fails.
    const int first = fraction[0] ? fraction[0] - '0' : 0;
    const int second = fraction[0] && fraction[1] ? fraction[1] - '0' : 0;
    const int hundredths = first * 10 + second;
    if (hundredths != 35)
        return hundredths < 35;
    // At exactly .35 only zeros may follow: "655.350" passes and "655.351" does not.
    for (const char *rest = fraction[0] && fraction[1] ? fraction + 2 : ""; *rest; ++rest)
        if (*rest != '0')
            return false;
    return true;
}

// On failure the input has already been moved on by skip(), so the caller must not skip again for
// the same fault.
bool ExpressionChecker::expression(bool continuing)
{
    if (expressionBody(continuing))
        return true;
    m_depth = 0;
    m_multiBit = false;
    skip();
    return false;
}

bool ExpressionChecker::expressionBody(bool continuing)
{
    // When continuing, the first operand has already been read, and the flags and open brackets
    // from the earlier call stay in force.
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
            // openBracket only records the level; the bracket token itself is passed by the next()
            // after it. An N straight after the operator is not taken here and fails as a missing
            // operand.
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
            // One comparison is allowed per run of word values. In "(a < b) AND (c < d)" with
            // words, the first closing bracket makes the value one-bit, so c starts a new run and
            // markMultiBit clears m_comparison; without brackets the second "<" gives error 19.
            if (m_comparison) {
                m_scanner.syntaxError(19);
                return false;
            }
            if (m_depth == 0)
                m_multiBitInBrackets = false;
            m_comparison = true;
            next();
            // prefix accepts an N here, but multiBitOperand then refuses it with error 24 unless a
            // bracket came between.
            if (!prefix(false) || !multiBitOperand(17))
                return false;
        } else if (isLogic(c)) {
            next();
            if (cls() == SC_OPEN) {
                // The value on the left decides the bracket's kind. After a word, the bracket must
                // yield a word and is marked arithmetic; after a bit, it must yield a bit and is
                // marked logic, though words may be compared inside it.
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
                // Passing true makes a bracket after N a logic bracket, so "N (a < b)" is accepted
                // for words a and b, while "N a" fails in multiBitOperand.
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
            // Any token that is not an operator ends the expression and stays current for the
            // caller.
            return true;
        }
    }
}

// Opening brackets and N before an operand. A bracket opened after N is a logic bracket (when
// negationMakesLogic or always after N); two N at once are refused.
bool ExpressionChecker::prefix(bool negationMakesLogic)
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
            // Only the first bracket after N is a logic one, since openBracket clears m_negation.
            // In "N ((a))" with a word a, the inner bracket passes its word mark outwards and the
            // outer one is refused with error 20.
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

bool ExpressionChecker::firstOperand()
{
    // A pending N from an earlier expression would otherwise make a leading word fail.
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

bool ExpressionChecker::oneBitOperand(int missingError)
{
    if (!isOneBit(cls())) {
        m_scanner.syntaxError(missingError);
        return false;
    }
    // A single bit uses up the N before it, so the next operand starts without one.
    m_negation = false;
    return postfix();
}

void ExpressionChecker::markMultiBit()
{
    // Only the change from bit to word opens a new run; further words in the same run must keep
    // m_comparison, or a second comparison would go unnoticed.
    if (!m_multiBit) {
        m_multiBit = true;
        m_comparison = false;
        m_multiBitInBrackets = m_depth > 0;
    }
    m_brackets[m_depth].multiBit = true;
}

bool ExpressionChecker::multiBitOperand(int missingError)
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

// Entered with the operand still current. Functions and closing brackets may follow in any number,
// but a function after "(a < b)" gives error 6, because closing that bracket turned the value into
// a bit.
bool ExpressionChecker::postfix()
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

bool ExpressionChecker::openBracket(bool arithmetic, bool logic)
{
    // Tested before the increment, so kMaxDepth itself is the highest index used in m_brackets.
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

// A word result without a comparison marks the level outside as a word too, so "((a))" carries the
// mark outwards one bracket at a time. A comparison ends the mark here, and in an arithmetic
// bracket it is refused, since a word is needed there.
bool ExpressionChecker::closeBracket()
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
    // The level is a reference into m_brackets at the current depth, so it is cleared before the
    // depth drops.
    level = Bracket();
    --m_depth;
    return true;
}

// --- Statements both languages have ------------------------------------------------------------

// THEN inside an executive part.
bool ExpressionChecker::misplacedThen()
{
    m_scanner.syntaxError(12);
    // Steps over the THEN first, so skipping starts from the token after it.
    next();
    skip();
    return false;
}

// CMP n or CFM n with its WITH parameters: word operands, constants or a lone quote.
bool ExpressionChecker::moduleCall()
{
    next();
    while (cls() == SC_WITH) {
        next();
        const int c = cls();
        // The ranges are those of isMultiBit, but an indexed word is not accepted as a parameter
        // and a quote is. A call with no WITH at all passes.
        if (!(c >= SC_O_WORD && c <= SC_FLAG_WORD) && !(c >= SC_F_WORD && c <= SC_Y) && c != SC_QUOTE) {
            m_scanner.syntaxError(7);
            skip();
            return false;
        }
        next();
    }
    return true;
}

// JMP and its target; always false: nothing follows a jump in its executive part.
bool ExpressionChecker::jump()
{
    // The flag must be set before the scanner reads the target and dropped before it reads
    // further, so that only this one token is read as a jump target.
    m_scanner.setJumpTargetExpected(true);
    next();
    m_scanner.setJumpTargetExpected(false);
    if (cls() != SC_TARGET) {
        m_scanner.syntaxError(8);
        skip();
        return false;
    }
    next();
    // False is returned for a correct jump as well, so callers cannot take it as a sign of an
    // error.
    return false;
}

bool ExpressionChecker::resetStatement()
{
    next();
    const int c = cls();
    // Accepts only part of the one-bit group: a class that isOneBit allows but this test does not
    // list gives error 7.
    if (c != SC_FLAG && c != SC_OUTPUT && !(c >= SC_TIMER && c <= SC_PROGRAM) && c != SC_F_BIT) {
        m_scanner.syntaxError(7);
        skip();
        return false;
    }
    next();
    return true;
}

// INC or DEC and its word (counters are read as counter words here). Only the statement list has
// double words and indexed words to count.
bool ExpressionChecker::incDec(bool doubleAndIndexedWords)
{
    // The flag covers just this one read, so a counter elsewhere in the sentence keeps its usual
    // class.
    m_scanner.setCounterWordsWanted(true);
    next();
    m_scanner.setCounterWordsWanted(false);
    const int c = cls();
    bool valid = c == SC_COUNTER || (c >= SC_TIMER_WORD && c <= SC_REGISTER) || c == SC_OUTPUT_WORD
        || (c >= SC_TIMER_PRESET && c <= SC_FLAG_WORD) || c == SC_X || c == SC_Y;
    // An indexed word whose text begins with E is still refused, even when indexed words are
    // allowed.
    if (doubleAndIndexedWords)
        valid = valid || c == SC_MD || c == SC_AD || (c == SC_INDEXED && m_scanner.token()[0] != 'E');
    if (!valid) {
        m_scanner.syntaxError(17);
        skip();
        return false;
    }
    next();
    return true;
}
