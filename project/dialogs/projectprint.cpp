/*
 * Turns the chosen parts of the open project into text lines for the print engine.
 * PrintOpenProject asks for the sections and the printer, then RunProjectPrintJob puts the section
 * printer into the engine's configuration body for one job, through which PrintProjectSections
 * gets called. A section sets its title first and then feeds lines from the project's files, from
 * sections of the project file, or from the module and allocation lists. The project comes from
 * GetProject throughout, and PrintProjectSections prints nothing when none is open.
 */
#include "project/dialogs/projectprint.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "project/alloclist.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/print/printengine.h"
#include "project/print/qtprintsurface.h"
#include "project/stllineconverter.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QRect>

#include <string_view>
#include <vector>

namespace {

// Splits at CR, LF or CR LF and keeps empty lines in between. A line end at the end of the file
// adds no empty line: "a\r\nb\n" gives "a" and "b". An empty path or a file that cannot be opened
// gives no lines, just as an empty file does.
std::vector<std::string> fileLines(const std::string &path)
{
    std::vector<std::string> lines;
    QFile file(plat::fromPath(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray bytes = file.readAll();
    std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, end));
        // Without a further line end, substr has already taken the whole rest as the last line.
        if (end == std::string_view::npos)
            break;
        // CR LF counts as one line end; without this step the LF would give an extra empty line.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Every section starts on a page of its own under its title.
void startSection(const std::string &title)
{
    SetPrintSectionTitle(title);
    QRect area;
    GetPrintTextArea(&area);
}

void printLines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        PrintTextLine(line);
}

// An IniFile is made from the project file's path at each call, so no parsed copy is kept from one
// section to the next.
void printIniSection(const std::string &section)
{
    const plat::IniFile file(GetProject()->GetFilePath());
    for (const auto &[key, value] : file.entries(section))
        PrintTextLine("  " + key + " = " + value);
}

// A kind other than MK_CMP and MK_CFM counts as a program, so an unknown value is not reported.
std::string kindText(int kind)
{
    return kind == MK_CMP ? "CMP" : (kind == MK_CFM ? "CFM" : "Program");
}

std::string languageText(int language)
{
    switch (language) {
    case ML_IMPORTED:
        return "OBJ";
    case ML_STL:
        return "STL";
    case ML_LADDER:
        return "LDR";
    default:
        return "?";
    }
}

// Walks the indexes from 0 until GetModuleAt returns null. The callback must not add or remove
// modules, since that could shift the indexes and skip or repeat one.
template <class Each>
void forEachModule(Each each)
{
    CJQXProject *project = GetProject();
    for (int i = 0; const ModuleEntry *entry = project->GetModuleAt(i); ++i)
        each(*entry);
}

// Prints name and comment as a heading, then the text by language. A module in another language,
// such as an imported one, gets the heading and the empty lines only.
void printSource(const ModuleEntry &entry)
{
    CJQXProject *project = GetProject();
    PrintTextLine(std::string(entry.displayName) + "  " + entry.comment);
    PrintTextLine({});
    if (entry.language == ML_STL) {
        for (const std::string &line : fileLines(project->GetModulePath(&entry))) {
            std::string display;
            int consumed = 0;
            // Each line is converted on its own and just its display text is used; the consumed
            // count is dropped.
            StlLineToDisplay(line, display, &consumed, nullptr, nullptr, nullptr);
            PrintTextLine(display);
        }
    } else if (entry.language == ML_LADDER) {
        // The ladder program's text form, as the compiler reads it.
        printLines(fileLines(project->GetOutPath(&entry)));
    }
    PrintTextLine({});
}

} // namespace

