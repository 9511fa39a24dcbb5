#pragma once
// Program organisation units of the language model: a named unit with comment, information text
// and an interface that holds the unit's signature and its bitmap.

#include "ladder/laddercanvas.h"
#include "ladder/ladderstring.h"
#include "ladder/listelement.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ladder {

class Signature;

class AnyObject : public ListElement
{
public:
    AnyObject *IsKind(int kind) { return m_kind == kind ? this : nullptr; }
    void SetKind(int kind) { m_kind = kind; }
    int GetKind() const { return m_kind; }

private:
    int m_kind = 1;
};

class NamedObject : public AnyObject
{
public:
    virtual void SetName(std::string_view name) { m_name.Assign(name); }
    const String &GetName() const { return m_name; }

private:
    String m_name;
};

// The bitmap of a module, once loading was tried (none when no bitmap file was found).
struct BitmapHolder
{
    std::optional<LBitmap> bitmap;
    bool tried = false;
    void Reset() { bitmap.reset(); tried = false; }
};

class Interface
{
public:
    Interface() = default;
    ~Interface();
    Interface(const Interface &) = delete;
    Interface &operator=(const Interface &) = delete;

    // Keeps the new signature, loads its bitmap, then destroys the old one.
    void SetSignature(Signature *signature);
    Signature *GetSignature() const { return m_signature; }
    String &GetKindText() { return m_kindText; }
    // "PRG", "FUN" or "FB" for a kind text that is the keyword of a unit kind; else "".
    std::string GetKindLabel() const;
    BitmapHolder *GetBitmap() const { return m_bitmap.get(); }
    BitmapHolder &EnsureBitmap();

private:
    String m_kindText;
    std::unique_ptr<BitmapHolder> m_bitmap;
    Signature *m_signature = nullptr;
};

class POU : public NamedObject
{
public:
    POU() = default;
    ~POU() override = default;

    String &GetComment() { return m_comment; }
    String &GetInfoText() { return m_infoText; }
    Interface &GetInterface() { return m_interface; }

private:
    String m_comment;
    String m_infoText;
    Interface m_interface;
};

} // namespace ladder
