/*
 * Reads the Module blocks of a GSD text file into GsdModule records that can be looked up by type
 * code and subcode, and runs the dialog that picks such a file. Load trims and joins the lines,
 * takes the name and identifier byte from the line that opens a block, and hands the constant
 * parameter bytes to SetPrmConst, which derives both codes. FindModule searches the blocks that
 * the last readable file left in m_modules. SelectDeviceFile keeps the chosen folder in
 * g_deviceFileFolder, which its callers share for as long as the program runs.
 */
#include "terminal/export/gsdreader.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exportsettings.h"
#include "terminal/export/exporttexts.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <map>

namespace {

std::string g_deviceFileFolder;

const std::map<int, const char *> &shortNames()
{
    static const std::map<int, const char *> names = {
        {0x10, "8DI"}, {0x11, "16DI"}, {0x12, "24DI"}, {0x13, "32DI"}, {0x20, "8DO"}, {0x21, "16DO"},
        {0x22, "24DO"}, {0x23, "32DO"}, {0x30, "8DX"},  {0x51, "2AI"},  {0x53, "4AI"},  {0x61, "2AO"},
    };
    return names;
}

std::string trimLeft(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first);
}

} // namespace

int ParseGsdNumber(const std::string &text)
{
    const std::string t = trimLeft(text);
    if (t.compare(0, 2, "0x") == 0)
        return int(std::strtoul(t.c_str() + 2, nullptr, 16));
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    // Reading stops at the first character that is not a digit, and a text without digits gives 0.
    // The limit is applied after each digit, so a long number cannot overflow: 99999999999 ends as
    // 2147483647.
    long long value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        value = std::min(value * 10 + (t[i] - '0'), 0x7FFFFFFFLL);
    return int(negative ? -value : value);
}

std::vector<int> SplitGsdNumberList(const std::string &text)
{
    std::vector<int> values;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        // A piece of no characters is dropped, so "1,,2" gives 1 and 2. A piece of blanks is not
        // empty and counts as 0.
        const std::string piece = text.substr(pos, end - pos);
        if (!piece.empty())
            values.push_back(ParseGsdNumber(piece));
        pos = end + 1;
    }
    return values;
}

