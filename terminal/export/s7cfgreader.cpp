/*
 * Cuts a .cfg file into blocks, finds the terminal's devices in it and swaps the module entries of
 * one device for new ones. S7CfgReader::Parse fills m_records, and Merge edits that list in place.
 * MergeSiemensCfg drives the whole run: it reads and parses the file, lets the user choose a
 * device, has the exporter build entries with that device's numbers, parses these with a second
 * reader and merges them. Only then does it write to disk, first a backup and then the spliced
 * text, so that a failure before that leaves the file alone.
 */
#include "terminal/export/s7cfgreader.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/s7cfgexport.h"

#include "terminal/model/messagetext.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

std::string trimBlanks(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The merged file: the lines the merge left as they were keep their bytes and line ends; only
// the stretch between the first and the last changed line is written anew, with the file's own
// line end. parsed holds the reader's lines of the file, one for each of its lines.
std::string spliceMergedLines(const MergeFile &file, const std::vector<std::string> &parsed,
                              const std::vector<std::string> &merged)
{
    const std::vector<std::string> &fileLines = file.lines, &fileEnds = file.ends;
    const std::string &eol = file.eol;
    std::string out;
    // Without a one-to-one match of lines the original bytes cannot be assigned, so the whole
    // merged text is written with the file's line end.
    if (parsed.size() != fileLines.size()) {
        for (const std::string &line : merged)
            out += line + eol;
        return out;
    }
    std::size_t head = 0;
    while (head < parsed.size() && head < merged.size() && parsed[head] == merged[head])
        ++head;
    std::size_t tail = 0;
    // The tail may not reach into the head, or equal lines would be counted twice. If A A becomes
    // A A A, head is 2 and tail stays 0, so the third A is written as new.
    while (tail < parsed.size() - head && tail < merged.size() - head
           && parsed[parsed.size() - 1 - tail] == merged[merged.size() - 1 - tail])
        ++tail;
    // With A B C merged into A X C, head and tail are 1 and both ends are 2, so only index 1 is
    // replaced.
    const std::size_t oldEnd = parsed.size() - tail, newEnd = merged.size() - tail;
    // When lines are added behind a last line that had no line end, that line needs one now, or
    // the first new line would run on in it.
    for (std::size_t i = 0; i < head; ++i)
        out += fileLines[i] + (i + 1 == head && head == oldEnd && fileEnds[i].empty() && newEnd > head ? eol : fileEnds[i]);
    for (std::size_t i = head; i < newEnd; ++i) {
        // The last new line ends as the stretch it replaces ended (none at the end of a file
        // without a final line end).
        const bool last = i + 1 == newEnd;
        std::string end = eol;
        if (last && oldEnd > head)
            end = fileEnds[oldEnd - 1];
        else if (last && oldEnd == parsed.size() && head > 0 && fileEnds[head - 1].empty())
            end.clear();
        out += merged[i] + end;
    }
    for (std::size_t i = oldEnd; i < fileLines.size(); ++i)
        out += fileLines[i] + fileEnds[i];
    return out;
}

} // namespace

// Looks for the digit 5 from the second character on. BuildProfibusCfg adds the result to the
// zero-based slot index, so the first slot is numbered 0 or 1.
int DpVersionSlotBase(const std::string &line)
{
    return line.find('5', 1) == std::string::npos ? 1 : 0;
}

// Only a DP_VERSION line between the matching master line and its END counts, and the first one
// decides. For a line that begins MASTER DPSUBSYSTEM 1, the part between keyword and comma is
// read; strtol skips the blank and yields 1.
int FindDpSlotBase(const std::vector<std::string> &lines, int masterSystem)
{
    const std::string keyword = "MASTER DPSUBSYSTEM";
    bool inMaster = false;
    for (const std::string &raw : lines) {
        const std::string line = trimBlanks(raw);
        if (CfgLineStartsWith(line, keyword)) {
            const std::size_t comma = line.find(',', keyword.size());
            inMaster = comma != std::string::npos
                       && int(std::strtol(line.substr(keyword.size(), comma - keyword.size()).c_str(), nullptr, 10))
                              == masterSystem;
        } else if (inMaster && line.find("DP_VERSION") != std::string::npos) {
            return DpVersionSlotBase(line);
        } else if (CfgLineStartsWith(line, "END")) {
            inMaster = false;
        }
    }
    return 0;
}

void S7CfgReader::Load(const std::string &path, bool &error)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines)) {
        error = true;
        return;
    }
    Parse(lines, error);
}

