#pragma once
// Printing of a configuration: the listing of a .qzv file (module table, system parameters, one
// block per module, trace parameters) with the terminal picture, as the body of a print job, and
// the document's Print command that makes sure a file with the current content exists.

#include <string>

class CQZVKonfDoc;
class QWidget;
struct ModuleRecord;
struct ParamItem;

class CQZVConfigPrint
{
public:
    // Puts the body into the print engine and the Print command into the document.
    static void Install();

    // The body of a job: called by the print engine while its job is open.
    static void PrintConfigurationFile(const std::string &path);
    static void PrintTerminalPicture(const std::string &path);
    static void PrintParamLines(ModuleRecord *rec, const ParamItem *item, int depth);

    // The file to print for doc: its own path when saved and unchanged, else a temporary copy
    // (*temporary set). Empty when the copy could not be saved.
    static std::string FileToPrint(CQZVKonfDoc &doc, bool *temporary);
    // File > Print (preview: the print preview instead of the print dialog).
    static void OnFilePrint(CQZVKonfDoc &doc, bool preview, QWidget *owner = nullptr);
    // Print direct: no print dialog (the printer named on the command line, else the default
    // one). False when nothing was printed.
    static bool OnFilePrintDirect(CQZVKonfDoc &doc, QWidget *owner = nullptr);
};