std::string ExtractQuoted(const std::string &text)
{
    const std::size_t open = text.find('"');
    if (open == std::string::npos)
        return {};
    const std::size_t close = text.find('"', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

// The "?" leaves the last letter open because GSD files use it for the language, as in GSE and
// GSG.
std::string GetGsdFilePattern()
{
    return "QZV_" + GetMakerProfibusIdentText() + ".GS?";
}

void GsdModule::SetPrmConst(const std::vector<int> &bytes)
{
    prmConst = bytes;
    typeCode = bytes.empty() ? -1 : bytes[0];
    UpdateSubcode();
}

// The subcode's place is worked out from two flag bytes. It exists only when byte 1 has bit 6 and
// byte 2 has bit 7 set. With bytes 1 and 2 as 0x43 and 0x82, two of the low six bits are set and
// the low seven bits of byte 2 give 2, so the index is 3 + 2 + 2 = 7. When the data ends before
// that index, the subcode stays 0.
void GsdModule::UpdateSubcode()
{
    subcode = 0;
    if (prmConst.size() < 3 || !(prmConst[1] & 0x40) || !(prmConst[2] & 0x80))
        return;
    int count = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (prmConst[1] & (1 << bit))
            ++count;
    const std::size_t at = std::size_t(3 + count + (prmConst[2] & 0x7F));
    if (at < prmConst.size())
        subcode = prmConst[at];
}

std::string GsdModule::GetShortName() const
{
    if (!hasIdentifierByte)
        return {};
    auto it = shortNames().find(identifierByte);
    return it != shortNames().end() ? it->second : plat::format("%d", identifierByte);
}

bool CGSD::Load(const std::string &path)
{
    std::vector<std::string> lines;
    if (!ReadTextLines(path, lines))
        return false;
    m_fileName = ExportFileName(path);
    m_modules.clear();
    GsdModule current;
    bool inModule = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = trimLeft(lines[i]);
        // Continuation lines; a backslash on the last line has nothing to join.
        while (!line.empty() && line.back() == '\\') {
            while (!line.empty() && line.back() == '\\')
                line.pop_back();
            if (i + 1 >= lines.size())
                break;
            line += lines[++i];
        }
        if (!inModule) {
            if (line.compare(0, 6, "Module") != 0)
                continue;
            current = GsdModule();
            current.name = ExtractQuoted(line);
            const std::size_t nameAt = line.find(current.name);
            // Starting behind the name passes over the blanks inside it: Module = "QZV 8DI" 0x10
            // is cut after the closing quote and gives 16. Of several identifier bytes, the first
            // is kept.
            const std::size_t blank = line.find(' ', nameAt == std::string::npos ? 0 : nameAt + current.name.size());
            if (blank != std::string::npos) {
                const std::vector<int> numbers = SplitGsdNumberList(line.substr(blank));
                if (!numbers.empty()) {
                    current.identifierByte = numbers.front();
                    current.hasIdentifierByte = true;
                }
            }
            inModule = true;
            continue;
        }
        // The block is stored here, so one that the file ends without closing is dropped.
        if (line.compare(0, 9, "EndModule") == 0) {
            m_modules.push_back(current);
            inModule = false;
        } else if (line.compare(0, 23, "Ext_User_Prm_Data_Const") == 0 && line.find('(') != std::string::npos) {
            const std::size_t eq = line.find('=', 1);
            // SetPrmConst replaces the bytes as a whole, so a second such line in a block
            // overrides the first.
            if (eq != std::string::npos)
                current.SetPrmConst(SplitGsdNumberList(line.substr(eq + 1)));
        }
    }
    return true;
}

void CGSD::Select()
{
    std::string path;
    m_cancelled = SelectDeviceFile(232, GetGsdFilePattern(), path, "Please select GSD file");
    if (!m_cancelled)
        Load(path);
}

// Equal code pairs can occur more than once, and n picks among them in file order. When there are
// too few, out is left untouched.
bool CGSD::FindModule(int typeCode, int subcode, int n, GsdModule &out) const
{
    int count = 0;
    for (const GsdModule &module : m_modules) {
        if (module.typeCode != typeCode || module.subcode != subcode)
            continue;
        if (count++ == n) {
            out = module;
            return true;
        }
    }
    return false;
}

void ResetDeviceFileFolder()
{
    g_deviceFileFolder.clear();
}

bool SelectDeviceFile(unsigned filterId, const std::string &pattern, std::string &path, const std::string &title)
{
    std::string filter = ExportText(filterId);
    if (filterId == 232)
        filter = "QZV GSD Files (" + pattern + ")|" + pattern + "|All files (*.*)|*.*||";
    const std::string folder = g_deviceFileFolder.empty() ? QDir::homePath().toStdString() : g_deviceFileFolder;
    // Names keep their case on Linux: QDir::match compares without regard to case.
    const QDir dir(QString::fromStdString(folder));
    // The proposal goes into path before the dialog opens, so path can hold a name even when the
    // user cancels. Callers have to go by the return value.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (QDir::match(QString::fromStdString(pattern), name)) {
            path = dir.filePath(name).toStdString();
            break;
        }
    }
    ExportFileRequest request;
    request.filter = QtFileFilter(filter);
    request.startFolder = folder;
    request.open = true;
    const auto &choose = GetExportPrompts().chooseDeviceFile;
    // A chooser that is not installed or an empty path counts as cancelled, and the remembered
    // folder stays.
    if (!choose || !choose(request, title, path) || path.empty())
        return true;
    const std::size_t slash = path.find_last_of("\\/");
    g_deviceFileFolder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return false;
}
