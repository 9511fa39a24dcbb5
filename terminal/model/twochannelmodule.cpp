#include "terminal/model/twochannelmodule.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"


#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The counter module's catalogue parameters.
constexpr int kParamFirst = 1831014;
constexpr int kParamLast = 1831124;
constexpr int kImageBytes = 24; // three input words, then three output words

constexpr int kStrChannelType = 3300;
constexpr int kStrUnknownMode = 3316;
constexpr int kStrInfinite = 3317;
constexpr int kStrUnknownItem = 3127;
constexpr int kStrExtendedFirst = 3149;
constexpr int kStrOn = 7005;
constexpr int kStrOff = 7006;

struct Flags
{
    int t = -1;
    bool m123 = false;
    bool m4 = false;
    bool m5 = false;
};

enum Rule {
    RuleT9,
    RuleT14,
    RuleCountOrPlainMeasure, // T <= 3, or T <= 9 without M5 and without M123
    RuleCountOrPositionM4,   // T <= 3, or T 7-9 with M4
    RuleCountOrMeasureM4,    // T <= 3, or T <= 9 with M4
    RuleT6,
    RuleT3,
    RuleFrequencyOrPosition, // T 4-6, or T 7 without M5
    RuleT456,
    RuleT5,
    RuleM123T789,
    RuleM123T7,
    RuleM1234T7,
    RuleM5T789,
    RuleT789,
    RuleOutputs,     // T 10-14
    RulePwmOrTrain,  // T 11 or 12
};

struct ParamRule
{
    int ch0;
    int ch1;
    Rule rule;
};

// Pairs of (Ch0 id, Ch1 id); 0 where a channel has no counterpart.
const ParamRule kParamRules[] = {
    {1831018, 1831019, RuleT9},   {1831062, 1831063, RuleT9},   {1831064, 1831065, RuleT9},
    {1831076, 1831077, RuleT9},   {1831038, 1831039, RuleT14},  {1831044, 1831045, RuleT14},
    {1831054, 1831055, RuleT14},  {1831060, 1831061, RuleT14},  {0, 1831029, RuleT14},
    {1831040, 1831041, RuleCountOrPlainMeasure}, {1831042, 1831043, RuleCountOrPositionM4},
    {1831046, 1831047, RuleCountOrMeasureM4},    {1831048, 1831049, RuleT6},
    {1831050, 1831051, RuleT6},   {1831052, 1831053, RuleT3},   {1831056, 1831057, RuleT3},
    {1831058, 1831059, RuleFrequencyOrPosition}, {1831066, 1831067, RuleT9},
    {1831121, 1831122, RuleT9},   {1831068, 1831069, RuleT456}, {1831070, 1831071, RuleT456},
    {1831074, 1831075, RuleT456}, {1831072, 1831073, RuleT5},   {1831078, 1831079, RuleM123T789},
    {1831080, 1831081, RuleM123T7}, {1831082, 1831083, RuleM1234T7},
    {1831084, 1831085, RuleM5T789}, {1831086, 1831087, RuleM5T789}, {1831088, 1831089, RuleM5T789},
    {1831090, 1831091, RuleM5T789}, {1831092, 1831093, RuleM5T789}, {1831094, 1831095, RuleM5T789},
    {1831096, 1831097, RuleM5T789}, {1831098, 1831099, RuleM5T789}, {1831100, 1831103, RuleM5T789},
    {1831101, 1831104, RuleM5T789}, {1831102, 1831105, RuleM5T789}, {1831108, 1831109, RuleM5T789},
    {1831110, 1831111, RuleM5T789}, {1831106, 1831107, RuleT789},  {1831112, 1831113, RuleOutputs},
    {1831114, 1831115, RuleOutputs}, {1831116, 1831117, RuleOutputs}, {1831118, 1831119, RulePwmOrTrain},
    {1831123, 1831124, RuleM5T789},
};

