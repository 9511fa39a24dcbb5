/*
 * Draws the terminal as a row or column of module pictures and lets the user select, move, insert
 * and edit modules there. Document changes arrive through viewsUpdated, which measures the
 * pictures again and repaints. Drawing and measuring share DrawTerminal, which runs the slot
 * layout first; hit testing, scrolling and dragging then read the position, owner and child tables
 * filled by it. Those tables are global, not per view. Coordinates are content coordinates, so the
 * scroll position has to be added to mouse positions.
 */
#include "terminal/editor/qzvgraphview.h"

#include "shell/mainframe.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulerecord.h"
#include "terminal/editor/qzvcatalogbar.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvkonfhelpers.h"
#include "terminal/model/valuecodec.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPagedPaintDevice>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStrModuleWithCounts = 4010; // "%s (I:%dx%d, O:%dx%d)"
constexpr int kStrModuleSummary = 4011;    // "Code:%d/%d, I:%dx%d, O:%dx%d"
constexpr int kToolTipMax = 79;
constexpr int kMenuSystemSettings = 40010, kMenuDefaultSettings = 34032, kMenuCheck = 40012;
constexpr int kMenuActualNominal = 40011, kMenuRefresh = 32870, kMenuSave = 57603, kMenuTrace = 40009;

// A status picture of the online diagnosis marks: a filled shape with a sign on it.
QPixmap makeMark(int size, QColor fill, const QString &sign, bool triangle)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(160), 1.5));
    p.setBrush(fill);
    const QRectF r(1.5, 1.5, size - 3, size - 3);
    if (triangle) {
        QPainterPath path;
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawEllipse(r);
    }
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(size * 5 / 8);
    p.setFont(font);
    p.setPen(triangle ? Qt::black : Qt::white);
    // In a triangle the sign has to sit lower to look centred. At size 32 the top edge moves down
    // by 5.3 pixels, which lowers the middle of the text by about 2.7.
    p.drawText(triangle ? r.adjusted(0, size / 6.0, 0, 0) : r, Qt::AlignCenter, sign);
    return pixmap;
}

// The placeholders of the loaded string must match the arguments here: the summary takes six
// numbers, the other form takes the name and four numbers. Longer results are cut to fit the
// buffer.
std::string formatModuleCounts(int id, const std::string &name, const ModuleRecord *m)
{
    const std::string format = plat::LoadString(unsigned(id));
    char buf[256];
    if (id == kStrModuleSummary)
        std::snprintf(buf, sizeof buf, format.c_str(), m->typeCode, m->subcode, m->inputCount, m->inputBits,
                      m->outputCount, m->outputBits);
    else
        std::snprintf(buf, sizeof buf, format.c_str(), name.c_str(), m->inputCount, m->inputBits, m->outputCount,
                      m->outputBits);
    return buf;
}

// Grows bounds to contain r, separately for each direction, so a caller can hold one direction
// fixed.
void extend(SlotRect &bounds, const SlotRect &r, bool across, bool down)
{
    if (across) {
        bounds.left = std::min(bounds.left, r.left);
        bounds.right = std::max(bounds.right, r.right);
    }
    if (down) {
        bounds.top = std::min(bounds.top, r.top);
        bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
}

// Climbs the parent chain to the main frame; null when the view is not inside one.
CMainFrame *frameOf(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *frame = qobject_cast<CMainFrame *>(p))
            return frame;
    return nullptr;
}

} // namespace

CQZVGraphView::CQZVGraphView(CQZVKonfDoc *doc, QWidget *parent) : QAbstractScrollArea(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("CQZVGraphView"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::NoFrame);
    // A change in the document may alter the size of the picture, so the scroll ranges are fitted
    // before the repaint.
    if (m_doc)
        connect(m_doc, &CQZVKonfDoc::viewsUpdated, this, [this] {
            FitToPictures();
            viewport()->update();
        });
    OnInitialUpdate();
}

CQZVGraphView::~CQZVGraphView() = default;

// Bitmap 191: diagnosis marks (1 error, 2 module fault, 3 channel fault); bitmap 553: the YKV mark.
// Drawn when first painted: their bold text loads a font of its own, which a view that is never
// online does not need.
const QPixmap &CQZVGraphView::DiagnosisMark(int image)
{
    QPixmap &mark = m_statusImages[std::size_t(image)];
    if (mark.isNull()) {
        switch (image) {
        case 1:
            mark = makeMark(32, QColor(0xd0, 0x21, 0x21), QStringLiteral("!"), false);
            break;
        case 2:
            mark = makeMark(32, QColor(0xf5, 0xc2, 0x11), QStringLiteral("!"), true);
            break;
        case 3:
            mark = makeMark(32, QColor(0xee, 0x7a, 0x10), QStringLiteral("i"), false);
            break;
        default:
            mark = makeMark(32, QColor(0x2e, 0x9d, 0x3c), QStringLiteral("\u2713"), false);
            break;
        }
    }
    return mark;
}

