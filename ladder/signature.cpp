/*
 * Collects a module's variables in numbered classes and derives from them the pins its box shows.
 * AddVariable files a definition under its class and its name, then rebuilds the view through the
 * input and output getters. Class 3 belongs to both sides: it follows class 1 among the inputs and
 * class 2 among the outputs, so one index runs across two lists.
 */
#include "ladder/signature.h"

#include "ladder/ladderstring.h"

namespace ladder {

Signature::Signature(int kind, const char *name)
    : m_name(name ? name : "")
    , m_kind(kind)
{
    UppercaseName(m_name);
    m_view.kind = kind;
}

VarDefinition *Signature::AddVariable(const char *name, char classCharacter, Type *type)
{
    if (classCharacter == '(')
        classCharacter = '#';
    // '#' is 35 and gives class 0, '%' is 37 and gives 2. '(' was turned into '#' above, so it
    // gives 0 as well.
    const int cls = classCharacter - 35;
    if (cls < 0 || cls > 5 || !name)
        return nullptr;
    std::vector<VarDefinition *> &items = m_classes[cls];
    // Capacity goes 16, 32, 64 by explicit reserves, so GetClassCapacity does not depend on the
    // library's own growth rule.
    if (items.capacity() == 0)
        items.reserve(16);
    else if (items.size() == items.capacity())
        items.reserve(items.capacity() * 2);
    // A name may occur once across all classes; a duplicate is refused before anything is
    // allocated.
    if (m_names.Find(name))
        return nullptr;
    auto *definition = new VarDefinition(type);
    if (cls == 4)
        definition->SetFlag(0x100000, true);
    else
        definition->SetClass(cls);
    m_names.Insert(name, definition);
    items.push_back(definition);
    if (type && type->GetKind() == 13)
        definition->SetFlag(0x400, true);
    // The box view: inputs then inputs-outputs, outputs then inputs-outputs.
    m_view.inputs.clear();
    m_view.outputs.clear();
    auto pin = [](const VarDefinition *v) {
        return ModuleSignature::Pin{v->GetName(), v->GetType() ? v->GetType()->GetKind() : 0, v->GetFlags() & 3};
    };
    // The view is rebuilt whole because a new class 1 variable goes before the class 3 ones
    // already listed.
    for (int i = 0; i < GetInputCount(); ++i)
        m_view.inputs.push_back(pin(GetInput(i)));
    for (int i = 0; i < GetOutputCount(); ++i)
        m_view.outputs.push_back(pin(GetOutput(i)));
    return definition;
}

int Signature::GetClassCount(int cls) const
{
    return cls >= 0 && cls < 6 ? static_cast<int>(m_classes[cls].size()) : 0;
}

int Signature::GetClassCapacity(int cls) const
{
    return cls >= 0 && cls < 6 ? static_cast<int>(m_classes[cls].capacity()) : 0;
}

int Signature::GetInputCount() const
{
    return GetClassCount(1) + GetClassCount(3);
}

int Signature::GetOutputCount() const
{
    return GetClassCount(2) + GetClassCount(3);
}

VarDefinition *Signature::GetInput(int i) const
{
    if (i < 0 || i >= GetInputCount())
        return nullptr;
    // With two class 1 variables and one of class 3, index 2 gives the first entry of class 3.
    return i < GetClassCount(1) ? m_classes[1][static_cast<size_t>(i)]
                                : m_classes[3][static_cast<size_t>(i - GetClassCount(1))];
}

VarDefinition *Signature::GetOutput(int i) const
{
    if (i < 0 || i >= GetOutputCount())
        return nullptr;
    return i < GetClassCount(2) ? m_classes[2][static_cast<size_t>(i)]
                                : m_classes[3][static_cast<size_t>(i - GetClassCount(2))];
}

} // namespace ladder
