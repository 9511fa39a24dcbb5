#pragma once
// What the print engine draws on: a printer device (a real printer, a PDF file, the preview) or,
// in the tests, a recording of the calls. Coordinates are device pixels with (0, 0) at the top
// left of the printable area; texts are Windows-1252.

#include <string>

class QPainter;

// The device capabilities the page layout is computed from.
struct PrintDeviceCaps
{
    int horzRes = 0;        // printable width, pixels
    int vertRes = 0;        // printable height, pixels
    int horzSize = 0;       // printable width, mm
    int vertSize = 0;       // printable height, mm
    int physicalWidth = 0;  // paper width, pixels
    int physicalHeight = 0; // paper height, pixels
    int offsetX = 0;        // unprintable border at the left, pixels
    int offsetY = 0;        // unprintable border at the top, pixels
    int logPixelsX = 0;
    int logPixelsY = 0;
};

struct PrintTextMetrics
{
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int overhang = 0;
    int weight = 0;
    int pitchAndFamily = 0;
};

class CPrintSurface
{
public:
    virtual ~CPrintSurface() = default;

    virtual PrintDeviceCaps GetDeviceCaps() const = 0;
    // Creates and selects the print font; false when it cannot be made or measured.
    virtual bool SelectFont(const std::string &face, int heightPixels, int weight, bool italic, int charSet) = 0;
    virtual bool GetTextMetrics(PrintTextMetrics *out) const = 0;
    // Width of text in the print font; -1 when it cannot be measured.
    virtual int GetTextExtent(const std::string &text) const = 0;

    virtual bool StartDoc(const std::string &title) = 0;
    // False when the document could not be completed (a PDF file that could not be written).
    virtual bool EndDoc() = 0;
    virtual void AbortDoc() = 0;
    virtual void StartPage() = 0;
    virtual void EndPage() = 0;

    // text with its top left at (x, y).
    virtual void TextOut(int x, int y, const std::string &text) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // For pictures; null when the surface draws no pictures.
    virtual QPainter *Painter() { return nullptr; }
    // Lets waiting messages through between pages; false when the user aborted.
    virtual bool KeepGoing() { return true; }
    // Why the document failed, as message text; empty: the engine's own message.
    virtual std::string FailureText() const { return {}; }
};
