// Paths are UTF-8 strings on this system, so std::filesystem paths are made from them directly.
#include "projectbuild/projectupload.h"

#include "project/jqxproject.h"
#include "project/projectarchive.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTime>

#include <cstdio>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

// Both program names go through FindOutsideProgram, which also accepts them in lower case and
// without extension. The folder sits directly under the projects folder and is deleted before and
// after each conversion, so nothing lasting may be kept in it.
constexpr const char *kUnpacker = "VEVERA.EXE";
constexpr const char *kConverter = "JQX3TO4.EXE";
constexpr const char *kTempFolder = "TEMPJQX3.JQX";

// The text of id must hold a single %s, as 5471 and 5479 do; a %d there would make snprintf read
// the pointer as a number. Results over 1023 bytes are cut but still terminated.
std::string format(int id, const std::string &argument)
{
    char text[1024];
    std::snprintf(text, sizeof text, UploadText(id), argument.c_str());
    return text;
}

// The counterpart for texts with one %d. Text 5472 brings its own line end, so callers log it
// without adding one.
std::string formatNumber(int id, int value)
{
    char text[256];
    std::snprintf(text, sizeof text, UploadText(id), value);
    return text;
}

// The outside programs run with the event loop going, so the window stays alive meanwhile.
int runAndWait(const std::string &program, const QStringList &arguments, const std::string &folder, bool *started)
{
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(folder));
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start never sends finished, so without this handler the loop would
    // wait forever. A crash does send finished and needs nothing here.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start();
    // The start can fail inside start() itself. The quit() then comes before exec() and has no
    // effect, so the loop must not be entered.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    *started = process.error() != QProcess::FailedToStart;
    if (!*started)
        return -1;
    // A crashed program has no meaningful exit code; it gives -1 like a failed start, and only
    // *started tells the two apart.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// The high half holds 7 bits of years since 1980, 4 of month and 5 of day; the low half 5 bits of
// hour, 6 of minute and 5 of two-second steps. For 0x582163C5, 0x5821 gives year 1980 + 44, month
// 1, day 1, and 0x63C5 gives 12:30:10.
QDateTime fromDosTime(std::uint32_t dos)
{
    const unsigned date = dos >> 16;
    const unsigned time = dos & 0xFFFF;
    const QDate d(int(1980 + (date >> 9)), int((date >> 5) & 0x0F), int(date & 0x1F));
    const QTime t(int(time >> 11), int((time >> 5) & 0x3F), int((time & 0x1F) * 2));
    return QDateTime(d, t); // local time, as the archive stores it
}

// A folder entry's name ends in a slash.
std::string withoutTrailingSlashes(std::string name)
{
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    return name;
}

} // namespace

// Cuts the last four characters whatever they are, so extension must bring its own point:
// "Project.RUN" with ".JQX" gives "Project.JQX". A name shorter than four characters leaves just
// the extension.
std::string UploadPackageName(const std::string &runFile, const char *extension)
{
    return runFile.substr(0, runFile.size() >= 4 ? runFile.size() - 4 : 0) + extension;
}

// Compares only the last path part, ignoring case: "Demo/PROJECT.QDN" matches, while the folder
// entry "project.qdn/" has an empty last part and does not.
bool IsProjectFileEntry(const std::string &entryName)
{
    const std::size_t slash = entryName.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
    return ::strcasecmp(file.c_str(), "project.qdn") == 0;
}

int UnpackUploadedProject(const std::string &projectName, const std::string &archivePath, const UploadLog &log,
                          std::string *reason)
{
    // Logs the text with a line end, stores it without one, and returns 0 so that a check can
    // refuse in a single statement.
    auto refuse = [&](const std::string &text) {
        log(text + "\r\n");
        if (reason)
            *reason = text;
        return 0;
    };
    if (reason)
        reason->clear();
    // The name comes from the user: it may name one new folder of the projects folder, nothing else.
    if (!IsProjectFolderName(projectName))
        return refuse(format(5479, projectName));
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    if (!ReadZipDirectory(archivePath, &entries, &comment))
        return refuse("ERROR: The uploaded file cannot be read as a zip archive.");
    bool hasProject = false;
    for (const ZipEntryInfo &e : entries)
        hasProject = hasProject || IsProjectFileEntry(e.name);
    if (!hasProject)
        return refuse(UploadText(5470));
    // Every entry is checked before anything is written: one that would leave the new folder
    // refuses the whole archive.
    for (const ZipEntryInfo &e : entries) {
        // Folder entries lose their slash first so they are checked like files; an empty result
        // means the path is refused.
        if (SafeZipEntryPath(withoutTrailingSlashes(e.name)).empty()) {
            log(format(5471, e.name) + "\r\n");
            log(formatNumber(5472, -1));
            if (reason)
                *reason = "ERROR: The entry " + e.name + " would be unpacked outside the project folder.";
            return 0;
        }
    }
    const std::string folder = GetProjectFolderOf(projectName);
    std::error_code ec;
    // Must stay ahead of the unpacking: afterwards the folder would exist because of this very
    // upload.
    if (fs::exists(fs::path(folder), ec))
        return refuse(UploadText(8623));
    std::string problem;
    if (!UnpackProjectArchive(projectName, archivePath, &problem)) {
        refuse(problem);
        log(formatNumber(5472, -1));
        return 0;
    }
    // A second pass restores the archive's file times and adds folders; a failure in it does not
    // change the result.
    for (const ZipEntryInfo &e : entries) {
        const std::string path = folder + "/" + SafeZipEntryPath(withoutTrailingSlashes(e.name));
        log(path + "\r\n");
        const QString qpath = QString::fromStdString(path);
        if (QFileInfo(qpath).isFile()) {
            QFile file(qpath);
            // ReadWrite opens the file for setFileTime without emptying it, which WriteOnly alone
            // would do.
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(fromDosTime(e.dosDate), QFileDevice::FileModificationTime);
        } else if (!QFileInfo(qpath).isDir()) {
            fs::create_directories(fs::path(path), ec);
        }
    }
    return 1;
}

