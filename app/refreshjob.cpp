/*
 * Wraps an upload engine as a terminal job. Register gives the frame services a factory, and each
 * job made there owns a separate engine that works through the shared terminal link.
 */
#include "app/refreshjob.h"

#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvuploadengine.h"

CRefreshJob::CRefreshJob(unsigned mask)
    : m_engine(std::make_unique<CQZVUploadEngine>())
{
    m_engine->SetPort(&TerminalLinkPort());
    m_engine->m_operationMask = mask;
    m_engine->m_moduleIndex = 48;
}

CRefreshJob::~CRefreshJob()
{
    // The frame has taken the records it merged; the rest goes with the engine.
    m_engine->FreeResults();
}

bool CRefreshJob::Start(HWND notify)
{
    return m_engine->Start(notify) == 1;
}

LRESULT CRefreshJob::OnReply(WPARAM wParam, LPARAM lParam)
{
    return m_engine->OnReply(wParam, lParam);
}

ModuleRecord **CRefreshJob::Modules()
{
    // The records belong to the engine, so those not taken over end with the job.
    return m_engine->m_modules;
}

void CRefreshJob::Register()
{
    CQZVFrameServices::instance().createTerminalJob = [](unsigned mask) -> std::unique_ptr<CQZVTerminalJob> {
        return std::make_unique<CRefreshJob>(mask);
    };
}