const QPixmap &CQZVGraphView::YkvMark()
{
    if (m_ykvMark.isNull())
        m_ykvMark = makeMark(24, QColor(0x1f, 0x5f, 0xbf), QStringLiteral("Y"), false);
    return m_ykvMark;
}

// Must run before the frame creates its upper pane, since the frame gets the view only through
// this hook. The new view belongs to the parent passed in.
void CQZVGraphView::RegisterFactory()
{
    CQZVFrameServices::instance().createGraphView = [](CQZVKonfDoc &doc, QWidget *parent) -> QWidget * {
        return new CQZVGraphView(&doc, parent);
    };
}

void CQZVGraphView::OnInitialUpdate()
{
    m_initialised = true;
    m_grid = GetPictureGrid();
    // A first guess of 48 grid steps, which FitToPictures corrects once the real pictures are
    // measured. In the direction without a grid step it is 0.
    m_pictureBounds = SlotRect{0, 0, 48 * m_grid.x(), 48 * m_grid.y()};
    SetScrollSizes(viewport()->size());
    SetScrollSizes(viewport()->size());
    FitToPictures();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    SetSelection(0);
}

// Moves the picture bounds so that they start at (0, 0) and sets the scroll bars to the larger of
// picture and minimum size. The minimum is normally the viewport, but the page while printing.
void CQZVGraphView::SetScrollSizes(QSize minimum)
{
    const SlotRect b = m_pictureBounds;
    const QSize size(std::max(b.Width(), minimum.width()), std::max(b.Height(), minimum.height()));
    // The origin moves against the bounds. If a picture reaches to x = -20 with bounds -20 to 480,
    // the origin becomes 20 and the bounds 0 to 500; the next measurement from the new origin
    // gives 0 to 500 again.
    m_origin -= QPoint(b.left, b.top);
    m_pictureBounds.Offset(-b.left, -b.top);
    m_total = size;
    const QSize page = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, size.width() - page.width()));
    horizontalScrollBar()->setPageStep(page.width());
    // One line of scrolling is one slot. The minimum of 1 covers the direction in which the grid
    // step is 0.
    horizontalScrollBar()->setSingleStep(std::max(1, m_grid.x()));
    verticalScrollBar()->setRange(0, std::max(0, size.height() - page.height()));
    verticalScrollBar()->setPageStep(page.height());
    verticalScrollBar()->setSingleStep(std::max(1, m_grid.y()));
}

QPoint CQZVGraphView::ScrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Hands the occupied slots and their catalogue numbers to LayoutSlots. It has to run after modules
// change and before the slot tables are read.
void CQZVGraphView::RunLayout()
{
    bool present[kPictureSlots] = {};
    int catalog[kPictureSlots];
    for (int i = 0; i < kPictureSlots; ++i) {
        const ModuleRecord *m = m_doc ? m_doc->GetModule(i) : nullptr;
        present[i] = m != nullptr;
        catalog[i] = m ? m->catalogIndex : -1;
    }
    LayoutSlots(present, catalog);
}

// Gives the top left corner of a slot's picture and returns 0 when the slot has no valid position.
// A covered slot starts at its owner's position plus the offset of its child rectangle.
int CQZVGraphView::GetSlotOrigin(int slot, QPoint *point) const
{
    if (slot < 0 || slot >= kPictureSlots)
        return 0;
    int *positions = GetSlotPositionTable();
    const int owner = GetSlotOwnerTable()[slot];
    int p = positions[slot];
    if (owner != -1) {
        p = positions[owner];
        // Writes the owner's position into the shared table too, so that GetSlotRect, which reads
        // the table after this call, sees the same value.
        positions[slot] = p;
    }
    if (p < 0 || p >= kPictureSlots)
        return 0;
    QPoint o(m_origin.x() + p * m_grid.x(), m_origin.y() + p * m_grid.y());
    if (owner != -1)
        o += QPoint(GetChildRectTable()[slot].left, GetChildRectTable()[slot].top);
    if (point)
        *point = o;
    return 1;
}

// A covered slot has the size of its child rectangle. Any other slot is a strip one grid step wide
// across the whole content: with a horizontal step of 60 and origin 0, position 3 covers x from
// 180 to 240 over the full height.
int CQZVGraphView::GetSlotRect(int slot, SlotRect *rect) const
{
    QPoint o;
    if (!GetSlotOrigin(slot, &o))
        return 0;
    const int owner = GetSlotOwnerTable()[slot];
    const int p = GetSlotPositionTable()[slot];
    SlotRect r;
    if (owner != -1) {
        const SlotRect &child = GetChildRectTable()[slot];
        r = SlotRect{o.x(), o.y(), o.x() + child.Width(), o.y() + child.Height()};
    } else if (m_grid.x() > 0) {
        r.left = m_origin.x() + p * m_grid.x();
        r.right = r.left + m_grid.x();
        r.top = 0;
        r.bottom = m_total.height();
    } else if (m_grid.y() > 0) {
        r.top = m_origin.y() + p * m_grid.y();
        r.bottom = r.top + m_grid.y();
        r.left = 0;
        r.right = m_total.width();
    } else {
        return 0;
    }
    if (rect)
        *rect = r;
    return 1;
}

