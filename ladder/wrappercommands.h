#pragma once
// The editing commands that jump and return elements share: both wrap one input and act either on
// the input (index 0) or on themselves.

namespace ladder {

class ExprTree;
struct EditInfo;

// The wrapper's input link and a way to copy the wrapper without its input.
struct WrapperAccess
{
    ExprTree *self = nullptr;
    ExprTree **input = nullptr;
    ExprTree *(*cloneWithoutInput)(const ExprTree *self) = nullptr;
};

int WrapperIsCommandEnabled(int commandId, const EditInfo &info);
// May destroy the wrapper (delete at index ≠ 0); callers return the result at once.
int WrapperExecuteCommand(const WrapperAccess &access, int commandId, EditInfo &info);

} // namespace ladder
