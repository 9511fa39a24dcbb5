#pragma once
// Code of a statement-list program's structure: the module frame (prologue, resume part, end of
// program, end of cycle, epilogue, step table), sentences, steps, statements, jumps and module
// calls. Statements run serially: a sentence's statements run only when its condition holds.

#include "compiler/codegen.h"

class StlCodeGen : public CodeGen
{
public:
    using CodeGen::CodeGen;

    void setHasSteps() { m_hasSteps = true; }
    bool hasSteps() const { return m_hasSteps; }

    // One tree handed over by the grammar: a step '#', a sentence '!' or a single statement.
    void CompileSentence(TreeNode *tree);
    // After parsing without errors: end of program, end of cycle, epilogue, step table, header.
    // Returns the whole object module file.
    std::vector<uint8_t> WriteObjectModule(uint32_t compileTime);
    bool prologueEmitted() const { return m_prologueEmitted; }

private:
    void EmitPrologue();
    void EmitSentence(TreeNode *node);
    void EmitStatement(TreeNode *node);
    void EmitStatementList(TreeNode *list);
    void EmitCondition(TreeNode *condition);
    void GenStep(TreeNode *step);
    void EmitModuleCall(TreeNode *call);
    void EmitJump(int label);
    void stepEntry(int number);

    bool m_prologueEmitted = false;
    bool m_hasSteps = false;
    bool m_firstStepJumpEmitted = false;
    uint16_t m_parkPosition = 0;
};