// Takes viewport coordinates and returns the slot below them, or -1.
int CQZVGraphView::HitTest(int x, int y) const
{
    if (x < 0 || y < 0)
        return -1;
    const QPoint pt = QPoint(x, y) + ScrollPosition();
    if (pt.x() >= m_total.width() || pt.y() >= m_total.height())
        return -1;
    const int *owner = GetSlotOwnerTable();
    SlotRect r;
    // Covered slots are tested in the first pass. Their rectangles can lie within the strip of the
    // owner, which would otherwise take every hit.
    for (int pass = 0; pass < 2; ++pass) {
        for (int s = 0; s < kPictureSlots; ++s) {
            const bool covered = owner[s] != -1;
            if (covered != (pass == 0))
                continue;
            if (GetSlotRect(s, &r) && r.Contains(pt.x(), pt.y()))
                return s;
        }
    }
    return -1;
}

// Delete, copy, paste and drag act on whole modules, so a covered slot is replaced by the one that
// owns it. An invalid slot gives -1.
int CQZVGraphView::SlotOrOwner(int slot) const
{
    if (slot < 0 || slot >= kPictureSlots)
        return -1;
    const int owner = GetSlotOwnerTable()[slot];
    return owner != -1 ? owner : slot;
}

// -1 clears the selection. The early return saves a repaint when nothing changes.
void CQZVGraphView::SetSelection(int slot)
{
    if (slot == m_selected)
        return;
    m_selected = slot;
    viewport()->update();
}

void CQZVGraphView::SetDropHighlight(int slot)
{
    if (slot == m_dropHighlight)
        return;
    m_dropHighlight = slot;
    viewport()->update();
}

// Scrolls only along the direction of the slots. With partlyEnough a slot that is visible in part
// is left where it is.
void CQZVGraphView::EnsureSlotVisible(int slot, bool partlyEnough)
{
    SlotRect r;
    if (!GetSlotRect(slot, &r))
        return;
    SlotRect limit = m_pictureBounds;
    limit.Offset(m_origin.x(), m_origin.y());
    r.left = std::max(r.left, limit.left);
    r.right = std::min(r.right, std::max(limit.right, r.left));
    const QPoint scroll = ScrollPosition();
    const QSize client = viewport()->size();
    if (m_grid.x() > 0) {
        const int first = scroll.x(), last = scroll.x() + client.width();
        const bool full = r.left >= first && r.right <= last;
        const bool part = r.right > first && r.left < last;
        if (full || (partlyEnough && part))
            return;
        // Moves as little as needed. With a 400 pixel wide window at scroll position 0, a column
        // from 390 to 450 is aligned to the right edge, giving 450 - 400 = 50; a column to the
        // left of the window is aligned to the left edge instead.
        horizontalScrollBar()->setValue(r.left < first ? r.left : r.right - client.width());
    } else if (m_grid.y() > 0) {
        const int first = scroll.y(), last = scroll.y() + client.height();
        const bool full = r.top >= first && r.bottom <= last;
        const bool part = r.bottom > first && r.top < last;
        if (full || (partlyEnough && part))
            return;
        verticalScrollBar()->setValue(r.top < first ? r.top : r.bottom - client.height());
    }
}

void CQZVGraphView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (m_doc && m_doc->IsReadingTerminal()) {
        // Refresh has emptied the document and is reading the terminal into it.
        painter.drawText(viewport()->rect(), Qt::AlignCenter, plat::fromAnsi(LoadMessageText(8903)));
        return;
    }
    // DrawTerminal works in content coordinates, so the painter is shifted once here and no
    // drawing code needs to subtract the scroll position.
    painter.translate(-ScrollPosition());
    DrawTerminal(&painter, false);
}

// Runs the whole drawing without a painter, which only measures the pictures and updates bounds
// and scroll bars.
void CQZVGraphView::FitToPictures()
{
    // While the terminal is read the view shows a text, not the pictures.
    if (!m_doc || !m_doc->IsReadingTerminal())
        DrawTerminal(nullptr);
}

