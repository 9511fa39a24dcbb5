#include "compiler/stlbackend.h"

#include "stlgrammar.h"

#include <cstring>

StlBackEnd::StlBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName)
    : m_state("VJQCompiler", log, moduleName.c_str()),
      m_gen(m_state, m_object, projectFolder, moduleName),
      m_lexer(this)
{
    m_state.setMode32(mode32);
}

TreeNode *StlBackEnd::opSafe(int kind, TreeNode *left, TreeNode *right)
{
    if (!left)
        return right;
    if (!right)
        return left;
    return op(kind, left, right);
}

int StlBackEnd::nextToken(void *value)
{
    int token = m_lexer.next();
    m_state.setLine(m_lexer.line());
    if (token == kTokenLexerFailure)
        throw CompileAbort{0}; // the reporter has said why
    if (token < 0)
        token = 0;
    auto *out = static_cast<StlValue *>(value);
    out->node = nullptr;
    out->tok = m_lexer.value();
    return token;
}

void StlBackEnd::syntaxError(const char *message)
{
    // The generated parser says "memory exhausted" when its 150 states are used up.
    if (std::strcmp(message, "memory exhausted") == 0)
        m_state.ReportSyntaxError("Parser stack overflow");
    else
        m_state.ReportSyntaxError("Syntax error");
}

void StlBackEnd::unknownCharacter(const char *)
{
    m_state.setLine(m_lexer.line());
    m_state.ReportSyntaxError("Unknown operation ");
}

void StlBackEnd::fatalUnknownOperation()
{
    m_state.setLine(m_lexer.line());
    m_state.CompilerFatalError(6);
}

void StlBackEnd::lexerFailure(const char *text)
{
    m_state.setLine(m_lexer.line());
    m_state.FatalText(text);
}