// Goes through the lines once and closes a block at END. After a parse without error GetLines
// gives back one line for each line read, in the same order; the splice in MergeSiemensCfg needs
// that count.
void S7CfgReader::Parse(const std::vector<std::string> &lines, bool &error)
{
    error = false;
    m_records.clear();
    S7CfgRecord current;
    bool master = false;
    int masterNumber = 0;
    // A master system's number, for the slot base its DP_VERSION line gives.
    auto startsMaster = [&](const std::string &line) {
        if (!CfgLineStartsWith(line, "MASTER DPSUBSYSTEM"))
            return false;
        const std::size_t keyword = std::string("MASTER DPSUBSYSTEM").size();
        const std::size_t comma = line.find(',', keyword);
        if (comma != std::string::npos) {
            masterNumber = int(std::strtol(line.substr(keyword, comma - keyword).c_str(), nullptr, 10));
            master = true;
        }
        return true;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (CfgLineStartsWith(line, "FORMAT COMPACT")) {
            m_records.clear();
            ShowExportMessage(ExportText(162), QZVMsg::IconExclamation);
            error = true;
            return;
        }
        if (startsMaster(line)) {
            current.lines.push_back(line);
            continue;
        }
        if (master && line.find("DP_VERSION") != std::string::npos) {
            m_dpSlotBases[masterNumber] = DpVersionSlotBase(line);
            current.lines.push_back(line);
            continue;
        }
        // The first line follows no END, so the classification further down never sees it.
        if (i == 0) {
            current.kind = ClassifyCfgLine(line);
            current.lines.push_back(line);
            continue;
        }
        if (!CfgLineStartsWith(line, "END")) {
            current.lines.push_back(line);
            continue;
        }
        master = false;
        current.lines.push_back(line);
        // Blank lines behind END stay with the block they follow, reduced to empty strings. The
        // splice compares these parsed lines but copies unchanged ones from the file, so blanks
        // dropped here are not lost there.
        while (i + 1 < lines.size() && trimBlanks(lines[i + 1]).empty()) {
            current.lines.push_back("");
            ++i;
        }
        // At the end of the file the open block is left for the push after the loop, which also
        // takes a last block without END.
        if (i + 1 >= lines.size())
            break;
        m_records.push_back(std::move(current));
        current = S7CfgRecord();
        // The next block's first line is consumed here and trimmed at the front, because the
        // prefix tests in ClassifyCfgLine and ParseHeader allow no indentation.
        const std::string next = trimBlanks(lines[++i]);
        current.kind = ClassifyCfgLine(next);
        if (CfgLineStartsWith(next, "DPSUBSYSTEM") && (i + 1 >= lines.size() || !CfgLineStartsWith(lines[i + 1], "BEGIN"))) {
            m_records.clear();
            ShowExportMessage("Format error - BEGIN not found", QZVMsg::IconExclamation);
            error = true;
            return;
        }
        // Every block starts after an END: a master system's first line is read here too.
        startsMaster(next);
        current.lines.push_back(next);
    }
    m_records.push_back(std::move(current));
}

std::vector<S7CfgRecord> S7CfgReader::GetMasterSystems() const
{
    std::vector<S7CfgRecord> out;
    const int kind = m_profinet ? S7Kind::TerminalIoDevice : S7Kind::TerminalDpSlave;
    for (const S7CfgRecord &record : m_records)
        if (record.kind == kind)
            out.push_back(record);
    return out;
}

int S7CfgReader::GetDpSlotBase(int masterSystem) const
{
    auto it = m_dpSlotBases.find(masterSystem);
    return it == m_dpSlotBases.end() ? 0 : it->second;
}

void S7CfgReader::GetLines(std::vector<std::string> &out) const
{
    for (const S7CfgRecord &record : m_records)
        out.insert(out.end(), record.lines.begin(), record.lines.end());
}

