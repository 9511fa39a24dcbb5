/*
 * Turns message names into numeric ids through the platform's RegisterWindowMessage. One group
 * asks again at each call and also fills the global constants during static initialisation; the
 * other asks at its first call and keeps the id in a local static. Sender and receiver meet
 * through the name string, so a name cannot be changed on one side alone.
 */
#include "appservices/registeredmessages.h"

#include "platform/messages.h"

UINT RegisterJQX4MessageWindowMsg()
{
    return plat::RegisterWindowMessage("JQX4MessageWindowMsg");
}

UINT RegisterIAmAJQXProgramMsg()
{
    return plat::RegisterWindowMessage("I_am_a_JQX_program");
}

UINT RegisterFindReplaceMsg()
{
    return plat::RegisterWindowMessage("commdlg_FindReplace");
}

UINT RegisterJQX4CIVJQDeadMsg()
{
    return plat::RegisterWindowMessage("JQX4CI_VJQ_Dead_Msg");
}

UINT RegisterJQX4DownloadMsgWhatName()
{
    return plat::RegisterWindowMessage("JQX4DownloadMsgWhatName");
}

const UINT g_uJQX4MessageWindowMsg = RegisterJQX4MessageWindowMsg();
const UINT g_uIAmAJQXProgramMsg = RegisterIAmAJQXProgramMsg();
const UINT g_uFindReplaceMsg = RegisterFindReplaceMsg();
const UINT g_uJQX4CIVJQDeadMsg = RegisterJQX4CIVJQDeadMsg();
const UINT g_uJQX4DownloadMsgWhatName = RegisterJQX4DownloadMsgWhatName();

UINT GetJQX4FTPWindowMsgComplete()
{
    // C++ initialises a local static once, even when several threads make the first call together.
    static const UINT id = plat::RegisterWindowMessage("JQX4FTPWindowMsgComplete");
    return id;
}

UINT GetJQX4FTPWindowMsgProgress()
{
    static const UINT id = plat::RegisterWindowMessage("JQX4FTPWindowMsgProgress");
    return id;
}

UINT GetJQX4FTPWindowMsgFileInfo()
{
    static const UINT id = plat::RegisterWindowMessage("JQX4FTPWindowMsgFileInfo");
    return id;
}

UINT GetQZVUploadWindowMsgComplete()
{
    static const UINT id = plat::RegisterWindowMessage("QZVUploadWindowMsgComplete");
    return id;
}

UINT GetQZVUploadWindowMsgProgress()
{
    static const UINT id = plat::RegisterWindowMessage("QZVUploadWindowMsgProgress");
    return id;
}
