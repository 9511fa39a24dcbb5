#pragma once
// One terminal module: what it is (catalogue number, type code, subcode, variant), its channels,
// where its process image lies, its parameter image, custom block and KVR line table. Records are
// plain structures handled by free functions; whoever holds the pointer owns the record.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One item of a module's parameter description.
struct ParamItem
{
    int number = 0;
    int channel = 0;    // 0-63 output channel, 64 the module, 128+ input channel, -1 none
    int byteOffset = 0; // into the parameter image
    int bitOffset = 0;  // 0-7
    int bitWidth = 0;
    char *text = nullptr; // owned; replaces the catalogue text when set
    int readOnly = 0;
    int childCount = 0;
    ParamItem *children = nullptr; // owned array of childCount items

    void SetText(const char *newText);
};

// One entry of a channel table or of a condition-counter table.
struct ChannelEntry
{
    int number = 0; // output i: i; input i: 128 + i; counter i: i
    int bits = 0;
    int format = 0;
    std::int64_t value = 0;
    int forced = 0;
    std::int64_t forceMask = 0;
    std::int64_t forceValue = 0;
    int idleValid = 1;
    std::int64_t idleValue = 0;
    int failSafeValid = 1;
    std::int64_t failSafeValue = 0;
    std::uint8_t diagFlag = 0;
    int channelType = -1;
};

// One entry of a KVR interface module's line table (4 lines of 4 modules: index 4 * line + pos).
struct KvrEntry
{
    int ident = 0; // 0: empty
    std::uint8_t inBytes = 0;
    std::uint8_t outBytes = 0;
    std::uint32_t orderNumber = 0;
    std::uint32_t serialNumber = 0;
};

constexpr int kParamImageSize = 64;
constexpr int kCustomBlockSize = 128;
constexpr int kKvrEntries = 16;
constexpr int kCoveredSlotEntries = 8; // word 0 unused
constexpr int kCommentSize = 32;       // 31 characters and the terminating zero

struct ModuleRecord
{
    int catalogIndex = -1;
    int variant = 0;
    int typeCode = -1;
    int subcode = 0;
    int inputCount = 0;
    int outputCount = 0;
    int inputBits = 0;
    int outputBits = 0;
    int inputFormat = 0;
    int outputFormat = 0;
    int ykvDiagnosis[3] = {0, 0, 0};
    int counterCount = 0;
    char terminalTypeText[16] = {};
    char terminalModuleText[64] = {};
    int iwStart = -1;
    int owStart = -1;
    int iwWords = 0;
    int owWords = 0;
    char comment[kCommentSize] = {};
    int paramBytes = kParamImageSize;
    std::uint8_t paramImage[kParamImageSize] = {};
    int extraDataSize = 0;
    std::uint8_t customBlock[kCustomBlockSize] = {};
    KvrEntry kvrTable[kKvrEntries] = {};
    int revision = 0;
    int serialNumber = 0;
    std::uint8_t diagChannel = 0; // 0-63 output, 64 the module, 128+ input
    std::uint8_t diagCode = 0;
    std::uint8_t diagExtra[2] = {0, 0};
    std::uint32_t dil1 = 0;
    std::uint32_t dil2 = 0;
    ChannelEntry *channelTable = nullptr; // inputs first; owned
    ChannelEntry *counterTable = nullptr; // owned
    int paramItemCount = 0;
    ParamItem *paramItems = nullptr; // owned
    int readOnlyItemCount = 0;
    ParamItem *readOnlyItems = nullptr; // owned
    // Records of the slots a multi-slot module covers while it is outside the slots: from word 1
    // on the left ones (Child(1), Child(2), ...), then the right ones. Not owned by the record.
    ModuleRecord *coveredSlots[kCoveredSlotEntries] = {};
};

// Life cycle.
ModuleRecord *NewModule();
int FreeModule(ModuleRecord *rec);
ModuleRecord *CreateModule(int catalogIndex);
ModuleRecord *CreateModuleFromIds(int typeCode, int subcode, int inputCount, int inputBits, int outputCount,
                                  int outputBits);
ModuleRecord *ParseModuleRecord(const char *line);
ModuleRecord *CopyModule(const ModuleRecord *src);
int FindCatalogModule(ModuleRecord *rec);
int GetExtraDataSize(int catalogIndex);
int CountModules(ModuleRecord *const slots[48]);
int UpdateIOWordCounts(ModuleRecord *rec);
int InitChannelTable(ModuleRecord *rec);
// Every channel's idle and fail-safe value back to a valid 0.
void ResetIdleAndFailSafe(ModuleRecord *rec);
int InitParamTable(ModuleRecord *rec);
// The comment, cut to what the record holds (31 characters).
void SetModuleComment(ModuleRecord *rec, std::string_view comment);

// Text forms.
std::string FormatModuleRecord(const ModuleRecord *rec);
std::string FormatHexBytes(const std::uint8_t *bytes, int n);
int ParseHexBytes(std::uint8_t *buf, int n, const char *text); // number of bytes read
int ParseDecimalBytes(std::uint8_t *buf, int n, const char *text);
std::string FormatIdleValues(const ModuleRecord *rec);
int ParseIdleValues(ModuleRecord *rec, const char *text);
std::string FormatFailSafeValues(const ModuleRecord *rec);
int ParseFailSafeValues(ModuleRecord *rec, const char *text);
std::string FormatRevision(const ModuleRecord *rec);
int ParseRevision(ModuleRecord *rec, const char *text);
std::string FormatKvrIdents(const KvrEntry *table);
int ParseKvrIdents(KvrEntry *table, const char *text);
std::string FormatKvrInBytes(const KvrEntry *table);
int ParseKvrInBytes(KvrEntry *table, const char *text);
std::string FormatKvrOutBytes(const KvrEntry *table);
int ParseKvrOutBytes(KvrEntry *table, const char *text);
std::string FormatKvrOrderNumbers(const KvrEntry *table);
int ParseKvrOrderNumbers(KvrEntry *table, const char *text);
std::string FormatKvrSerialNumbers(const KvrEntry *table);
int ParseKvrSerialNumbers(KvrEntry *table, const char *text);

// KVR line table.
void UpdateKvrEntrySizes(KvrEntry *entry);
void GetKvrOutputRange(const KvrEntry *table, const KvrEntry *entry, int *first, int *last);
void GetKvrInputRange(const KvrEntry *table, const KvrEntry *entry, int *first, int *last);
int KvrIdentsDiffer(const KvrEntry *a, const KvrEntry *b, int n);

// Parameter items. An item whose byte, bit and width do not fit the 64-byte image is refused.
ParamItem *NewParamItemArray(int byteSize);
ParamItem *NewParamItem();
ParamItem *ParseParamItem(const char *text, const ParamItem *parent);
ParamItem *ParseModuleParamItem(const char *text);
ParamItem *CopyParamItem(const ParamItem *item);
ParamItem *CopyParamItemArray(const ParamItem *items, int n);
void FreeParamItem(ParamItem *item);
struct ParamItemDeleter
{
    void operator()(ParamItem *item) const { FreeParamItem(item); }
};
using ParamItemPtr = std::unique_ptr<ParamItem, ParamItemDeleter>;
void FreeParamItemArray(ParamItem *items, int n);
void GetParamItemText(std::string &out, char channelLetter, const ParamItem *item, bool nameWhenEmpty);
// True when an item of this place and width lies inside an image of imageSize bytes.
bool ParamItemFitsImage(int byteOffset, int bitOffset, int bitWidth, int imageSize = kParamImageSize);
