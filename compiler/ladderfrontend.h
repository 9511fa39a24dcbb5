#pragma once
// The ladder chain's front end: pass 2 over the text form NAME.OUT of a ladder program (networks
// of one IF sentence each, an optional label mark before them), which numbers the labels and,
// through the statement-list scanner, writes the token file and the cross-reference file. Like
// the statement-list pass 2 it reports every error at its line and recovers at the next network.
// Also the ladder compile chain: StartLadderCompile and its busy flag and error count.

#include "compiler/expressionchecker.h"

class StlCompileDriver;

class LadderFrontEnd : public ExpressionChecker
{
public:
    explicit LadderFrontEnd(StlScanner &scanner) : ExpressionChecker(scanner) {}

    void check() override;

private:
    bool isNetworkEnd() const;

    void label();
    void ifSentence();
    void executivePart();
    bool statement();
    bool setStatement();
    bool loadStatement();
    bool postfixAfterTargets();
    Target target(bool rungOutput);

    int m_labelCounter = 0;
};

// The program's one ladder chain (the compile driver run with the text form NAME.OUT, this front
// end, the ladder back end and the ladder chain's messages).
StlCompileDriver &LadderCompileChain();
// Makes a driver (tests, benchmarks) a ladder chain.
void UseLadderChain(StlCompileDriver &driver);
int StartLadderCompile(const char *projectFolder, const char *moduleName);
int IsLadderCompilerBusy();
int GetLadderCompileErrors();
