/*
 * Builds a project's run file and the DOWNLOAD list that goes with it, one build at a time for the
 * whole process. start checks the project, resets the shared state and opens Project.RUN and
 * Startup.BAT; thread then runs the steps in a fixed order, on a worker thread or in the caller.
 * The steps share m_report for the counts, m_run for the records, m_runMode for the mode block and
 * m_projectBatch for held-back project file writes. While m_busy is set this state belongs to the
 * build, and callers read the published counts and the locked list of compiled modules.
 */
#include "projectbuild/projectmake.h"

#include "appservices/appsettings.h"
#include "appservices/msgwnd.h"
#include "appservices/shellhelpers.h"
#include "projectbuild/controllerdrive.h"
#include "projectbuild/modulelinker.h"
#include "projectbuild/projectlists.h"
#include "projectbuild/runfilewriter.h"
#include "compiler/fieldbusconfig.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlcompiledriver.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/userprofile.h"
#include "platform/stringtable.h"
#include "project/driverscript.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/projectarchive.h"

#include "projectbuild/buildcontext.h"
#include "projectbuild/ioscancompiler.h"
#include "projectbuild/drivertable.h"
#include "projectbuild/wavesound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// These are compared with the project's controller type index to pick special cases: YKVX counts
// as having an IO scan without a table, QRV1 and QRV2 get a check entry for the kernel file, and
// WZJ may be built with nothing in it.
constexpr int kTypeYkvx = 3;
constexpr int kTypeQrv1 = 6;
constexpr int kTypeQrv2 = 7;
constexpr int kTypeWzj = 10;
constexpr int kMaxDrivers = 10;
constexpr const char *kSignature = "Tesk & Bramo, Germany";

bool equalNoCase(const std::string &a, const char *b)
{
    // strncasecmp looks at the first a.size() characters only, so without the length test ".aw"
    // would match ".awl".
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

bool fileExists(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).isFile();
}

// Modification time in seconds since 1970 (no bias); 0 when the file is missing.
std::int64_t plainFileTime(const std::string &path, int *size = nullptr)
{
    int bytes = 0;
    std::int64_t time = 0;
    GetFileSizeAndTime(path, &bytes, &time);
    if (size)
        *size = bytes;
    return time;
}

std::string windowsUserName()
{
    // The reentrant call with its own buffer is used because this runs on the build thread. An
    // entry that does not fit into 4096 bytes makes the call fail and gives "UNKNOWN".
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::array<char, 4096> buffer{};
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name) {
        std::string name = found->pw_name;
        if (name.size() > 501)
            name.resize(501);
        return name;
    }
    return "UNKNOWN";
}

std::string ownExecutable()
{
    // applicationFilePath needs an application object. Without one, the Linux link to the running
    // program stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    return "/proc/self/exe";
}

// "word.bit" with word 0..255 and bit 0..15.
bool parseWordBit(const std::string &text, std::uint16_t *word, std::uint16_t *mask)
{
    // The length limits of three and two digits keep w and b small, so the sums cannot overflow.
    // "12.3" gives word 12 and mask 0x0008; "300.1" and "1.16" fail the range test, and a second
    // point fails as a non-digit. On failure the outputs are left untouched.
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == 0 || point + 1 == text.size() || point > 3 || text.size() - point - 1 > 2)
        return false;
    int w = 0;
    int b = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == point)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        (i < point ? w : b) = (i < point ? w : b) * 10 + (text[i] - '0');
    }
    if (w > 255 || b > 15)
        return false;
    *word = static_cast<std::uint16_t>(w);
    *mask = static_cast<std::uint16_t>(1u << b);
    return true;
}

