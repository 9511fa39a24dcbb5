#pragma once
// A picture loaded from a BMP, GIF, JPEG or PNG file into a screen bitmap (the main window's
// background logo).

#include "platform/wintypes.h"

#include <QImage>

class QString;

using COLORREF = DWORD; // 0x00BBGGRR

class CEnBitmap
{
public:
    CEnBitmap() = default;

    // FALSE when this bitmap already holds a picture or the file cannot be read as one. background
    // fills the bitmap under transparent parts; 0xFFFFFFFF keeps it transparent.
    BOOL LoadImage(const QString &path, COLORREF background);
    void DeleteObject() { m_image = QImage(); }
    // Takes a picture read another way.
    void SetImage(const QImage &image) { m_image = image; }

    bool IsNull() const { return m_image.isNull(); }
    QSize GetSize() const { return m_image.size(); }
    const QImage &GetImage() const { return m_image; }

private:
    QImage m_image;
};
