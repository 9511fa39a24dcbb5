/*
 * Drives an upload engine for an owner that has no dialog: the constructor sets port, mask and
 * slot choice, Start begins, and the owner passes reply messages to OnReply until the records can
 * be fetched.
 */
#include "terminal/online/qzvrefreshjob.h"

#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvuploadengine.h"

CQZVRefreshJob::CQZVRefreshJob(unsigned mask) : m_engine(std::make_unique<CQZVUploadEngine>())
{
    m_engine->SetPort(&TerminalLinkPort());
    m_engine->m_operationMask = mask;
    m_engine->m_moduleIndex = 48;
}

CQZVRefreshJob::~CQZVRefreshJob()
{
    // Whatever the owner did not take over goes with the job.
    m_engine->FreeResults();
}

bool CQZVRefreshJob::Start(HWND notify)
{
    return m_engine->Start(notify) == 1;
}

LRESULT CQZVRefreshJob::OnReply(WPARAM wParam, LPARAM lParam)
{
    return m_engine->OnReply(wParam, lParam);
}

// Hands out the engine's own array, so the pointer ends with the job.
ModuleRecord **CQZVRefreshJob::Modules()
{
    return m_engine->m_modules;
}