// Draws in layers: the base picture, the modules, the covered modules on top of them, then
// selection, drag image and online marks. A null painter measures only. In either case the bounds
// are collected on the way, and outside printing a change in them resizes the scroll area.
void CQZVGraphView::DrawTerminal(QPainter *painter, bool printing, QSize page)
{
    // On a printer the picture is placed against the page, not against the window.
    if (printing && page.isValid())
        SetScrollSizes(page);
    if (painter) {
        painter->save();
        painter->setPen(Qt::black);
        painter->setBrush(QColor(0xC0, 0xC0, 0xC0));
    }

    SlotRect bounds{0, 0, 48 * m_grid.x(), 48 * m_grid.y()};
    bounds.Offset(m_origin.x(), m_origin.y());
    SlotRect base;
    DrawModulePicture(painter, nullptr, m_origin.x(), m_origin.y(), &base, false);
    if (!base.IsEmpty()) {
        // DrawModulePicture returns its rectangle relative to the drawing position, so it is
        // shifted before it is compared with the bounds. The same holds for the calls below.
        base.Offset(m_origin.x(), m_origin.y());
        extend(bounds, base, true, true);
    }

    RunLayout();
    const int *owner = GetSlotOwnerTable();
    // A placeholder is as long as the longest picture beside it, not the whole column.
    int longest = 0;
    for (int s = 0; s < kPictureSlots; ++s) {
        const ModuleRecord *m = m_doc ? m_doc->GetModule(s) : nullptr;
        if (!m || owner[s] != -1)
            continue;
        SlotRect measured;
        // Measured at (0, 0) without a painter, so that bottom or right is directly the length of
        // the picture.
        DrawModulePicture(nullptr, m, 0, 0, &measured, false);
        longest = std::max(longest, m_grid.x() > 0 ? measured.bottom : measured.right);
    }
    for (int s = 0; s < kPictureSlots; ++s) {
        const ModuleRecord *m = m_doc ? m_doc->GetModule(s) : nullptr;
        if (!m || owner[s] != -1)
            continue;
        QPoint o;
        SlotRect r;
        if (!GetSlotOrigin(s, &o) || !GetSlotRect(s, &r))
            continue;
        // The strip from GetSlotRect runs across the whole content and is shortened before it is
        // passed on. With a picture origin at y = 10 and longest = 120, its bottom is at most 130.
        if (longest > 0 && m_grid.x() > 0)
            r.bottom = std::min(r.bottom, o.y() + longest);
        else if (longest > 0)
            r.right = std::min(r.right, o.x() + longest);
        DrawModulePicture(painter, m, o.x(), o.y(), &r, false);
        if (!r.IsEmpty()) {
            r.Offset(o.x(), o.y());
            // Grows the bounds only across the row of slots. In a horizontal row the width stays
            // at the 48 grid steps, and only the height follows the pictures.
            extend(bounds, r, m_grid.x() == 0, m_grid.y() == 0);
        }
    }
    // Needs its own loop after the owners, because a covered module is drawn on top of its owner's
    // picture.
    for (int s = 0; s < kPictureSlots; ++s) {
        const ModuleRecord *m = m_doc ? m_doc->GetModule(s) : nullptr;
        if (!m || owner[s] == -1)
            continue;
        QPoint o;
        SlotRect r;
        if (!GetSlotOrigin(s, &o) || !GetSlotRect(s, &r))
            continue;
        extend(bounds, r, true, true);
        SlotRect area = r;
        DrawModulePicture(painter, m, o.x(), o.y(), &area, true);
        if (!area.IsEmpty()) {
            area.Offset(o.x(), o.y());
            extend(bounds, area, true, true);
        }
    }

    // Selection, drop target and drag image belong to the screen and are left out on paper.
    if (painter && !printing) {
        auto mark = [&](int slot, QColor fill, QColor frame) {
            SlotRect r;
            if (!GetSlotRect(slot, &r))
                return;
            // A column is marked as far as the pictures reach, not down to the window's bottom.
            if (m_grid.x() > 0 && bounds.bottom > r.top)
                r.bottom = std::min(r.bottom, bounds.bottom);
            else if (m_grid.x() == 0 && bounds.right > r.left)
                r.right = std::min(r.right, bounds.right);
            const QRect q = r.ToQRect();
            painter->fillRect(q, fill);
            painter->setPen(QPen(frame, 1));
            painter->setBrush(Qt::NoBrush);
            // A one pixel pen draws the right and bottom edges just outside the rectangle, so it
            // is made one pixel smaller.
            painter->drawRect(q.adjusted(0, 0, -1, -1));
        };
        const QColor highlight = palette().color(QPalette::Highlight);
        if (m_selected >= 0) {
            // With focus the selected slot is tinted, without it only a black frame remains. This
            // is why the focus events trigger a repaint.
            if (hasFocus()) {
                QColor fill = highlight;
                fill.setAlpha(90);
                mark(m_selected, fill, highlight.darker(130));
            } else {
                mark(m_selected, Qt::transparent, Qt::black);
            }
        }
        if (m_dropHighlight >= 0)
            mark(m_dropHighlight, QColor(0, 0, 0, 70), Qt::black);
        if (m_dragging && !m_dragImage.isNull()) {
            painter->setOpacity(0.6);
            // The painter is shifted by the scroll position, which is added here to keep the image
            // at the mouse.
            painter->drawImage(m_dragPoint + ScrollPosition() - m_dragHotSpot, m_dragImage);
            painter->setOpacity(1.0);
        }
    }

    // Unlike the selection, these marks are printed too.
    if (painter && IsOnlineMode()) {
        for (int s = 0; s < kPictureSlots; ++s) {
            const ModuleRecord *m = m_doc ? m_doc->GetModule(s) : nullptr;
            SlotRect r;
            if (!m || !GetSlotRect(s, &r))
                continue;
            // Cut to the pictures, so that the mark is centred on the visible module and not on a
            // strip that reaches to the end of the window.
            const QRect q = r.ToQRect().intersected(bounds.ToQRect());
            const QPoint centre = q.center();
            int image = 0;
            // Chooses the mark by range: code 5 gives the triangle (2), 130 the orange circle (3),
            // 200 and above the red one (1). Code 0 draws nothing.
            if (m->diagCode >= 1 && m->diagCode <= 127)
                image = 2;
            else if (m->diagCode >= 128 && m->diagCode <= 199)
                image = 3;
            else if (m->diagCode >= 200)
                image = 1;
            // The mark is 32 pixels wide, so half of that centres it.
            if (image)
                painter->drawPixmap(centre - QPoint(16, 16), DiagnosisMark(image));
            // This mark is 24 pixels high and starts 43 above the centre. It ends at 19 above,
            // three pixels clear of the diagnosis mark, which begins at 16 above.
            if (m->ykvDiagnosis[0] != 0)
                painter->drawPixmap(QPoint(centre.x(), centre.y() - 43), YkvMark());
        }
    }
    if (painter)
        painter->restore();

    // The page size was only for this drawing; the scroll bars have to match the window again.
    if (printing && page.isValid())
        SetScrollSizes(viewport()->size());
    if (!printing) {
        // The stored bounds start at (0, 0) once normalised; a change moves the origin and the
        // scroll sizes, and the repaint then finds them unchanged.
        const SlotRect &old = m_pictureBounds;
        // Differences of one pixel are ignored. Since the update below leads to another pass
        // through this function, the comparison must settle, or the view would repaint without
        // end.
        if (std::abs(bounds.left - old.left) > 1 || std::abs(bounds.top - old.top) > 1
            || std::abs(bounds.right - old.right) > 1 || std::abs(bounds.bottom - old.bottom) > 1) {
            m_pictureBounds = bounds;
            SetScrollSizes(viewport()->size());
            SetScrollSizes(viewport()->size());
            viewport()->update();
        }
    }
}

