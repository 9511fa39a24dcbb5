#pragma once
// Shared helpers of the ladder tests: a canvas with a fixed metric that records what is drawn,
// byte builders for hand-made records and the text form of a list.

#include "ladder/laddercanvas.h"
#include "ladder/ladderhost.h"
#include "ladder/modulesignature.h"
#include "ladder/memserdev.h"
#include "ladder/networklistwindow.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace laddertest {

// Every character is 8 pixels wide, a line 12 high.
class FakeCanvas : public ladder::LadderCanvas
{
public:
    struct Call
    {
        std::string kind;
        ladder::LRect rect;
        std::string text;
        ladder::LColour colour = 0;
        ladder::LColour background = ladder::ColourNone;
        ladder::LPen pen = ladder::LPen::None;
    };

    // Recorded in device coordinates (the origin applied).
    int TextWidth(std::string_view text) override { return static_cast<int>(text.size()) * charWidth; }
    int TextHeight() override { return 12; }
    void Line(int x1, int y1, int x2, int y2, ladder::LPen pen) override
    {
        calls.push_back({"line", at({x1, y1, x2, y2}), {}, 0, ladder::ColourNone, pen});
    }
    // The fill colour in `colour`.
    void Rectangle(const ladder::LRect &rect, ladder::LPen, ladder::LColour fill) override
    {
        calls.push_back({"rect", at(rect), {}, fill});
    }
    void Text(int x, int y, std::string_view text, ladder::LColour colour, ladder::LColour background,
              const ladder::LRect *) override
    {
        calls.push_back({"text", at({x, y, x + TextWidth(text), y + 12}), std::string(text), colour, background});
    }
    void Ellipse(const ladder::LRect &rect, ladder::LPen) override { calls.push_back({"ellipse", at(rect), {}}); }
    void FilledTriangle(ladder::LPoint a, ladder::LPoint, ladder::LPoint) override
    {
        calls.push_back({"triangle", at({a.x, a.y, a.x, a.y}), {}});
    }
    ladder::LPoint SetOrigin(ladder::LPoint to) override
    {
        const ladder::LPoint old = origin;
        origin = to;
        return old;
    }
    ladder::LPoint GetOrigin() const override { return origin; }
    bool IsRasterDisplay() const override { return raster; }
    void DrawBitmap(const ladder::LRect &dest, const ladder::LBitmap &, const ladder::LRect &) override
    {
        calls.push_back({"bitmap", at(dest), {}});
    }
    ladder::LRect at(const ladder::LRect &r) const { return r.Moved(origin.x, origin.y); }
    // The calls that drew this text.
    std::vector<Call> TextsOf(const std::string &text) const
    {
        std::vector<Call> found;
        for (const Call &c : calls)
            if (c.kind == "text" && c.text == text)
                found.push_back(c);
        return found;
    }

    std::vector<Call> calls;
    int charWidth = 8;
    ladder::LPoint origin;
    bool raster = true;
};

// A host that knows module signatures by name; everything else as the library's base host.
class SignatureHost : public ladder::LadderHost
{
public:
    SignatureHost() { ladder::SetLadderHost(this); }
    ~SignatureHost() override { ladder::SetLadderHost(nullptr); }
    const ladder::ModuleSignature *FindModuleSignature(std::string_view name) const override
    {
        auto it = signatures.find(std::string(name));
        return it == signatures.end() ? nullptr : &it->second;
    }
    const ladder::LBitmap *FindModuleBitmap(std::string_view name) const override
    {
        auto it = bitmaps.find(std::string(name));
        return it == bitmaps.end() ? nullptr : &it->second;
    }
    std::vector<std::string> GetBitmapFolders() const override
    {
        return folders.empty() ? ladder::LadderHost::GetBitmapFolders() : folders;
    }
    std::map<std::string, ladder::ModuleSignature> signatures;
    std::map<std::string, ladder::LBitmap> bitmaps;
    std::vector<std::string> folders;
};

// A signature of the kind with pins named I1.., O1...
ladder::ModuleSignature MakeSignature(int kind, int inputs, int outputs);

// Bytes from a list of byte values and strings.
struct Bytes
{
    std::string data;
    Bytes &b(std::initializer_list<int> values)
    {
        for (int v : values)
            data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes &i16(int v) { return b({v & 0xFF, (v >> 8) & 0xFF}); }
    Bytes &i32(int v) { return b({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF}); }
    Bytes &shortStr(const std::string &s)
    {
        data.push_back(static_cast<char>(s.size()));
        data += s;
        return *this;
    }
    Bytes &longStr(const std::string &s)
    {
        i32(static_cast<int>(s.size()));
        data += s;
        return *this;
    }
};

inline std::string TextForm(ladder::NetworkListWindow &list)
{
    ladder::MEMSERDEV text;
    list.GenerateProgramCode(text);
    return text.GetBytes();
}

inline std::string SaveBytes(ladder::NetworkListWindow &list, std::string *text = nullptr)
{
    ladder::MEMSERDEV out;
    ladder::MEMSERDEV textOut;
    list.Save(out, &textOut);
    if (text)
        *text = textOut.GetBytes();
    return out.GetBytes();
}

// A fresh temporary folder for file tests.
std::string TempDir();

// A bitmap file (14-byte header, 40-byte information header, bottom-up rows) of one colour
// (0xRRGGBB) with 24 bits per pixel.
std::string MakeBmp(int width, int height, uint32_t rgb, int infoHeaderSize = 40);

} // namespace laddertest
