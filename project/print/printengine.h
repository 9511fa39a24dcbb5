#pragma once
// The print engine: one job at a time, printed line by line on a print surface. A page layout
// from the device and the PRINT_MARGINS setting, a page header with the section title and a rule,
// a footer with date, time and page number, lines broken at the right margin with automatic page
// breaks, a free area for pictures, and an optional page of print metrics.
//
// The bodies come from the terminal tool: a configuration file and the trace memory ("TRACE");
// they register themselves here, since this layer cannot see them.

#include <QRect>

#include <ctime>
#include <functional>
#include <string>

class CPrintSurface;

// Section title printed under the header of every following page.
void SetPrintSectionTitle(const std::string &title);
// Prints one logical line: broken at the text width, page breaks as needed.
int PrintTextLine(const std::string &text);
// Ends the current page when it has content and starts a new one with its header; the area a
// caller may draw into (left, current y, right, bottom limit - 3/10 line height).
void GetPrintTextArea(QRect *out);
// Moves the current y down after a caller drew into the free area.
void PrintAdvance(int pixels);
// The running job's surface; null outside a job.
CPrintSurface *GetPrintDC();

// The bodies of the named form.
struct PrintBodies
{
    std::function<void(const std::string &path)> configuration;
    std::function<void()> trace;
};
PrintBodies &GetPrintBodies();

// Messages of the engine (5041, 5042) go here; unset: not shown.
void SetPrintMessageHandler(std::function<void(const std::string &text)> handler);
// The footer's clock; unset: the current time.
void SetPrintClock(std::function<std::time_t()> clock);

struct PrintJobOptions
{
    std::string name;    // the document path, or "TRACE"
    bool metrics = false; // append the page of print metrics
    int marginsMm[4] = {-1, -1, -1, -1}; // left, right, top, bottom; -1: PREFERENCES/PRINT_MARGINS
    std::string font;     // empty: PREFERENCES/PRINT_FONT, then "Courier New,9,400,0"
};

// Runs one whole job on surface. False when it could not start or its document could not be
// completed (the message has been shown); a user abort still counts as a job that ran.
bool RunPrintJob(CPrintSurface &surface, const PrintJobOptions &options);

// The layout of the running or last job, for the tests and the metrics page.
struct PrintLayout
{
    int left = 0, top = 0, width = 0, right = 0, bottom = 0, lineHeight = 0;
    int charsPerLine = 0, linesPerPage = 0;
    int pages = 0; // pages ended by the last job
};
PrintLayout GetPrintLayout();