// Draws the picture on one page of an open device. False when there is no device or the painter
// cannot begin or end on it.
bool CQZVGraphView::PrintPicture(QPagedPaintDevice *printer)
{
    if (!printer)
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // A screen pixel becomes as large on paper as on the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double screenX = screen ? std::max(1.0, screen->logicalDotsPerInchX()) : 96.0;
    const double screenY = screen ? std::max(1.0, screen->logicalDotsPerInchY()) : 96.0;
    // At 600 dots per inch on paper and 96 on the screen the factor is 6.25. A page 4800 dots wide
    // is then 768 units wide for DrawTerminal, which works in screen pixels.
    const double sx = printer->logicalDpiX() / screenX, sy = printer->logicalDpiY() / screenY;
    painter.scale(sx, sy);
    const QSize page(int(printer->width() / sx), int(printer->height() / sy));
    DrawTerminal(&painter, true, page);
    return painter.end();
}

// The slot strips reach to the edge of the window, so the total size is worked out again. A
// minimized window would give a useless size.
void CQZVGraphView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (!isMinimized())
        SetScrollSizes(viewport()->size());
}

// Repaints everything instead of moving pixels, because paintEvent takes the offset from the
// scroll bars anyway.
void CQZVGraphView::scrollContentsBy(int, int)
{
    viewport()->update();
}

// Online the text describes the diagnosis. Otherwise it is the module name with its variant, the
// name with the channel counts when there is no variant, or codes and counts when the catalogue
// has no name. The result is cut to kToolTipMax characters.
std::string CQZVGraphView::GetToolTipText(int slot) const
{
    const ModuleRecord *m = m_doc ? m_doc->GetModule(slot) : nullptr;
    if (!m)
        return {};
    std::string text;
    if (IsOnlineMode()) {
        text = FormatModuleDiagnosis(m);
    } else {
        const std::string name = m->catalogIndex >= 0 ? GetModuleText(m->catalogIndex) : std::string();
        if (name.empty()) {
            text = formatModuleCounts(kStrModuleSummary, name, m);
        } else if (m->variant != 0) {
            const std::string variant = GetModuleVariantName(m->catalogIndex, m->variant);
            // A variant called "-" has no name worth showing: "X" with variant "A" gives "X (A)",
            // with "-" just "X".
            text = variant == "-" ? name : name + " (" + variant + ")";
        } else {
            text = formatModuleCounts(kStrModuleWithCounts, name, m);
        }
    }
    if (text.size() > kToolTipMax)
        text.resize(kToolTipMax);
    return text;
}

bool CQZVGraphView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const std::string text = GetToolTipText(HitTest(help->pos().x(), help->pos().y()));
        // Hides a tip that is still open when the mouse has come to rest over an empty place.
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plat::fromAnsi(text), viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool CQZVGraphView::IsCommandEnabled(int id) const
{
    switch (id) {
    case CmdProperties:
        if (!CQZVKonfDoc::PropertySheetsAvailable())
            return false;
        // Properties needs a module in the selected slot just like the edit commands, so it
        // continues into their test.
        [[fallthrough]];
    case CmdDelete:
    case CmdCut:
    case CmdCopy:
        return m_selected != -1 && m_doc && m_doc->GetModule(SlotOrOwner(m_selected));
    case CmdPaste: {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return m_selected != -1 && data && data->hasText();
    }
    case CmdInsertModule:
        return true;
    default:
        return false;
    }
}

