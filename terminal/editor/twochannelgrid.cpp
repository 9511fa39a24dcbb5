// The counter module's side in the property grid: its rows, value texts and in-place editors.
// The rules themselves live with the model (terminal/model/twochannelmodule.cpp).
#include "terminal/model/twochannelmodule.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include "ui/inplacecombo.h"
#include "ui/proplistctrl.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---- Presentation in the property grid ------------------------------------------------------

namespace {

bool between(int v, int lo, int hi) { return v >= lo && v <= hi; }

constexpr int kStrOn = 7005;
constexpr int kStrOff = 7006;
constexpr int kImageValue = 0;
constexpr int kImageChannel = 1;
constexpr int kImageSetting = 6;
constexpr int kImageCounter = 7;

PropListNode *appendRow(CPropListCtrl *grid, PropListNode *parent, const std::string &text, int image)
{
    LVITEMA item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // pszText needs a writable buffer, and this copy lives until InsertItem has returned.
    std::string copy = text;
    item.pszText = copy.data();
    item.iImage = image;
    return grid->InsertItem(&item, parent, TVI_LAST);
}

// Gives the kind under which FormatInputText looks up a row's actual value. Kinds 100 to 133 pass
// through and 200 to 209 are mapped into that range; anything else yields -1, which leaves the
// text empty. Kind 203, for example, becomes 121 here and 21 in outputKindOf, so one row can show
// both an input and an output value.
int inputKindOf(int kind)
{
    if (kind >= 100 && kind <= 133)
        return kind;
    if (kind == 200 || kind == 201)
        return kind - 100;
    if (kind >= 202 && kind <= 208)
        return kind - 82;
    if (kind == 209)
        return 129;
    return -1;
}

int outputKindOf(int kind)
{
    if (kind >= 10 && kind <= 30)
        return kind;
    // Both kinds share output kind 10, whereas inputKindOf keeps them apart as 100 and 101.
    if (kind == 200 || kind == 201)
        return 10;
    if (kind >= 202 && kind <= 208)
        return kind - 182;
    if (kind == 209)
        return 30;
    return -1;
}

} // namespace

void TwoChannelModule::InsertValueRow(CPropListCtrl *grid, PropListNode *channelNode, int kind) const
{
    PropListNode *row = appendRow(grid, channelNode, GetValueName(kind), kImageValue);
    if (!row)
        return;
    // The row inherits its channel node's owner data, the channel number included, so the node's
    // own fields must be filled in before its rows are added. Only the group and the id are then
    // replaced.
    std::copy(std::begin(channelNode->ownerData), std::end(channelNode->ownerData), std::begin(row->ownerData));
    row->ownerData[kOwnerGroup] = kGroupValue;
    row->ownerData[kOwnerId] = DWORD(kind);
    row->editorKind = GetValueEditorKind(int(channelNode->ownerData[kOwnerChannel]), kind);
}

// Rebuilds the two channel nodes under parent in place, so it can be called again after a channel
// type has changed. Existing children are replaced one by one from the first; with none left, the
// new node is appended. nodeGroup is stamped on the channel nodes, while rowsGroup only selects
// which value rows GetValueRows returns.
void TwoChannelModule::InsertChannelNodes(CPropListCtrl *grid, PropListNode *parent, int nodeGroup,
                                          int rowsGroup) const
{
    if (!grid || !parent)
        return;
    PropListNode *old = parent->firstChild;
    for (int ch = 0; ch < 2; ++ch) {
        char text[160];
        std::snprintf(text, sizeof text, "Ch%d (%s)", ch, GetChannelTypeText(ch).c_str());
        LVITEMA item;
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.pszText = text;
        item.iImage = kImageChannel;
        // The new node takes the place of the child at this position, keeping a folded state.
        const bool keepCollapsed = old && old->collapsed && old->firstChild;
        PropListNode *node = grid->InsertItem(&item, parent, old ? old : TVI_LAST);
        PropListNode *next = old ? old->nextSibling : nullptr;
        // The new node was inserted directly behind old, so old's next sibling is normally the new
        // node itself. With children A and B, inserting N after A gives A, N, B: the step past N
        // makes B the one replaced in the second pass. This has to be worked out before old is
        // deleted.
        if (next == node)
            next = node->nextSibling;
        if (old)
            grid->DeleteItem(old);
        old = next;
        if (!node)
            continue;
        node->ownerData[kOwnerGroup] = DWORD(nodeGroup);
        node->ownerData[kOwnerTag] = parent->ownerData[kOwnerTag];
        node->ownerData[kOwnerChannel] = DWORD(ch);
        for (int kind : GetValueRows(GetChannelType(ch), rowsGroup))
            InsertValueRow(grid, node, kind);
        // A node that replaces a folded one with rows is not expanded, so a rebuild doesn't open
        // what the user closed.
        if (!keepCollapsed) {
            grid->Expand(parent, TVE_EXPAND);
            grid->Expand(node, TVE_EXPAND);
        }
    }
}

