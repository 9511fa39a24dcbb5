#include "compiler/stlcompiledriver.h"

#include "appservices/msgwnd.h"
#include "appservices/shellhelpers.h"
#include "compiler/backend.h"
#include "compiler/rewrittenfile.h"
#include "compiler/stlparser.h"
#include "compiler/stlscanner.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/alloclist.h"
#include "project/jqxproject.h"

#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <system_error>
#include <unordered_map>
#include <vector>

extern char **environ;

namespace {

std::string upperCased(const char *text)
{
    std::string out = text ? text : "";
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

// Names in the project folder compared without regard to case, as plat::findFileNoCase does, but
// with the folder listed at most once: a name that exists as spelled costs one stat, and the first
// one that does not lists the folder for all the rest. A project folder may hold thousands of
// files, and every compile of a build looks up half a dozen names in it.
class StlCompileDriver::FolderFiles
{
public:
    explicit FolderFiles(std::string folder) : m_folder(std::move(folder)) {}

    // The existing file whatever the case of its name, else folder/name as given.
    std::string find(const std::string &name)
    {
        const std::string path = plat::joinPath(m_folder, name);
        if (m_folder.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
            return plat::findFileNoCase(path);
        struct stat info{};
        if (::stat(path.c_str(), &info) == 0)
            return path;
        if (m_state == State::Unlisted)
            list();
        if (m_state == State::Unreadable)
            return plat::findFileNoCase(path); // the folder itself needs a case-blind look-up
        const std::string *match = nullptr;
        std::size_t at = SIZE_MAX;
        if (isAscii(name)) {
            const auto it = m_asciiNames.find(plat::foldCase(name));
            if (it != m_asciiNames.end()) {
                match = &m_names[it->second];
                at = it->second;
            }
        }
        for (const std::size_t i : m_otherNames) {
            if (i < at && sameNameNoCase(m_names[i], name)) {
                match = &m_names[i];
                break;
            }
        }
        if (!match)
            return path;
        return m_base.empty() ? *match : (m_base.back() == '/' ? m_base + *match : m_base + "/" + *match);
    }

private:
    enum class State { Unlisted, Listed, Unreadable };

    static bool isAscii(const std::string &text)
    {
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }

    static bool sameNameNoCase(const std::string &a, const std::string &b)
    {
        return plat::equalNoCase(a, b)
            || QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
                       .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive)
                   == 0;
    }

    void list()
    {
        m_state = State::Unreadable;
        DIR *dir = ::opendir(m_folder.c_str());
        if (!dir)
            return;
        while (const dirent *entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::size_t index = m_names.size();
            if (isAscii(name))
                m_asciiNames.emplace(plat::foldCase(name), index); // the first in the listing wins
            else
                m_otherNames.push_back(index);
            m_names.push_back(std::move(name));
        }
        ::closedir(dir);
        // The folder as findFileNoCase rebuilds it from its components.
        m_base = m_folder.front() == '/' ? "/" : "";
        std::size_t start = 0;
        while (start <= m_folder.size()) {
            const std::size_t slash = m_folder.find('/', start);
            const std::size_t end = slash == std::string::npos ? m_folder.size() : slash;
            if (end > start) {
                const std::string_view part(m_folder.data() + start, end - start);
                if (!m_base.empty() && m_base.back() != '/')
                    m_base += '/';
                m_base += part;
            }
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        m_state = State::Listed;
    }

    std::string m_folder;
    State m_state = State::Unlisted;
    std::string m_base;
    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::size_t> m_asciiNames; // folded name -> index in m_names
    std::vector<std::size_t> m_otherNames;                      // names with bytes beyond ASCII
};

namespace {

void removeFile(const std::string &path)
{
    if (!path.empty())
        std::remove(path.c_str());
}

// The log's first line: the local time as "Www Mmm dd hh:mm:ss yyyy".
std::string timeLine()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
    return text;
}

// Text mode on the original system: CR LF and a lone CR both end a line.
std::string toLineFeeds(std::string text)
{
    const void *cr = std::memchr(text.data(), '\r', text.size());
    if (!cr)
        return text;
    std::size_t out = static_cast<std::size_t>(static_cast<const char *>(cr) - text.data());
    for (std::size_t i = out; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
    return text;
}

void postToMessageWindow(int value, const char *text)
{
    MsgWndPostEx(value, "%s", text);
}

} // namespace

StlCompileDriver::StlCompileDriver() : m_backEnd(&CompileToObject) {}

StlCompileDriver::~StlCompileDriver()
{
    if (m_thread.joinable())
        m_thread.join();
    closeEverything();
}

void StlCompileDriver::post(int value, const std::string &text) const
{
    (m_post ? m_post : postToMessageWindow)(value, text.c_str());
}

bool StlCompileDriver::logLine(const std::string &text)
{
    return m_log && std::fputs(text.c_str(), m_log) != EOF;
}

void StlCompileDriver::closeEverything()
{
    if (m_log)
        CloseRewritten(m_log);
    m_log = nullptr;
    m_allocList.reset();
    m_source.clear();
    m_source.shrink_to_fit();
}

bool StlCompileDriver::prepare(const char *projectFolder, const char *moduleName)
{
    m_errors = 0;
    m_publishedErrors = 0;
    m_linesRead = 0;
    // The folder keeps its own spelling: upper-casing it would name another folder on a
    // case-sensitive file system. NAME is upper-cased for the messages and the new files.
    m_folder = plat::toSlashes(projectFolder ? projectFolder : "");
    m_name = upperCased(moduleName);
    const std::string givenName = moduleName ? moduleName : "";
    m_files = std::make_unique<FolderFiles>(m_folder);
    m_sourcePath = m_files->find(givenName + (m_pass2 ? ".OUT" : ".AWL"));
    m_allocPath = m_files->find("C.BEL");
    m_logPath = m_files->find(m_name + ".LOG");
    m_tokenPath = m_files->find(m_name + ".INT");
    m_xrefPath = m_files->find(m_name + ".XREF");

    post(0, plat::LoadString(5100) + m_name + "\r\n");

    m_log = OpenForRewrite(m_logPath, "w");
    if (!m_log) {
        post(0, plat::LoadString(m_pass2 ? 5190 : 5110) + "\r\n");
        return false;
    }
    if (!logLine(timeLine() + "\n") || !logLine(plat::LoadString(5100) + m_name + "\n")) {
        post(0, plat::LoadString(m_pass2 ? 5190 : 5110) + "\r\n");
        closeEverything();
        return false;
    }

    // Without C.BEL and its AllocList.INI a load would read nothing: symbols are then unknown.
    struct stat allocInfo{};
    if (::stat(m_allocPath.c_str(), &allocInfo) == 0 || ::stat(m_files->find("AllocList.INI").c_str(), &allocInfo) == 0) {
        m_allocList = std::make_unique<CAllocList>();
        if (m_allocList->Load(m_allocPath.c_str()) != 1)
            m_allocList.reset();
    }

    bool read = false;
    if (std::FILE *source = std::fopen(m_sourcePath.c_str(), "rb")) {
        struct stat info{};
        if (fstat(fileno(source), &info) == 0 && S_ISREG(info.st_mode)) {
            std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
            const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), source);
            read = !std::ferror(source);
            bytes.resize(n);
            m_source = toLineFeeds(std::move(bytes));
        }
        std::fclose(source);
    }
    if (!read) {
        const std::string text = plat::LoadString(5117);
        logLine(text + "\n");
        post(0, "\r\n" + text + "\r\n");
        closeEverything();
        return false;
    }
    return true;
}

int StlCompileDriver::start(const char *projectFolder, const char *moduleName)
{
    if (m_busy.load())
        return 0;
    if (m_thread.joinable())
        m_thread.join(); // the last compile's thread has ended (its busy flag is down)
    if (!prepare(projectFolder, moduleName)) {
        removeObjectModule();
        return 0;
    }
    m_busy = true;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        m_busy = false;
        post(0, plat::LoadString(m_pass2 ? 5189 : 5109) + "\r\n");
        closeEverything();
        removeObjectModule();
        return 0;
    }
    return 1;
}