void PrintProjectSections(const ProjectPrintChoices &choices)
{
    CJQXProject *project = GetProject();
    // The sections below use the project without asking again, so this one check covers them all.
    if (!project->IsOpen())
        return;
    // Prefix of the target's sections in the project file: with YKV2 the settings come from
    // YKV2_SETTINGS, the modules from YKV2_IO and those of a driver X from YKV2_DRV_X.
    const std::string target = project->GetTarget();
    if (choices.title) {
        startSection("Project " + project->GetName());
        PrintTextLine({});
        PrintTextLine("Project:          " + project->GetName());
        PrintTextLine("Comment:          " + project->GetComment());
        PrintTextLine("Controller type:  " + GetControllerTypeName(target));
        PrintTextLine("Created:          " + project->GetCreated());
        PrintTextLine("Folder:           " + project->GetFolder());
    }
    if (choices.docText) {
        startSection("Documentation");
        printLines(fileLines(project->GetDocFilePath()));
    }
    if (choices.ctrlSettings) {
        startSection("Controller Settings");
        printIniSection(target + "_SETTINGS");
    }
    if (choices.projectTree) {
        startSection("Program and Module Overview");
        forEachModule([](const ModuleEntry &entry) {
            // The two blanks for a module not selected for download take the place of "* ", so the
            // names stay in line.
            PrintTextLine(std::string(entry.selectedForDownload ? "* " : "  ") + entry.displayName + "  "
                          + languageText(entry.language) + "  " + entry.comment);
        });
    }
    if (choices.io) {
        startSection("Input and Output Modules");
        printIniSection(target + "_IO");
    }
    if (choices.driver) {
        startSection("Drivers");
        for (const std::string &driver : project->GetDriverNames()) {
            PrintTextLine(driver);
            printIniSection(target + "_DRV_" + driver);
        }
    }
    if (choices.allocationList) {
        startSection("Allocation List");
        if (const CAllocList *list = project->GetAllocList())
            for (int i = 0; const AllocEntry *entry = list->GetAt(i); ++i) {
                char line[1000];
                // Operand and symbol are padded to 10 characters but not cut, so a longer one
                // pushes the rest to the right. The whole line is cut at 999 characters, which
                // leaves room for the terminating null.
                std::snprintf(line, sizeof line, "%-10s %-10s %s", entry->displayOperand, entry->symbol,
                              entry->comment);
                PrintTextLine(line);
            }
    }
    if (choices.properties) {
        startSection("Program and Module Properties");
        forEachModule([](const ModuleEntry &entry) {
            PrintTextLine(entry.displayName);
            PrintTextLine("  File:      " + std::string(entry.fileName));
            PrintTextLine("  Type:      " + kindText(entry.kind) + " " + std::to_string(entry.number) + ", version "
                          + std::to_string(entry.version) + ", " + languageText(entry.language));
            PrintTextLine("  Comment:   " + std::string(entry.comment));
            PrintTextLine(std::string("  Download:  ") + (entry.selectedForDownload ? "yes" : "no"));
        });
    }
    if (choices.source) {
        startSection("Programs, CMPs, CFMs (Source Code)");
        forEachModule(printSource);
    }
    if (choices.log) {
        startSection("Log Files");
        forEachModule([project](const ModuleEntry &entry) {
            const std::vector<std::string> lines = fileLines(project->GetLogPath(&entry));
            // A module without log lines is left out with its name, so no bare heading appears.
            if (lines.empty())
                return;
            PrintTextLine(entry.displayName);
            printLines(lines);
            PrintTextLine({});
        });
    }
    if (choices.xref) {
        // The cross reference as the last make left it.
        startSection("Cross Reference List");
        forEachModule([project](const ModuleEntry &entry) { printLines(fileLines(project->GetXrefPath(&entry))); });
    }
    // An empty path drops the section together with its title, unlike the other sections, which
    // keep the title even when they have no lines.
    if (choices.strings && !project->GetStringsFilePath().empty()) {
        startSection("Strings");
        printLines(fileLines(project->GetStringsFilePath()));
    }
}

bool RunProjectPrintJob(CPrintSurface &surface, const ProjectPrintChoices &choices)
{
    // The engine prints a named document through its body; for the length of this job that body
    // is the project's. The project file's path is never "TRACE".
    PrintBodies &bodies = GetPrintBodies();
    // A copy of the engine's own body, put back after the job. The lambda set next refers to the
    // caller's choices and would dangle if it stayed in place after this function returns.
    const auto previous = bodies.configuration;
    bodies.configuration = [&choices](const std::string &) { PrintProjectSections(choices); };
    PrintJobOptions options;
    options.name = GetProject()->GetFilePath();
    options.metrics = choices.metric;
    const bool ran = RunPrintJob(surface, options);
    bodies.configuration = previous;
    return ran;
}

bool PrintOpenProject(QWidget *owner)
{
    // Asked before the dialog is made, because its constructor already reads the choices and the
    // strings path from the project.
    if (!GetProject()->IsOpen())
        return false;
    CProjectPrintDlg dlg(owner);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog printDialog(&printer, owner);
    printDialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (printDialog.exec() != QDialog::Accepted)
        return false;
    // The surface is given the printer's address; declared after the printer, it is destroyed
    // before it.
    CQtPrintSurface surface(&printer);
    return RunProjectPrintJob(surface, dlg.GetChoices());
}
