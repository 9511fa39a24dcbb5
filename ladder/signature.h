#pragma once
// The variables of a program organisation unit's interface by variable class ("#" 0, "$" 1
// inputs, "%" 2 outputs, "&" 3 inputs-outputs, "'" 4), with a hash of their names.

#include "ladder/hash.h"
#include "ladder/langtype.h"
#include "ladder/modulesignature.h"

#include <memory>
#include <string>
#include <vector>

namespace ladder {

class VarDefinition : public HashContent
{
public:
    explicit VarDefinition(Type *type) : m_type(type) {}
    ~VarDefinition() override { delete m_type; }

    void SetName(const std::string &name) override { m_name = name; }
    const std::string &GetName() const { return m_name; }
    Type *GetType() const { return m_type; }
    void SetClass(int cls) { m_flags = (m_flags & ~3) | (cls & 3); }
    void SetFlag(int mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
    bool HasFlags(int mask) const { return (m_flags & mask) == mask; }
    int GetFlags() const { return m_flags; }

private:
    std::string m_name;
    Type *m_type = nullptr;
    int m_flags = 0;
};

class Signature
{
public:
    Signature(int kind, const char *name);
    ~Signature() = default;
    Signature(const Signature &) = delete;
    Signature &operator=(const Signature &) = delete;

    // Null for an unknown class character or a name already there (the type is then not taken).
    VarDefinition *AddVariable(const char *name, char classCharacter, Type *type);
    int GetInputCount() const;
    int GetOutputCount() const;
    // Inputs-outputs follow the inputs (and the outputs).
    VarDefinition *GetInput(int i) const;
    VarDefinition *GetOutput(int i) const;
    int GetClassCount(int cls) const;
    int GetClassCapacity(int cls) const;
    int GetKind() const { return m_kind; }
    const std::string &GetName() const { return m_name; }
    // The view the box elements read: kind and named pins.
    const ModuleSignature &GetModuleSignature() const { return m_view; }

private:
    Hash m_names{37};
    std::string m_name;
    int m_kind = 25;
    std::vector<VarDefinition *> m_classes[6];
    ModuleSignature m_view;
};

} // namespace ladder
