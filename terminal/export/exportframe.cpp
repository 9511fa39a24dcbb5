/*
 * Takes an export from the document to a file on disk and holds the reading, writing and
 * formatting helpers its builders share. RunExport first settles which configuration file to read,
 * then asks the replaceable prompts for a target, and last calls the builder's callback with both.
 * Builders write through WriteExportLines, which hands finished bytes to WriteFileAtomically, and
 * failures there end in ShowOpenFileError. State that outlives one export is the prompt set, the
 * fixed time, the template folder and the document services' exportFolder, where the next dialog
 * starts. Paths are handled as UTF-8, while message texts use the ANSI code page, hence
 * MessagePath.
 */
#include "terminal/export/exportframe.h"

#include "platform/safesave.h"
#include "terminal/export/exporttexts.h"

#include "appservices/shellhelpers.h"
#include "appservices/texthelpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cinttypes>
#include <ctime>

namespace {

// Decodes a path as UTF-8. The message texts in this file go through fromLatin1 instead, which
// would garble a folder name with accented letters.
QString qpath(const std::string &path)
{
    return QString::fromUtf8(path.c_str());
}

std::string qtFilter(const std::string &windowsFilter)
{
    QStringList parts = QString::fromLatin1(windowsFilter.c_str()).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString label = parts[i];
        const int open = label.indexOf(QLatin1Char('('));
        if (open > 0)
            label = label.left(open).trimmed();
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p == QLatin1String("*.*") ? QStringLiteral("*") : p;
            // File names may be case-sensitive, so "*.L5K" must also find "x.l5k". The contains
            // test drops spellings that come out equal, as they do for "*".
            for (const QString &v : {pattern, pattern.toLower(), pattern.toUpper()})
                if (!patterns.contains(v))
                    patterns << v;
        }
        filters << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return filters.join(QStringLiteral(";;")).toStdString();
}

bool defaultChooseFile(const ExportFileRequest &request, std::string &path)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(QString::fromStdString(request.filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QString::fromStdString(request.extension));
    QString start = qpath(request.startFolder);
    // A remembered folder may have been deleted or unmounted since the last export, so anything
    // that is not a directory falls back to the home folder.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    dialog.setDirectory(start);
    dialog.selectFile(qpath(request.proposedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first().toStdString();
    return true;
}

bool defaultChooseDeviceFile(const ExportFileRequest &request, const std::string &title, std::string &path)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromLatin1(title.c_str()));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QString::fromStdString(request.filter).split(QStringLiteral(";;")));
    dialog.setDirectory(qpath(request.startFolder));
    if (!path.empty())
        dialog.selectFile(qpath(path));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first().toStdString();
    return true;
}

// Zero means the real clock, so the epoch second itself cannot be set as a fixed time.
long long g_fixedTime = 0;
std::string g_templateFolder;

bool defaultChooseFolder(const std::string &title, const std::string &startFolder, std::string &folder)
{
    QString start = qpath(startFolder);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromLatin1(title.c_str()), start);
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

// Removes the temporary copy of the configuration however the export ends.
class TemporaryCopy
{
public:
    ~TemporaryCopy()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    bool create()
    {
        QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("afxXXXXXX.tmp")));
        // The QTemporaryFile object dies when create returns, but the file must stay on disk to
        // reserve the name until SaveCopyAs writes to it. From here on the destructor of
        // TemporaryCopy is what removes it, also when SaveCopyAs fails.
        file.setAutoRemove(false);
        if (!file.open())
            return false;
        m_path = file.fileName();
        return true;
    }
    std::string path() const { return m_path.toStdString(); }

private:
    QString m_path;
};

std::string documentTitle(const CQZVKonfDoc &doc)
{
    if (!doc.GetPathName().empty())
        return ExportFileName(doc.GetPathName());
    std::string untitled = plat::LoadString(61443);
    return untitled.empty() ? "Untitled" : untitled;
}

} // namespace

std::string QtFileFilter(const std::string &windowsFilter)
{
    return qtFilter(windowsFilter);
}

