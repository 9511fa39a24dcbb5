/*
 * Walks a statement-list file through StlLineToDisplay, stored line by stored line, and either
 * reports the lines that match in display form or writes a copy with the matches replaced. The
 * converter tells how many bytes it consumed; that moves the position on, and a count of zero ends
 * the walk. For an operand search, makeItem first turns the search text into an operand, a symbol
 * or both. Replacing also converts each display line back with StlLineFromDisplay and leaves the
 * file on disk alone until a final commit.
 */
#include "project/globalfind.h"

#include "appservices/msgwnd.h"
#include "appservices/texthelpers.h"
#include "platform/paths.h"
#include "platform/safesave.h"
#include "platform/textfold.h"
#include "project/alloclist.h"
#include "project/jqxproject.h"
#include "project/operand.h"
#include "project/stllineconverter.h"

#include <QFile>
#include <QSaveFile>

namespace {

// What is searched: an operand with its symbol, or a symbol alone.
struct SearchItem
{
    std::string operand;
    std::string symbol;
    // Used only to find the operand inside a display line when replacing; matching goes by the
    // other two fields.
    std::string display;
};

// Tries the text as an operand first, so a text that normalizes is not looked up as a symbol. An
// allocation entry supplies both names, which lets a search for either one hit lines that use the
// other.
SearchItem makeItem(const std::string &findText)
{
    SearchItem item;
    const CAllocList *list = GetProject()->GetAllocList();
    std::string canonical;
    if (NormalizeOperandToString(findText.c_str(), canonical, 1)) {
        if (const AllocEntry *entry = list ? list->FindByOperand(canonical.c_str()) : nullptr) {
            item = {entry->operand, entry->symbol, entry->displayOperand};
        } else {
            // Without an entry the symbol stays empty and lines can match by operand only.
            item.operand = canonical;
            ParseOperandToString(canonical.c_str(), item.display, nullptr, nullptr, nullptr, nullptr);
        }
        return item;
    }
    if (const AllocEntry *entry = list ? list->FindBySymbol(findText.c_str()) : nullptr)
        item = {entry->operand, entry->symbol, entry->displayOperand};
    else
        item.symbol = findText;
    return item;
}

// An empty file counts as read and gives an empty text; only a failed open returns false.
bool readFile(const std::string &path, std::string &text)
{
    QFile file(QString::fromStdString(plat::findFileNoCase(path)));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

bool lineMatchesItem(const StlLineInfo &info, const SearchItem &item)
{
    // An empty name is left out of the comparison, since it would otherwise equal the empty symbol
    // or operand of a line that has none.
    if (!item.symbol.empty() && plat::equalNoCase(info.symbol, item.symbol))
        return true;
    return !item.operand.empty() && plat::equalNoCase(info.operand, item.operand);
}

// The first occurrence of what without regard to case in text before the first of stops.
std::size_t findBefore(const std::string &text, const std::string &what, const char *stops)
{
    if (what.empty())
        return std::string::npos;
    // Without a stop character find_first_of gives npos, and the minimum turns that into the
    // text's length, so the whole text is searched.
    const std::size_t limit = std::min(text.find_first_of(stops), text.size());
    // Callers apply this offset to the unfolded text, which relies on folding keeping every
    // character at its place.
    const std::size_t at = plat::foldCase(text.substr(0, limit)).find(plat::foldCase(what));
    return at;
}

} // namespace

// Created at the first call and shared by reference. The engines below take their options as
// parameters and do not read it.
GlobalFindSettings &GetGlobalFindSettings()
{
    static GlobalFindSettings settings;
    return settings;
}

GlobalReplaceSettings &GetGlobalReplaceSettings()
{
    static GlobalReplaceSettings settings;
    return settings;
}

int FindInStlFile(const std::string &path, const std::string &findText, bool matchCase, bool operandsOnly,
                  const FindReportSink &sink)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::string reportName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (findText.empty())
        return 0;
    const SearchItem item = makeItem(findText);
    std::string text;
    if (!readFile(path, text))
        return 0;

