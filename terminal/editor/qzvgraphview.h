#pragma once
// The graphic terminal view: the configuration document drawn as the assembled terminal (base
// picture, then one picture per occupied slot from the catalogue's bitmaps). Slots are selected,
// deleted, cut, copied and pasted, moved or copied by dragging, filled by drops from the
// catalogue bar, and marked with their diagnosis while online.

#include "terminal/editor/qzvterminalpicture.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <array>
#include <vector>

class CQZVKonfDoc;
class QPagedPaintDevice;
struct ModuleRecord;

class CQZVGraphView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Commands the view handles.
    enum Command {
        CmdDelete = 57632,
        CmdCopy = 57634,
        CmdCut = 57635,
        CmdPaste = 57637,
        CmdProperties = 32842,
        CmdInsertModule = 40002,
    };

    explicit CQZVGraphView(CQZVKonfDoc *doc, QWidget *parent = nullptr);
    ~CQZVGraphView() override;

    // Makes the editor frame create this view for its upper pane.
    static void RegisterFactory();

    CQZVKonfDoc *GetDocument() const { return m_doc; }
    void OnInitialUpdate();

    // Geometry, in picture coordinates (0 for a slot without geometry).
    int GetSlotOrigin(int slot, QPoint *point) const;
    int GetSlotRect(int slot, SlotRect *rect) const;
    // Slot under a viewport point, -1 none.
    int HitTest(int x, int y) const;
    void SetSelection(int slot);
    int GetSelection() const { return m_selected; }
    void SetDropHighlight(int slot);
    int GetDropHighlight() const { return m_dropHighlight; }
    void EnsureSlotVisible(int slot, bool partlyEnough);
    // Paints the terminal in picture coordinates (printing: no selection marks, no white fill; the
    // picture is laid out against page, in picture units, and against the client area afterwards).
    // Without a painter it only works out where the pictures reach.
    void DrawTerminal(QPainter *painter, bool printing = false, QSize page = QSize());
    // Fits the scroll sizes to the pictures before the next paint, which would otherwise find
    // them changed and paint a second time.
    void FitToPictures();
    // Prints the picture on one page of printer, a picture unit being a screen pixel; false when
    // the printer cannot be painted on.
    bool PrintPicture(QPagedPaintDevice *printer);
    QSize GetTotalSize() const { return m_total; }
    QPoint GetGrid() const { return m_grid; }
    QPoint GetOrigin() const { return m_origin; }

    // Commands.
    bool IsCommandEnabled(int id) const;
    bool OnCommand(int id);
    void OnEditDelete();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnProperties();
    void OnInsertModule();

    // The tool tip of a slot (empty for an empty slot).
    std::string GetToolTipText(int slot) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    const QPixmap &DiagnosisMark(int image);
    const QPixmap &YkvMark();
    void SetScrollSizes(QSize minimum);
    void RunLayout();
    QPoint ScrollPosition() const;
    int SlotOrOwner(int slot) const;
    void BuildDragImage(int source);
    void FinishDrag(int target, bool copy);
    void UpdateCursor(int target, bool copy);
    void ScrollByLines(int lines, bool horizontal);
    bool CatalogDropAllowed(int slot) const;

    CQZVKonfDoc *m_doc = nullptr;
    bool m_initialised = false;
    int m_selected = -1;
    QPoint m_origin;
    QPoint m_grid{40, 0};
    SlotRect m_pictureBounds;
    int m_dropHighlight = -1;
    bool m_dragArmed = false;
    int m_dragSource = -1;
    int m_dropTarget = -1;
    bool m_dragging = false;
    QImage m_dragImage;
    QPoint m_dragHotSpot;
    QPoint m_dragPoint;
    QSize m_total;
    std::array<QPixmap, 4> m_statusImages;
    QPixmap m_ykvMark;
};