void TwoChannelModule::InsertChannelItems(CPropListCtrl *grid, PropListNode *parent) const
{
    if (!parent)
        return;
    const int group = int(parent->ownerData[kOwnerGroup]);
    // Only the input and output groups pass their own group on as the row filter; under any other
    // parent GetValueRows is asked with -1.
    InsertChannelNodes(grid, parent, group, group == kGroupInputs || group == kGroupOutputs ? group : -1);
}

void TwoChannelModule::InsertStatusItems(CPropListCtrl *grid, PropListNode *parent) const
{
    InsertChannelNodes(grid, parent, kGroupStatus, kGroupStatus);
}

void TwoChannelModule::InsertExtendedItems(CPropListCtrl *grid, PropListNode *parent) const
{
    if (!grid || !parent)
        return;
    for (int id = kExtendedFirst; id <= kExtendedLast; ++id) {
        PropListNode *row = appendRow(grid, parent, GetExtendedName(id), id == kExtendedFirst ? kImageCounter : kImageSetting);
        if (!row)
            continue;
        // Copying the parent's data carries its channel number along, which ShowParameterNode
        // later reads back together with the id set below.
        std::copy(std::begin(parent->ownerData), std::end(parent->ownerData), std::begin(row->ownerData));
        row->ownerData[kOwnerGroup] = kGroupExtended;
        row->ownerData[kOwnerId] = DWORD(id);
        row->editorKind = GetExtendedEditorKind(id);
    }
}

// Shows or hides a row according to whether its parameter is active. A row with a ParamItem is
// checked by that item's number on channel 0, an extended row by the id and channel in its owner
// data. Any other row is left untouched and 0 is returned.
int TwoChannelModule::ShowParameterNode(CPropListCtrl *grid, PropListNode *node, const ParamItem *item) const
{
    if (!grid || !node)
        return 0;
    bool active;
    if (item)
        active = IsParameterActive(item->number, 0);
    else if (node->ownerData[kOwnerGroup] == DWORD(kGroupExtended))
        active = IsParameterActive(int(node->ownerData[kOwnerId]), int(node->ownerData[kOwnerChannel]));
    else
        return 0;
    node->visible = active ? 1 : 0;
    return grid->ShowNode(node, active ? TRUE : FALSE);
}

void TwoChannelModule::FormatForceValue(std::string &out, const PropListNode *node) const
{
    out.clear();
    if (node)
        FormatValueText(out, ForceValue, int(node->ownerData[kOwnerChannel]), int(node->ownerData[kOwnerId]));
}

void TwoChannelModule::FormatIdleValue(std::string &out, const PropListNode *node) const
{
    out.clear();
    if (node)
        FormatValueText(out, IdleValue, int(node->ownerData[kOwnerChannel]), int(node->ownerData[kOwnerId]));
}

void TwoChannelModule::FormatFailSafeValue(std::string &out, const PropListNode *node) const
{
    out.clear();
    if (node)
        FormatValueText(out, FailSafeValue, int(node->ownerData[kOwnerChannel]), int(node->ownerData[kOwnerId]));
}

// Translates the row's id with inputKindOf first, unlike the force, idle and fail-safe texts,
// which use the id as it stands. A null node or an id without an input kind gives an empty text.
void TwoChannelModule::FormatInputText(std::string &out, const PropListNode *node) const
{
    out.clear();
    const int kind = node ? inputKindOf(int(node->ownerData[kOwnerId])) : -1;
    if (kind != -1)
        FormatValueText(out, ActualValue, int(node->ownerData[kOwnerChannel]), kind);
}