    int hits = 0;
    int lineNumber = 0;
    std::size_t pos = 0;
    std::string display;
    StlLineInfo info;
    for (;;) {
        int consumed = 0;
        const int converted = StlLineToDisplay(std::string_view(text).substr(pos), display, &consumed, "", "", &info);
        if (consumed == 0)
            break;
        pos += static_cast<std::size_t>(consumed);
        // Counted before the conversion result is tested, so lines that do not convert still count
        // and later line numbers stay right.
        ++lineNumber;
        if (!converted)
            continue;
        // An operand search gives at most one hit per line. A text search counts occurrences:
        // without a buffer and a replacement the call only counts, and a line with three
        // occurrences is reported three times.
        int count = 0;
        if (operandsOnly)
            count = lineMatchesItem(info, item) ? 1 : 0;
        else
            FindReplaceText(nullptr, 0, display, findText, nullptr, matchCase, false, &count);
        for (int i = 0; i < count; ++i) {
            const std::string report = reportName + "(" + std::to_string(lineNumber) + ") " + display + "\r\n";
            if (sink)
                sink(report);
            else
                MsgWndPost("%s", report.c_str());
        }
        hits += count;
    }
    return hits;
}

int ReplaceInStlFile(const std::string &path, const std::string &findText, const std::string &replaceText,
                     bool matchCase, bool operandsOnly)
{
    if (findText.empty())
        return 0;
    // The spelling found on disk is used for reading and for the commit, so that the existing file
    // is the one replaced.
    const std::string actualPath = plat::findFileNoCase(path);
    std::string text;
    if (!readFile(actualPath, text))
        return 0;
    QSaveFile work(QString::fromStdString(actualPath));
    if (!work.open(QIODevice::WriteOnly))
        return 0;
    const SearchItem item = makeItem(findText);

    int replacements = 0;
    std::size_t pos = 0;
    std::string display;
    std::string stored;
    StlLineInfo info;
    bool written = true;
    for (;;) {
        int consumed = 0;
        const std::string_view rest = std::string_view(text).substr(pos);
        const int converted = StlLineToDisplay(rest, display, &consumed, "", "\n", &info);
        if (consumed == 0)
            break;
        pos += static_cast<std::size_t>(consumed);
        if (!converted) {
            // Its stored text is kept as it is.
            stored.assign(rest.substr(0, static_cast<std::size_t>(consumed)));
        } else {
            // The line end is taken off while the text is edited and put back for
            // StlLineFromDisplay.
            if (!display.empty() && display.back() == '\n')
                display.pop_back();
            if (operandsOnly) {
                if (lineMatchesItem(info, item)) {
                    ++replacements;
                    // The symbol is tried first, then the display operand, and only the first
                    // occurrence changes. With the display operand "I 1.0" in "A I 1.0", at is 2
                    // and length 5, so the replacement "I 2.0" gives "A I 2.0". Case is ignored
                    // here whatever matchCase says.
                    std::size_t at = findBefore(display, item.symbol, "'");
                    std::size_t length = item.symbol.size();
                    if (at == std::string::npos) {
                        at = findBefore(display, item.display, "'\"");
                        length = item.display.size();
                    }
                    if (at != std::string::npos)
                        display.replace(at, length, replaceText);
                }
            } else {
                int count = 0;
                FindReplaceText(nullptr, 0, display, findText, nullptr, matchCase, false, &count);
                if (count > 0) {
                    // Sized for the worst case, without subtracting the text taken out: 20
                    // characters with 2 hits and a replacement of 5 give 20 + 10 + 1 = 31 bytes,
                    // the last for the terminator.
                    std::string buffer(display.size() + static_cast<std::size_t>(count) * replaceText.size() + 1, '\0');
                    int done = 0;
                    FindReplaceText(buffer.data(), buffer.size(), display, findText, replaceText.c_str(), matchCase,
                                    false, &done);
                    display.assign(buffer.c_str());
                    replacements += done;
                }
            }
            // Every converted line passes through here, changed or not. One that cannot be
            // converted back is kept as display text behind a "?", so its content is not lost.
            if (!StlLineFromDisplay(display + "\n", stored, nullptr))
                stored = "?" + display + "\r\n";
        }
        // Once a write has failed, the short circuit skips all later writes and the flag stays
        // false, which blocks the commit.
        written = written && work.write(stored.data(), static_cast<qint64>(stored.size())) == static_cast<qint64>(stored.size());
    }
    if (replacements > 0 && written && plat::CommitSaveFile(work))
        return replacements;
    // Drops the temporary file. The result is 0 even if replacements were counted, because none of
    // them reached the program file.
    work.cancelWriting();
    return 0;
}
