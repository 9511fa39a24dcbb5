#pragma once
// The editor frame's periodic refresh: an upload engine over all slots without a window. The frame
// forwards the reply messages and receives "QZVUploadWindowMsgComplete".

#include "terminal/editor/qzvframeservices.h"

#include <memory>

class CQZVUploadEngine;

class CQZVRefreshJob : public CQZVTerminalJob
{
public:
    explicit CQZVRefreshJob(unsigned mask);
    ~CQZVRefreshJob() override;

    bool Start(HWND notify) override;
    LRESULT OnReply(WPARAM wParam, LPARAM lParam) override;
    ModuleRecord **Modules() override;

    CQZVUploadEngine &Engine() { return *m_engine; }

private:
    std::unique_ptr<CQZVUploadEngine> m_engine;
};
