#pragma once
// The ladder chain's front end: pass 2 over the text form NAME.OUT of a ladder program (networks
// of one IF sentence each, an optional label mark before them), which numbers the labels and,
// through the statement-list scanner, writes the token file and the cross-reference file. Like
// the statement-list pass 2 it reports every error at its line and recovers at the next network.
// Also the ladder compile chain: StartLadderCompile and its busy flag and error count.

#include <string>

class StlScanner;
class StlCompileDriver;

class LadderFrontEnd
{
public:
    static constexpr int kMaxDepth = 16;

    explicit LadderFrontEnd(StlScanner &scanner) : m_scanner(scanner) {}

    // Opens the token file and the cross-reference file of the scanner's context (one error,
    // nothing reported, when either cannot be opened) and checks the whole text.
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
    void skip();
    void skipPast();
    bool isNetworkEnd() const;

    void label();
    void ifSentence();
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
    bool postfixAfterTargets();
    bool openBracket(bool arithmetic, bool logic);
    bool closeBracket();
    Target target(bool rungOutput);
    bool checkTimeValue(const char *text) const;

    StlScanner &m_scanner;
    int m_labelCounter = 0;
    int m_depth = 0;
    Bracket m_brackets[kMaxDepth + 1];
    bool m_multiBit = false;
    bool m_comparison = false;
    bool m_multiBitInBrackets = false;
    bool m_negation = false;
    bool m_inCondition = false;
    bool m_wordFunctionAfterTarget = false;
};

// The program's one ladder chain (the compile driver run with the text form NAME.OUT, this front
// end, the ladder back end and the ladder chain's messages).
StlCompileDriver &LadderCompileChain();
// Makes a driver (tests, benchmarks) a ladder chain.
void UseLadderChain(StlCompileDriver &driver);
int StartLadderCompile(const char *projectFolder, const char *moduleName);
int IsLadderCompilerBusy();
int GetLadderCompileErrors();
