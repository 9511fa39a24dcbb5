#pragma once
// The background of a multiple-document frame's client window: a colour, or a picture tiled,
// centred, stretched or placed at an origin; a right click opens the settings dialog. The settings
// persist in the profile section "MDIClient". The program's single-document frame holds one
// unattached; a window that wants the background attaches it with SubclassWindow.

#include "ui/enbitmap.h"

#include <QBrush>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class CMDIClient : public QObject
{
    Q_OBJECT

public:
    enum DisplayMode { Tile = 0, Center = 1, Stretch = 2, Custom = 3 };
    // LoadBackground's flag: the picture's standard 3-D grey shades take the current system colours.
    static constexpr unsigned kLoadMap3DColors = 0x1000;

    CMDIClient();
    ~CMDIClient() override;

    // Attaches to the window: paints its background from then on; with autosave the settings are
    // loaded now and saved when the window goes.
    bool SubclassWindow(QWidget *window);
    QWidget *GetWindow() const { return m_window; }

    void SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColor; }
    void SetDisplayMode(int mode);
    int GetDisplayMode() const { return m_displayMode; }
    void SetOrigin(int x, int y);
    int GetOriginX() const { return m_originX; }
    int GetOriginY() const { return m_originY; }
    void SetAutoSave(bool autoSave) { m_autoSave = autoSave ? 1 : 0; }
    int GetAutoSave() const { return m_autoSave; }
    const QString &GetFileName() const { return m_fileName; }
    QSize GetBitmapSize() const { return QSize(m_bitmapWidth, m_bitmapHeight); }
    bool HasBitmap() const { return !m_bitmap.IsNull(); }

    // Origin 0,0, no picture, tile, the workspace colour.
    void Reset();
    // 1 when the picture was loaded (it then replaces the old one), 0 when the file is not one.
    int LoadBackground(const QString &path, unsigned flags = kLoadMap3DColors);
    void LoadSettings();
    void SaveSettings() const;

    // The background of a w x h client area, as the window paints it.
    void Paint(QPainter &painter, int w, int h) const;

    // The system's application-workspace colour: the default background.
    static COLORREF WorkspaceColor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void repaint();
    void onWindowGone();

    QPointer<QWidget> m_window;
    CEnBitmap m_bitmap;
    QBrush m_brush;
    COLORREF m_bkColor = 0;
    int m_autoSave = 1;
    QString m_fileName;
    int m_originX = 0;
    int m_originY = 0;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    int m_displayMode = Tile;
};
