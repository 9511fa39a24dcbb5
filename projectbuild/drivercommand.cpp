/*
 * Turns paths and command lines from driver scripts into files and processes on this system.
 * RunDriverCommand takes an already split argument list, finds the program on disk, checks it
 * against the permitted folders and only then starts it. It blocks the calling thread until the
 * program has ended.
 */
#include "projectbuild/drivercommand.h"

#include "platform/paths.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The part of the path that exists has its links followed, the rest is only normalized, so a file
// that does not exist yet can be judged too. An error yields an empty path instead of an
// exception.
fs::path resolved(const std::string &path)
{
    std::error_code ec;
    fs::path result = fs::weakly_canonical(fs::path(path), ec);
    return ec ? fs::path() : result;
}

} // namespace

std::string ScriptPathOnDisk(std::string_view path)
{
    return plat::findFileNoCase(plat::toSlashes(path));
}

bool IsScriptPathAllowed(const std::string &path, const std::vector<std::string> &folders)
{
    // A relative path is refused because resolving it would depend on this process's current
    // folder.
    if (path.empty() || path.front() != '/')
        return false;
    const fs::path target = resolved(path);
    for (const std::string &folder : folders) {
        // Both sides are resolved, so a project folder that is itself reached through a link still
        // matches. An empty folder setting permits nothing.
        if (!folder.empty() && plat::isInsideFolder(target.string(), resolved(plat::toSlashes(folder)).string()))
            return true;
    }
    return false;
}

std::vector<std::string> SplitDriverCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::size_t p = 0;
    while (p < line.size()) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '\r' || line[p] == '\n'))
            ++p;
        if (p >= line.size())
            break;
        // Quotes only switch the blank handling and may stand inside an argument: X "A B"C ""
        // gives X, then A BC, then an empty argument. A quote that is not closed runs to the end
        // of the line.
        std::string argument;
        bool quoted = false;
        for (; p < line.size(); ++p) {
            const char c = line[p];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))
                break;
            else
                argument += c;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

DriverCommandResult RunDriverCommand(const std::vector<std::string> &arguments, const std::vector<std::string> &folders,
                                     const std::string &workingFolder)
{
    DriverCommandResult result;
    if (arguments.empty() || arguments.front().empty()) {
        result.errorText = "empty command";
        return result;
    }
    std::string program = ScriptPathOnDisk(arguments.front());
    // This fallback has to come before the folder check, because it can replace the program path
    // that is checked and started.
    if (!QFileInfo(QString::fromStdString(program)).isFile() && program.size() > 4
        && strcasecmp(program.c_str() + program.size() - 4, ".exe") == 0)
        program = plat::findFileNoCase(program.substr(0, program.size() - 4));
    if (!IsScriptPathAllowed(program, folders)) {
        result.errorText = "The program " + arguments.front() + " lies outside the project and run-time folders";
        return result;
    }
    QStringList list;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        list << QString::fromLocal8Bit(!argument.empty() && argument.front() == '/' ? plat::toSlashes(argument) : argument);
    }
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(workingFolder));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromStdString(program), list);
    // Both waits use -1, which means no time limit. The program's output goes to this process's
    // own channels and is not collected in the result.
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString().toStdString();
        return result;
    }
    process.waitForFinished(-1);
    result.started = true;
    // A crashed program has no usable exit code and is reported as -1, so it counts as failed.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