bool S7CfgReader::Merge(const std::vector<S7CfgRecord> &records)
{
    if (records.empty())
        return false;
    int number = -1, address = -1;
    records.front().GetNumbers(number, address);
    const int headerKind = m_profinet ? S7Kind::TerminalIoDevice : S7Kind::TerminalDpSlave;
    const int entryKind = m_profinet ? S7Kind::IoEntry : S7Kind::DpEntry;
    auto matches = [&](const S7CfgRecord &r) {
        int n = -1, a = -1;
        r.GetNumbers(n, a);
        return n == number && a == address;
    };
    std::size_t at = 0;
    while (at < m_records.size() && !(m_records[at].kind == headerKind && matches(m_records[at])))
        ++at;
    if (at == m_records.size())
        return false;
    std::size_t insert = at + 1;
    // The new modules go behind the device's Port 2 entry, so that its entries up to there, which
    // can carry the same numbers, are neither erased nor moved.
    if (m_profinet) {
        std::size_t port = at + 1;
        for (; port < m_records.size(); ++port) {
            int n = -1, a = -1;
            std::string text;
            m_records[port].ParseHeader(n, a, text);
            if (n == number && a == address && text == "Port 2")
                break;
        }
        if (port == m_records.size())
            return false;
        insert = port + 1;
    }
    // Runs to the end of the list, so matching entries need not stand together. After an erase the
    // next record slides to i, so i stays; insert stays valid because nothing before it is
    // removed.
    for (std::size_t i = insert; i < m_records.size();) {
        if (m_records[i].kind == entryKind && matches(m_records[i]))
            m_records.erase(m_records.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    m_records.insert(m_records.begin() + std::ptrdiff_t(insert), records.begin(), records.end());
    return true;
}

bool MergeSiemensCfg(CQZVKonfDoc &doc, const std::string &path)
{
    const bool profinet = IsProfinetBusNode(doc);
    S7CfgReader reader(profinet);
    bool error = false;
    MergeFile file;
    if (!ReadMergeFile(path, file))
        return false;
    std::string reason;
    reader.Parse(file.lines, error);
    if (error)
        return false;
    const std::vector<S7CfgRecord> masters = reader.GetMasterSystems();
    if (masters.empty()) {
        ShowExportMessage(FillMessageText(ExportText(566), {MessagePath(path)}), QZVMsg::Ok);
        return false;
    }
    std::size_t chosen = 0;
    // A single device is taken without asking. An unset hook counts as a cancel, like a negative
    // or too large index.
    if (masters.size() > 1) {
        const auto &choose = GetExportPrompts().chooseS7Record;
        const int index = choose ? choose(masters) : -1;
        if (index < 0 || index >= int(masters.size())) {
            ShowExportMessage(ExportText(161), QZVMsg::IconInformation);
            return false;
        }
        chosen = std::size_t(index);
    }
    int number = -1, address = -1;
    masters[chosen].GetNumbers(number, address);
    std::vector<std::string> lines;
    if (profinet) {
        const int fsu = AskFastStartup(true);
        if (fsu < 0)
            return false;
        BuildProfinetCfg(doc, lines, true, fsu == 1, number, address);
    } else {
        BuildProfibusCfg(doc, lines, true, number, address, true, reader.GetDpSlotBase(number));
    }
    // Empty after a cancel, and on PROFIBUS also when the GSD lookup finds none of the modules.
    if (lines.empty())
        return false;
    // The second reader gives the new lines the kinds and block borders that Merge works with.
    S7CfgReader fresh(profinet);
    fresh.Parse(lines, error);
    if (error)
        return false;
    // Taken before Merge changes the records, because the splice compares this state with the
    // merged one.
    std::vector<std::string> original;
    reader.GetLines(original);
    // Merged first: a merge that cannot place the modules leaves no backup behind either.
    if (!reader.Merge(fresh.m_records)) {
        ShowExportMessage(FillMessageText(ExportText(239), {MessagePath(path)}), QZVMsg::IconExclamation);
        return false;
    }
    const std::string backup = path + ".bak";
    const QString backupName = QString::fromUtf8(backup.c_str());
    bool backupMade = false;
    // An existing .bak is not overwritten, so it keeps the state it was made from.
    if (!QFileInfo::exists(backupName)) {
        // The backup is the file as it was, byte for byte; without it the file is not touched.
        if (!WriteFileAtomically(backup, file.bytes, &reason)) {
            ShowOpenFileError(backup, reason);
            return false;
        }
        backupMade = true;
    }
    std::vector<std::string> merged;
    reader.GetLines(merged);
    if (WriteFileAtomically(path, spliceMergedLines(file, original, merged), &reason)) {
        ShowExportMessage(FillMessageText(ExportText(160), {MessagePath(path)}), QZVMsg::IconInformation);
        return true;
    }
    ShowOpenFileError(path, reason);
    // Only a backup made in this run is removed; one that was there before stays.
    if (backupMade)
        QFile::remove(backupName);
    return false;
}

void OnMergeSiemensCfg(CQZVKonfDoc &doc)
{
    std::string path;
    RunExport(doc, 231, ExportFlags::Open, "cfg", path,
              [](CQZVKonfDoc &d, const std::string &target, const std::string &, bool) { MergeSiemensCfg(d, target); });
}
