#pragma once
// The project-wide replace: a text or an operand replaced in every statement-list and ladder
// program of the open project, from a worker thread that reports its progress.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct GlobalReplaceSettings;

// Loads the ladder program, passes the find/replace visitor through every network and saves the
// program (and its text form) only when something was replaced. The number of replacements.
int RewriteLadderOperands(const std::string &path, const std::string &findText, const std::string &replaceText,
                          bool matchCase, bool operandsOnly);

// What the progress dialog shows: the module being worked on, the percent text and the bar.
struct GlobalReplaceProgress
{
    std::string objectText;
    std::string percentText;
    int position = 0;
    int range = 0;
};

// Runs over the project's modules until the end or until stop is set (checked before each
// module); the total number of replacements, also kept in runningTotal after each module.
int RunGlobalReplace(const GlobalReplaceSettings &settings, const std::atomic<bool> &stop,
                     const std::function<void(const GlobalReplaceProgress &)> &progress,
                     std::atomic<int> *runningTotal = nullptr);

class GlobalReplaceWorker
{
public:
    GlobalReplaceWorker() = default;
    ~GlobalReplaceWorker();
    GlobalReplaceWorker(const GlobalReplaceWorker &) = delete;
    GlobalReplaceWorker &operator=(const GlobalReplaceWorker &) = delete;

    // Starts the worker thread; finished runs on it at the end. False when a run is still going or
    // the thread cannot be created.
    bool Start(const GlobalReplaceSettings &settings, std::function<void(const GlobalReplaceProgress &)> progress,
               std::function<void()> finished);
    // The running module finishes first.
    void RequestStop() { m_stop = true; }
    // Waits for the end; false when it did not end within the time.
    bool Wait(int milliseconds);
    bool IsRunning() const { return m_running; }
    int Total() const { return m_total; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_total{0};
};
