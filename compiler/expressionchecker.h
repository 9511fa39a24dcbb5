#pragma once
// What the statement-list parser and the ladder front end check alike: the token source and the
// recovery at the next sentence, expressions with their brackets, one-bit and multi-bit operands
// and word functions, and time values. Each front end derives from it and adds its own program
// structure, statements and targets, where the two languages differ.

#include <string>

class StlScanner;

class ExpressionChecker
{
public:
    static constexpr int kMaxDepth = 16;

    virtual ~ExpressionChecker() = default;

    // Opens the token file and the cross-reference file of the scanner's context (one error,
    // nothing reported, when either cannot be opened) and checks the whole program.
    void run(const std::string &tokenPath, const std::string &xrefPath);
    // The same over files the context already holds open.
    virtual void check() = 0;

protected:
    explicit ExpressionChecker(StlScanner &scanner) : m_scanner(scanner) {}

    enum class Target { Ok, Failed, Reported };

    struct Bracket
    {
        bool multiBit = false;
        bool comparison = false;
        bool arithmetic = false;
        bool logic = false;
    };

    // Operand groups by token class.
    static bool isOneBit(int c);
    static bool isMultiBit(int c);
    static bool isWordFunction(int c);
    static bool isArithmetic(int c);
    static bool isComparison(int c);
    static bool isLogic(int c);

    int cls() const;
    int next();
    // Recovery at the next sentence start: skip() keeps a current token that starts one,
    // skipPast() passes over the current token first (an error about that token).
    void skip();
    void skipPast();

    // An expression from the current token; on failure it has been reported and skipped.
    bool expression(bool continuing);
    bool expressionBody(bool continuing);
    bool firstOperand();
    bool prefix(bool negationMakesLogic);
    bool multiBitOperand(int missingError);
    bool oneBitOperand(int missingError);
    void markMultiBit();
    bool postfix();
    bool openBracket(bool arithmetic, bool logic);
    bool closeBracket();
    static bool checkTimeValue(const char *text);

    // Statements of an executive part that both languages check alike; false when the executive
    // part ends there (after a jump or an error).
    bool misplacedThen();
    bool moduleCall();
    bool jump();
    bool resetStatement();
    bool incDec(bool doubleAndIndexedWords);

    StlScanner &m_scanner;
    int m_depth = 0;
    Bracket m_brackets[kMaxDepth + 1];
    bool m_multiBit = false;
    bool m_comparison = false;
    bool m_multiBitInBrackets = false;
    bool m_negation = false;
    bool m_inCondition = false;
    bool m_wordFunctionAfterTarget = false;
};
