#pragma once
// Find and replace of a text or an operand in one statement-list program file, line by line in the
// display form (keywords in the user's language, operands resolved through the allocation list).
// Both engines run in worker threads and only read the project and its allocation list.

#include <functional>
#include <string>

// Where the hits of a search go; by default the messages window (MsgWndPost).
using FindReportSink = std::function<void(const std::string &line)>;

// The search options that the find and replace dialogs keep for the program's run.
struct GlobalFindSettings
{
    std::string findText;
    bool matchCase = false;
    bool operandsOnly = false;
    bool selectedOnly = false;
};
struct GlobalReplaceSettings
{
    std::string findText;
    std::string replaceText;
    bool matchCase = false;
    bool operandsOnly = false;
};
GlobalFindSettings &GetGlobalFindSettings();
GlobalReplaceSettings &GetGlobalReplaceSettings();

// Reports every hit as "<file>(<line>) <display line>" and returns their number; 0 when the file
// cannot be read. With operandsOnly a line is a hit when it names the searched operand or its
// symbol; otherwise every occurrence of the text in the display line counts.
int FindInStlFile(const std::string &path, const std::string &findText, bool matchCase, bool operandsOnly,
                  const FindReportSink &sink = {});

// Rewrites the file with the replacements and returns their number. The new content goes to a
// temporary file that replaces the program file only when at least one replacement was made and
// everything was written; otherwise the program file stays untouched.
int ReplaceInStlFile(const std::string &path, const std::string &findText, const std::string &replaceText,
                     bool matchCase, bool operandsOnly);
