#pragma once
// Code of a ladder program: the module frame with the network status bits, one network at a time
// (its power flow, the rising-edge guard of its statements, its status bit), the statements of a
// rung body, presets, jumps to network labels and module calls. Statements run in parallel: each
// one sees the rung's result of logic operation and acts on it.

#include "compiler/codegen.h"

#include <vector>

class LadderCodeGen : public CodeGen
{
public:
    LadderCodeGen(CompileState &state, ObjectModule &object, const std::string &projectFolder,
                  const std::string &moduleName);

    // One network's tree ('#' with a label, or '!'(rung head, rung body)); freed here.
    void CompileNetwork(TreeNode *network);
    // After parsing without errors: end of program, end of cycle, epilogue, header; the whole file.
    std::vector<uint8_t> WriteObjectModule();
    int networks() const { return m_networkCounter; }

private:
    void EmitPrologue();
    void EmitNetwork(TreeNode *network);
    void EmitStatement(TreeNode *node);
    uint16_t OpenEdgeGuard();
    void closeGuard(uint16_t skip) { m_s.PatchJump(m_s.pos(), skip); }
    void statusByte(uint8_t op, uint8_t modrm); // op byte es:[di+n/8] of this network's status bit
    void EmitCounterPreset(TreeNode *counter, TreeNode *preset);
    void EmitTimerPreset(TreeNode *timer, TreeNode *preset);
    void EmitJump(int label);
    void EmitModuleCall(TreeNode *call);

    int m_networkCounter = 0;
    bool m_edge = false;
    bool m_prologueEmitted = false;
};