ExportPrompts &GetExportPrompts()
{
    // Built once on first use and returned by reference, so a prompt that a caller replaces stays
    // replaced for later exports. Only the three file and folder prompts get a default;
    // chooseL5kBlock, chooseS7Record and chooseNode start empty, and calling an empty
    // std::function throws, so test them first.
    static ExportPrompts prompts = [] {
        ExportPrompts p;
        p.chooseFile = defaultChooseFile;
        p.chooseFolder = defaultChooseFolder;
        p.chooseDeviceFile = defaultChooseDeviceFile;
        return p;
    }();
    return prompts;
}

std::string MessagePath(const std::string &path)
{
    return plat::toAnsi(plat::fromPath(path));
}

int ShowExportMessage(const std::string &text, unsigned type)
{
    return CQZVDocServices::instance().showMessage(text, type);
}

void ShowOpenFileError(const std::string &path, const std::string &reason)
{
    // The reason is cut to 256 bytes to keep the message box readable. Besides failed opens,
    // WriteExportLines reports failed writes through this text and the GSDML reader reports XML
    // parse errors.
    ShowExportMessage(FillMessageText(ExportText(565), {MessagePath(path), reason.substr(0, 256)}), QZVMsg::IconStop);
}

std::string ExportTemplatePath(const std::string &name)
{
    const std::string folder = g_templateFolder.empty() ? plat::joinPath(plat::programFolder(), "Templates") : g_templateFolder;
    return plat::joinPath(folder, name);
}

void SetExportTemplateFolderForTest(const std::string &folder)
{
    g_templateFolder = folder;
}

std::string ExportProgramVersion()
{
    const QString self = QCoreApplication::applicationFilePath();
    if (self.isEmpty())
        return "QZV-VKW ?.?.? (unknown)";
    return GetProductVersion(self.toStdString());
}

bool ReadTextLines(const std::string &path, std::vector<std::string> &lines)
{
    std::string bytes, reason;
    lines.clear();
    if (!ReadWholeFile(path, bytes, &reason)) {
        ShowOpenFileError(path, reason);
        return false;
    }
    std::size_t pos = 0;
    // A line feed at the very end closes the last line and adds no empty one: "a\r\nb\n" gives "a"
    // and "b". Only one carriage return is taken off each line, and a file without a final line
    // feed still delivers its last line.
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return true;
}

void SetExportTimeForTest(long long secondsSinceEpoch)
{
    g_fixedTime = secondsSinceEpoch;
}

std::string ExportTimeText(const char *format)
{
    const std::time_t now = g_fixedTime ? std::time_t(g_fixedTime) : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128] = {};
    // The formatted text has to fit into 127 characters plus the terminator.
    std::strftime(text, sizeof text, format, &local);
    return text;
}

