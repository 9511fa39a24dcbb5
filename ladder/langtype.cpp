/*
 * Decides which data types are compatible and creates and copies the type objects; for some kinds
 * a check hands the question to the other type or to the type it refers to.
 */
#include "ladder/langtype.h"

namespace ladder {

Type *Type::Clone() const
{
    Type *copy = CreateElementaryType(m_kind);
    // A kind without a class of its own becomes a plain Type, so its copy keeps the kind and the
    // value but no overrides.
    if (!copy)
        copy = new Type(m_kind);
    copy->SetValue(m_value);
    return copy;
}

bool SimpleType::IsCompatible(const Type &other) const
{
    if (other.GetKind() == 13) {
        const Type *referred = other.GetReferredType();
        return referred && IsCompatible(*referred);
    }
    return other.GetKind() == GetKind();
}

bool BoolType::IsCompatible(const Type &other) const
{
    if (other.GetKind() == 0)
        return true;
    // For kind 12 the other type's own override decides.
    if (other.GetKind() == 12)
        return other.IsCompatible(*this);
    return false;
}

bool WordType::IsCompatible(const Type &other) const
{
    switch (other.GetKind()) {
    case 1: case 3: case 4: case 5: case 6: case 10: case 16: case 17: case 22: case 26: case 27: case 28:
        return true;
    case 12:
        return other.IsCompatible(*this);
    default:
        return false;
    }
}

Type *CreateElementaryType(int code)
{
    switch (code) {
    case 0: return new BoolType();
    case 3: return new WordType();
    default: return nullptr;
    }
}

} // namespace ladder
