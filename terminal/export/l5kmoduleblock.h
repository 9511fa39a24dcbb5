#pragma once
// The MODULE ... END_MODULE blocks of an L5K file that can stand for the terminal: generic
// Ethernet modules (Vendor 1, ProductType 0, ProductCode 18).

#include "terminal/export/l5kmodule.h"

#include <string>
#include <vector>

struct L5kModuleBlock
{
    const std::vector<std::string> *lines = nullptr; // not owned
    int moduleLine = -1;
    int endLine = -1;
    L5kModule module;
};

// True when a candidate block begins at or after start; start then holds its MODULE line and end
// its END_MODULE line. end is -1 when nothing is found.
bool FindL5KModuleBlock(const std::vector<std::string> &lines, int &start, int &end);
std::vector<L5kModuleBlock> CollectL5KModuleBlocks(const std::vector<std::string> &lines);
