#pragma once
// Data types of the language model: the elementary BOOL (kind 0) and WORD (kind 3) types that
// monitoring entries and module parameters carry.

#include "ladder/listelement.h"

#include <string>

namespace ladder {

class Type : public ListElement
{
public:
    explicit Type(int kind) : m_kind(kind) {}

    int GetKind() const { return m_kind; }
    virtual bool IsCompatible(const Type &other) const { return other.GetKind() == m_kind; }
    virtual Type *Clone() const;
    virtual int GetSize() const { return 0; }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    virtual std::string GetTypeName() const { return {}; }
    virtual std::string FormatTypedValue(int) const { return {}; }
    // For a type of kind 13, the type it refers to.
    virtual const Type *GetReferredType() const { return nullptr; }

private:
    int m_kind = 0;
    int m_value = 0;
};

class SimpleType : public Type
{
public:
    explicit SimpleType(int kind) : Type(kind) {}
    bool IsCompatible(const Type &other) const override;
};

class BoolType : public SimpleType
{
public:
    BoolType() : SimpleType(0) {}
    bool IsCompatible(const Type &other) const override;
};

class WordType : public SimpleType
{
public:
    WordType() : SimpleType(3) {}
    bool IsCompatible(const Type &other) const override;
    int GetSize() const override { return 2; }
};

// 0 a new BoolType, 3 a new WordType, any other code null.
Type *CreateElementaryType(int code);

} // namespace ladder
