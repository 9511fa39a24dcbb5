/*
 * Prepares the process-wide state that the link tests depend on and offers helpers for logging in
 * and catching replies. A LinkTestEnvironment points the user profile at a temporary folder and
 * records message boxes until it is destroyed, so it has to outlive the links under test. A
 * ReplyCollector supplies a window handle to give to a link; replies posted to that handle are
 * stored while waitFor lets the event loop run.
 */
#include "link/tests/linktestsupport.h"

#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "platform/atoms.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "ui/uimessagebox.h"

#include <QCoreApplication>
#include <QTest>
#include <QDir>

#include <dlfcn.h>

#include <cstdint>

LinkTestEnvironment::LinkTestEnvironment()
{
    plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
    plat::programStrings().loadResource(":/strings/link.txt");
    SetUiMessageBoxHandler([this](const std::string &text, UINT type, UINT helpId) {
        messages.push_back({text, type, helpId});
        return 1;
    });
    QDir(m_dir.path()).mkdir("empty");
}

LinkTestEnvironment::~LinkTestEnvironment()
{
    // The handler captures this, so it has to go before the object does. The library folder is
    // static and would otherwise carry over into the next test.
    SetUiMessageBoxHandler({});
    CControllerLink::SetLibraryFolder({});
}

void LinkTestEnvironment::setResourceSuffix(const char *suffix)
{
    plat::UserProfile::instance().writeString("PREFERENCES", "RESOURCE_DLL", suffix);
}

std::string LinkTestEnvironment::emptyFolder() const
{
    return m_dir.filePath("empty").toStdString();
}

std::string corvaneBinFolder()
{
    const QByteArray dir = qgetenv("QZV_BIN_DIR");
    if (!dir.isEmpty())
        return dir.toStdString();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin").toStdString();
}

std::string testFolder()
{
    return QCoreApplication::applicationDirPath().toStdString();
}

bool isSharedObjectLoaded(const std::string &path)
{
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference; dlclose gives it back, so that
    // asking does not keep the library loaded.
    void *handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

ReplyCollector::ReplyCollector()
{
    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != CControllerLink::GetReplyMessageId())
            return 0;
        Reply reply;
        // The low 16 bits carry the atom and the rest the flags: 0x0001C005 gives flags 0x00010000
        // and atom 0xC005.
        reply.flags = wParam & ~WPARAM(0xFFFF);
        reply.user = lParam;
        const ATOM atom = ATOM(wParam & 0xFFFF);
        // The binary-ready value is not an atom. For a text reply the receiver copies the text and
        // then deletes the atom.
        if (wParam != CI_REPLY_BINARY_READY && atom != 0) {
            plat::GlobalGetAtomName(atom, reply.text);
            plat::GlobalDeleteAtom(atom);
        }
        replies.push_back(reply);
        return 0;
    });
}

HWND ReplyCollector::handle() const
{
    return m_target->handle();
}

bool ReplyCollector::waitFor(std::size_t count, int ms)
{
    return QTest::qWaitFor([&] { return replies.size() >= count; }, ms);
}

::testing::AssertionResult openLoggedInLink(std::unique_ptr<CControllerLink> &link, HWND owner,
                                            const std::string &connection)
{
    // The link stays in the caller's pointer even when connect or login fails.
    link = std::make_unique<CControllerLink>(int(reinterpret_cast<std::intptr_t>(owner)), connection.c_str());
    if (link->GetConnectResult() != 0)
        return ::testing::AssertionFailure() << "connect gave " << link->GetConnectResult();
    const int login = link->StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE);
    if (login != 1)
        return ::testing::AssertionFailure() << "login gave " << login;
    return ::testing::AssertionSuccess();
}
