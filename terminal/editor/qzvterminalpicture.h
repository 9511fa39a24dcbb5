#pragma once
// The picture of an assembled terminal: the slot layout (which slots a multi-slot module covers,
// where each slot's picture starts), the drawing of one module picture from the catalogue's
// bitmaps, and the picture of a whole .qzv file drawn into any paint device at a given scale.
// The graphic view, the printing of a configuration and the HTML report share these rules.

#include <QPoint>
#include <QRect>
#include <string>

class QImage;
class QPainter;
struct ModuleRecord;

constexpr int kPictureSlots = 48;

// What callers of DrawConfigurationFile fill: device units per inch (viewport extent), picture
// units per inch (window extent), the device's top-left of the drawing area and the picture point
// drawn there; on return the picture's size in picture units.
struct PictureScale
{
    int deviceUnitsPerInchX = 96;
    int deviceUnitsPerInchY = 96;
    int pictureUnitsPerInchX = 96;
    int pictureUnitsPerInchY = 96;
    int deviceTop = 0;
    int deviceLeft = 0;
    int pictureLeft = 0;
    int pictureTop = 0;
    void *reserved = nullptr;
    int width = 0;
    int height = 0;
};

// A rectangle as the layout keeps it: right and bottom exclusive, empty when right <= left or
// bottom <= top (unlike QRect, whose right edge is inclusive).
struct SlotRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Offset(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    // Grows to take in other; an empty other changes nothing.
    void Unite(const SlotRect &other);
};

// The process-wide layout tables (the slot-owner table is the document's): whoever lays out last
// leaves them behind.
int *GetSlotPositionTable();
SlotRect *GetChildRectTable();

// Lays out 48 slots: present[i] tells whether slot i holds a module, catalog[i] its catalogue
// index. Fills the owner, position and child-rectangle tables.
void LayoutSlots(const bool present[kPictureSlots], const int catalog[kPictureSlots]);

// The grid step from [System] Grid, (40, 0) when it does not give two integers.
QPoint GetPictureGrid();

// Draws one module picture (null: the terminal's base picture) with its anchor at (x, y). rect
// goes in as the slot's rectangle and comes back as the drawn area relative to (x, y). A null
// painter only measures. A module without a bitmap gets a labelled grey placeholder.
int DrawModulePicture(QPainter *painter, const ModuleRecord *module, int x, int y, SlotRect *rect, bool part);

// The label of a module's placeholder: the terminal's type text, else "[code-subcode]" or "[code]".
std::string GetModulePlaceholderLabel(const ModuleRecord *module);

// Draws the picture of the .qzv file at path into painter and fills scale's width and height.
void DrawConfigurationFile(QPainter *painter, PictureScale *scale, const std::string &path);

// Forgets the decoded bitmaps (a new catalogue was chosen).
void ClearPictureCache();