std::string ExportFileName(const std::string &path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool RunExport(CQZVKonfDoc &doc, unsigned filterId, unsigned flags, const std::string &extension, std::string &path,
               const ExportCallback &callback)
{
    CQZVDocServices &services = CQZVDocServices::instance();
    TemporaryCopy temporary;
    std::string source = doc.GetPathName();
    bool isTemporary = false;
    // An unsaved or modified document has no file that matches what is on screen, so the builder
    // reads a fresh copy. When that copy cannot be made, the export ends before any target is
    // asked for.
    if (source.empty() || doc.IsModified()) {
        // While online this save uploads the terminal's configuration first.
        if (!temporary.create() || !doc.SaveCopyAs(temporary.path()))
            return false;
        source = temporary.path();
        isTemporary = true;
    }

    ExportPrompts &prompts = GetExportPrompts();
    std::string target;
    // The value of path on entry picks the dialog: a given file name is kept and only a folder is
    // asked for, while an empty one opens the file dialog. Reusing the same variable for a second
    // export would therefore switch it to the folder browser.
    if (!path.empty()) {
        std::string start = services.exportFolder;
        for (;;) {
            std::string folder;
            if (!prompts.chooseFolder || !prompts.chooseFolder(ExportText(176), start, folder) || folder.empty()) {
                ShowExportMessage(ExportText(161), QZVMsg::IconInformation);
                return false;
            }
            // Remembered before the overwrite question, so answering no reopens the browser in the
            // folder just chosen. The loop ends with a free name, a yes, or a cancelled browser.
            services.exportFolder = folder;
            start = folder;
            const std::string candidate = QDir(qpath(folder)).filePath(qpath(path)).toStdString();
            if (!QFileInfo::exists(qpath(candidate))) {
                target = candidate;
                break;
            }
            if (ShowExportMessage(FillMessageText(ExportText(177), {MessagePath(candidate)}), QZVMsg::YesNo | QZVMsg::IconExclamation)
                == QZVMsg::IdYes) {
                target = candidate;
                break;
            }
        }
    } else {
        ExportFileRequest request;
        request.filter = qtFilter(ExportText(filterId));
        request.startFolder = services.exportFolder;
        std::string name = documentTitle(doc);
        // Only the last extension is exchanged: "plant.v2.abc" exported with "html" is proposed as
        // "plant.v2.html".
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(dot);
        request.proposedName = name + "." + extension;
        request.extension = extension;
        request.open = (flags & ExportFlags::FileMustExist) != 0;
        std::string chosen;
        if (!prompts.chooseFile || !prompts.chooseFile(request, chosen) || chosen.empty()) {
            ShowExportMessage(ExportText(161), QZVMsg::IconInformation);
            return false;
        }
        // A replaced prompt need not add the default suffix as the Qt dialog does, so "plant"
        // becomes "plant.html" here. In open mode the name must stay untouched because it denotes
        // an existing file.
        if (!request.open && QFileInfo(qpath(chosen)).suffix().isEmpty())
            chosen += "." + extension;
        const std::size_t slash = chosen.find_last_of("\\/");
        services.exportFolder = slash == std::string::npos ? std::string() : chosen.substr(0, slash);
        target = chosen;
    }
    // Set before the callback, so path holds the target even if the builder then fails to write.
    // The callback has to finish reading source before it returns: the temporary copy is deleted
    // when this function ends. The true returned below means that the callback ran, not that a
    // file was written.
    path = target;
    callback(doc, target, source, isTemporary);
    return true;
}

bool WriteFileAtomically(const std::string &path, const std::string &bytes, std::string *errorText)
{
    // An export replaces files in folders the user may not write to as well (a shared project
    // folder): there the file is rewritten in place once the disk has room for it.
    std::string reason;
    if (plat::WriteFileSafely(path, bytes, &reason, true))
        return true;
    if (errorText)
        *errorText = plat::toAnsi(QString::fromLocal8Bit(reason.c_str()));
    return false;
}

bool ReadWholeFile(const std::string &path, std::string &bytes, std::string *errorText)
{
    QFile file(qpath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = plat::toAnsi(file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    bytes.assign(data.constData(), std::size_t(data.size()));
    return true;
}

bool ReadMergeFile(const std::string &path, MergeFile &file)
{
    file = MergeFile();
    std::string reason;
    if (!ReadWholeFile(path, file.bytes, &reason)) {
        ShowOpenFileError(path, reason);
        return false;
    }
    const std::string &bytes = file.bytes;
    std::size_t pos = 0;
    // lines and ends grow in step, so joining lines[i] and ends[i] in order gives back the
    // original bytes. "a\r\nb\nc" yields the lines a, b, c with the ends CR LF, LF and empty.
    while (pos < bytes.size()) {
        const std::size_t stop = bytes.find_first_of("\r\n", pos);
        if (stop == std::string::npos) {
            file.lines.push_back(bytes.substr(pos));
            file.ends.emplace_back();
            break;
        }
        // compare shortens its range at the end of the string, so a lone carriage return as the
        // last byte counts as a one-byte line end and nothing past the buffer is read.
        const std::size_t length = bytes.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
        file.lines.push_back(bytes.substr(pos, stop - pos));
        file.ends.push_back(bytes.substr(stop, length));
        pos = stop + length;
    }
    // A single line without an end leaves the first entry empty; eol then keeps its CR LF default,
    // so that lines a merge adds still get separated.
    if (!file.ends.empty() && !file.ends.front().empty())
        file.eol = file.ends.front();
    return true;
}

bool WriteExportLines(const std::string &path, const std::vector<std::string> &lines, bool utf8, bool quiet)
{
    // An empty list counts as success, but no file is created or emptied and no message appears.
    if (lines.empty())
        return true;
    std::string bytes;
    if (utf8)
        bytes += "\xEF\xBB\xBF";
    for (const std::string &line : lines) {
        const std::string text = utf8 ? AnsiToUtf8(line) : line;
        // Text mode: every line feed reaches the disk as CR LF.
        for (char c : text) {
            if (c == '\n')
                bytes += '\r';
            bytes += c;
        }
        bytes += "\r\n";
    }
    std::string reason;
    if (!WriteFileAtomically(path, bytes, &reason)) {
        ShowOpenFileError(path, reason);
        return false;
    }
    // quiet holds back only the success message; a failed write has been shown above in either
    // case.
    if (!quiet)
        ShowExportMessage(FillMessageText(ExportText(160), {MessagePath(path)}), QZVMsg::IconInformation);
    return true;
}

void SortParamItems(std::vector<ParamItem *> &out, const std::vector<ParamItem *> &in)
{
    std::vector<ParamItem *> sorted;
    sorted.reserve(in.size());
    for (ParamItem *item : in) {
        auto pos = sorted.begin();
        // The walk stops only at an item that lies strictly later, so items with equal offsets
        // keep their input order. Sorting into a separate vector is what allows out and in to be
        // the same one.
        while (pos != sorted.end()
               && !((*pos)->byteOffset > item->byteOffset
                    || ((*pos)->byteOffset == item->byteOffset && (*pos)->bitOffset > item->bitOffset)))
            ++pos;
        sorted.insert(pos, item);
    }
    out = std::move(sorted);
}

void MirrorParamItems(std::vector<ParamItem *> &out, const std::vector<ParamItem *> &in, int base, int count)
{
    for (ParamItem *item : in)
        item->byteOffset = 2 * base + count - item->byteOffset - (item->bitWidth + 7) / 8;
    SortParamItems(out, in);
}

std::string GetIecTypeName(int count, int bits)
{
    // Single bits are named by their number, and a count of zero or less gives USINT. Wider values
    // take the smallest type that holds them, so 12 bits become UINT, and everything above 32 bits
    // is LINT.
    if (bits == 1)
        return count == 1 ? "BOOL" : count > 1 ? "BITSTRING" : "USINT";
    if (bits <= 8)
        return "USINT";
    if (bits <= 16)
        return "UINT";
    if (bits <= 32)
        return "UDINT";
    return "LINT";
}

std::string FormatParamValue(std::uint32_t low, std::uint32_t high, int dataType, bool hex)
{
    // Signed types are cut to their width first so that the sign comes out right: type 3 with low
    // 0xFFFE prints -2. They ignore hex. Types not listed are treated as unsigned 64-bit values,
    // so high 1 and low 0 print 4294967296.
    switch (dataType) {
    case 1:
        return low != 0 || high != 0 ? "true" : "false";
    case 2:
        return plat::format("%d", int(std::int8_t(low & 0xFF)));
    case 3:
        return plat::format("%d", int(std::int16_t(low & 0xFFFF)));
    case 4:
        return plat::format("%d", std::int32_t(low));
    case 5:
        return hex ? plat::format("0x%X", low & 0xFF) : plat::format("%u", low & 0xFF);
    case 6:
        return hex ? plat::format("0x%X", low & 0xFFFF) : plat::format("%u", low & 0xFFFF);
    case 7:
        return hex ? plat::format("0x%X", low) : plat::format("%u", low);
    default: {
        const std::uint64_t value = (std::uint64_t(high) << 32) | low;
        return hex ? plat::format("0x%" PRIX64, value) : plat::format("%" PRIu64, value);
    }
    }
}