// Checks the state again, so keys and double clicks that come here without a menu obey the same
// conditions. False means that nothing was run.
bool CQZVGraphView::OnCommand(int id)
{
    if (!IsCommandEnabled(id))
        return false;
    switch (id) {
    case CmdDelete: OnEditDelete(); break;
    case CmdCut: OnEditCut(); break;
    case CmdCopy: OnEditCopy(); break;
    case CmdPaste: OnEditPaste(); break;
    case CmdProperties: OnProperties(); break;
    case CmdInsertModule: OnInsertModule(); break;
    default: return false;
    }
    return true;
}

void CQZVGraphView::OnEditDelete()
{
    const int slot = SlotOrOwner(m_selected);
    if (slot == -1 || !m_doc || !m_doc->GetModule(slot))
        return;
    m_doc->DeleteModule(slot);
    m_doc->UpdateAllViews();
}

void CQZVGraphView::OnEditCopy()
{
    const int slot = SlotOrOwner(m_selected);
    if (slot == -1 || !m_doc)
        return;
    const std::string text = m_doc->CopyModulesText(slot);
    if (!text.empty())
        QGuiApplication::clipboard()->setText(plat::fromAnsi(text));
}

// Both steps work out the slot from the selection, which the copy leaves unchanged.
void CQZVGraphView::OnEditCut()
{
    OnEditCopy();
    OnEditDelete();
}

void CQZVGraphView::OnEditPaste()
{
    const int target = SlotOrOwner(m_selected);
    if (target == -1 || !m_doc)
        return;
    const std::string text = plat::toAnsi(QGuiApplication::clipboard()->text());
    // A result of -1 means that nothing was pasted, and the views are not refreshed.
    const int slot = m_doc->PasteModules(target, text);
    if (slot == -1)
        return;
    m_doc->UpdateAllViews();
    if (slot >= 0 && slot < kPictureSlots)
        SetSelection(slot);
}

void CQZVGraphView::OnProperties()
{
    if (m_selected != -1 && m_doc)
        m_doc->ShowModuleProperties(m_selected, 1);
}

void CQZVGraphView::OnInsertModule()
{
    if (!m_doc)
        return;
    const int slot = m_doc->InsertCatalogModules(m_selected);
    if (slot == -1)
        return;
    m_doc->UpdateAllViews();
    // The owner table is read next and has to describe the module just inserted.
    RunLayout();
    // Moves the selection behind the new module so that repeated inserting appends. A module
    // placed in slot 5 that covers 6 and 7 leads to slot 8; when no slot follows, the selection
    // stays.
    int next = slot + 1;
    while (next < kPictureSlots && GetSlotOwnerTable()[next] == slot)
        ++next;
    if (next < kPictureSlots)
        SetSelection(next);
}

void CQZVGraphView::ScrollByLines(int lines, bool horizontal)
{
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    bar->setValue(bar->value() + lines * bar->singleStep());
}

void CQZVGraphView::keyPressEvent(QKeyEvent *event)
{
    // During a drag, pressing or releasing Ctrl changes the cursor at once, without waiting for
    // the mouse to move.
    if (m_dragging && event->key() == Qt::Key_Control) {
        UpdateCursor(m_dropTarget, true);
        return;
    }
    int sel = m_selected;
    const QSize client = viewport()->size();
    // Number of slots that fit into the window: 650 pixels with a step of 60 give 10.
    const int page = m_grid.x() > 0 ? client.width() / m_grid.x() : m_grid.y() > 0 ? client.height() / m_grid.y() : 0;
    const bool vertical = m_grid.y() > 0;
    QScrollBar *pageBar = vertical ? verticalScrollBar() : horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnCommand(CmdProperties);
        return;
    case Qt::Key_PageUp:
        if (sel >= page)
            sel -= page;
        else if (sel > 0)
            sel = 0;
        pageBar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        // Stops at the last slot. With a page of 10, slot 30 goes to 40, while 37 and above go to
        // 47.
        if (sel < 47 - page)
            sel += page;
        else if (sel < 47)
            sel = 47;
        pageBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_End:
        if (sel < 47)
            sel = 47;
        pageBar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Home:
        if (sel > 0)
            sel = 0;
        pageBar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_Left:
        // The arrows along the row move the selection; at its end, or across the row, they scroll
        // by a line.
        if (m_grid.x() > 0 && sel > 0)
            --sel;
        else
            ScrollByLines(-1, true);
        break;
    case Qt::Key_Up:
        if (m_grid.y() > 0 && sel > 0)
            --sel;
        else
            ScrollByLines(-1, false);
        break;
    case Qt::Key_Right:
        if (m_grid.x() > 0 && sel < 47)
            ++sel;
        else
            ScrollByLines(1, true);
        break;
    case Qt::Key_Down:
        if (m_grid.y() > 0 && sel < 47)
            ++sel;
        else
            ScrollByLines(1, false);
        break;
    case Qt::Key_Insert:
        if (!IsOnlineMode()) {
            if (CMainFrame *frame = frameOf(this)) {
                if (QWidget *bar = frame->GetControlBar(kCatalogBarId)) {
                    bar->show();
                    bar->raise();
                    // Inside a dock widget the focus belongs to the content, as the dock itself
                    // takes no key input for it.
                    if (auto *dock = qobject_cast<QDockWidget *>(bar); dock && dock->widget())
                        dock->widget()->setFocus();
                    else
                        bar->setFocus();
                }
            }
        }
        return;
    case Qt::Key_Delete:
        // IsCommandEnabled does not look at the online mode, so the key is filtered here.
        if (!IsOnlineMode())
            OnCommand(CmdDelete);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Runs after the scroll bar actions above, so the selected slot ends up fully visible even if
    // the bar moved differently. Without a selection only the scrolling remains.
    SetSelection(sel);
    EnsureSlotVisible(sel, false);
}

