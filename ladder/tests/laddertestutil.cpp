/*
 * Sets up inputs for the ladder tests: numbered temporary folders, signatures with generated pin
 * names and bitmap files assembled byte by byte in memory.
 */
#include "laddertestutil.h"

#include <QDir>
#include <QTemporaryDir>

namespace laddertest {

std::string TempDir()
{
    // One static folder serves the whole run and is removed at program exit, so returned paths
    // stay usable between tests.
    static QTemporaryDir dir;
    static int counter = 0;
    const QString path = dir.path() + QStringLiteral("/t%1").arg(++counter);
    QDir().mkpath(path);
    return path.toStdString();
}

ladder::ModuleSignature MakeSignature(int kind, int inputs, int outputs)
{
    ladder::ModuleSignature sig;
    sig.kind = kind;
    for (int i = 0; i < inputs; ++i)
        sig.inputs.push_back({"I" + std::to_string(i + 1), 0});
    for (int i = 0; i < outputs; ++i)
        sig.outputs.push_back({"O" + std::to_string(i + 1), 0});
    return sig;
}

std::string MakeBmp(int width, int height, uint32_t rgb, int infoHeaderSize)
{
    // Rows are padded to whole 32-bit words: width 2 gives 79 / 32 = 2 words, so 8 bytes hold 6
    // bytes of pixels.
    const int stride = (24 * width + 31) / 32 * 4;
    const int image = stride * height;
    Bytes b;
    b.b({'B', 'M'}).i32(14 + infoHeaderSize + image).i32(0).i32(14 + infoHeaderSize);
    b.i32(infoHeaderSize).i32(width).i32(height).i16(1).i16(24).i32(0).i32(image).i32(2835).i32(2835).i32(0).i32(0);
    // The 40 bytes above are fixed, and a longer header is filled with zeros so that the pixel
    // offset stays true.
    for (int i = 40; i < infoHeaderSize; ++i)
        b.b({0});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            b.b({static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF)});
        for (int pad = 3 * width; pad < stride; ++pad)
            b.b({0});
    }
    return b.data;
}

} // namespace laddertest
