#pragma once
// Pass 2 of the statement-list front end: a recursive-descent check of the program's structure,
// sentence by sentence, that numbers the steps and, through the scanner, writes the token file
// and the cross-reference file. It builds no tree; its job is to report every error at its line,
// recover at the next sentence and go on. A program it accepts is one the back end's grammar
// accepts.

#include "compiler/expressionchecker.h"

class StlParser : public ExpressionChecker
{
public:
    // isCfm: the module is a CFM module (no steps allowed).
    StlParser(StlScanner &scanner, bool isCfm) : ExpressionChecker(scanner), m_isCfm(isCfm) {}

    void check() override;

private:
    bool isSentenceEnd() const;

    void step();
    void ifSentence();
    void afterCondition();
    void thenPart();
    void executivePart();
    bool statement();
    bool setStatement();
    bool loadStatement();
    Target target();

    bool m_isCfm = false;
    bool m_stepProgram = false;
    int m_stepCounter = 0;
};
