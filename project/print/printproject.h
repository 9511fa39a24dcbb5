#pragma once
// The entries of a print job: the print dialog (or the printer named on the command line), the
// print preview and printing straight to a PDF file, each running the print engine's job with
// the abort dialog.

#include <string>

class QWidget;

// Prints the document (a .qzv path, or "TRACE" for the trace memory). With no name there is no
// project section to print, and nothing is printed.
void PrintProject(const std::string &name, QWidget *owner = nullptr);
// The same without the print dialog: on the printer named on the command line, else on the
// default printer. Only when there is no printer at all the print dialog asks for one (it offers
// a PDF file too). False when nothing was printed.
bool PrintProjectDirect(const std::string &name, QWidget *owner = nullptr);
// The same in the print preview.
void PrintPreviewProject(const std::string &name, QWidget *owner = nullptr);
// Prints into a PDF file without any dialog; false when the job could not run.
bool PrintProjectToPdf(const std::string &name, const std::string &pdfPath, bool metrics = false);

// The printer given with the shell's print-to command line: later jobs go there without a dialog.
// A printer name ending in ".pdf" is a PDF file written without any printer.
void SetPrintToPrinter(const std::string &printer, const std::string &driver, const std::string &port);
