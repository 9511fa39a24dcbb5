#pragma once
// Values inside byte images (parameter image, custom block, channel values, system blocks) with
// their format and unit, turned into display text; and the module-level texts built on them.

#include <cstdint>
#include <memory>
#include <string>

struct ChannelEntry;
struct ModuleRecord;

// The most decimal places a unit gives (or, negative, takes from) a value: as many as a 64-bit
// value has digits.
constexpr int kMaxUnitDecimals = 20;

struct ValueUnit
{
    int splitMode = 0; // 0 one integer; 1 integer in the lower half; other: integer in the upper half
    int decimals = 0;
    int scale = 0; // 0-4 decimal digits of the fraction; 5 binary fraction
    char unitText[256] = {};
};

// The value of width bits (1-64) at byteOffset/bitOffset; 0 (out untouched) when the field does
// not lie inside the image of imageSize bytes or the width is not defined for the format.
int ExtractImageValue(int format, int byteOffset, int bitOffset, int width, const std::uint8_t *image,
                      const ValueUnit *unit, std::int64_t *out, int imageSize = 64);
std::unique_ptr<ValueUnit> GetValueUnit(int kind, int n, const std::uint8_t *paramImage);
std::string FormatValue(char channelLetter, int param, int format, int width, std::uint32_t low,
                        std::int32_t high, const ValueUnit *unit);
inline std::string FormatValue(char channelLetter, int param, int format, int width, std::int64_t value,
                               const ValueUnit *unit)
{
    return FormatValue(channelLetter, param, format, width, std::uint32_t(std::uint64_t(value)),
                       std::int32_t(std::uint64_t(value) >> 32), unit);
}
// valueBytes: the channel's value as little-endian bytes (8 bytes).
std::string FormatChannelValue(const ChannelEntry *entry, const std::uint8_t *valueBytes,
                               const std::uint8_t *paramImage);
std::string FormatChannelBitValue(const ChannelEntry *entry, const std::uint8_t *valueBytes,
                                  const std::uint8_t *paramImage);
void FormatChannelValues(const ModuleRecord *rec, const ChannelEntry *entries, int count, int nameStringId,
                         std::string &out);
void FormatKvrChannelBits(const ModuleRecord *rec, const ChannelEntry *entries, int line, int position,
                          int nameStringId, std::string &out);
std::string FormatModuleDiagnosis(const ModuleRecord *rec);
std::string FormatIdentCode(std::int32_t ident);