void CQZVGraphView::keyReleaseEvent(QKeyEvent *event)
{
    if (m_dragging && event->key() == Qt::Key_Control) {
        UpdateCursor(m_dropTarget, false);
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

// A press only arms a drag; the drag itself begins with the first move while the left button is
// down. The press point is kept because the drag image is held at it.
void CQZVGraphView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int slot = HitTest(pos.x(), pos.y());
    if (event->button() == Qt::LeftButton) {
        SetSelection(slot);
        m_dragArmed = slot != -1;
        m_dragSource = slot;
        m_dragPoint = pos;
    } else if (event->button() == Qt::RightButton) {
        SetSelection(slot);
    }
    setFocus();
}

// Draws the module and the modules it covers onto a transparent image as large as the whole
// content, each at its normal place. The point where it was gripped is therefore simply the press
// point in content coordinates.
void CQZVGraphView::BuildDragImage(int source)
{
    const QSize size(std::max(m_pictureBounds.Width(), m_total.width()),
                     std::max(m_pictureBounds.Height(), m_total.height()));
    // An image of size 0 would be null and could not be painted on, hence at least 1 by 1.
    m_dragImage = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_dragImage.fill(Qt::transparent);
    QPainter p(&m_dragImage);
    QPoint o;
    SlotRect r;
    if (GetSlotOrigin(source, &o) && GetSlotRect(source, &r))
        DrawModulePicture(&p, m_doc->GetModule(source), o.x(), o.y(), &r, false);
    const int *owner = GetSlotOwnerTable();
    for (int s = 0; s < kPictureSlots; ++s) {
        const ModuleRecord *m = m_doc->GetModule(s);
        if (owner[s] != source || !m)
            continue;
        if (GetSlotOrigin(s, &o) && GetSlotRect(s, &r))
            DrawModulePicture(&p, m, o.x(), o.y(), &r, true);
    }
}

void CQZVGraphView::UpdateCursor(int target, bool copy)
{
    if (!SlotTakesDraggedModule(m_dragSource, target, copy))
        viewport()->setCursor(Qt::ForbiddenCursor);
    else
        viewport()->setCursor(copy ? Qt::DragCopyCursor : Qt::DragMoveCursor);
}

void CQZVGraphView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragArmed && !m_dragging && (event->buttons() & Qt::LeftButton)) {
        // Disarmed before the checks, so a drag that is refused is not tried again until the next
        // press.
        m_dragArmed = false;
        if (IsOnlineMode() || !m_doc)
            return;
        const int source = SlotOrOwner(m_dragSource);
        if (source == -1 || !m_doc->GetModule(source))
            return;
        // From here on the source is the owning module, so gripping a covered slot drags the whole
        // module.
        m_dragSource = source;
        m_dragging = true;
        BuildDragImage(source);
        // Must use the press point, before m_dragPoint is replaced below. Pressed at x = 50 with a
        // scroll of 100, the hot spot is 150; with the mouse at 80 the image is drawn at 80 + 100
        // - 150 = 30, just the distance moved.
        m_dragHotSpot = m_dragPoint + ScrollPosition();
    }
    if (!m_dragging)
        return;
    m_dragPoint = pos;
    m_dropTarget = HitTest(pos.x(), pos.y());
    UpdateCursor(m_dropTarget, event->modifiers() & Qt::ControlModifier);
    SetDropHighlight(m_dropTarget);
    viewport()->update();
}

void CQZVGraphView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragArmed = false;
    if (!m_dragging)
        return;
    // The drag state is cleared before the module is moved, so the repaint that follows no longer
    // shows the drag image.
    m_dragging = false;
    m_dragImage = QImage();
    viewport()->unsetCursor();
    SetDropHighlight(-1);
    const QPoint pos = event->position().toPoint();
    // Whether it is a copy depends on Ctrl at the moment of release, not at the start of the drag.
    FinishDrag(HitTest(pos.x(), pos.y()), event->modifiers() & Qt::ControlModifier);
    viewport()->update();
}

