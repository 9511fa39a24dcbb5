/*
 * Lays out the slots of a terminal, draws single module pictures and composes the picture of a
 * whole configuration file from them. LayoutSlots fills process-wide tables, of which the owner
 * table is shared with the document, and the drawing then reads owners and child rectangles from
 * there. DrawConfigurationFile borrows these tables: it saves them, lays out the file's own
 * modules, measures and draws, and puts the old contents back. Decoded bitmaps stay in a cache
 * keyed by path until ClearPictureCache. Tables and cache have no lock, so calls need to come from
 * one thread.
 */
#include "terminal/editor/qzvterminalpicture.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvconfigfile.h"
#include "terminal/model/qzvkonfdoc.h"

#include "ui/dibsectionlite.h"

#include "platform/codepage.h"
#include "platform/privateprofile.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <map>

namespace {

// A slot's place along the picture. Covered slots use up no place of their own, so the numbers run
// on behind a multi-slot module.
int s_positions[kPictureSlots];
SlotRect s_childRects[kPictureSlots];

// Placeholder columns of a file picture without any bitmap are this tall.
constexpr int kDefaultColumnHeight = 120;

std::map<std::string, QImage> &pictureCache()
{
    static std::map<std::string, QImage> cache;
    return cache;
}

// The decoded bitmap of a catalogue picture, or null when it cannot be read.
const QImage *loadPicture(const std::string &path)
{
    if (path.empty())
        return nullptr;
    auto &cache = pictureCache();
    auto it = cache.find(path);
    // A bitmap that fails to load is stored as a null image, so a missing file is tried once and
    // not at every paint. The pointer handed out survives later insertions, because map nodes do
    // not move, but not ClearPictureCache.
    if (it == cache.end()) {
        CDIBSectionLite dib;
        QImage image;
        if (dib.Load(QString::fromStdString(path)))
            image = dib.ToImage();
        it = cache.emplace(path, image).first;
    }
    return it->second.isNull() ? nullptr : &it->second;
}

// The labels' font is sized in picture units (11 units is 8 pt at the picture's 96 units per
// inch), so that it scales with the picture: a point size would be resolved by the device first
// and then scaled again by the picture's transform on a printer.
QFont pictureFont()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(11);
    return font;
}

} // namespace