void putWord(unsigned char *bytes, int offset, unsigned value)
{
    // Words in the run file payloads are stored low byte first, whatever the byte order of the
    // host: 0x0120 becomes 20 01.
    bytes[offset] = static_cast<unsigned char>(value);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

unsigned getWord(const unsigned char *bytes, int offset)
{
    return static_cast<unsigned>(bytes[offset] | (bytes[offset + 1] << 8));
}

// A file name of the module list that stays inside the project folder.
bool isPlainFileName(const std::string &name)
{
    return plat::isSafeRelativeName(name) && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// Closes a stream on the early ways out. The result of fclose is lost here, so finishRunFile
// releases its streams and closes them itself to see a late write error.
struct StdioFileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// The build state of the process and the build itself.
class ProjectMake
{
public:
    static ProjectMake &instance()
    {
        static ProjectMake make;
        return make;
    }

    // Destroying a std::thread that is still joinable terminates the process, so the destructor
    // waits for the build and joins it.
    ~ProjectMake() { wait(); }

    int start(int buildFlag, HWND window, UINT message, WPARAM wParam, bool threaded);
    void wait();
    bool busy() const { return m_busy.load(); }
    int errors() const { return m_publishedErrors.load(); }
    int warnings() const { return m_publishedWarnings.load(); }
    void addCheckDrive(const std::string &path);
    void runFileWriteError() { m_report.runFileWriteError(); }
    // output reads these settings during a build, also from the build thread, so they have to be
    // set while no build runs.
    void setSettings(const ProjectMakeSettings &settings) { m_settings = settings; }
    // Returns a copy made under the lock, because the build thread may append a module at the same
    // moment.
    std::vector<std::string> compiled() const
    {
        std::lock_guard lock(m_compiledMutex);
        return m_compiled;
    }

private:
    // The linker keeps references to m_run and m_report, so both have to stay declared ahead of
    // m_linker to be constructed first.
    ProjectMake() : m_linker(m_run, m_report) {}

    void output(int value, const std::string &text) const;
    bool fillState();
    void thread();
    void writeHeader();
    void compileIoScan();
    void setRunMode();
    void linkModules();
    void compileModule(const std::string &base, bool ladder);
    void reportLinkError(int result);
    void checkMissing();
    void includeDrivers();
    void finishRunFile();
    void writeDownloadFiles();
    void packProject();
    void writeDownload(const std::string &key, const std::string &value);
    void saveProjectFile();
    void listTransfer(const std::string &family, const std::string &remote, const std::string &local,
                      const std::string &path);
    // A family not seen before starts at 0, as the map creates its counter with that value:
    // LINKEDMODULE_0, LINKEDMODULE_1 and so on without gaps. Calling this uses up a number, so the
    // key must be written.
    std::string nextKey(const std::string &family) { return family + std::to_string(m_families[family]++); }
    // Copies the counts into atomics that other threads may read while m_report is in use by the
    // build. Between two calls the outside sees the older counts.
    void publish()
    {
        m_publishedErrors.store(m_report.errors());
        m_publishedWarnings.store(m_report.warnings());
    }

    ProjectMakeSettings m_settings;
    // Set by start before the build begins and cleared as the last act of thread. It decides who
    // may touch the build state.
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_publishedErrors{0};
    std::atomic<int> m_publishedWarnings{0};
    std::thread m_thread;
    // True once the build runs on its own thread; output then posts its text instead of printing
    // it.
    bool m_inThread = false;

    // Build state.
    int m_buildFlag = 0;
    HWND m_window = nullptr;
    UINT m_message = 0;
    WPARAM m_wParam = 0;
    std::int64_t m_startTime = 0;
    std::int64_t m_buildTime = 0;
    BuildReport m_report;
    bool m_ioScanPresent = false;
    bool m_fieldbusLoaded = false;
    std::string m_programFolder, m_projectsFolder, m_name, m_folder, m_projectFile, m_runFile, m_target,
        m_runtimeFolder, m_startupDrive, m_projectDrive, m_kernelDrive, m_startupPath, m_userName;
    int m_typeIndex = 0;
    // Drive letters in the order they were first met, without duplicates; written out as
    // CHECKDRIVES.
    std::string m_checkDrives;
    std::unique_ptr<std::FILE, StdioFileCloser> m_runStream;
    std::unique_ptr<std::FILE, StdioFileCloser> m_startupStream;
    // The make's writes to the project file are held back and written once per step.
    std::unique_ptr<plat::PrivateProfileBatch> m_projectBatch;
    // Keeps a project file that cannot be written from being reported again at each later step.
    bool m_projectFileFailed = false;
    RunFileWriter m_run;
    ModuleLinker m_linker;
    // Payload of the RUN_MODE record, made of words: flags at 0, Run/Stop input word and mask at 2
    // and 4, error program at 6, error output word and mask at 8 and 10, stop program at 20.
    std::array<unsigned char, kRunModeSize> m_runMode{};
    std::vector<std::string> m_archive;
    std::map<std::string, int> m_families;
    std::uint32_t m_downloadTotal = 0;
    std::uint32_t m_runFileSize = 0;
    mutable std::mutex m_compiledMutex;
    std::vector<std::string> m_compiled;
    DriverTable m_drivers;
    IoScanCompiler m_ioScan;
    ScriptBuildContext context();
};

void ProjectMake::output(int value, const std::string &text) const
{
    // A sink set by the caller takes all text and replaces the message window. In a threaded build
    // it is called on the build thread.
    if (m_settings.output) {
        m_settings.output(value, text);
        return;
    }
    // The starter runs on the UI thread and prints; the thread posts.
    if (m_inThread) {
        // Text goes in as an argument of "%s", so a percent sign in a file name or comment is not
        // read as a format.
        if (value)
            MsgWndPostEx(value, "%s", text.c_str());
        else
            MsgWndPost("%s", text.c_str());
    } else if (value) {
        MsgWndPrintfEx(value, "%s", text.c_str());
    } else {
        MsgWndPrintf("%s", text.c_str());
    }
}

void ProjectMake::addCheckDrive(const std::string &path)
{
    if (path.empty())
        return;
    // Only the first character counts: "c:\X" adds C, while a path that starts with a slash or a
    // digit adds nothing.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    if (letter >= 'A' && letter <= 'Z' && m_checkDrives.find(letter) == std::string::npos && m_checkDrives.size() < 26)
        m_checkDrives += letter;
}

void ProjectMake::writeDownload(const std::string &key, const std::string &value)
{
    GetProject()->WriteSetting("DOWNLOAD", key.c_str(), value.c_str());
}

// Writes what the step changed in the project file; a make whose list of files to download
// cannot be stored is not complete.
void ProjectMake::saveProjectFile()
{
    // flush comes ahead of the failure flag, so later steps still try to write after an earlier
    // failure; only the message is not repeated.
    if (m_projectBatch && !m_projectBatch->flush() && !m_projectFileFailed) {
        m_projectFileFailed = true;
        m_report.error("ERROR: Could not write project file\r\n");
    }
}

bool ProjectMake::fillState()
{
    CJQXProject *project = GetProject();
    m_programFolder = m_settings.programFolder.empty() ? plat::programFolder() : m_settings.programFolder;
    m_projectsFolder = GetProjectsDir();
    m_name = project->GetName();
    m_folder = project->GetFolder();
    m_projectFile = project->GetFilePath();
    m_runFile = plat::joinPath(m_folder, "Project.RUN");
    m_target = project->GetTarget();
    m_runtimeFolder = plat::findFileNoCase(plat::joinPath(m_programFolder, "Runtime." + m_target));
    m_startupDrive = NormalizeControllerDrive(project->GetStartupDrive());
    m_projectDrive = NormalizeControllerDrive(project->GetProjectDrive());
    m_kernelDrive = NormalizeControllerDrive(project->GetKernelDrive());
    m_typeIndex = project->GetControllerTypeIndex();
    // The runtime folder is not among the required values, so a build can start without it. An
    // empty drive is refused because the command lines and download paths are put together from
    // it.
    return !m_programFolder.empty() && !m_folder.empty() && !m_projectFile.empty() && !m_target.empty()
           && !m_name.empty() && !m_startupDrive.empty() && !m_projectDrive.empty() && !m_kernelDrive.empty();
}

int ProjectMake::start(int buildFlag, HWND window, UINT message, WPARAM wParam, bool threaded)
{
    // The build state belongs to the running build until it ends.
    if (m_busy.load()) {
        output(1, "ERROR: Could not start building the project\r\n");
        return 0;
    }
    // The thread of the previous build has ended its work but still has to be joined, since
    // assigning to a joinable std::thread terminates the process.
    if (m_thread.joinable())
        m_thread.join();
    m_inThread = false;
    m_window = window;
    m_message = message;
    m_wParam = wParam;
    m_startTime = GetCurrentTime64();
    m_buildFlag = buildFlag;
    PlayWaveFile(buildFlag ? "build.wav" : "make.wav");

    m_report.reset();
    m_report.setOutput([this](int value, const std::string &text) { output(value, text); });
    m_checkDrives.clear();
    m_families.clear();
    m_downloadTotal = 0;
    m_archive.clear();
    {
        std::lock_guard lock(m_compiledMutex);
        m_compiled.clear();
    }
    // A refused start still counts as an error. publish makes that visible to GetBuildErrorCount,
    // although no build ran.
    auto refuse = [this](const char *text) {
        m_report.error(text);
        publish();
        return 0;
    };
    m_report.text(buildFlag ? "\r\nJQX Project Build\r\n\r\n" : "\r\nJQX Project Make\r\n\r\n");
    CJQXProject *project = GetProject();
    if (!project->IsOpen())
        return refuse("ERROR: No project open\r\n");
    if (!fillState())
        return refuse("ERROR: Cannot initialise Project Build\r\n");
    addCheckDrive(m_startupDrive);
    addCheckDrive(m_projectDrive);
    addCheckDrive(m_kernelDrive);

    // Where file names are case-sensitive, an old "startup.bat" would stay beside the new file, so
    // another spelling is deleted first. With the same spelling, opening for writing empties the
    // file.
    const std::string oldStartup = plat::findFileNoCase(plat::joinPath(m_folder, "Startup.BAT"));
    if (oldStartup != plat::joinPath(m_folder, "Startup.BAT"))
        std::remove(oldStartup.c_str());
    m_startupPath = plat::joinPath(m_folder, "Startup.BAT");
    m_startupStream.reset(std::fopen(m_startupPath.c_str(), "wb"));
    if (!m_startupStream)
        return refuse("ERROR: Cannot initialise Project Build\r\n");

    m_report.text("Project:  " + m_name + ", " + m_target + ", '" + project->GetComment() + "'\r\n");

    m_ioScanPresent = false;
    m_fieldbusLoaded = false;
    m_runMode.fill(0);
    putWord(m_runMode.data(), 0, 0x000C);
    // 0xFFFF stands for no program, here for the error program and at 20 for the stop program.
    // Zeros from the fill would name program 0 instead.
    putWord(m_runMode.data(), 6, 0xFFFF);
    putWord(m_runMode.data(), 20, 0xFFFF);
    m_linker.clear();
    m_linker.setProject(m_folder, m_typeIndex);
    m_drivers.clear();
    m_ioScan.clear();

    // The batch has to exist before the first DOWNLOAD entry is written, as it collects these
    // writes until saveProjectFile flushes them.
    m_projectBatch = std::make_unique<plat::PrivateProfileBatch>(m_projectFile);
    m_projectFileFailed = false;
    // A null key drops the whole section. Otherwise a project cut from eight modules to three
    // would keep the old entries LINKEDMODULE_3 to LINKEDMODULE_7.
    project->WriteSetting("DOWNLOAD", nullptr, nullptr);
    writeDownload("TARGET", m_target);
    writeDownload("BOOT", "0");
    writeDownload("AUTOSTART", "0");
    saveProjectFile();

    // Both the spelling found on disk and the standard one are removed, so no run file of an
    // earlier build is left if the new one cannot be created.
    const std::string oldRun = plat::findFileNoCase(m_runFile);
    std::remove(oldRun.c_str());
    std::remove(m_runFile.c_str());
    m_runStream.reset(std::fopen(m_runFile.c_str(), "w+b"));
    if (!m_runStream) {
        // m_busy is not set yet and no build step will follow, so the open stream and the batch
        // are given up here.
        m_startupStream.reset();
        m_projectBatch.reset();
        return refuse("ERROR: Could not create project run file\r\n");
    }
    m_run.setFile(m_runStream.get());

    m_archive.push_back(m_projectFile);
    // The documentation file joins the archive only under the name project.txt, in upper or lower
    // case; a file with another name is left out.
    const QFileInfo doc(QString::fromStdString(project->GetDocFilePath()));
    if (doc.completeBaseName().compare("project", Qt::CaseInsensitive) == 0
        && doc.suffix().compare("txt", Qt::CaseInsensitive) == 0)
        m_archive.push_back(project->GetDocFilePath());

    publish();
    // Set before the thread exists, so that wait or a second start finds the build busy even if
    // the new thread has not run yet. The counts are published first and belong to this build by
    // then.
    m_busy.store(true);
    // Without a thread the whole build runs inside this call and is over when it returns 1.
    if (!threaded) {
        thread();
        return 1;
    }
    // The std::thread constructor throws when the system has no thread to give. Everything opened
    // above is then undone and m_busy cleared, or later starts would be refused for good.
    try {
        m_thread = std::thread([this] {
            m_inThread = true;
            thread();
        });
    } catch (const std::system_error &) {
        m_busy.store(false);
        m_runStream.reset();
        m_startupStream.reset();
        m_projectBatch.reset();
        return refuse("ERROR: Could not start building the project\r\n");
    }
    return 1;
}

void ProjectMake::wait()
{
    while (m_busy.load()) {
        // The UI thread has to keep handling events here: packProject hands its work to that
        // thread and blocks until it is done. With a plain sleep the two would wait for each
        // other.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // m_busy drops shortly before the thread function returns, so the join covers that last
    // stretch.
    if (m_thread.joinable())
        m_thread.join();
}

ScriptBuildContext ProjectMake::context()
{
    // The context carries pointers to the error counters, the archive list and m_runMode, not
    // copies. What is changed through it shows in this build at once, including the RUN_MODE
    // record written later.
    ScriptBuildContext ctx;
    ctx.programFolder = m_programFolder;
    ctx.projectsFolder = m_projectsFolder;
    ctx.projectName = m_name;
    ctx.projectFolder = m_folder;
    ctx.projectFile = m_projectFile;
    ctx.target = m_target;
    ctx.runtimeFolder = m_runtimeFolder;
    ctx.languageCode = plat::UserProfile::instance().getString("PREFERENCES", "LANGUAGE", plat::LoadString(6002));
    ctx.post = [this](int value, const std::string &text) { output(value, text); };
    ctx.errorCount = m_report.errorCounter();
    ctx.warningCount = m_report.warningCounter();
    ctx.archiveList = &m_archive;
    ctx.runtimeMode = m_runMode.data();
    return ctx;
}

void ProjectMake::thread()
{
    InitTimeBias();
    // The order of the steps matters: the fieldbus state must be known before modules are linked,
    // the calls can be checked only after the last module is linked, and setRunMode must have
    // stored the error program by then.
    writeHeader();
    compileIoScan();
    setRunMode();
    saveProjectFile();
    if (FieldbusConfigExists(m_folder.c_str()) && LoadFieldbusConfig(m_folder.c_str()))
        m_fieldbusLoaded = true;
    m_linker.setFieldbusAllowed(m_fieldbusLoaded && ProjectHasFieldbusDriver());
    linkModules();
    saveProjectFile();
    publish();
    checkMissing();
    includeDrivers();
    saveProjectFile();
    finishRunFile();
    saveProjectFile();
    writeDownloadFiles();
    saveProjectFile();
    // The packed archive reads the project file from disk; later writes go straight to it.
    m_projectBatch.reset();
    packProject();
    publish();
    if (m_window && plat::IsWindow(m_window))
        plat::PostMessage(m_window, m_message, m_wParam, 0);
    // Cleared last, because from here on start may reuse all the state above. The window's message
    // is posted earlier, so its receiver can still find the build busy for a moment.
    m_busy.store(false);
}

void ProjectMake::writeHeader()
{
    m_buildTime = GetCurrentTime64();
    CJQXProject *project = GetProject();
    // The version goes out low byte first, like the other words of the run file.
    const unsigned char version[2] = {kRunFileVersion & 0xFF, kRunFileVersion >> 8};
    // The results are collected with |=, so all header records are tried and a failure is reported
    // once at the end.
    int failed = m_run.WriteRecord(RUN_VERSION, version, 2);
    // The + 1 puts the closing zero byte into the record as well.
    failed |= m_run.WriteRecord(RUN_SIGNATURE, kSignature, std::strlen(kSignature) + 1);
    failed |= m_run.WriteTextRecord(RUN_TEXT, plat::format("BUILD=%lu,%s", static_cast<unsigned long>(m_buildTime & 0xFFFFFFFFu),
                                                         RunTimeText(m_buildTime).c_str()));
    failed |= m_run.WriteTextRecord(RUN_PROJECT_NAME, m_name);
    m_userName = windowsUserName();
    failed |= m_run.WriteTextRecord(RUN_TEXT, "TARGET=" + m_target);
    failed |= m_run.WriteTextRecord(RUN_TEXT, "USER=" + m_userName);
    failed |= m_run.WriteTextRecord(RUN_TEXT, "PSE=" + GetProductVersion(ownExecutable()));
    const std::string password = project->GetPassword();
    if (!password.empty())
        failed |= m_run.WriteTextRecord(RUN_PASSWORD, password);
    if (failed)
        m_report.runFileWriteError();
}

void ProjectMake::compileIoScan()
{
    // This controller type counts as having an IO scan without any _IO entries, which keeps the
    // warnings about a missing scan table away.
    if (m_typeIndex == kTypeYkvx) {
        m_ioScanPresent = true;
        return;
    }
    const std::vector<std::string> entries = ReadNumberedSettings(*GetProject(), m_target + "_IO", "IO_");
    if (entries.empty())
        return;
    ScriptBuildContext ctx = context();
    // The entries are compiled twice, once for the input table and once for the output table, so a
    // single entry can add to both. An empty table writes no record.
    for (const bool input : {true, false}) {
        for (const std::string &value : entries) {
            // The text is split at the first comma only: "SCAN,1,2" gives the file "SCAN" and the
            // parameters "1,2". Without a comma the parameters are empty.
            const std::size_t comma = value.find(',');
            const std::string file = value.substr(0, comma);
            const std::string params = comma == std::string::npos ? std::string() : value.substr(comma + 1);
            m_ioScan.compile(ctx, file, params, input);
        }
        const auto &table = m_ioScan.table(input);
        if (table.empty())
            continue;
        const std::vector<std::uint8_t> payload = IoScanCompiler::Encode(table);
        if (m_run.WriteRecord(input ? RUN_INPUT_SCAN : RUN_OUTPUT_SCAN, payload.data(), payload.size()))
            m_report.runFileWriteError();
    }
    if (m_ioScan.ioScanPresent())
        m_ioScanPresent = true;
}

void ProjectMake::setRunMode()
{
    CJQXProject *project = GetProject();
    const int runMode = project->GetRunMode();
    unsigned flags = getWord(m_runMode.data(), 0);
    // Bits 0, 2 and 3 come straight from the project: run mode 0x1F adds 0x0D and run mode 1
    // leaves only bit 0 of the three. Bits 1 and 4 follow below once their setting is valid, and
    // others, such as the 0x20 tested by includeDrivers, are kept.
    flags = (flags & ~0x0Du) | (runMode & 0x0D);
    writeDownload("AUTOSTART", (runMode & 1) ? "1" : "0");
    writeDownload("USER", m_userName);

    // Clears the flag first and sets it again only after the text was parsed. With mode bit 0x02
    // and input "12.3", word 12 goes to offset 2, mask 8 to offset 4 and flag 0x02 is set. An
    // empty text leaves the flag off without an error, a malformed one reports it.
    auto bitSetting = [&](int modeBit, const std::string &text, unsigned flag, int offset, const char *error) {
        std::uint16_t word = 0;
        std::uint16_t mask = 0;
        const std::string value = (runMode & modeBit) ? text : std::string();
        flags &= ~flag;
        if (value.empty())
            return;
        if (!parseWordBit(value, &word, &mask)) {
            m_report.error(error);
            return;
        }
        putWord(m_runMode.data(), offset, word);
        putWord(m_runMode.data(), offset + 2, mask);
        flags |= flag;
    };
    bitSetting(0x02, project->GetRunStopInput(), 0x02, 2, "ERROR: Invalid Run/Stop Input configured\r\n");
    bitSetting(0x10, project->GetErrorOutput(), 0x10, 8, "ERROR: Invalid error output configured\r\n");
    // Stored only now, as both bitSetting calls change the local flags and not the block.
    putWord(m_runMode.data(), 0, flags);

    // Numbers 1 to 63 are stored. 64 and up report an error, and 0 or a negative number means
    // none; in both of these cases -1 goes in as 0xFFFF.
    auto program = [&](int number, int offset, const char *error) {
        int stored = -1;
        if (number >= 64)
            m_report.error(error);
        else if (number >= 1)
            stored = number;
        putWord(m_runMode.data(), offset, static_cast<unsigned>(stored) & 0xFFFFu);
    };
    program(project->GetErrorProgram(), 6, "ERROR: Invalid number for Error Program\r\n");
    program(project->GetStopProgram(), 20, "ERROR: Invalid number for Stop Program\r\n");
}

void ProjectMake::compileModule(const std::string &base, bool ladder)
{
    {
        // The list is read from other threads through compiled, so the lock is held just for the
        // append and not during the compile.
        std::lock_guard lock(m_compiledMutex);
        m_compiled.push_back(base);
    }
    const int started = ladder ? StartLadderCompile(m_folder.c_str(), base.c_str())
                               : StartStlCompile(m_folder.c_str(), base.c_str());
    if (!started) {
        m_report.error("ERROR: Compilation failed\r\n");
        return;
    }
    // The compiler runs on its own and is polled here. Its error count is read only after it is
    // idle, when the number is final.
    while (ladder ? IsLadderCompilerBusy() : IsStlCompilerBusy())
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    m_report.addErrors(ladder ? GetLadderCompileErrors() : GetStlCompileErrors());
}

void ProjectMake::reportLinkError(int result)
{
    // Linker results are numbers, and their texts are looked up by number. Without a text the
    // number itself goes into the message, so the error is counted either way.
    std::string text;
    if (!GetCommErrorText(1, result, &text))
        text = plat::format("ERROR: Link Error %d and file 'errorlnk.txt' not found", result);
    m_report.error(text + "\r\n");
}

void ProjectMake::linkModules()
{
    CJQXProject *project = GetProject();
    const std::string allocPath = plat::findFileNoCase(plat::joinPath(m_folder, "C.BEL"));
    const bool allocExists = fileExists(allocPath);
    // Without an allocation list the time stays 0, which cannot make a module look out of date.
    const std::int64_t allocTime = allocExists ? GetFileTime64(allocPath) : 0;
    if (allocExists)
        m_archive.push_back(allocPath);

    // Only an empty key ends the walk. An entry that is not selected, or that the project has no
    // module for, is skipped and the next one is looked at.
    for (int i = 0;; ++i) {
        const std::string value = project->ReadSetting("MODULES", "SRC_" + std::to_string(i));
        if (value.empty())
            break;
        const ModuleEntry *entry = project->GetModuleAt(i);
        const std::string file = value.substr(0, value.find(','));
        if (!entry || !entry->selectedForDownload)
            continue;
        writeDownload(nextKey("LINKEDMODULE_"), file);
        // The length test comes first because the code below cuts four characters off the end.
        // Names with a path are refused, since the object and source paths are built from this
        // name.
        if (file.size() < 4 || !isPlainFileName(file)) {
            m_report.error(plat::format("ERROR: %s is not a known module type\r\n", file.c_str()));
            continue;
        }
        const std::string extension = file.substr(file.size() - 4);
        // For a name with two points, such as A.B.AWL, base is "A" and goes to the compiler, while
        // stem is "A.B" and names the derived files. With one point both are the same.
        const std::string base = file.substr(0, file.find('.'));
        const std::string stem = file.substr(0, file.size() - 4);
        for (const char *derived : {".MFU", ".OUT"}) {
            const std::string path = plat::findFileNoCase(plat::joinPath(m_folder, stem + derived));
            if (fileExists(path))
                m_archive.push_back(path);
        }
        const std::string objectName = stem + "." + m_target + ".OBJ";
        const std::string objectPath = plat::findFileNoCase(plat::joinPath(m_folder, objectName));
        const std::string sourcePath = plat::findFileNoCase(plat::joinPath(m_folder, file));

        // An .imp module is not compiled: it is linked from the object file that lies in the
        // folder, but its own file must exist as well.
        if (equalNoCase(extension, ".imp")) {
            m_archive.push_back(sourcePath);
            m_archive.push_back(objectPath);
            if (!fileExists(sourcePath)) {
                m_report.error(plat::format("ERROR: %s does not exist.\r\n", file.c_str()) + "\r\n");
                continue;
            }
        } else if (equalNoCase(extension, ".awl") || equalNoCase(extension, ".kop")) {
            m_archive.push_back(sourcePath);
            // A missing file counts as time 0. A missing object therefore makes an existing source
            // look newer, and the module is compiled.
            const std::int64_t objectTime = fileExists(objectPath) ? GetFileTime64(objectPath) : 0;
            const std::int64_t sourceTime = fileExists(sourcePath) ? GetFileTime64(sourcePath) : 0;
            // The source or the allocation list must be at least 3 seconds newer than the object:
            // with an object time of 1000, 1002 does not compile and 1003 does. A build, unlike a
            // make, compiles regardless of the times.
            if (m_buildFlag || allocTime >= objectTime + 3 || sourceTime >= objectTime + 3)
                compileModule(base, equalNoCase(extension, ".kop"));
        } else {
            m_report.error(plat::format("ERROR: %s is not a known module type\r\n", file.c_str()));
            continue;
        }
        const int result = m_linker.LinkObjectModule(objectName);
        if (result)
            reportLinkError(result);
        // Published after each linked module, so the counts seen from outside move on during a
        // long build.
        publish();
    }
}

void ProjectMake::checkMissing()
{
    // Runs after all modules are linked, because a module may call one that comes later in the
    // list.
    for (int p = 0; p < ModuleLinker::kPrograms; ++p)
        if (m_linker.programCalled(p) && !m_linker.programSlot(p))
            m_report.error(plat::format("ERROR: Program %d missing\r\n", p));
    // The cast turns the stored 0xFFFF into -1, which means no error program and is not looked up.
    const int errorProgram = static_cast<std::int16_t>(getWord(m_runMode.data(), 6));
    if (errorProgram != -1 && !m_linker.programSlot(errorProgram))
        m_report.error(plat::format("ERROR: Program %d missing\r\n", errorProgram));
    for (int n = 0; n < ModuleLinker::kModules; ++n)
        if (m_linker.cmpCalled(n) && !m_linker.cmpSlot(n))
            m_report.error(plat::format("ERROR: CMP %d missing\r\n", n));
    for (int n = 0; n < ModuleLinker::kModules; ++n)
        if (m_linker.cfmCalled(n) && !m_linker.cfmSlot(n))
            m_report.error(plat::format("ERROR: CFM %d missing\r\n", n));
    // With no module linked, a single warning covers the case and its wording depends on the IO
    // scan. The separate warnings for scan and P0 make sense only once there is a program.
    if (!m_linker.moduleLinked()) {
        m_report.warning(m_ioScanPresent ? "WARNING: No program(s) or no program selected in project\n\r"
                                         : "WARNING: Neither IO scan table nor program(s) in this project\r\n");
    } else {
        if (!m_ioScanPresent)
            m_report.warning("WARNING: No IO scan table in this project\r\n");
        if (!m_linker.programZeroLinked())
            m_report.warning("WARNING: No program P0 in this project\r\n");
    }
}

void ProjectMake::includeDrivers()
{
    CJQXProject *project = GetProject();
    const std::vector<std::string> names = ReadNumberedSettings(*project, m_target + "_DRV", "DRV_");
    ScriptBuildContext ctx = context();
    for (const std::string &name : names) {
        // Tested before the include, so the tenth driver still fits. The break keeps the message
        // from coming once for each further driver.
        if (m_drivers.count() >= kMaxDrivers) {
            m_report.error(plat::format("ERROR: Too many drivers. A maximum number of %d drivers is possible per project.\r\n",
                                      kMaxDrivers));
            break;
        }
        m_drivers.include(ctx, name);
    }
    // The controller's own IO driver comes with every YKVX project; a full table has no room for it.
    if (equalNoCase(m_target, "YKVX") && !m_drivers.hasNumber(49)) {
        if (m_drivers.count() >= kMaxDrivers)
            m_report.error(plat::format("ERROR: Too many drivers. A maximum number of %d drivers is possible per project.\r\n",
                                      kMaxDrivers));
        else
            m_drivers.include(ctx, "YKVQZV");
    }
    // Dependencies are checked only when the table is full, since a driver may need one that is
    // included after it.
    if (m_drivers.count() > 0)
        m_drivers.checkDependencies(ctx);
    // Driver scripts may start outside programs, which read the project file from disk.
    saveProjectFile();

    // Fieldbus modules used without the driver or its configuration.
    bool fieldbusUsed = false;
    // The scan starts at module 1, here and for the record below, so slot 0 does not count as
    // fieldbus use.
    for (int m = 1; m < ModuleLinker::kModules; ++m) {
        const FieldbusModuleUse &use = m_linker.fieldbusModules()[static_cast<std::size_t>(m)];
        fieldbusUsed |= use.inputBytes != 0 || use.outputBytes != 0;
    }
    const bool fieldbusDriver = ProjectHasFieldbusDriver() != 0;
    if ((!m_fieldbusLoaded || !fieldbusDriver) && fieldbusUsed) {
        // A missing driver is named first; the configuration is mentioned only when the driver is
        // there, so one error comes out and not two.
        if (!fieldbusDriver)
            m_report.error("ERROR: Driver VALTAROBUS not included into project\r\n");
        else
            m_report.error("ERROR: Valtaro Fieldbus configuration not found");
    }
    if (getWord(m_runMode.data(), 0) & 0x20) {
        // Two bytes are reserved for the number of modules, filled in once it is known, and each
        // module in use adds four. With modules 3 and 7 the payload has 10 bytes and the count is
        // (10 - 2) / 4 = 2.
        std::vector<unsigned char> payload(2);
        for (int m = 1; m < ModuleLinker::kModules; ++m) {
            const FieldbusModuleUse &use = m_linker.fieldbusModules()[static_cast<std::size_t>(m)];
            if (use.inputBytes || use.outputBytes)
                payload.insert(payload.end(), {static_cast<unsigned char>(m), use.type, use.inputBytes, use.outputBytes});
        }
        putWord(payload.data(), 0, static_cast<unsigned>((payload.size() - 2) / 4));
        if (m_run.WriteRecord(RUN_FIELDBUS, payload.data(), payload.size()))
            m_report.runFileWriteError();
    }
    // The mode block is written only now because the IO scan and the drivers receive a pointer to
    // it and may still have changed it.
    if (m_run.WriteRecord(RUN_MODE, m_runMode.data(), m_runMode.size()))
        m_report.runFileWriteError();

    // The drivers' lines have to go into Startup.BAT before finishRunFile adds the kernel's
    // command line as the last one.
    for (int d = 0; d < m_drivers.count(); ++d) {
        const std::string &lines = m_drivers.at(d).startupLines;
        if (!lines.empty() && std::fwrite(lines.data(), 1, lines.size(), m_startupStream.get()) != lines.size())
            m_report.error("ERROR: Cannot write Startup.BAT\r\n");
    }
    m_drivers.runCommands(ctx);
    for (int d = 0; d < m_drivers.count(); ++d) {
        for (const std::string &line : DriverTable::lines(m_drivers.at(d).loadList)) {
            // Hands over the whole load line, of which only the first character is looked at as a
            // drive letter.
            addCheckDrive(line);
            const auto load = DriverTable::splitLoadLine(line);
            listTransfer("TRANSFERFILENEWER_", load.destination, load.source,
                         plat::findFileNoCase(plat::toSlashes(load.source)));
        }
    }
    // The earlier warning becomes an error only if there is nothing at all to load. A project of
    // the WZJ type may be empty.
    if (m_typeIndex != kTypeWzj && !m_linker.moduleLinked() && !m_ioScanPresent && m_drivers.count() == 0)
        m_report.error("ERROR: Neither IO scan table nor program(s) nor driver(s) in this project\r\n");
    for (int d = 0; d < m_drivers.count(); ++d) {
        const DriverEntry &driver = m_drivers.at(d);
        // The index starts again at 0 for each driver, so a data file's place in its driver's link
        // list sets its record type. Reordering that list changes the run file.
        int index = 0;
        for (const std::string &line : DriverTable::lines(driver.linkList)) {
            m_linker.LinkDriverDataFile(line, driver.number, index++);
            writeDownload(nextKey("LINKEDDATA_"), line);
        }
    }
    publish();
}

void ProjectMake::finishRunFile()
{
    CJQXProject *project = GetProject();
    // With parameters "-x" and port "2" the line ends in "PROJECT.RUN -x -c2". It closes
    // Startup.BAT and gets no line end.
    std::string kernelLine = m_kernelDrive + "JQXPCR22.EXE " + m_projectDrive + "PROJECT.RUN";
    const std::string params = project->GetKernelParams();
    const std::string port = project->GetKernelComPort();
    if (!params.empty())
        kernelLine += " " + params;
    if (!port.empty())
        kernelLine += " -c" + port;
    if (std::fwrite(kernelLine.data(), 1, kernelLine.size(), m_startupStream.get()) != kernelLine.size())
        m_report.error("ERROR: Cannot write Startup.BAT\r\n");
    // The rescue entry names the same kernel and port but leaves out the run file and the kernel
    // parameters.
    std::string rescue = m_startupDrive + "STARTUP.BAT," + m_kernelDrive + "JQXPCR22.EXE";
    if (!port.empty())
        rescue += " -c" + port;
    writeDownload("RESCUE", rescue);

    // Has to follow the driver data records, which includeDrivers appends last.
    if (m_run.WriteEndRecord())
        m_report.runFileWriteError();
    if (m_typeIndex == kTypeQrv1 || m_typeIndex == kTypeQrv2) {
        const std::int64_t time = plainFileTime(plat::findFileNoCase(plat::joinPath(m_runtimeFolder, "JQXPCR22.EXE")));
        writeDownload(nextKey("CHECKFILEEXISTS_"), plat::format("%lu,%s%s", static_cast<unsigned long>(time & 0xFFFFFFFFu),
                                                              m_kernelDrive.c_str(), "JQXPCR22.EXE"));
    }
    // Written this late because the load lines of the drivers may have added letters to the three
    // drives of the project.
    writeDownload("CHECKDRIVES", m_checkDrives);

    // A full disk shows only when the buffered records go out.
    if (std::fflush(m_runStream.get()) != 0 || std::ferror(m_runStream.get()))
        m_report.runFileWriteError();
    // The size is taken while the stream is still open and after the flush. If seek or tell fails
    // it becomes 0, which affects only the closing message.
    const long size = std::fseek(m_runStream.get(), 0, SEEK_END) == 0 ? std::ftell(m_runStream.get()) : -1;
    m_runFileSize = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    // release hands the stream over so that the pointer's deleter does not close it a second time.
    // fclose itself can still report a failed write.
    if (std::fclose(m_runStream.release()) != 0)
        m_report.runFileWriteError();
    // The writer would otherwise keep a pointer to a closed stream.
    m_run.setFile(nullptr);
    // The error state is read before fclose, as the stream may not be touched afterwards. One
    // message covers both kinds of failure.
    const bool startupFailed = std::fflush(m_startupStream.get()) != 0 || std::ferror(m_startupStream.get());
    if (std::fclose(m_startupStream.release()) != 0 || startupFailed)
        m_report.error("ERROR: Cannot write Startup.BAT\r\n");
}

// Adds "size,time,remote local" to a DOWNLOAD list with the size and time of the file at path (the
// local file as found on disk); the size counts in the download total.
void ProjectMake::listTransfer(const std::string &family, const std::string &remote, const std::string &local,
                               const std::string &path)
{
    int size = 0;
    const std::int64_t time = plainFileTime(path, &size);
    writeDownload(nextKey(family), plat::format("%u,%lu,%s %s", static_cast<unsigned>(size),
                                              static_cast<unsigned long>(time & 0xFFFFFFFFu), remote.c_str(),
                                              local.c_str()));
    m_downloadTotal += static_cast<std::uint32_t>(size);
}

void ProjectMake::writeDownloadFiles()
{
    int startupSize = 0;
    // Relies on finishRunFile having closed Startup.BAT, so that the size on disk is final. Unlike
    // the listTransfer entries, this one carries no file time.
    plainFileTime(m_startupPath, &startupSize);
    writeDownload(nextKey("TRANSFERFILEMODIFIED_"), plat::format("%u,%s %s", static_cast<unsigned>(startupSize),
                                                               ControllerFilePath(m_startupDrive, "STARTUP.BAT").c_str(),
                                                               m_startupPath.c_str()));
    m_downloadTotal += static_cast<std::uint32_t>(startupSize);
    listTransfer("TRANSFERFILE_", ControllerFilePath(m_projectDrive, "PROJECT.RUN"), m_runFile, m_runFile);

    // The MAKE entry is written only if no error has been counted so far. The line end added to
    // the time text is turned into a space, so the value stays on one line of the project file.
    if (m_report.errors() == 0) {
        std::string text = RunTimeText(m_buildTime) + "\n";
        for (char &c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        writeDownload("MAKE", plat::format("%lu, %s", static_cast<unsigned long>(m_buildTime & 0xFFFFFFFFu), text.c_str()));
    }

    const std::string zipPath = plat::joinPath(m_folder, "Project.ZIP");
    // An old source archive goes even when the project no longer sends its sources, so it cannot
    // be taken for a current one.
    std::remove(plat::findFileNoCase(zipPath).c_str());
    if (GetProject()->GetDownloadSources()) {
        const int zipErrors = WriteSourceArchive(m_archive, m_folder, zipPath, ProjectArchiveComment(m_name, ","),
                                                 [this](const std::string &text) { m_report.errorText(text); });
        m_report.addErrors(zipErrors);
        // The archive is offered for download, and its size counted, only if it was written
        // without errors.
        if (zipErrors == 0)
            listTransfer("TRANSFERFILE_", ControllerFilePath(m_projectDrive, "PROJECT.ZIP"), zipPath, zipPath);
    }
    for (const char *name : {"PROJECT.ZIP", "PROJECT.SAV", "PROJECT.RUN"}) {
        std::string path = ControllerFilePath(m_projectDrive, name);
        // The first character, where the drive letter stands, is replaced by '*', so the entry is
        // not tied to one drive. The path is not empty because fillState refuses an empty project
        // drive.
        path[0] = '*';
        writeDownload(nextKey("DELETEFILE_"), path);
    }
    // Comes last, when the sizes of all listed files have been added up.
    writeDownload("MAXDOWNLOADSIZE", plat::format("%u", m_downloadTotal));
}

void ProjectMake::packProject()
{
    const unsigned long elapsed = static_cast<unsigned long>(GetCurrentTime64() - m_startTime);
    if (m_report.errors() == 0) {
        m_report.text(plat::format("Project complete, Size %lu Bytes in Project.RUN File\r\n",
                                 static_cast<unsigned long>(m_runFileSize)));
    } else {
        // A build with errors leaves no Project.RUN behind that could be taken for a usable one.
        std::remove(m_runFile.c_str());
        PlayWaveFile("compileerror.wav");
    }
    m_report.text(plat::format("\r\n  %u Error(s) and  %u Warning(s) for Project %s (%s compile time)\r\n",
                             static_cast<unsigned>(m_report.errors()), static_cast<unsigned>(m_report.warnings()),
                             m_name.c_str(), plat::format("%lu seconds", elapsed).c_str()));
    publish();

    CJQXProject *project = GetProject();
    project->SetTimestamp(GetFileTime64(m_runFile));
    // The path of the last packed project is cleared first, so a pack that fails does not leave
    // the old one in place.
    SetPackedProject(std::string());
    std::string packerDir;
    GetPackerDir(&packerDir);
    // Without a packer folder the .qdz file lands beside the project file.
    const std::string folder = packerDir.empty() ? QFileInfo(QString::fromStdString(m_projectFile)).path().toStdString()
                                                 : plat::toSlashes(packerDir);
    const std::string path = plat::joinPath(folder, m_name + ".qdz");
    // The packed archive reports its failures in message boxes, which belong to the UI thread.
    auto pack = [this, path] {
        if (CreateProjectZip(m_projectFile, path))
            SetPackedProject(path);
    };
    // On the UI thread, or without an application object, pack is called directly: a blocking
    // queued call to one's own thread would wait for ever. From the build thread the call blocks
    // until the pack is done, so m_busy stays set for that time.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, pack, Qt::BlockingQueuedConnection);
    else
        pack();
}

} // namespace

int StartProjectMake(int buildFlag, HWND notifyWindow, UINT message, WPARAM wParam, LPARAM)
{
    return ProjectMake::instance().start(buildFlag, notifyWindow, message, wParam, true);
}

int IsProjectBuildBusy()
{
    return ProjectMake::instance().busy() ? 1 : 0;
}

int GetBuildErrorCount()
{
    return ProjectMake::instance().errors();
}

int GetBuildWarningCount()
{
    return ProjectMake::instance().warnings();
}

void AddCheckDrive(const std::string &path)
{
    ProjectMake::instance().addCheckDrive(path);
}

void ReportRunFileWriteError()
{
    ProjectMake::instance().runFileWriteError();
}

void WaitForProjectBuild()
{
    ProjectMake::instance().wait();
}

void SetProjectMakeSettings(const ProjectMakeSettings &settings)
{
    ProjectMake::instance().setSettings(settings);
}

int RunProjectMake(int buildFlag)
{
    ProjectMake &make = ProjectMake::instance();
    // A build that is already running is waited for instead of being refused. The new one then
    // runs inside this call, so the error count is final on return; -1 tells a refused start from
    // a build with errors.
    make.wait();
    if (!make.start(buildFlag, nullptr, 0, 0, false))
        return -1;
    return make.errors();
}

std::vector<std::string> GetBuildCompiledModules()
{
    return ProjectMake::instance().compiled();
}
