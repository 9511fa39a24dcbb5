#pragma once
// Values of parameter items inside a byte image as the parameters and trace parameters pages edit
// them in the property grid: the format and its editor, the range of a value, the grid's editor
// filled before an edit and the edited value stored back (always inside the item's own bits).
// Also the channel values (force, idle and fail-safe) of the force and output-values pages.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CPropListCtrl;
struct ChannelEntry;
struct ParamItem;
struct ValueUnit;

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
    // The module's serial number: a MAC address item (format 20) shows its image value with the
    // serial's low 24 bits above it, as the printout and the report do; 0 shows the value alone.
    std::uint32_t serialNumber = 0;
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

// ---- Channel values: one 64-bit field of a channel entry (force, idle or fail-safe value) ----

// A channel's format; 0 means 16 (on/off) for one bit, else 1 (signed) or 2 (unsigned).
int QZVChannelFormat(const ChannelEntry &entry, bool signedByDefault = false);
// The editor of a channel value: 1, 11 signed; 3, 13 octal; 4, 14, 20 hex; 8 percent; 16 the
// on/off list; any other unsigned.
int QZVChannelEditorKind(int format);
// The channel's unit (its type's Unit, selected in the parameter image), none when it has none.
std::unique_ptr<ValueUnit> QZVChannelUnit(const ChannelEntry &entry, const std::uint8_t *paramImage);
// The field's text with the channel's format and unit.
std::string QZVChannelValueText(const ChannelEntry &entry, int format, std::int64_t field,
                                const std::uint8_t *paramImage);
// The scaled value store: an edited number (in units of 10^-decimals of the unit) into the field
// of a channel of the width. Without a split unit the number is cut to the channel's bits (a
// signed format keeps the sign it stands for). With one it becomes an integer and a fraction
// half of width / 2 bits each, at their places in the field; the field's other bytes stay. A
// number the halves cannot hold, or halves other than 8, 16 or 32 bits, is refused (false, the
// reason in *why) and the field is left alone.
bool QZVStoreScaledValue(std::int64_t value, int width, int format, const ValueUnit *unit, std::int64_t *field,
                         std::string *why);
// Fills the grid's editor for a channel field (value scaled by the unit, limits by the width,
// the on/off list); false refuses the edit.
bool QZVBeginChannelEdit(CPropListCtrl *grid, const ChannelEntry &entry, int format, int editorKind,
                         std::int64_t field, const std::uint8_t *paramImage);
// Stores the grid's confirmed value into the field; false when refused (reason in *why).
bool QZVEndChannelEdit(CPropListCtrl *grid, const ChannelEntry &entry, int format, int editorKind,
                       std::int64_t *field, const std::uint8_t *paramImage, std::string *why);
