#pragma once
// Pass 2 of the statement-list front end: a recursive-descent check of the program's structure,
// sentence by sentence, that numbers the steps and, through the scanner, writes the token file
// and the cross-reference file. It builds no tree; its job is to report every error at its line,
// recover at the next sentence and go on. A program it accepts is one the back end's grammar
// accepts.

#include <string>

class StlScanner;

class StlParser
{
public:
    static constexpr int kMaxDepth = 16;

    // isCfm: the module is a CFM module (no steps allowed).
    StlParser(StlScanner &scanner, bool isCfm) : m_scanner(scanner), m_isCfm(isCfm) {}

    // Opens the token file and the cross-reference file of the scanner's context (one error,
    // nothing reported, when either cannot be opened) and checks the whole program.
    void run(const std::string &tokenPath, const std::string &xrefPath);
    // The same over files the context already holds open.
    void check();

private:
    enum class Target { Ok, Failed, Reported };

    struct Bracket
    {
        bool multiBit = false;
        bool comparison = false;
        bool arithmetic = false;
        bool logic = false;
    };

    int cls() const;
    int next();
    // Recovery at the next sentence start: skip() keeps a current token that starts one,
    // skipPast() passes over the current token first (an error about that token).
    void skip();
    void skipPast();
    bool isSentenceEnd() const;

    void step();
    void ifSentence();
    void afterCondition();
    void thenPart();
    void executivePart();
    bool statement();
    bool setStatement();
    bool loadStatement();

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
    Target target();
    bool checkTimeValue(const char *text) const;

    StlScanner &m_scanner;
    bool m_isCfm = false;

    bool m_stepProgram = false;
    int m_stepCounter = 0;
    int m_depth = 0;
    Bracket m_brackets[kMaxDepth + 1];
    bool m_multiBit = false;
    bool m_comparison = false;
    bool m_multiBitInBrackets = false;
    bool m_negation = false;
    bool m_inCondition = false;
    bool m_wordFunctionAfterTarget = false;
};
