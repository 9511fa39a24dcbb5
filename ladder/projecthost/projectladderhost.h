#pragma once
// The ladder library's host on the project model: every operand question goes to the operand
// functions of the open project. The owner record of a ladder document is the address of its
// online flag word.

#include "ladder/ladderhost.h"

class ProjectLadderHost : public ladder::LadderHost
{
public:
    int IsDocumentOnline(intptr_t document) const override;
    int HostParseOperand(std::string_view canonical, std::string *display, int *word, int *bit, int *subBit,
                         int *type) const override;
    int HostNormalizeOperand(std::string_view text, std::string *canonical) const override;
    int IsWordOperand(std::string_view text) const override;
    int IsKnownOperand(std::string_view text) const override;
    int GetOperandComment(std::string_view text, std::string *out) const override;
    std::string KeywordToDisplay(std::string_view internal) const override;
    std::string KeywordFromDisplay(std::string_view display) const override;
    std::string LoadTempString(int id) const override;
    std::string GetLabelText() const override;
    std::string ConstantMnemonic() const override;
    void OpenOperandDefinition(std::string_view text) const override;
    // The typed text becomes the allocation list's form; a missing entry is offered for creation.
    int AllocateOperandInEdit(ladder::SymbolRequest &request) const override;
    int AllocateOperandInEditStr(ladder::SymbolRequest &request) const override;
    int GetModuleInfoFile(std::string_view text, std::string *path, std::string *comment) const override;
    std::string GetResourceLanguageCode() const override;
    std::string FormatInputParamLine(int n, std::string_view text) const override;
    std::string FormatOutputParamLine(int n, std::string_view text) const override;
};

// Installs one process-wide project host for the ladder library.
void InstallProjectLadderHost();
