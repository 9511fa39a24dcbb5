/*
 * Applies one replace to the modules of the open project. RunGlobalReplace walks the module list,
 * passes ladder files to RewriteLadderOperands and statement-list files to ReplaceInStlFile, and
 * adds up the hits. GlobalReplaceWorker runs that walk on its own thread; the caller and the
 * thread share only the atomic stop flag, running flag and total. The progress and finished
 * callbacks run on the worker thread.
 */
#include "projectbuild/globalreplace.h"

#include "ladder/findreplace.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/nwlanguage.h"
#include "project/alloclist.h"
#include "project/globalfind.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/operand.h"

#include <chrono>
#include <cstdio>
#include <system_error>

int RewriteLadderOperands(const std::string &path, const std::string &findText, const std::string &replaceText,
                          bool matchCase, bool operandsOnly)
{
    ladder::NWLanguage language;
    ladder::NetworkListWindow &list = language.GetNetworkList();
    if (!list.LoadFile(path) || list.GetCount() == 0)
        return 0;

    // The find text as an allocation-list entry: an operand with its symbol, or a symbol with its
    // operand, so that operands-only matches either form.
    const CAllocList *allocList = GetProject()->GetAllocList();
    // An entry filled by hand has only one of its two names, so the other alternative keeps its
    // default value.
    AllocEntry entry;
    std::string canonical;
    if (NormalizeOperandToString(findText.c_str(), canonical, 1)) {
        const AllocEntry *found = allocList ? allocList->FindByOperand(canonical.c_str()) : nullptr;
        if (found) {
            entry = *found;
        } else {
            // No allocation-list entry exists for this operand, so its display form is made from
            // the canonical spelling; snprintf cuts it to the field and terminates it.
            entry.SetOperand(canonical.c_str());
            std::string display;
            ParseOperandToString(canonical.c_str(), display, nullptr, nullptr, nullptr, nullptr);
            std::snprintf(entry.displayOperand, sizeof entry.displayOperand, "%s", display.c_str());
        }
    } else {
        const AllocEntry *found = allocList ? allocList->FindBySymbol(findText.c_str()) : nullptr;
        if (found)
            entry = *found;
        else
            entry.SetSymbol(findText.c_str());
    }

    ladder::FindReplaceVisitor visitor;
    visitor.findText = findText;
    visitor.replaceText = replaceText;
    // A replace limited to operands ignores the case setting.
    visitor.caseSensitive = operandsOnly ? false : matchCase;
    visitor.namesOnly = operandsOnly;
    visitor.alternative1 = entry.symbol;
    visitor.alternative2 = entry.displayOperand;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (ladder::Network *network = list.GetNetwork(i))
            network->VisitTexts(visitor);
    }
    // A file without hits is not rewritten.
    if (visitor.hits > 0)
        list.SaveFile(path);
    return visitor.hits;
}

int RunGlobalReplace(const GlobalReplaceSettings &settings, const std::atomic<bool> &stop,
                     const std::function<void(const GlobalReplaceProgress &)> &progress, std::atomic<int> *runningTotal)
{
    CJQXProject *project = GetProject();
    const int count = project->GetModuleCount();
    GlobalReplaceProgress state;
    state.percentText = "0 %";
    state.range = count;
    if (progress)
        progress(state);
    int total = 0;
    // The end of the list is a null module, not count, which serves only the progress figures.
    // With 8 modules, i = 3 shows 37 %.
    for (int i = 0; !stop; ++i) {
        const ModuleEntry *module = project->GetModuleAt(i);
        if (!module)
            break;
        state.objectText = module->displayName;
        state.percentText = std::to_string(count ? i * 100 / count : 0) + " %";
        state.position = i;
        if (progress)
            progress(state);
        const std::string path = project->GetModulePath(module);
        if (module->language == ML_STL)
            total += ReplaceInStlFile(path, settings.findText, settings.replaceText, settings.matchCase,
                                      settings.operandsOnly);
        else if (module->language == ML_LADDER)
            total += RewriteLadderOperands(path, settings.findText, settings.replaceText, settings.matchCase,
                                           settings.operandsOnly);
        // Stored after the module is finished, so another thread can read the total between
        // modules.
        if (runningTotal)
            *runningTotal = total;
    }
    return total;
}

GlobalReplaceWorker::~GlobalReplaceWorker()
{
    // The thread uses this object's members, and destroying a joinable std::thread ends the
    // program. The join waits for the module in progress and the finished callback.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool GlobalReplaceWorker::Start(const GlobalReplaceSettings &settings,
                                std::function<void(const GlobalReplaceProgress &)> progress,
                                std::function<void()> finished)
{
    if (m_running)
        return false;
    // A thread that has run to its end stays joinable, and assigning to a joinable std::thread
    // would end the program.
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    m_total = 0;
    // Set before the thread exists; set afterwards, it could overwrite the false that a quick run
    // has already stored.
    m_running = true;
    try {
        m_thread = std::thread([this, settings, progress = std::move(progress), finished = std::move(finished)] {
            m_total = RunGlobalReplace(settings, m_stop, progress, &m_total);
            // Cleared before finished is called, so the callback sees IsRunning() as false. It
            // must not call Start or Wait, which would join the thread it runs on.
            m_running = false;
            if (finished)
                finished();
        });
    } catch (const std::system_error &) {
        m_running = false;
        return false;
    }
    return true;
}

bool GlobalReplaceWorker::Wait(int milliseconds)
{
    // std::thread has no join with a time limit, so the flag is polled every 10 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (m_running && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_running)
        return false;
    // The flag falls before the finished callback runs, so this join also waits for that callback.
    if (m_thread.joinable())
        m_thread.join();
    return true;
}
