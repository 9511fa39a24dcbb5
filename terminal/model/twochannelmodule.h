#pragma once
// The two-channel counter module (type code 183): which catalogue parameters, process values and
// extended settings apply to each channel by its type and mode, where each value lies in the
// module's process image, and how values are scaled, formatted and edited in the property grid.
// A view over a record (and, optionally, working copies of its tables); it owns nothing.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ChannelEntry;
struct ModuleRecord;
struct ParamItem;
class CPropListCtrl;
struct PropListNode;

class TwoChannelModule
{
public:
    // Value sets: which field of a channel entry holds the image.
    enum ValueSet { ActualValue = 0, ForceValue = 1, IdleValue = 2, FailSafeValue = 3, ForceMask = 4 };

    // Extended settings: id 1832000 + i is the 4-byte field at byte 4 * i of the channel's block.
    // Value kinds held as 32-bit values of 1/256 (velocity and position channels).
    static bool IsV32Kind(int kind) { return kind == 10 || kind == 100 || kind == 101; }

    static constexpr int kExtendedFirst = 1832000;
    static constexpr int kExtendedLast = 1832011;
    static constexpr int kExtendedLastInteger = 1832006;
    static constexpr int kExtendedBlockSize = 64;

    // The property grid's owner words of a row: its group, its id (value kind or setting id),
    // its channel and the owner's tag.
    static constexpr int kOwnerGroup = 0;
    static constexpr int kOwnerId = 1;
    static constexpr int kOwnerChannel = 2;
    static constexpr int kOwnerTag = 3;
    static constexpr int kGroupStatus = 20;
    static constexpr int kGroupValue = 21;
    static constexpr int kGroupInputs = 22;
    static constexpr int kGroupOutputs = 23;
    static constexpr int kGroupExtended = 30;

    explicit TwoChannelModule(ModuleRecord *record);
    TwoChannelModule(ModuleRecord *record, ChannelEntry *channels, std::uint8_t *paramImage);
    TwoChannelModule(ModuleRecord *record, ChannelEntry *channels, std::uint8_t *paramImage, std::uint8_t *extended);

    // Channel properties (channel 0 or 1; a higher channel has type -1).
    int GetChannelType(int ch) const;
    int GetChannelMode(int ch) const;
    int GetTimeUnit(int ch) const;      // 0 us, 1 ms, 2 s, 3 none
    int GetFrequencyUnit(int ch) const; // 0 Hz, 1 mHz
    std::string GetChannelTypeText(int ch) const;

    // Parameter rules.
    bool IsParameterActive(int id, int ch) const;
    static int GetParameterChannel(const ParamItem *item);
    bool IsChoiceAllowed(const ParamItem *item, unsigned option) const;
    int ShowParameterNode(CPropListCtrl *grid, PropListNode *node, const ParamItem *item) const;

    // Process values.
    static void GetValueLocation(int ch, int kind, int *byte, int *bit, int *width);
    ChannelEntry *GetChannelTable() const;
    ChannelEntry *GetChannelEntry(int ch, int kind) const;
    // The byte of the value set's 24-byte image (inputs 0-11, outputs 12-23); null when the set is
    // above 4 or the module's table does not reach that byte.
    std::uint8_t *GetValuePointer(int set, int byte) const;
    double GetValue(int set, int ch, int kind) const;
    void SetValue(int set, int ch, int kind, double value);
    int GetValueEditorKind(int ch, int kind) const;
    void FormatValueText(std::string &out, int set, int ch, int kind) const;
    void FormatForceValue(std::string &out, const PropListNode *node) const;
    void FormatIdleValue(std::string &out, const PropListNode *node) const;
    void FormatFailSafeValue(std::string &out, const PropListNode *node) const;
    void FormatInputText(std::string &out, const PropListNode *node) const;
    void FormatOutputText(std::string &out, const PropListNode *node) const;
    // Row names of value kinds ("Unknown item %d" for others).
    static std::string GetValueName(int kind);
    // The value rows of a channel type: inputs (group 22), outputs (group 23) or the online rows
    // (group 20); empty for other groups and types above 15.
    static std::vector<int> GetValueRows(int channelType, int group);

    // Extended settings.
    double GetExtendedValue(int ch, int id) const;
    void SetExtendedValue(int ch, int id, double value);
    void SetExtendedDefaults();
    static int GetExtendedEditorKind(int id);
    static std::string GetExtendedName(int id);
    void FormatExtendedValue(std::string &out, int ch, int id) const;
    void FormatExtendedHex(std::string &out, int ch, int id) const;
    int ParseExtendedHex(int ch, int id, const char *text);

    // Presentation in the property grid.
    void InsertChannelItems(CPropListCtrl *grid, PropListNode *parent) const;
    void InsertStatusItems(CPropListCtrl *grid, PropListNode *parent) const;
    void InsertExtendedItems(CPropListCtrl *grid, PropListNode *parent) const;
    int SetupValueEditor(CPropListCtrl *grid, int set, int ch, int kind) const;
    int StoreEditedValue(CPropListCtrl *grid, int set, int ch, int kind);

    // Reports.
    void WriteHtmlExtended(FILE *file) const;
    void WriteHtmlExtended(std::string &out) const;
    void WriteReportExtended(std::vector<std::string> &lines) const;

private:
    std::uint8_t *ParamImage() const;
    std::uint8_t *ExtendedField(int ch, int id) const;
    int ResolveKind(int kind) const;
    void InsertValueRow(CPropListCtrl *grid, PropListNode *channelNode, int kind) const;
    // Replaces the parent's first two children by the two channel nodes (group as given) and fills
    // each with the rows of its channel type.
    void InsertChannelNodes(CPropListCtrl *grid, PropListNode *parent, int nodeGroup, int rowsGroup) const;

    ModuleRecord *m_record = nullptr;
    ChannelEntry *m_channels = nullptr;
    std::uint8_t *m_paramImage = nullptr;
    std::uint8_t *m_extended = nullptr;
};