bool StlCompileDriver::compileNow(const char *projectFolder, const char *moduleName)
{
    if (m_busy.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    if (!prepare(projectFolder, moduleName)) {
        removeObjectModule();
        return false;
    }
    m_busy = true;
    run();
    return true;
}

void StlCompileDriver::run()
{
    InitTimeBias();
    FrontEndContext context;
    context.projectFolder = m_folder;
    context.moduleName = m_name;
    context.log = m_log;
    context.allocList = m_allocList.get();
    context.post = m_post;
    context.ladder = m_pass2 != nullptr;

    StlScanner scanner(context);
    scanner.setSource(m_source.data(), m_source.size());
    bool writeFailed = false;
    bool logFailed = false;
    std::string target;
    try {
        scanner.pass1();
        if (context.errors == 0) {
            if (m_pass2) {
                m_pass2(scanner, m_tokenPath, m_xrefPath);
            } else {
                StlParser parser(scanner, m_name.size() > 3 && m_name[3] == 'F');
                parser.run(m_tokenPath, m_xrefPath);
            }
            if (context.tokens.stream() && !context.tokens.flush())
                throw FrontEndWriteFailure{};
            if (context.xref.isOpen() && !context.xref.flush())
                throw FrontEndWriteFailure{};
        }
        if (context.errors == 0) {
            target = targetName();
            if (m_backEnd)
                context.errors += m_backEnd(m_log, target.c_str(), context.tokens.stream(), m_folder.c_str(),
                                            m_sourcePath.c_str(), m_name.c_str());
        }
        if (!m_pass2 && target == "WZJ") {
            context.tokens.close();
            runBatchFile(target);
        }
    } catch (const FrontEndWriteFailure &failure) {
        writeFailed = true;
        logFailed = failure.logFailed;
        ++context.errors;
    } catch (...) {
        ++context.errors;
    }
    m_linesRead = scanner.lineNumber();

    char summary[512];
    std::snprintf(summary, sizeof summary, plat::LoadString(m_pass2 ? 5187 : 5101).c_str(), context.errors, m_name.c_str(),
                  m_linesRead + 1);
    if (writeFailed) {
        post(1, "\r\n");
        post(1, plat::LoadString(5118));
        post(1, "\r\n");
    } else if (!logLine(std::string(summary) + "\n") || !CutAtPosition(m_log)) {
        writeFailed = logFailed = true;
        ++context.errors;
    }
    post(1, std::string(summary) + "\r\n");

    context.tokens.close();
    context.xref.close();
    closeEverything();
    if (writeFailed)
        removeFile(m_logPath); // a log that could not be written whole is not kept
    removeFile(m_tokenPath);
    if (context.errors > 0) {
        removeFile(m_xrefPath);
        removeObjectModule();
    }
    (void)logFailed;

    m_errors = context.errors;
    m_publishedErrors = m_errors;
    m_busy = false;
}

std::string StlCompileDriver::targetName() const
{
    return m_targetSet ? m_target : GetProject()->GetTarget();
}

// The back end deletes its object module when it counts errors, but it does not run after
// front-end errors or a failed start; an object module left from an earlier compile would then be
// linked by the next make as if this compile had made it.
void StlCompileDriver::removeObjectModule() const
{
    const std::string target = targetName();
    if (m_name.empty() || target.empty())
        return;
    const std::string object = m_name + "." + target + ".OBJ";
    removeFile(m_files ? m_files->find(object) : plat::findFileNoCase(plat::joinPath(m_folder, object)));
}

// The post-compile batch file of the WZJ type, started with its two arguments as a list (never a
// command line for a shell to read); the compile waits for it.
void StlCompileDriver::runBatchFile(const std::string &target)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return;
    const std::string path = plat::findFileNoCase(plat::joinPath(cwd, "compile.bat"));
    std::string shell = "/bin/sh";
    std::vector<char *> argv;
    const bool executable = access(path.c_str(), X_OK) == 0;
    if (!executable)
        argv.push_back(shell.data());
    std::string program = path;
    std::string first = target;
    std::string second = m_tokenPath;
    argv.push_back(program.data());
    argv.push_back(first.data());
    argv.push_back(second.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (access(path.c_str(), R_OK) != 0
        || posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        post(2, "compile.bat could not be started\r\n");
        return;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

StlCompileDriver &StlCompileChain()
{
    static StlCompileDriver chain;
    return chain;
}

int StartStlCompile(const char *projectFolder, const char *moduleName)
{
    return StlCompileChain().start(projectFolder, moduleName);
}

int IsStlCompilerBusy()
{
    return StlCompileChain().busy() ? 1 : 0;
}

int GetStlCompileErrors()
{
    return StlCompileChain().errors();
}