// Tries four spellings in order, for example VEVERA.EXE, vevera.exe, VEVERA, vevera, and returns
// the absolute path of the first executable file, or an empty string.
std::string FindOutsideProgram(const std::string &folder, const std::string &name)
{
    const QDir dir(QString::fromStdString(folder));
    const QString base = QString::fromStdString(name);
    const QString stem = base.left(base.lastIndexOf(QLatin1Char('.')));
    for (const QString &candidate : {base, base.toLower(), stem, stem.toLower()}) {
        const QFileInfo info(dir.filePath(candidate));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath().toStdString();
    }
    return {};
}

int ConvertOldProjectUpload(const std::string &projectName, const std::string &packagePath,
                            const std::string &programFolder, const UploadLog &log)
{
    if (!IsProjectFolderName(projectName)) {
        log(format(5479, projectName) + "\r\n");
        return 0;
    }
    const std::string unpacker = FindOutsideProgram(programFolder, kUnpacker);
    const std::string converter = FindOutsideProgram(programFolder, kConverter);
    // Both programs must be found before any folder is touched.
    for (const auto &[found, name] : {std::pair{unpacker, kUnpacker}, std::pair{converter, kConverter}}) {
        if (found.empty()) {
            log("The project package is of the older controller generation. Converting it needs the program "
                + std::string(name) + ", which is not installed in " + programFolder + ".\r\n");
            return 0;
        }
    }
    const fs::path temp = fs::path(GetProjectsDir()) / kTempFolder;
    const fs::path work = temp / fs::path(projectName);
    std::error_code ec;
    // The conversion folder has a fixed name of its own; one left by an earlier run goes first.
    fs::remove_all(temp, ec);
    // create_directories also returns false when the folder already exists, so a leftover of the
    // same project that could not be removed stops the conversion here.
    if (!fs::create_directories(work, ec)) {
        log(std::string(UploadText(8623)) + "\r\n");
        return 0;
    }
    int result = 0;
    // The steps run in a lambda so that each early return still reaches the cleanup below; result
    // stays 0 unless the last step sets it.
    [&] {
        const fs::path saved = work / fs::path(projectName + ".SAV");
        fs::copy_file(fs::path(packagePath), saved, ec);
        if (ec) {
            log(format(5471, saved.string()) + "\r\n");
            return;
        }
        bool started = false;
        const int unpacked = runAndWait(unpacker,
                                        {QStringLiteral("x"), QStringLiteral("y"), QString::fromStdString(work.string()),
                                         QString::fromStdString(projectName + ".JQX"), QStringLiteral("U")},
                                        programFolder, &started);
        char line[128];
        std::snprintf(line, sizeof line, "VEVERA ret code %d\r\n", unpacked);
        log(line);
        // Stops on -1 too, which covers a program that did not start or crashed.
        if (unpacked != 0) {
            log(formatNumber(5472, unpacked));
            return;
        }
        // The copy was only input for the unpacker and goes before the converter sees the folder.
        fs::remove(saved, ec);
        fs::path found;
        for (const auto &entry : fs::directory_iterator(work, ec)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && ::strcasecmp(ext.c_str(), ".JQX") == 0) {
                found = entry.path();
                break;
            }
        }
        if (found.empty()) {
            log(format(5471, "*.JQX") + "\r\n");
            return;
        }
        // The converter is told only the parent folder and the project name, so the unpacked file
        // takes that name, whatever it was called.
        fs::rename(found, work / fs::path(projectName + ".JQX"), ec);
        const int converted = runAndWait(converter,
                                         {QString::fromStdString(temp.string()), QString::fromStdString(projectName),
                                          QStringLiteral("Uploaded from JQX3")},
                                         programFolder, &started);
        if (!started) {
            log(format(5479, projectName) + "\r\n");
            return;
        }
        std::snprintf(line, sizeof line, "JQX3TO4 ret code %d\r\n", converted);
        log(line);
        result = converted == 0 ? 1 : 0;
    }();
    // Runs after success as well: whatever the converter leaves inside this folder is gone on
    // return.
    fs::remove_all(temp, ec);
    return result;
}

// Returns literals that stay valid for the whole run, and "" rather than null for an unknown id,
// so results can go straight into snprintf or std::string. Placeholders must match the callers: %d
// in 5472, %s in 5471, 5478 and 5479.
const char *UploadText(int id)
{
    switch (id) {
    case 5470:
        return "ERROR: Uploaded project.ZIP file does not contain an JQX project.";
    case 5471:
        return "ERROR: Failed to create project file %s.";
    case 5472:
        return "ERROR: Creating a project failed. (%d)\r\n";
    case 5475:
        return "\r\nJQX Project Upload\r\n\r\n";
    case 5476:
        return "Cannot access controller.";
    case 5477:
        return "Cannot upload a project.\nController is empty.";
    case 5478:
        return "\r\nNew project %s has been created\r\n";
    case 5479:
        return "Could not create new project %s";
    case 5480:
        return "Controller does not store any source files.";
    case 5481:
        return "Uploading source files failed.";
    case 8609:
        return "Upload Project";
    case 8623:
        return "Failed to create project directory.";
    }
    return "";
}
