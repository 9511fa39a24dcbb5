#pragma once
// One row of the property grid's tree, and the list-item record and constants it is written in.

#include "platform/wintypes.h"

#include <cstdint>

struct LVITEMA
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char *pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};

enum : UINT {
    LVIF_TEXT = 0x0001,
    LVIF_IMAGE = 0x0002,
    LVIF_PARAM = 0x0004,
    LVIF_STATE = 0x0008,
    LVIF_INDENT = 0x0010,

    LVIS_FOCUSED = 0x0001,
    LVIS_SELECTED = 0x0002,
    LVIS_STATEIMAGEMASK = 0xF000,

    LVSIL_NORMAL = 0,
    LVSIL_SMALL = 1,
    LVSIL_STATE = 2,

    LVHT_NOWHERE = 0x0001,
    LVHT_ONITEMICON = 0x0002,
    LVHT_ONITEMLABEL = 0x0004,
    LVHT_ONITEMSTATEICON = 0x0008,
    LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON,

    TVE_COLLAPSE = 1,
    TVE_EXPAND = 2,
    TVE_TOGGLE = 3,

    LVIR_BOUNDS = 0,
    LVIR_ICON = 1,
    LVIR_LABEL = 2,

    LVS_EX_GRIDLINES = 0x0001,
    LVS_EX_SUBITEMIMAGES = 0x0002,
    LVS_EX_FULLROWSELECT = 0x0020,
};

// State image n (1 to 15, the state image list's image n - 1; 0 = none) in a row's state bits.
constexpr UINT INDEXTOSTATEIMAGEMASK(int index)
{
    return UINT(index) << 12;
}

struct PropListNode;

// Text supplied by the owner on demand (LVN_GETDISPINFOA).
#define LPSTR_TEXTCALLBACK (reinterpret_cast<char *>(static_cast<std::intptr_t>(-1)))
#define TVI_ROOT (reinterpret_cast<PropListNode *>(static_cast<std::intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<PropListNode *>(static_cast<std::intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<PropListNode *>(static_cast<std::intptr_t>(-0x0FFFE)))

struct PropListNode
{
    PropListNode *parent = nullptr;
    PropListNode *firstChild = nullptr;
    PropListNode *nextSibling = nullptr;
    PropListNode *prevSibling = nullptr;
    // iItem: the row when it was last inserted; pszText: own copy or LPSTR_TEXTCALLBACK;
    // iImage; lParam: the owner's data.
    LVITEMA item;
    BOOL collapsed = 0;
    BOOL toggleOnDoubleClick = 0;
    BOOL visible = 0;
    DWORD ownerData[9] = {};
    std::int32_t editorKind = 0;
};

// Editor kinds of a node.
enum : std::int32_t {
    PLE_NONE = 0,
    PLE_TEXT = 1,
    PLE_COMBO = 2,
    PLE_LISTBUTTON = 3,
    PLE_CHECK = 4,
    PLE_SIGNED = 5,
    PLE_UNSIGNED = 6,
    PLE_OCTAL = 7,
    PLE_HEX = 8,
    PLE_PERCENT = 9,
    PLE_TRIGGER = 10,
    PLE_IPADDRESS = 11,
    PLE_FLOAT = 12,
};
