#pragma once
// Back end of the ladder compiler: the token file of a ladder program's text form in, the object
// module NAME.<target>.OBJ out (16-bit code only; the WRV4 type is refused).

#include "compiler/backendcore.h"
#include "compiler/laddercodegen.h"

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

// The same compile over token-file text in memory (tests, fuzzing, benchmarks).
using LadderBackEndResult = BackEndResult;
LadderBackEndResult CompileLadderTokenText(const std::string &tokens, const char *target,
                                           const char *projectFolder, const char *moduleName);

// One compile of back end 2: the ladder grammar's parser over the token-file lexer.
class LadderBackEnd : public BackEndCore
{
public:
    LadderBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName);

    // 0 when the input was accepted, 1 when parsing stopped.
    int ParseLadderProgram();
    std::vector<uint8_t> WriteObjectModule() { return m_gen.WriteObjectModule(); }

    LadderCodeGen &gen() { return m_gen; }

    // For the rule actions.
    void compile(TreeNode *network);
    // Hands each network's tree to the sink instead of the code generator (grammar tests); the
    // tree is freed afterwards.
    void setTreeSink(std::function<void(const TreeNode *)> sink) { m_treeSink = std::move(sink); }

protected:
    int parse() override { return ParseLadderProgram(); }
    std::vector<uint8_t> writeModule() override { return WriteObjectModule(); }

private:
    LadderCodeGen m_gen;
    std::function<void(const TreeNode *)> m_treeSink;
};
