#pragma once
// The signature of a called module as the box elements use it: its kind and its named inputs and
// outputs. The language model reads them from the module information files.

#include <string>
#include <vector>

namespace ladder {

struct ModuleSignature
{
    enum Kind { Program = 25, Function = 26, FunctionBlock = 27 };
    struct Pin
    {
        std::string name;
        int typeCode = 0; // type code of the pin's type (8 and 13 are not numbered)
        int varClass = 1; // 1 input, 2 output, 3 input-output
    };

    int kind = Function;
    std::vector<Pin> inputs;
    std::vector<Pin> outputs;
};

// A module's signature changed (old none when it is new).
struct SignatureChange
{
    std::string moduleName;
    const ModuleSignature *oldSignature = nullptr;
    const ModuleSignature *newSignature = nullptr;
};

} // namespace ladder