void SlotRect::Unite(const SlotRect &other)
{
    if (other.IsEmpty())
        return;
    // Without this case the zeros of an empty rectangle would count as a corner: {0,0,0,0} with
    // {10,10,20,20} would give {0,0,20,20}.
    if (IsEmpty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

int *GetSlotPositionTable()
{
    return s_positions;
}

SlotRect *GetChildRectTable()
{
    return s_childRects;
}

// Walks the slots upwards with a running position. GetModuleChild is asked with positive k for
// slots before the module (i - k) and with negative k for those after it, until it finds no
// further child. An owner of -1 afterwards means "not covered", which holds for empty slots as
// well as for the covering module itself.
void LayoutSlots(const bool present[kPictureSlots], const int catalog[kPictureSlots])
{
    int *owner = GetSlotOwnerTable();
    for (int i = 0; i < kPictureSlots; ++i) {
        owner[i] = -1;
        s_positions[i] = i;
        s_childRects[i] = SlotRect();
    }
    int pos = 0;
    int rect[4];
    for (int i = 0; i < kPictureSlots; ++i) {
        s_positions[i] = pos;
        // A slot already claimed by an earlier module is not laid out as an owner itself.
        if (present[i] && owner[i] == -1) {
            // Each covered slot gives its position back. A module in slot 1 covering slot 0 starts
            // at position 1, drops to 0, and slot 2 then gets position 1. The bound k <= i keeps i
            // - k from going below slot 0.
            for (int k = 1; pos > 0 && k <= i && GetModuleChild(catalog[i], k, rect); ++k) {
                owner[i - k] = i;
                s_childRects[i - k] = SlotRect{rect[0], rect[1], rect[2], rect[3]};
                s_positions[i - k] = -1;
                --pos;
            }
            s_positions[i] = pos;
            // The same for the slots behind, bounded by the last slot. With slot 0 covering slot
            // 1, slot 2 again gets position 1.
            for (int k = -1; i - k < kPictureSlots && GetModuleChild(catalog[i], k, rect); --k) {
                owner[i - k] = i;
                s_childRects[i - k] = SlotRect{rect[0], rect[1], rect[2], rect[3]};
                s_positions[i - k] = -1;
                --pos;
            }
        }
        ++pos;
    }
}

QPoint GetPictureGrid()
{
    int pair[2] = {40, 0};
    // After a failed lookup the default is returned afresh, whatever the call may have left in the
    // pair.
    if (!GetCatalogGrid(pair))
        return QPoint(40, 0);
    return QPoint(pair[0], pair[1]);
}

std::string GetModulePlaceholderLabel(const ModuleRecord *module)
{
    if (!module)
        return {};
    if (module->terminalTypeText[0])
        return std::string(module->terminalTypeText, strnlen(module->terminalTypeText, sizeof module->terminalTypeText));
    char buf[48];
    // Type code 10 gives "[10]", and with subcode 3 "[10-3]".
    if (module->subcode != 0)
        std::snprintf(buf, sizeof buf, "[%d-%d]", module->typeCode, module->subcode);
    else
        std::snprintf(buf, sizeof buf, "[%d]", module->typeCode);
    return buf;
}

// The meaning of rect depends on the path taken. A whole picture ignores the incoming value: 40 by
// 100 with anchor (5, 3) returns {-5, -3, 35, 97}. A part uses it as the absolute target area and
// returns it relative to (x, y). A placeholder fills it and returns it empty, which tells the
// caller to count the rectangle it passed in.
int DrawModulePicture(QPainter *painter, const ModuleRecord *module, int x, int y, SlotRect *rect, bool part)
{
    std::string path;
    int anchor[2] = {0, 0};
    if (module) {
        // A module unknown to the catalogue keeps an empty path and so ends up as a placeholder.
        if (module->catalogIndex >= 0) {
            path = GetModuleBitmapPath(module->catalogIndex, module->variant);
            if (!GetModuleAnchor(module->catalogIndex, anchor))
                anchor[0] = anchor[1] = 0;
        }
    } else {
        path = GetSystemBitmapPath();
        if (!GetSystemAnchor(anchor))
            anchor[0] = anchor[1] = 0;
    }

    if (const QImage *image = loadPicture(path)) {
        if (!part) {
            if (painter)
                painter->drawImage(x - anchor[0], y - anchor[1], *image);
            *rect = SlotRect{-anchor[0], -anchor[1], image->width() - anchor[0], image->height() - anchor[1]};
        } else {
            // A covered slot shows the part of its picture that starts at the anchor, unscaled.
            if (painter && !rect->IsEmpty())
                painter->drawImage(QPoint(rect->left, rect->top), *image,
                                   QRect(anchor[0], anchor[1], rect->Width(), rect->Height()));
            rect->Offset(-x, -y);
        }
        return 1;
    }
    if (!module)
        return 1; // no base picture: nothing drawn, rect stays

    // Measuring calls pass an empty rectangle or no painter, and then nothing is painted. The
    // outline is one unit smaller each way because a one-unit pen draws past the given width, and
    // the right and bottom edges are exclusive here.
    if (painter && !rect->IsEmpty()) {
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(QColor(0xC0, 0xC0, 0xC0));
        painter->drawRect(QRect(rect->left, rect->top, rect->Width() - 1, rect->Height() - 1));
        painter->setFont(pictureFont());
        painter->setPen(Qt::black);
        const QRect text(rect->left + 1, rect->top + 5, rect->Width() - 2, rect->Height() - 10);
        const QString label = plat::fromAnsi(GetModulePlaceholderLabel(module));
        // Intersecting keeps a clip the caller has already set; replacing it would let the label
        // paint outside that area.
        painter->setClipRect(text, Qt::IntersectClip);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
        painter->restore();
    }
    *rect = SlotRect();
    return 1;
}

// With a null painter the passes still run and only the size in scale is filled. There must be no
// early return between saving the tables and the copies at the end, or the file's layout would
// stay behind in them.
void DrawConfigurationFile(QPainter *painter, PictureScale *scale, const std::string &path)
{
    if (!scale)
        return;
    const plat::IniFile file(path);
    ModuleRecord *records[kPictureSlots] = {};
    bool present[kPictureSlots] = {};
    int catalog[kPictureSlots];
    for (int i = 0; i < kPictureSlots; ++i) {
        catalog[i] = -1;
        char key[16];
        std::snprintf(key, sizeof key, "IO_%d", i);
        if (!file.hasKey(kConfigSection, key))
            continue;
        records[i] = ParseModuleRecord(file.get(kConfigSection, key).c_str());
        if (records[i]) {
            present[i] = true;
            catalog[i] = records[i]->catalogIndex;
        }
    }
    // The tables are the document's and the view's too: a file's layout must not stay behind in
    // them, or the document would place modules by another configuration's owner table.
    int savedOwner[kPictureSlots], savedPositions[kPictureSlots];
    SlotRect savedChildren[kPictureSlots];
    std::copy(GetSlotOwnerTable(), GetSlotOwnerTable() + kPictureSlots, savedOwner);
    std::copy(s_positions, s_positions + kPictureSlots, savedPositions);
    std::copy(s_childRects, s_childRects + kPictureSlots, savedChildren);
    LayoutSlots(present, catalog);
    // This points into the shared table and is no copy, so it describes the file's layout only
    // until the table is restored below.
    const int *owner = GetSlotOwnerTable();
    const QPoint grid = GetPictureGrid();

    // A placeholder column is as tall (or wide) as the largest picture of the file.
    int columnHeight = 0, columnWidth = 0;
    // Index -1 stands for the terminal's base picture. Placeholders come back empty and add
    // nothing to the maximum.
    for (int i = -1; i < kPictureSlots; ++i) {
        if (i >= 0 && !records[i])
            continue;
        SlotRect r;
        DrawModulePicture(nullptr, i >= 0 ? records[i] : nullptr, 0, 0, &r, false);
        columnHeight = std::max(columnHeight, r.Height());
        columnWidth = std::max(columnWidth, r.Width());
    }
    if (columnHeight <= 0)
        columnHeight = kDefaultColumnHeight;
    if (columnWidth <= 0)
        columnWidth = kDefaultColumnHeight;

    if (painter) {
        painter->save();
        // Isotropic mapping: one scale on both axes, the smaller of the two.
        const double sx = double(scale->deviceUnitsPerInchX) / std::max(1, scale->pictureUnitsPerInchX);
        const double sy = double(scale->deviceUnitsPerInchY) / std::max(1, scale->pictureUnitsPerInchY);
        const double s = std::min(sx, sy);
        // QTransform applies the last call first: a point is taken relative to the picture origin,
        // scaled, then moved to the device origin. With pictureLeft 10, scale 2 and deviceLeft 50,
        // x = 30 lands at (30 - 10) * 2 + 50 = 90.
        QTransform t;
        t.translate(scale->deviceLeft, scale->deviceTop);
        t.scale(s, s);
        t.translate(-scale->pictureLeft, -scale->pictureTop);
        painter->setTransform(t, true);
        painter->setFont(pictureFont());
    }

    int ox = 0, oy = 0;
    bool drawing = false;
    SlotRect bounds;
    // Measures until the picture starts at (0, 0), then draws once. With bounds.left at -12, pass
    // 0 measures and shifts by 12, pass 1 confirms the origin, and pass 2 draws. A picture that
    // already starts at the origin is drawn in pass 1.
    for (int pass = 0; pass < 4; ++pass) {
        QPainter *target = drawing ? painter : nullptr;
        bounds = SlotRect();
        SlotRect r;
        DrawModulePicture(target, nullptr, ox, oy, &r, false);
        r.Offset(ox, oy);
        bounds.Unite(r);
        int x = ox, y = oy;
        for (int slot = 0; slot < kPictureSlots; ++slot) {
            // A covered slot takes no grid step, while an empty one does and leaves a gap: with a
            // step of 40, modules in slots 0 and 2 stand at 0 and 80.
            if (owner[slot] != -1)
                continue;
            if (records[slot]) {
                // A positive horizontal step sets the modules side by side; otherwise they are
                // stacked downwards by the vertical step.
                SlotRect column = grid.x() > 0 ? SlotRect{x, oy, x + grid.x(), oy + columnHeight}
                                               : SlotRect{ox, y, ox + columnWidth, y + grid.y()};
                SlotRect drawn = column;
                DrawModulePicture(target, records[slot], x, y, &drawn, false);
                if (drawn.IsEmpty()) {
                    bounds.Unite(column); // a placeholder takes its column
                } else {
                    drawn.Offset(x, y);
                    bounds.Unite(drawn);
                }
                // Covered modules are drawn after their owner, so they lie on top of it. Their
                // rectangles are relative to the owner's anchor and are moved there first.
                for (int c = 0; c < kPictureSlots; ++c) {
                    if (owner[c] != slot || !records[c])
                        continue;
                    SlotRect part = GetChildRectTable()[c];
                    part.Offset(x, y);
                    SlotRect area = part;
                    DrawModulePicture(target, records[c], part.left, part.top, &area, true);
                    if (area.IsEmpty()) {
                        bounds.Unite(part);
                    } else {
                        area.Offset(part.left, part.top);
                        bounds.Unite(area);
                    }
                }
            }
            x += grid.x();
            y += grid.y();
        }
        if (drawing || bounds.IsEmpty())
            break;
        drawing = bounds.left == 0 && bounds.top == 0;
        ox -= bounds.left;
        oy -= bounds.top;
    }

    scale->width = bounds.IsEmpty() ? 0 : bounds.Width();
    scale->height = bounds.IsEmpty() ? 0 : bounds.Height();
    if (painter)
        painter->restore();
    // The records were parsed for this picture alone and do not belong to any document, so they
    // are freed here.
    for (ModuleRecord *rec : records)
        FreeModule(rec);
    std::copy(savedOwner, savedOwner + kPictureSlots, GetSlotOwnerTable());
    std::copy(savedPositions, savedPositions + kPictureSlots, s_positions);
    std::copy(savedChildren, savedChildren + kPictureSlots, s_childRects);
}

void ClearPictureCache()
{
    pictureCache().clear();
}
