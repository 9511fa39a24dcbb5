#include "terminal/export/exportsettings.h"

namespace {

// Ident number and vendor id that the maker's device description files carry.
constexpr unsigned kProfibusIdent = 0x0B52;
constexpr unsigned kPowerlinkVendorId = 0x000000B5;

} // namespace

std::string GetMakerProfibusIdentText()
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(kProfibusIdent >> shift) & 0xF];
    return text;
}

unsigned GetMakerPowerlinkVendorId()
{
    return kPowerlinkVendorId;
}
