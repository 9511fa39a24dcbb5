#pragma once
// The notifications the property grid sends its owner, in the list control's record layouts.

#include "platform/wintypes.h"
#include "ui/proplistnode.h"

#include <QPoint>
#include <cstdint>

struct NMHDR
{
    void *hwndFrom = nullptr; // the CPropListCtrl
    std::uintptr_t idFrom = 0;
    UINT code = 0;
};

// LVN_BEGINLABELEDITA, LVN_ENDLABELEDITA, LVN_GETDISPINFOA
struct NMLVDISPINFOA
{
    NMHDR hdr;
    LVITEMA item;
};

// LVN_ITEMCHANGED, NM_CLICK, NM_DBLCLK
struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    QPoint ptAction;
    LPARAM lParam = 0;
};

constexpr UINT LVN_FIRST = 0u - 100u;
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_BEGINLABELEDITA = LVN_FIRST - 5;
constexpr UINT LVN_ENDLABELEDITA = LVN_FIRST - 6;
constexpr UINT LVN_GETDISPINFOA = LVN_FIRST - 50;
constexpr UINT NM_CLICK = 0u - 2u;
constexpr UINT NM_DBLCLK = 0u - 3u;
constexpr UINT NM_RETURN = 0u - 4u;
