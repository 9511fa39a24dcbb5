#pragma once
// A print surface that records what is printed, page by page, with chosen metrics: every
// character is charWidth pixels wide, so that the layout arithmetic can be checked by hand.

#include "project/print/printsurface.h"

#include <string>
#include <vector>

class CRecordingSurface : public CPrintSurface
{
public:
    PrintDeviceCaps caps{800, 1140, 203, 290, 827, 1169, 10, 10, 100, 100};
    PrintTextMetrics tm{10, 8, 2, 2, 0, 8, 8, 0, 400, 0x31};
    int charWidth = 8;
    bool fontWorks = true;

    std::vector<std::vector<std::string>> pages; // "T y x text" and "L y x1-x2" per page
    std::string title;
    std::string lastFace;
    int lastHeight = 0;
    bool ended = false;
    bool aborted = false;
    int abortAfterPages = -1;
    bool endDocWorks = true;
    std::string failure; // why EndDoc failed

    PrintDeviceCaps GetDeviceCaps() const override { return caps; }
    bool SelectFont(const std::string &face, int height, int, bool, int) override
    {
        lastFace = face;
        lastHeight = height;
        return fontWorks;
    }
    bool GetTextMetrics(PrintTextMetrics *out) const override
    {
        *out = tm;
        return true;
    }
    int GetTextExtent(const std::string &text) const override { return int(text.size()) * charWidth; }
    bool StartDoc(const std::string &t) override
    {
        title = t;
        return true;
    }
    bool EndDoc() override
    {
        ended = true;
        return endDocWorks;
    }
    std::string FailureText() const override { return failure; }
    void AbortDoc() override { aborted = true; }
    void StartPage() override { pages.emplace_back(); }
    void EndPage() override {}
    void TextOut(int x, int y, const std::string &text) override
    {
        pages.back().push_back("T " + std::to_string(y) + " " + std::to_string(x) + " " + text);
    }
    void Line(int x1, int y1, int x2, int) override
    {
        pages.back().push_back("L " + std::to_string(y1) + " " + std::to_string(x1) + "-" + std::to_string(x2));
    }
    bool KeepGoing() override { return abortAfterPages < 0 || int(pages.size()) < abortAfterPages; }

    // The texts of a page, one per line, without positions.
    std::string PageText(std::size_t page) const
    {
        std::string out;
        for (const std::string &e : pages.at(page)) {
            if (e[0] != 'T')
                continue;
            const auto p1 = e.find(' ', 2);
            const auto p2 = e.find(' ', p1 + 1);
            out += e.substr(p2 + 1) + "\n";
        }
        return out;
    }
};
