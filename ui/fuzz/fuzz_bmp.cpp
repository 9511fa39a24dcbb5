// BMP files as the picture code loads them, then drawn and converted as the views do.
#include "ui/dibsectionlite.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdint>

// Runs once before the first input. The platform variable must be set before the application
// object is built; offscreen needs no display.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.bmp"));
    // Load takes a path, so the input goes through a real file; commit() puts it in place of the
    // previous input's file only when it is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file.commit())
        return 0;
    CDIBSectionLite dib;
    if (!dib.Load(path))
        return 0;
    const QImage image = dib.ToImage();
    QImage canvas(64, 64, QImage::Format_RGB32);
    QPainter painter(&canvas);
    dib.Draw(&painter, 0, 0);
    // Starts at the middle of the image, so the 16 by 16 area reaches past the edge of a small
    // one: width 10 gives columns 5 to 20.
    dib.DrawRect(&painter, 0, 0, 16, 16, dib.GetWidth() / 2, dib.GetHeight() / 2, TRUE);
    painter.end();
    dib.Save(dir.filePath(QStringLiteral("copy.bmp")));
    return 0;
}