void TwoChannelModule::FormatOutputText(std::string &out, const PropListNode *node) const
{
    out.clear();
    const int kind = node ? outputKindOf(int(node->ownerData[kOwnerId])) : -1;
    if (kind != -1)
        FormatValueText(out, ActualValue, int(node->ownerData[kOwnerChannel]), kind);
}

// Loads the grid's edit fields with the current value and its limits, according to the editor
// kind. Returns 0 when an editor was prepared and 1 when there is no grid or the kind has no
// editor here. StoreEditedValue reads the same fields back, so the two switches must stay in step.
int TwoChannelModule::SetupValueEditor(CPropListCtrl *grid, int set, int ch, int kind) const
{
    if (!grid)
        return 1;
    switch (GetValueEditorKind(ch, kind)) {
    case PLE_COMBO: {
        if (CInplaceCombo *combo = grid->GetComboBox()) {
            combo->clear();
            std::string off = GetParamValueText(0, 0, 0);
            std::string on = GetParamValueText(0, 0, 1);
            // Off must be added before on: the list position is the stored value, 0 or 1. The
            // string table supplies the wording when the parameter text is empty.
            combo->addItem(plat::fromAnsi(off.empty() ? plat::LoadString(kStrOff) : off));
            combo->addItem(plat::fromAnsi(on.empty() ? plat::LoadString(kStrOn) : on));
        }
        grid->m_nSelIndex = GetValue(set, ch, kind) != 0.0 ? 1 : 0;
        return 0;
    }
    case PLE_SIGNED:
        // The cast drops any fraction towards zero, so 3.9 is offered as 3 and -3.9 as -3.
        grid->m_nValue = static_cast<std::int64_t>(GetValue(set, ch, kind));
        if (kind == 30 || kind == 129) {
            grid->m_nMin = -100;
            grid->m_nMax = 100;
        } else {
            grid->m_nMin = std::numeric_limits<std::int32_t>::min();
            grid->m_nMax = std::numeric_limits<std::int32_t>::max();
        }
        return 0;
    case PLE_UNSIGNED:
        grid->m_nValue = static_cast<std::int64_t>(GetValue(set, ch, kind));
        grid->m_nMinU = 0;
        // The order of these tests matters only for the fallback: kinds 20 to 26 stop at 65535, 27
        // to 29 at 100, and whatever is left gets the full unsigned 32-bit range.
        if (between(kind, 20, 26) || between(kind, 120, 126) || between(kind, 202, 208))
            grid->m_nMaxU = 65535;
        else if (between(kind, 27, 29))
            grid->m_nMaxU = 100;
        else
            grid->m_nMaxU = 4294967295u;
        return 0;
    case PLE_FLOAT: {
        grid->m_fValue = float(GetValue(set, ch, kind));
        const int t = GetChannelType(ch);
        // The narrower range depends on the resolved kind and the channel type together, so the
        // same kind can be unlimited on a channel of another type.
        if ((TwoChannelModule::IsV32Kind(ResolveKind(kind))) && (t == 4 || t == 5)) {
            grid->m_fMin = -2147483.75f;
            grid->m_fMax = 2147483.75f;
        } else if (kind == 130 || kind == 131) {
            grid->m_fMin = -12.8f;
            grid->m_fMax = 12.7f;
        } else {
            // Infinite limits mean that no finite entry is out of range.
            grid->m_fMin = -std::numeric_limits<float>::infinity();
            grid->m_fMax = std::numeric_limits<float>::infinity();
        }
        return 0;
    }
    default:
        return 1;
    }
}

// Writes back what the editor left in the grid, choosing the field by the same editor kind as
// SetupValueEditor. Limits are not checked again here. Returns 0 once the value has been passed to
// SetValue, otherwise 1.
int TwoChannelModule::StoreEditedValue(CPropListCtrl *grid, int set, int ch, int kind)
{
    if (!grid)
        return 1;
    switch (GetValueEditorKind(ch, kind)) {
    case PLE_COMBO:
        SetValue(set, ch, kind, grid->m_nSelIndex != 0 ? 1.0 : 0.0);
        return 0;
    case PLE_SIGNED:
    case PLE_UNSIGNED:
        // A double holds every 32-bit integer exactly, so values within the limits set by
        // SetupValueEditor lose nothing here.
        SetValue(set, ch, kind, double(grid->m_nValue));
        return 0;
    case PLE_FLOAT:
        SetValue(set, ch, kind, double(grid->m_fValue));
        return 0;
    default:
        return 1;
    }
}
