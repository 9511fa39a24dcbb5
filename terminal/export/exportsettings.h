#pragma once
// Identifiers of the maker that the exports write or look for in device description files.

#include <string>

// The maker's PROFIBUS ident number of the terminal's bus node, four upper-case hexadecimal
// digits ("QZV_" + it + ".GSD" is the GSD file's name).
std::string GetMakerProfibusIdentText();
// The maker's vendor id in POWERLINK device descriptions (8 hexadecimal digits in file names).
unsigned GetMakerPowerlinkVendorId();
