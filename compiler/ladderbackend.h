#pragma once
// Back end of the ladder compiler: the token file of a ladder program's text form in, the object
// module NAME.<target>.OBJ out (16-bit code only; the WRV4 type is refused).

#include "compiler/compilestate.h"
#include "compiler/laddercodegen.h"
#include "compiler/objectmodule.h"
#include "compiler/tokenfile.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Compiles the token file of one ladder program. The object module is written to
// projectFolder/NAME.<target>.OBJ only when no error was counted, otherwise deleted; sourcePath is
// accepted and not used. Returns the number of errors. Never exits and never throws.
int CompileToObject2(FILE *log, const char *target, FILE *tokens, const char *projectFolder,
                     const char *sourcePath, const char *moduleName);

struct LadderBackEndResult
{
    int errors = 0;
    std::vector<uint8_t> module; // the object module's bytes, empty with errors
    std::string log;             // what went to the compiler log
};
// The same compile over token-file text in memory (tests, fuzzing, benchmarks).
LadderBackEndResult CompileLadderTokenText(const std::string &tokens, const char *target,
                                           const char *projectFolder, const char *moduleName);

// One compile of back end 2: the ladder grammar's parser over the token-file lexer.
class LadderBackEnd : public TokenLexerReporter
{
public:
    LadderBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName);

    // 0 when the input was accepted, 1 when parsing stopped.
    int ParseLadderProgram();
    std::vector<uint8_t> WriteObjectModule() { return m_gen.WriteObjectModule(); }

    TokenFileLexer &lexer() { return m_lexer; }
    CompileState &state() { return m_state; }
    LadderCodeGen &gen() { return m_gen; }

    // For the rule actions.
    TreeNode *leaf(const char *text, int number, int sub) { return m_state.NewLeafNode(text, number, sub); }
    TreeNode *op(int kind, TreeNode *left, TreeNode *right) { return m_state.NewOperatorNode(kind, left, right); }
    // Null-safe: a binary node with one null child is the other child.
    TreeNode *opSafe(int kind, TreeNode *left, TreeNode *right);
    void compile(TreeNode *network);
    // Hands each network's tree to the sink instead of the code generator (grammar tests); the
    // tree is freed afterwards.
    void setTreeSink(std::function<void(const TreeNode *)> sink) { m_treeSink = std::move(sink); }
    int nextToken(void *value);
    void syntaxError(const char *message);

    // TokenLexerReporter
    void unknownCharacter(const char *text) override;
    void fatalUnknownOperation() override;
    void lexerFailure(const char *text) override;

private:
    CompileState m_state;
    ObjectModule m_object;
    LadderCodeGen m_gen;
    TokenFileLexer m_lexer;
    std::function<void(const TreeNode *)> m_treeSink;
};
