#pragma once
// The editor frame's periodic refresh while online: an upload engine without a window that reads
// module diagnosis and process data of all modules through the terminal link.

#include "terminal/config/qzvframeservices.h"

#include <memory>

class CQZVUploadEngine;

class CRefreshJob : public CQZVTerminalJob
{
public:
    explicit CRefreshJob(unsigned mask);
    ~CRefreshJob() override;

    bool Start(HWND notify) override;
    LRESULT OnReply(WPARAM wParam, LPARAM lParam) override;
    ModuleRecord **Modules() override;

    // Makes the editor frame use this job for its refresh.
    static void Register();

private:
    std::unique_ptr<CQZVUploadEngine> m_engine;
};
