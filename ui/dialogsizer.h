#pragma once
// Makes a dialog, sheet or page resizable: the controls named in a table move and grow with the
// window, the window keeps its set-up size as its minimum, an optional size grip sits in the
// lower right corner, and the placement can be kept in the user profile between runs.

#include "platform/wintypes.h"

class QSize;
class QWidget;

namespace plat {
class UserProfile;
}

struct DialogSizerItem
{
    UINT id = 0;              // control id: the child's object name (its number) or "controlId" property
    UINT flags = 0;           // DS_* sum; DS_EndOfMap ends the table
    const char *name = nullptr; // the child's object name, when it is not its id
};

enum : UINT {
    DS_MoveX = 1,
    DS_MoveY = 2,
    DS_SizeX = 4,
    DS_SizeY = 8,
    DS_EndOfMap = 0xFFFFFFFF,
};

// root and valuePath go together ("Section\Value" or "Section/Value"); no caller needs them, but
// with them the placement is restored here and saved when the window is hidden or destroyed.
BOOL DialogSizer_Set(QWidget *window, const DialogSizerItem *items, BOOL sizeGrip,
                     plat::UserProfile *root = nullptr, const char *valuePath = nullptr,
                     const QSize *maxSize = nullptr);
// Moves the table's controls for the given client size; nothing without a sizer on the window.
void DialogSizer_Layout(int clientWidth, int clientHeight, QWidget *window);
