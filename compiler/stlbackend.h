#pragma once
// One compile of back end 1: the grammar's parser over the token-file lexer, with the tree
// builders and sentence compiler its rule actions call.

#include "compiler/compilestate.h"
#include "compiler/objectmodule.h"
#include "compiler/stlcodegen.h"
#include "compiler/tokenfile.h"

#include <string>

class StlBackEnd : public TokenLexerReporter
{
public:
    StlBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName);

    // 0 when the input was accepted, 1 when parsing stopped.
    int ParseStatementList();
    // The object module's bytes; empty when errors were counted.
    std::vector<uint8_t> WriteObjectModule(uint32_t compileTime) { return m_gen.WriteObjectModule(compileTime); }

    TokenFileLexer &lexer() { return m_lexer; }
    CompileState &state() { return m_state; }
    StlCodeGen &gen() { return m_gen; }

    // For the rule actions.
    TreeNode *leaf(const char *text, int number, int sub) { return m_state.NewLeafNode(text, number, sub); }
    TreeNode *op(int kind, TreeNode *left, TreeNode *right) { return m_state.NewOperatorNode(kind, left, right); }
    // Null-safe: a binary node with one null child is the other child.
    TreeNode *opSafe(int kind, TreeNode *left, TreeNode *right);
    void compile(TreeNode *tree) { m_gen.CompileSentence(tree); }
    int nextToken(void *value);
    void syntaxError(const char *message);

    // TokenLexerReporter
    void unknownCharacter(const char *text) override;
    void fatalUnknownOperation() override;
    void lexerFailure(const char *text) override;

private:
    CompileState m_state;
    ObjectModule m_object;
    StlCodeGen m_gen;
    TokenFileLexer m_lexer;
};