// A negative result from the move ends here, with views and selection left alone.
void CQZVGraphView::FinishDrag(int target, bool copy)
{
    const int placed = MoveModuleToSlot(m_doc, m_dragSource, target, copy);
    if (placed < 0)
        return;
    m_doc->UpdateAllViews();
    if (placed < kPictureSlots)
        SetSelection(placed);
}

void CQZVGraphView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OnCommand(CmdProperties);
}

void CQZVGraphView::contextMenuEvent(QContextMenuEvent *event)
{
    CMainFrame *frame = frameOf(this);
    if (!frame)
        return;
    QPoint global = event->globalPos();
    // The menu key has no mouse position, so the menu opens 15 pixels right of and below the
    // selected slot's corner. If that corner is scrolled out of view, it opens at the corner of
    // the view and the selection is cleared.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        QPoint o;
        QPoint client(0, 0);
        if (m_selected != -1 && GetSlotOrigin(m_selected, &o)) {
            client = o - ScrollPosition();
            if (!viewport()->rect().contains(client)) {
                client = QPoint(0, 0);
                SetSelection(-1);
            }
        }
        global = viewport()->mapToGlobal(client) + QPoint(15, 15);
    }
    const std::vector<int> editor = {kMenuSystemSettings, kMenuDefaultSettings, kMenuCheck, kMenuActualNominal, 0,
                                     FrameCmd::Editor, FrameCmd::Online, 0, FrameCmd::ViewCatalog,
                                     FrameCmd::Properties};
    const std::vector<int> online = {kMenuRefresh, kMenuSave, 0, kMenuSystemSettings, kMenuTrace, 0,
                                     FrameCmd::Editor, FrameCmd::Online, 0, FrameCmd::Properties};
    // The menu shows the frame's own actions, so their enabled states have to be current before it
    // opens.
    frame->UpdateCommandStates();
    QMenu menu(this);
    for (int id : IsOnlineMode() ? online : editor) {
        // 0 stands for a separator, and a command the frame has no action for is left out.
        if (id == 0)
            menu.addSeparator();
        else if (QAction *action = frame->Action(id))
            menu.addAction(action);
    }
    menu.exec(global);
}

void CQZVGraphView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_selected != -1)
        viewport()->update();
}

void CQZVGraphView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (m_selected != -1)
        viewport()->update();
}

void CQZVGraphView::wheelEvent(QWheelEvent *event)
{
    // With Ctrl or Shift the event is ignored, so that it can go on to the parent.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    const bool hBar = horizontalScrollBar()->maximum() > 0;
    const bool vBar = verticalScrollBar()->maximum() > 0;
    // The wheel moves sideways when only that bar can scroll, or when both can and the slots run
    // horizontally.
    const bool horizontal = (hBar && !vBar) || (hBar && vBar && m_grid.x() > 0 && m_grid.y() == 0);
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int lines = event->angleDelta().y() * QApplication::wheelScrollLines() / 120;
    // At most one page per event. One notch of 120 with three lines and a step of 60 gives 180;
    // with a page of 100 it is held to 100.
    const int step = std::clamp(lines * bar->singleStep(), -bar->pageStep(), bar->pageStep());
    bar->setValue(bar->value() - step);
    event->accept();
}

// Refuses only covered slots, whose place belongs to another module. Whether an occupied slot can
// take the entry is left to InsertCatalogModules.
bool CQZVGraphView::CatalogDropAllowed(int slot) const
{
    return slot != -1 && GetSlotOwnerTable()[slot] == -1;
}

void CQZVGraphView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!IsOnlineMode() && event->mimeData()->hasFormat(QString::fromLatin1(CQZVCatalogBar::kMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CQZVGraphView::dragMoveEvent(QDragMoveEvent *event)
{
    if (IsOnlineMode() || !event->mimeData()->hasFormat(QString::fromLatin1(CQZVCatalogBar::kMimeType))) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int slot = HitTest(pos.x(), pos.y());
    // The owner is highlighted even over a covered slot where the drop itself is refused.
    SetDropHighlight(SlotOrOwner(slot));
    if (CatalogDropAllowed(slot))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CQZVGraphView::dragLeaveEvent(QDragLeaveEvent *)
{
    SetDropHighlight(-1);
}

void CQZVGraphView::dropEvent(QDropEvent *event)
{
    // A drop brings no leave event, so the highlight has to be removed here too.
    SetDropHighlight(-1);
    if (IsOnlineMode() || !m_doc)
        return;
    const std::vector<int> entry = CQZVCatalogBar::EntryFromMimeData(event->mimeData());
    const QPoint pos = event->position().toPoint();
    const int slot = HitTest(pos.x(), pos.y());
    if (entry.empty() || !CatalogDropAllowed(slot))
        return;
    event->acceptProposedAction();
    // The slot is passed as hit; the module may end up elsewhere, so the selection follows the
    // returned slot.
    const int placed = m_doc->InsertCatalogModules(slot, entry);
    if (placed == -1)
        return;
    m_doc->UpdateAllViews();
    if (placed >= 0 && placed < kPictureSlots)
        SetSelection(placed);
    setFocus();
}