bool between(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

bool applies(Rule rule, const Flags &f)
{
    const int t = f.t;
    switch (rule) {
    case RuleT9: return t <= 9;
    case RuleT14: return t <= 14;
    case RuleCountOrPlainMeasure: return t <= 3 || (t <= 9 && !f.m5 && !f.m123);
    case RuleCountOrPositionM4: return t <= 3 || (between(t, 7, 9) && f.m4);
    case RuleCountOrMeasureM4: return t <= 3 || (t <= 9 && f.m4);
    case RuleT6: return t <= 6;
    case RuleT3: return t <= 3;
    case RuleFrequencyOrPosition: return between(t, 4, 6) || (t == 7 && !f.m5);
    case RuleT456: return between(t, 4, 6);
    case RuleT5: return t == 5;
    case RuleM123T789: return f.m123 && between(t, 7, 9);
    case RuleM123T7: return f.m123 && t == 7;
    case RuleM1234T7: return (f.m123 || f.m4) && t == 7;
    case RuleM5T789: return f.m5 && between(t, 7, 9);
    case RuleT789: return between(t, 7, 9);
    case RuleOutputs: return between(t, 10, 14);
    case RulePwmOrTrain: return t == 11 || t == 12;
    }
    return true;
}

bool extendedApplies(int id, const Flags &f)
{
    const int t = f.t;
    const bool position = t == 7 && (f.m4 || f.m123);
    switch (id - TwoChannelModule::kExtendedFirst) {
    case 0: return t <= 6 || position;
    case 1:
    case 2: return t <= 3 || position;
    case 3:
    case 4:
    case 5:
    case 6: return t <= 7;
    default: return t == 8 || t == 9;
    }
}

bool isExtendedId(int id)
{
    return id >= TwoChannelModule::kExtendedFirst && id <= TwoChannelModule::kExtendedLast;
}

std::uint32_t getLE32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void putLE32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

float bitsToFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

std::uint32_t floatToBits(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Halves away from zero (2.5 -> 3, -2.5 -> -3).
long long RoundToNearest(double v)
{
    return std::llround(v);
}

long long clampTo(double v, double lo, double hi)
{
    if (std::isnan(v))
        return 0;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return static_cast<long long>(v);
}

// Rounded to the nearest integer and held inside [lo, hi]; NaN gives 0.
long long roundedInt(double v, double lo, double hi)
{
    if (std::isnan(v))
        return 0;
    return RoundToNearest(std::clamp(v, lo, hi));
}

std::string printf1(const char *format, double v)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string printfInt(const char *format, long long v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Texts of [PrmText0]: the OFF/ON pair.
std::string onOffText(int bit)
{
    return GetParamValueText(0, 0, bit ? 1 : 0);
}

} // namespace

TwoChannelModule::TwoChannelModule(ModuleRecord *record) : m_record(record) {}

TwoChannelModule::TwoChannelModule(ModuleRecord *record, ChannelEntry *channels, std::uint8_t *paramImage)
    : m_record(record), m_channels(channels), m_paramImage(paramImage)
{
}

TwoChannelModule::TwoChannelModule(ModuleRecord *record, ChannelEntry *channels, std::uint8_t *paramImage,
                                   std::uint8_t *extended)
    : m_record(record), m_channels(channels), m_paramImage(paramImage), m_extended(extended)
{
}

std::uint8_t *TwoChannelModule::ParamImage() const
{
    if (m_paramImage)
        return m_paramImage;
    return m_record ? m_record->paramImage : nullptr;
}

int TwoChannelModule::GetChannelType(int ch) const
{
    const std::uint8_t *p = ParamImage();
    if (ch < 0 || ch > 1 || !p)
        return -1;
    return (p[6] >> (4 * ch)) & 0x0F;
}

int TwoChannelModule::GetChannelMode(int ch) const
{
    const std::uint8_t *p = ParamImage();
    if (ch < 0 || ch > 1 || !p)
        return 0;
    return (p[30] >> (4 * ch)) & 0x07;
}

int TwoChannelModule::GetTimeUnit(int ch) const
{
    const std::uint8_t *p = ParamImage();
    if (ch < 0 || ch > 1 || !p)
        return 3;
    return (p[48] >> (4 * ch + 1)) & 0x03;
}

int TwoChannelModule::GetFrequencyUnit(int ch) const
{
    const std::uint8_t *p = ParamImage();
    if (ch < 0 || ch > 1 || !p)
        return 0;
    return (p[48] >> (4 * ch + 3)) & 0x01;
}

std::string TwoChannelModule::GetChannelTypeText(int ch) const
{
    const int t = GetChannelType(ch);
    return plat::LoadString(t >= 0 && t <= 15 ? kStrChannelType + t : kStrUnknownMode);
}

bool TwoChannelModule::IsParameterActive(int id, int ch) const
{
    auto flagsOf = [this](int c) {
        Flags f;
        f.t = GetChannelType(c);
        const int mode = GetChannelMode(c);
        f.m123 = mode >= 1 && mode <= 3;
        f.m4 = mode == 4;
        f.m5 = mode == 5;
        return f;
    };
    if (isExtendedId(id))
        return extendedApplies(id, flagsOf(ch));
    if (id < kParamFirst || id > kParamLast)
        return true;
    for (const ParamRule &r : kParamRules) {
        if (r.ch0 == id)
            return applies(r.rule, flagsOf(0));
        if (r.ch1 == id)
            return applies(r.rule, flagsOf(1));
    }
    return true;
}

int TwoChannelModule::GetParameterChannel(const ParamItem *item)
{
    if (!item)
        return -1;
    const int n = item->number;
    if (n < kParamFirst || n > kParamLast)
        return -1;
    if (n == 1831014 || n == 1831015 || between(n, 1831022, 1831027) || n == 1831076 || n == 1831077
        || n == 1831120)
        return -1;
    const bool odd = (n & 1) != 0;
    switch (n) {
    case 1831017: case 1831019: case 1831021: case 1831029: case 1831031: case 1831033:
    case 1831036: case 1831037: case 1831103: case 1831104: case 1831105: case 1831122: case 1831124:
        return 1;
    default: break;
    }
    if (odd && (between(n, 1831039, 1831075) || between(n, 1831079, 1831099) || between(n, 1831107, 1831119)))
        return 1;
    return 0;
}

bool TwoChannelModule::IsChoiceAllowed(const ParamItem *item, unsigned option) const
{
    if (!item || (item->number != 1831076 && item->number != 1831077))
        return true;
    const int t = GetChannelType(item->number == 1831076 ? 0 : 1);
    if (option > 5)
        return true;
    if (option == 4)
        return t <= 9;
    return between(t, 7, 9);
}

void TwoChannelModule::GetValueLocation(int ch, int kind, int *byte, int *bit, int *width)
{
    int b = -1, bi = -1, w = -1;
    if (kind == 10) {
        b = 4 * ch + 12; w = 32;
    } else if (between(kind, 11, 18)) {
        b = 2 * ch + 20; bi = kind - 11; w = 1;
    } else if (kind == 19 || kind == 27) {
        b = 2 * ch + 21; w = 8;
    } else if (between(kind, 20, 22)) {
        b = 4 * ch + 12; w = 8; // the value is the 16-bit word starting there
    } else if (between(kind, 23, 26)) {
        b = 4 * ch + 14; w = 16;
    } else if (kind == 28 || kind == 29) {
        b = kind == 28 ? 16 : 18; w = 16;
    } else if (kind == 30) {
        b = 22; w = 16;
    } else if (kind == 100 || kind == 101) {
        b = 4 * ch; w = 32;
    } else if (between(kind, 102, 109)) {
        b = 2 * ch + 8; bi = kind - 102; w = 1;
    } else if (between(kind, 110, 117)) {
        b = 2 * ch + 9; bi = kind - 110; w = 1;
    } else if (kind == 118 || kind == 119) {
        b = 2 * ch + 8; bi = kind - 112; w = 1;
    } else if (between(kind, 120, 122)) {
        b = 4 * ch; w = 16;
    } else if (between(kind, 123, 126)) {
        b = 4 * ch + 2; w = 16;
    } else if (kind == 127 || kind == 128) {
        b = 2 * ch + 8; bi = kind - 123; w = 1;
    } else if (kind == 129) {
        b = 4; w = 16;
    } else if (kind == 130 || kind == 131) {
        b = kind - 124; w = 8;
    } else if (kind == 132) {
        b = 10; bi = 4; w = 1;
    } else if (kind == 133) {
        b = 2 * ch + 9; bi = 7; w = 1;
    }
    if (byte) *byte = b;
    if (bit) *bit = bi;
    if (width) *width = w;
}

ChannelEntry *TwoChannelModule::GetChannelTable() const
{
    if (m_channels)
        return m_channels;
    return m_record ? m_record->channelTable : nullptr;
}

ChannelEntry *TwoChannelModule::GetChannelEntry(int ch, int kind) const
{
    int byte;
    GetValueLocation(ch, kind, &byte, nullptr, nullptr);
    if (byte < 0 || byte >= kImageBytes)
        return nullptr;
    ChannelEntry *table = GetChannelTable();
    if (!table || !m_record)
        return nullptr;
    if (byte / 4 >= m_record->inputCount + m_record->outputCount)
        return nullptr;
    return &table[byte / 4];
}

std::uint8_t *TwoChannelModule::GetValuePointer(int set, int byte) const
{
    if (set < 0 || set > 4 || byte < 0 || byte >= kImageBytes)
        return nullptr;
    ChannelEntry *table = GetChannelTable();
    // A record that is not the six-word counter module (a damaged file) has no such byte.
    if (!table || !m_record || byte / 4 >= m_record->inputCount + m_record->outputCount)
        return nullptr;
    ChannelEntry &e = table[byte / 4];
    std::int64_t *field = nullptr;
    switch (set) {
    case ActualValue: field = &e.value; break;
    case ForceValue: field = &e.forceValue; break;
    case IdleValue: field = &e.idleValue; break;
    case FailSafeValue: field = &e.failSafeValue; break;
    default: field = &e.forceMask; break;
    }
    static_assert(sizeof(std::int64_t) == 8);
    // The image byte is byte (o mod 4) of the little-endian 64-bit field.
    return reinterpret_cast<std::uint8_t *>(field) + byte % 4;
}

int TwoChannelModule::ResolveKind(int kind) const
{
    // A combined online row edits its output side.
    if (kind == 200 || kind == 201)
        return 10;
    if (between(kind, 202, 208))
        return kind - 182;
    if (kind == 209)
        return 30;
    return kind;
}

double TwoChannelModule::GetValue(int set, int ch, int kind) const
{
    kind = ResolveKind(kind);
    int byte, bit, width;
    GetValueLocation(ch, kind, &byte, &bit, &width);
    if (byte < 0)
        return 0.0;
    std::uint8_t raw[4] = {};
    const int need = width >= 32 ? 4 : (width > 8 || (kind >= 20 && kind <= 22)) ? 2 : 1;
    for (int i = 0; i < need; ++i) {
        const std::uint8_t *p = GetValuePointer(set, byte + i);
        if (!p)
            return 0.0;
        raw[i] = *p;
    }
    if (bit >= 0)
        return (raw[0] >> bit) & 1;
    const std::uint32_t v32 = getLE32(raw);
    const std::uint16_t word = std::uint16_t(raw[0] | raw[1] << 8);
    if (TwoChannelModule::IsV32Kind(kind)) {
        const int t = GetChannelType(ch);
        if (t == 4 || t == 5)
            return std::int32_t(v32) / 1000.0;
        if (t == 8 || t == 9)
            return bitsToFloat(v32);
        return std::int32_t(v32);
    }
    if (kind == 19)
        return raw[0];
    if (between(kind, 20, 26) || between(kind, 120, 126))
        return word;
    if (kind == 27)
        return double(RoundToNearest(raw[0] * 100.0 / 255.0));
    if (kind == 28 || kind == 29)
        return double(RoundToNearest(word * 100.0 / 65535.0));
    if (kind == 30 || kind == 129) {
        const std::int16_t s = std::int16_t(word);
        return double(RoundToNearest(s < 0 ? s * 100.0 / 32768.0 : s * 100.0 / 32767.0));
    }
    if (kind == 130 || kind == 131)
        return std::int8_t(raw[0]) / 10.0;
    return 0.0;
}

void TwoChannelModule::SetValue(int set, int ch, int kind, double value)
{
    kind = ResolveKind(kind);
    int byte, bit, width;
    GetValueLocation(ch, kind, &byte, &bit, &width);
    if (byte < 0)
        return;
    auto put = [this, set, byte](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            std::uint8_t *p = GetValuePointer(set, byte + i);
            if (!p)
                return;
            *p = std::uint8_t(v >> (8 * i));
        }
    };
    if (bit >= 0) {
        std::uint8_t *p = GetValuePointer(set, byte);
        if (!p)
            return;
        if (value != 0.0)
            *p = std::uint8_t(*p | (1u << bit));
        else
            *p = std::uint8_t(*p & ~(1u << bit));
        return;
    }
    constexpr double kIntMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();
    if (TwoChannelModule::IsV32Kind(kind)) {
        const int t = GetChannelType(ch);
        if (t == 4 || t == 5) {
            // Thousandths are rounded, not cut: 1.001 must stay 1001 despite the binary error.
            put(std::uint32_t(roundedInt(value * 1000.0, kIntMin, kIntMax)), 4);
        } else if (t == 8 || t == 9) {
            put(floatToBits(float(value)), 4);
        } else {
            put(std::uint32_t(std::int32_t(clampTo(value, kIntMin, kIntMax))), 4);
        }
        return;
    }
    if (kind == 19) {
        put(std::uint32_t(clampTo(value, 0, 255)), 1);
    } else if (between(kind, 20, 26) || between(kind, 120, 126)) {
        put(std::uint32_t(clampTo(value, 0, 65535)), 2);
    } else if (kind == 27) {
        put(std::uint32_t(roundedInt(value * 255.0 / 100.0, 0, 255)), 1);
    } else if (kind == 28 || kind == 29) {
        put(std::uint32_t(roundedInt(value * 65535.0 / 100.0, 0, 65535)), 2);
    } else if (kind == 30 || kind == 129) {
        const double w = value < 0 ? value * 32768.0 / 100.0 : value * 32767.0 / 100.0;
        put(std::uint32_t(std::uint16_t(std::int16_t(roundedInt(w, -32768, 32767)))), 2);
    } else if (kind == 130 || kind == 131) {
        put(std::uint32_t(std::uint8_t(std::int8_t(roundedInt(value * 10.0, -128, 127)))), 1);
    }
}

int TwoChannelModule::GetValueEditorKind(int ch, int kind) const
{
    if (kind == 10 || kind == 19 || kind == 100 || kind == 101 || kind == 200) {
        const int t = GetChannelType(ch);
        // A velocity (types 8 and 9) is a float as well; an integer editor would cut its fraction.
        const bool floatValue = t == 4 || t == 5 || ((t == 8 || t == 9) && kind != 19);
        return floatValue ? 12 : 5;
    }
    if (between(kind, 11, 18) || between(kind, 102, 117) || kind == 132)
        return 2;
    if (between(kind, 20, 29) || between(kind, 120, 126) || between(kind, 202, 208))
        return 6;
    if (kind == 30 || kind == 129)
        return 5;
    if (kind == 130 || kind == 131)
        return 12;
    return 0;
}

void TwoChannelModule::FormatValueText(std::string &out, int set, int ch, int kind) const
{
    out.clear();
    int byte, bit, width;
    const int resolved = ResolveKind(kind);
    GetValueLocation(ch, resolved, &byte, &bit, &width);
    if (byte < 0)
        return;
    if (TwoChannelModule::IsV32Kind(resolved)) {
        const int t = GetChannelType(ch);
        const double v = GetValue(set, ch, resolved);
        switch (t) {
        case 4: out = printf1("%f Hz", v); break;
        case 5: out = printf1("%f U/min", v); break;
        case 6: out = printfInt("%lld \xB5s", static_cast<long long>(v)); break;
        case 8:
        case 9: out = printf1("%f m/s", v); break;
        default: out = printfInt("%lld", static_cast<long long>(v)); break;
        }
        return;
    }
    if (bit >= 0) {
        out = onOffText(int(GetValue(set, ch, resolved)));
        return;
    }
    const long long iv = static_cast<long long>(GetValue(set, ch, resolved));
    if (resolved == 19 || resolved == 25 || resolved == 125) {
        out = printfInt("%lld", iv);
    } else if (between(resolved, 20, 24) || between(resolved, 120, 124)) {
        static const char *const units[] = {"\xB5s", "ms", "s", ""};
        out = printfInt("%lld ", iv) + units[GetTimeUnit(ch) & 3];
    } else if (resolved == 26 || resolved == 126) {
        out = printfInt("%lld ", iv) + (GetFrequencyUnit(ch) ? "mHz" : "Hz");
    } else if (between(resolved, 27, 30) || resolved == 129) {
        out = printfInt("%lld %%", iv);
    } else if (resolved == 130 || resolved == 131) {
        out = printf1("%0.1f A", GetValue(set, ch, resolved));
    }
}

std::string TwoChannelModule::GetValueName(int kind)
{
    int id = 0;
    if (kind == 10) id = 3100;
    else if (between(kind, 11, 13)) id = 3102 + kind - 11;
    else if (kind == 14 || kind == 15) return {};
    else if (between(kind, 16, 18)) id = 3105 + kind - 16;
    else if (kind == 19) id = 3108;
    else if (between(kind, 20, 26)) id = 3131 + kind - 20;
    else if (kind == 27) id = 3138;
    else if (kind == 28 || kind == 29) id = 3141 + kind - 28;
    else if (kind == 30 || kind == 129 || kind == 209) id = 3143;
    else if (kind == 100 || kind == 101) id = 3109 + kind - 100;
    else if (between(kind, 102, 117)) id = 3111 + kind - 102;
    else if (kind == 118 || kind == 119) id = 3128 + kind - 118;
    else if (between(kind, 120, 126)) id = 3131 + kind - 120;
    else if (kind == 127 || kind == 128) id = 3139 + kind - 127;
    else if (kind == 130 || kind == 131) id = 3144 + kind - 130;
    else if (kind == 132) id = 3146;
    else if (kind == 133) id = 3161;
    else if (kind == 200) id = 3101;
    else if (kind == 201) id = 3130;
    else if (between(kind, 202, 208)) id = 3131 + kind - 202;
    if (id)
        return plat::LoadString(id);
    std::string format = plat::LoadString(kStrUnknownItem);
    char buf[128];
    std::snprintf(buf, sizeof buf, format.empty() ? "Unknown item %d" : format.c_str(), kind);
    return buf;
}

std::vector<int> TwoChannelModule::GetValueRows(int t, int group)
{
    auto range = [](std::vector<int> &v, int first, int last) {
        for (int k = first; k <= last; ++k)
            v.push_back(k);
    };
    std::vector<int> rows;
    if (t < 0 || t > 15)
        return rows;
    const bool counting = t <= 3;
    const bool measuring = t == 4 || t == 5 || t == 6 || t == 8 || t == 9;
    if (group == kGroupInputs) {
        if (counting) {
            rows = {100, 102, 103, 104, 105, 106, 107, 108, 109};
            range(rows, 110, 117);
        } else if (measuring) {
            rows = {101, 102, 103, 104, 105, 107};
            range(rows, 110, 117);
        } else if (t == 7) {
            rows = {101, 102, 103, 104, 105, 106, 107, 118, 119, 133};
            range(rows, 110, 116);
        } else if (t == 15) {
            rows = {129, 130, 131, 102, 103, 104, 105, 132};
            range(rows, 110, 116);
        } else {
            if (t == 10 || t == 13) rows = {120, 123};
            else if (t == 11) rows = {121, 124};
            else if (t == 12) rows = {122, 125};
            else rows = {120, 126};
            range(rows, 102, 105);
            rows.push_back(127);
            rows.push_back(128);
            range(rows, 110, 116);
        }
    } else if (group == kGroupOutputs) {
        if (counting) rows = {10, 11, 12, 13, 16, 17, 18, 19};
        else if (measuring || t == 7) rows = {10, 11, 12, 13, 18, 19};
        else if (t == 10 || t == 13) rows = {20, 23, 11, 12, 18};
        else if (t == 11) rows = {21, 24, 11, 12, 18};
        else if (t == 12) rows = {22, 25, 11, 12, 18, 27};
        else if (t == 14) rows = {20, 26, 11, 12, 18, 27};
        else rows = {30, 28, 29};
    } else if (group == kGroupStatus) {
        if (counting) {
            rows = {200, 11, 12, 13, 16, 17, 18, 19, 102, 103, 104, 105, 106, 107, 108, 109};
            range(rows, 110, 117);
        } else if (measuring) {
            rows = {201, 11, 12, 13, 18, 19, 102, 103, 104, 105, 107};
            range(rows, 110, 117);
        } else if (t == 7) {
            rows = {201, 11, 12, 13, 18, 19, 102, 103, 104, 105, 106, 107, 118, 119, 133};
            range(rows, 110, 116);
        } else if (t == 15) {
            rows = {28, 29, 209, 130, 131, 102, 103, 104, 105, 132};
            range(rows, 110, 116);
        } else {
            if (t == 10 || t == 13) rows = {202, 205, 11, 12, 18};
            else if (t == 11) rows = {203, 206, 11, 12, 18};
            else if (t == 12) rows = {204, 207, 11, 12, 18, 27};
            else rows = {202, 208, 11, 12, 18, 27};
            range(rows, 102, 105);
            rows.push_back(127);
            rows.push_back(128);
            range(rows, 110, 116);
        }
    }
    return rows;
}

std::uint8_t *TwoChannelModule::ExtendedField(int ch, int id) const
{
    if (ch < 0 || ch > 1 || !isExtendedId(id))
        return nullptr;
    std::uint8_t *block = m_extended ? m_extended : (m_record ? m_record->customBlock : nullptr);
    if (!block)
        return nullptr;
    return block + kExtendedBlockSize * ch + 4 * (id - kExtendedFirst);
}

double TwoChannelModule::GetExtendedValue(int ch, int id) const
{
    const std::uint8_t *p = ExtendedField(ch, id);
    if (!p)
        return -1.0;
    const std::uint32_t bits = getLE32(p);
    if (id > kExtendedLastInteger)
        return bitsToFloat(bits);
    return std::int32_t(bits);
}

void TwoChannelModule::SetExtendedValue(int ch, int id, double value)
{
    std::uint8_t *p = ExtendedField(ch, id);
    if (!p)
        return;
    if (id > kExtendedLastInteger) {
        putLE32(p, floatToBits(float(value)));
    } else {
        putLE32(p, std::uint32_t(std::int32_t(clampTo(value, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()))));
    }
}

void TwoChannelModule::SetExtendedDefaults()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double defaults[12] = {0, 2147483647.0, -2147483648.0, 2147483647.0, -2147483648.0, 2147483647.0,
                                 -2147483648.0, inf, -inf, inf, -inf, 1.0};
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 12; ++i)
            SetExtendedValue(ch, kExtendedFirst + i, defaults[i]);
}

