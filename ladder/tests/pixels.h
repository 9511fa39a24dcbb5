#pragma once
// Reading pictures in the render tests: dark pixels and their runs down a column.
#include <QImage>

#include <algorithm>

namespace laddertest {

inline bool dark(const QImage &image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 100;
}

// The longest run of dark pixels in column x between the rows from and to.
inline int longestRun(const QImage &image, int x, int from, int to)
{
    int best = 0;
    int run = 0;
    for (int y = from; y < to; ++y) {
        run = dark(image, x, y) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

} // namespace laddertest
