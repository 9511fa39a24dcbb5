#pragma once
// The frame of the ladder file that the element records share: the version being loaded, the
// creation of an element from its type byte, and element lists.

#include "ladder/ptrlist.h"

#include <cstdint>
#include <string>

namespace ladder {

class ExprTree;
class SERDEV;

// The version of the file being loaded; 143 outside a load.
int LadderFileVersion();
void SetLadderFileVersion(int version);

// Element records nest; a damaged or hostile file cannot nest them deeper than this.
constexpr int MaxElementDepth = 256;

// Creates the element for a type byte (type code in the low six bits, negation in bit 7), ready
// for its Load; null for a code that makes no element. Boxes of files up to version 27 are told
// apart by their names, which this reads ahead and steps back over.
ExprTree *ReadElement(uint8_t typeByte, SERDEV &device);
// ReadElement and the element's Load; false (and no element) when either fails or the records
// nest too deep.
bool ReadAndLoadElement(uint8_t typeByte, SERDEV &device, ExprTree *&element);

// Element lists: 0xFF for an empty list, else each slot's type byte and record (bit 6 on the last),
// an empty slot as 0x00 (0x40 when last).
bool ReadElementList(PtrList<ExprTree> &list, SERDEV &device, bool enableBoxes = false);
bool WriteElementList(const PtrList<ExprTree> &list, SERDEV &device);

// Why the last load or save of a ladder file failed, for the user.
const std::string &LadderFileError();
void SetLadderFileError(std::string text);

} // namespace ladder
