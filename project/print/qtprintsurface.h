#pragma once
// The print surface over a Qt printer: a real printer, a PDF file or the print preview.

#include "project/print/printsurface.h"

#include <QFont>
#include <QPainter>

#include <functional>

class QPrinter;

class CQtPrintSurface : public CPrintSurface
{
public:
    explicit CQtPrintSurface(QPrinter *printer);
    ~CQtPrintSurface() override;

    PrintDeviceCaps GetDeviceCaps() const override;
    bool SelectFont(const std::string &face, int heightPixels, int weight, bool italic, int charSet) override;
    bool GetTextMetrics(PrintTextMetrics *out) const override;
    int GetTextExtent(const std::string &text) const override;
    bool StartDoc(const std::string &title) override;
    void EndDoc() override;
    void AbortDoc() override;
    void StartPage() override;
    void EndPage() override;
    void TextOut(int x, int y, const std::string &text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    QPainter *Painter() override;
    bool KeepGoing() override;

    // Called between pages; false stops the job (the abort dialog's Cancel).
    std::function<bool()> keepGoing;

private:
    QPrinter *m_printer;
    QPainter m_painter;
    QFont m_font;
    bool m_hasFont = false;
    int m_pagesStarted = 0;
};
