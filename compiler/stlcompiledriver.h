#pragma once
// The statement-list compile chain: the starter prepares the paths, opens the compiler log NAME.LOG,
// loads the allocation list C.BEL and reads NAME.AWL into memory; the chain's thread then runs
// pass 1 and pass 2 of the front end (token file NAME.INT, cross reference NAME.XREF), the back
// end (NAME.<target>.OBJ), the summary line and the clean-up. Callers see the chain through the
// starter, the busy flag and the error count; one compile per chain at a time. A compile that
// fails, wherever it fails (start, front end, back end), leaves no object module behind.

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

class CAllocList;
class StlScanner;

// The back end's entry (CompileToObject): log, target, token stream, project folder, source path,
// module name -> error count.
using StlBackEndFunction = int (*)(std::FILE *, const char *, std::FILE *, const char *, const char *,
                                   const char *);

// Pass 2 of another chain's front end over the scanner (the ladder chain's).
using FrontEndPass2 = void (*)(StlScanner &scanner, const std::string &tokenPath, const std::string &xrefPath);

class StlCompileDriver
{
public:
    StlCompileDriver();
    ~StlCompileDriver();
    StlCompileDriver(const StlCompileDriver &) = delete;
    StlCompileDriver &operator=(const StlCompileDriver &) = delete;

    // The starter: 1 when the compile thread runs, 0 when it could not start (reported already).
    // The caller must not start while busy().
    int start(const char *projectFolder, const char *moduleName);
    // The whole compile on the caller's thread (tests, the benchmark): the starter's preparation and
    // the thread's work; false when it could not start.
    bool compileNow(const char *projectFolder, const char *moduleName);

    bool busy() const { return m_busy.load(); }
    // Valid once busy() is false.
    int errors() const { return m_publishedErrors.load(); }
    // Lines read by the last compile (the summary reports this plus one).
    int linesRead() const { return m_linesRead; }

    // The back end to run after the front end (CompileToObject by default); null runs the front
    // end only.
    void setBackEnd(StlBackEndFunction backEnd) { m_backEnd = backEnd; }
    // The controller type name to compile for; by default the open project's.
    void setTarget(const std::string &target) { m_target = target; m_targetSet = true; }
    // Makes this driver the ladder chain: source NAME.OUT, this pass 2 and back end, the ladder
    // chain's messages, the ladder text's scanner rules (from pass 1 on) and no batch file.
    void setLadderChain(FrontEndPass2 pass2, StlBackEndFunction backEnd) { m_pass2 = pass2; m_backEnd = backEnd; }
    // Messages-window output (value, text); MsgWndPostEx by default.
    void setMessageOutput(void (*post)(int, const char *)) { m_post = post; }

    // Paths of the last compile.
    const std::string &sourcePath() const { return m_sourcePath; }
    const std::string &logPath() const { return m_logPath; }
    const std::string &tokenPath() const { return m_tokenPath; }
    const std::string &xrefPath() const { return m_xrefPath; }

private:
    class FolderFiles;

    bool prepare(const char *projectFolder, const char *moduleName);
    void run();
    void runPasses(std::FILE **tokenStream, std::string &target);
    void runBatchFile(const std::string &target);
    void post(int value, const std::string &text) const;
    void closeEverything();
    std::string targetName() const;
    void removeObjectModule() const;
    bool logLine(const std::string &text);

    std::atomic<bool> m_busy{false};
    std::atomic<int> m_publishedErrors{0};
    std::thread m_thread;

    std::string m_folder;     // as given: the file system's own name
    std::unique_ptr<FolderFiles> m_files; // its names, listed at most once per compile
    std::string m_name;       // NAME, upper-cased
    std::string m_sourcePath;
    std::string m_allocPath;
    std::string m_logPath;
    std::string m_tokenPath;
    std::string m_xrefPath;
    std::FILE *m_log = nullptr;
    std::unique_ptr<CAllocList> m_allocList;
    std::string m_source;
    int m_errors = 0;
    int m_linesRead = 0;

    StlBackEndFunction m_backEnd;
    std::string m_target;
    bool m_targetSet = false;
    void (*m_post)(int, const char *) = nullptr;
    FrontEndPass2 m_pass2 = nullptr;
};

// The program's one statement-list chain.
StlCompileDriver &StlCompileChain();
int StartStlCompile(const char *projectFolder, const char *moduleName);
int IsStlCompilerBusy();
int GetStlCompileErrors();
