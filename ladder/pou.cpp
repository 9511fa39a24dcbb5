/*
 * Keeps an interface's signature and its bitmap in step, and derives a short label from the first
 * token of the kind text.
 */
#include "ladder/pou.h"

#include "ladder/modulepou.h"
#include "ladder/scanner.h"
#include "ladder/signature.h"

namespace ladder {

Interface::~Interface()
{
    delete m_signature;
}

void Interface::SetSignature(Signature *signature)
{
    Signature *old = m_signature;
    m_signature = signature;
    // Clears the bitmap together with its tried mark, so the result for the old signature cannot
    // pass for that of the new one.
    if (m_bitmap)
        m_bitmap->Reset();
    if (m_signature)
        LoadModuleBitmap(*this);
    delete old;
}

BitmapHolder &Interface::EnsureBitmap()
{
    if (!m_bitmap)
        m_bitmap = std::make_unique<BitmapHolder>();
    return *m_bitmap;
}

std::string Interface::GetKindLabel() const
{
    Scanner scanner(m_kindText.GetText());
    if (scanner.NextToken() != Scanner::Keyword)
        return {};
    switch (scanner.GetCode()) {
    case 25: return "PRG";
    case 26: return "FUN";
    case 27: return "FB";
    default: return {};
    }
}

} // namespace ladder