int TwoChannelModule::GetExtendedEditorKind(int id)
{
    if (id >= kExtendedFirst + 1 && id <= kExtendedLastInteger)
        return 5;
    if (id > kExtendedLastInteger && id <= kExtendedLast)
        return 12;
    return 0;
}

std::string TwoChannelModule::GetExtendedName(int id)
{
    if (!isExtendedId(id))
        return {};
    return plat::LoadString(kStrExtendedFirst + (id - kExtendedFirst));
}

void TwoChannelModule::FormatExtendedValue(std::string &out, int ch, int id) const
{
    out.clear();
    if (!ExtendedField(ch, id))
        return;
    const double v = GetExtendedValue(ch, id);
    if (id <= kExtendedLastInteger) {
        out = printfInt("%lld", static_cast<long long>(v));
        return;
    }
    if (std::isinf(v)) {
        out = (v > 0 ? "+" : "-") + plat::LoadString(kStrInfinite);
        return;
    }
    out = printf1("%f", v);
    if (out.size() >= 16)
        out = printf1("%e", v);
}

void TwoChannelModule::FormatExtendedHex(std::string &out, int ch, int id) const
{
    out.clear();
    const std::uint8_t *p = ExtendedField(ch, id);
    if (!p)
        return;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(getLE32(p)));
    out = buf;
}

