#pragma once
// Values of parameter items inside a byte image as the parameters and trace parameters pages edit
// them in the property grid: the format and its editor, the range of a value, the grid's editor
// filled before an edit and the edited value stored back (always inside the item's own bits).

#include <cstdint>
#include <functional>
#include <string>

class CPropListCtrl;
struct ParamItem;

struct QZVItemRange
{
    std::int64_t signedMin = 0, signedMax = 0;
    std::uint64_t unsignedMin = 0, unsignedMax = 0;
    bool present = false;
};

// The catalogue format of an item (letter 0 for module parameters); 0 means 16 for one bit, else 2.
int QZVItemFormat(char letter, const ParamItem &item);
// The grid's editor kind for a format.
int QZVEditorKind(int format);
// The range text "default min-max" read signed and unsigned; equal bounds mean the item's whole
// range. A width above 32 has no range of its own.
QZVItemRange QZVParseRange(const std::string &text, int width);
// The default value of a range text (its first number), with whether there is one.
bool QZVRangeDefault(const std::string &text, std::int64_t *value);

// Writes value into the image at byte/bit with the width: widths 8, 16, 24, 32, 48 and 64 whole
// (little-endian, as the image is read), others as a bit field. Only the item's own bits change;
// a value wider than the item is cut to it. False when the place does not lie inside the image.
bool QZVStoreImageValue(std::uint8_t *image, int imageSize, int byteOffset, int bitOffset, int width,
                        std::uint64_t value);

// Splits a scaled value (in units of 10^-decimals) into the integer and fraction halves the image
// keeps (the inverse of reading it); false when the integer part does not fit its half.
bool QZVSplitScaledValue(std::int64_t value, int decimals, int scale, int halfWidth, std::int64_t *integer,
                         std::uint64_t *fraction);

// Checks the bytes of a ".param" file: type code and subcode (4 bytes each, little-endian), then
// exactly size data bytes. 0 when it fits, else the message id: 267 length, 270 another module.
int QZVCheckParamFile(const std::string &data, int typeCode, int subcode, std::size_t size);

// One editable item in a grid, over an image.
struct QZVItemEdit
{
    char letter = 0;           // catalogue letter of the item's texts
    const ParamItem *item = nullptr;
    std::uint8_t *image = nullptr;
    int imageSize = 0;
    const std::uint8_t *unitImage = nullptr; // where a unit's selector is read (the module image)
    int unitKind = 64;         // GetValueUnit's kind
    // A list entry that may be offered (counter-module rules); unset: all.
    std::function<bool(unsigned value)> allowChoice;
};

// The value text of the item (column 1).
std::string QZVItemText(const QZVItemEdit &edit);
// Fills the grid's editor before it opens; false refuses the edit. Kind 10 (bit code) is the
// caller's business.
bool QZVBeginItemEdit(CPropListCtrl *grid, const QZVItemEdit &edit, int editorKind);
// Stores the grid's confirmed value; false when it is refused (message in *why when not empty).
bool QZVEndItemEdit(CPropListCtrl *grid, const QZVItemEdit &edit, int editorKind, std::string *why);
