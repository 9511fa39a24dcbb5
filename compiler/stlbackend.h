#pragma once
// One compile of back end 1: the statement-list grammar's parser over the token-file lexer, with
// the sentence compiler its rule actions call.

#include "compiler/backendcore.h"
#include "compiler/stlcodegen.h"

#include <string>

class StlBackEnd : public BackEndCore
{
public:
    StlBackEnd(FILE *log, bool mode32, const std::string &projectFolder, const std::string &moduleName);

    // 0 when the input was accepted, 1 when parsing stopped.
    int ParseStatementList();
    // The object module's bytes; empty when errors were counted.
    std::vector<uint8_t> WriteObjectModule(uint32_t compileTime) { return m_gen.WriteObjectModule(compileTime); }

    StlCodeGen &gen() { return m_gen; }
    // For the rule actions.
    void compile(TreeNode *tree) { m_gen.CompileSentence(tree); }

protected:
    int parse() override { return ParseStatementList(); }
    std::vector<uint8_t> writeModule() override;

private:
    StlCodeGen m_gen;
};