int TwoChannelModule::ParseExtendedHex(int ch, int id, const char *text)
{
    std::uint8_t *p = ExtendedField(ch, id);
    if (!p || !text)
        return 0;
    unsigned long v = 0;
    const int n = std::sscanf(text, "%lX", &v);
    if (n == 1)
        putLE32(p, std::uint32_t(v));
    return n == 1 ? 1 : 0;
}

void TwoChannelModule::WriteHtmlExtended(std::string &out) const
{
    std::string value;
    for (int id = kExtendedFirst; id <= kExtendedLast; ++id) {
        for (int ch = 0; ch < 2; ++ch) {
            if (!IsParameterActive(id, ch))
                continue;
            FormatExtendedValue(value, ch, id);
            char buf[512];
            std::snprintf(buf, sizeof buf, "  <li><b>%s Ch%d:</b> %s</li>\n", GetExtendedName(id).c_str(), ch,
                          value.c_str());
            out += buf;
        }
    }
}

void TwoChannelModule::WriteHtmlExtended(FILE *file) const
{
    if (!file)
        return;
    std::string text;
    WriteHtmlExtended(text);
    std::fputs(text.c_str(), file);
}

void TwoChannelModule::WriteReportExtended(std::vector<std::string> &lines) const
{
    std::string value;
    for (int id = kExtendedFirst; id <= kExtendedLast; ++id) {
        for (int ch = 0; ch < 2; ++ch) {
            if (!IsParameterActive(id, ch))
                continue;
            char buf[256];
            std::snprintf(buf, sizeof buf, "    %s Ch%d:", GetExtendedName(id).c_str(), ch);
            std::string line = buf;
            if (line.size() < 60)
                line.resize(60, ' ');
            FormatExtendedValue(value, ch, id);
            lines.push_back(line + value);
        }
    }
}

