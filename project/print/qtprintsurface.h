#pragma once
// The print surface over a Qt printer: a real printer, a PDF file or the print preview. A PDF
// file is made in memory and written beside its target, which it replaces only when complete.

#include "project/print/printsurface.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPdfWriter;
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
    bool EndDoc() override;
    void AbortDoc() override;
    void StartPage() override;
    void EndPage() override;
    void TextOut(int x, int y, const std::string &text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    QPainter *Painter() override;
    bool KeepGoing() override;
    std::string FailureText() const override { return m_failure; }

    // Called between pages; false stops the job (the abort dialog's Cancel).
    std::function<bool()> keepGoing;

private:
    int resolution() const;

    QPrinter *m_printer;
    // What is painted on: the printer, or for a PDF file the writer into m_pdfBytes.
    QPagedPaintDevice *m_device;
    std::unique_ptr<QPdfWriter> m_pdf;
    QBuffer m_pdfBytes;
    std::string m_pdfPath;
    bool m_aborted = false;
    std::string m_failure;
    QPainter m_painter;
    QFont m_font;
    bool m_hasFont = false;
    int m_pagesStarted = 0;
};
