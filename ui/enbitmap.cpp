/*
 * Decodes a picture file from memory and paints it over a background into a premultiplied bitmap,
 * which becomes the held picture only once decoding has succeeded.
 */
#include "ui/enbitmap.h"

#include "platform/paths.h"

#include <QColor>
#include <QFile>
#include <QPainter>

BOOL CEnBitmap::LoadImage(const QString &path, COLORREF background)
{
    // A held picture is not replaced: DeleteObject has to come first.
    if (!m_image.isNull())
        return FALSE;
    // Names in the catalogue and the settings were written on Windows: case does not matter.
    QFile file(QFile::exists(path) ? path : QString::fromStdString(plat::findFileNoCase(path.toStdString())));
    if (!file.open(QIODevice::ReadOnly))
        return FALSE;
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return FALSE;
    QImage picture;
    if (!picture.loadFromData(data) || picture.isNull())
        return FALSE;

    QImage bitmap(picture.size(), QImage::Format_ARGB32_Premultiplied);
    // COLORREF keeps red in its lowest byte: 0x00FF8000 fills with red 0, green 128, blue 255.
    if (background == 0xFFFFFFFFu)
        bitmap.fill(Qt::transparent);
    else
        bitmap.fill(QColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, picture);
    painter.end();
    m_image = bitmap;
    return TRUE;
}
