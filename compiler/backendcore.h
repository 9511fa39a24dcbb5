#pragma once
// What the two back ends share around their grammars: the compile state, the object module and the
// token-file lexer with its reports, the tree builders the rule actions call, and the run of one
// compile (parse, write the module, every fatal error or exception counted) over a token file or
// a token text in memory. Each back end adds its grammar's parser and its code generator.

#include "compiler/compilestate.h"
#include "compiler/objectmodule.h"
#include "compiler/tokenfile.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BackEndCore : public TokenLexerReporter
{
public:
    ~BackEndCore() override = default;

    TokenFileLexer &lexer() { return m_lexer; }
    CompileState &state() { return m_state; }

    // For the rule actions.
    TreeNode *leaf(const char *text, int number, int sub) { return m_state.NewLeafNode(text, number, sub); }
    TreeNode *op(int kind, TreeNode *left, TreeNode *right) { return m_state.NewOperatorNode(kind, left, right); }
    // Null-safe: a binary node with one null child is the other child.
    TreeNode *opSafe(int kind, TreeNode *left, TreeNode *right);
    // The parser's next token, its value in tok and no tree yet in node.
    int nextToken(TreeNode *&node, TokenValue &tok);
    void syntaxError(const char *message);

    // TokenLexerReporter
    void unknownCharacter(const char *text) override;
    void fatalUnknownOperation() override;
    void lexerFailure(const char *text) override;

    // Parses and compiles what the lexer was started on; the module's bytes, empty when errors
    // were counted. Fatal errors and every other exception end here as one more counted error.
    std::vector<uint8_t> compileModule();

protected:
    BackEndCore(const char *compilerName, FILE *log, bool mode32, const std::string &moduleName);

    // 0 when the grammar accepted the input, 1 when parsing stopped.
    virtual int parse() = 0;
    // The object module's bytes once the program is compiled without errors.
    virtual std::vector<uint8_t> writeModule() = 0;

    CompileState m_state;
    ObjectModule m_object;
    TokenFileLexer m_lexer;
};

// True for the one controller type that gets 32-bit code (WRV4).
bool IsMode32Target(const char *target);

// Makes a back end that writes its log to the given stream.
using BackEndFactory = std::function<std::unique_ptr<BackEndCore>(FILE *log)>;

// One compile from the rewound token stream (none: an empty program) into the object module at
// path, which is written only when no error was counted and otherwise removed. A path that
// cannot be opened is reported and counts one error. Returns the error count.
int CompileToObjectFile(FILE *log, FILE *tokens, const std::string &path, const BackEndFactory &makeBackEnd);

// Writes a compiled module (empty with errors) to its open object file and closes it; a module
// that does not reach the disk counts as an error and leaves no file. Returns the error count.
int FinishObjectFile(CompileState &state, const std::vector<uint8_t> &bytes, FILE *out, const std::string &path);

// The same compile over token-file text in memory, without files (tests, fuzzing, benchmarks).
struct BackEndResult
{
    int errors = 0;
    std::vector<uint8_t> module; // the object module's bytes, empty with errors
    std::string log;             // what went to the compiler log
};
BackEndResult CompileTokenTextWith(const std::string &tokens, const BackEndFactory &makeBackEnd);
