/*
 * Finds the library file, turns its exports into a table of function pointers and collects what
 * the library posts back. The first call of corvane() loads the library and fills the table; later
 * calls return the same table. A ReplyWindow asks that table for the message number it has to
 * listen for. Its replies arrive while an event loop runs, which is what waitFor and pump provide.
 */
#include "corvane/tests/corvaneapi.h"

#include "platform/atoms.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLibrary>
#include <QThread>

std::string corvaneLibraryPath()
{
    // QZV_BIN_DIR wins when it is set and not empty. Otherwise the path starts from the running
    // program's own directory, which needs an existing QCoreApplication.
    QByteArray dir = qgetenv("QZV_BIN_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath().toLocal8Bit() + "/../bin";
    return plat::joinPath(dir.toStdString(), plat::sharedLibraryFileName("Corvane.DLL"));
}

CorvaneApi resolveCorvane(QLibrary &library)
{
    CorvaneApi api;
    // Casts the found address to the slot's own pointer type. A name that is not found leaves its
    // slot null and goes into missing, so one absent export does not stop the others from being
    // resolved.
    auto resolve = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        if (!slot)
            api.missing.emplace_back(name);
    };
#define CORVANE_RESOLVE(name) resolve(api.name, #name)
    CORVANE_RESOLVE(JQX4CIWindowMsg);
    CORVANE_RESOLVE(Connect);
    CORVANE_RESOLVE(Disconnect);
    CORVANE_RESOLVE(StartLogin);
    CORVANE_RESOLVE(LoginResult);
    CORVANE_RESOLVE(Logout);
    CORVANE_RESOLVE(CICommand);
    CORVANE_RESOLVE(CICommandThread);
    CORVANE_RESOLVE(CIBinaryCommand);
    CORVANE_RESOLVE(CIBinaryCommandThread);
    CORVANE_RESOLVE(GetBinaryReceiveBuffer);
    CORVANE_RESOLVE(RemoteKernelVersion);
    CORVANE_RESOLVE(RemoteKernelProject);
    CORVANE_RESOLVE(RemoteKernelRunFile);
    CORVANE_RESOLVE(RemoteKernelPlatform);
    CORVANE_RESOLVE(RemoteProjectBuildDate);
    CORVANE_RESOLVE(RemotePlatform);
    CORVANE_RESOLVE(PasswordUsed);
    CORVANE_RESOLVE(IsLockedByPassword);
    CORVANE_RESOLVE(MayUseBinaryFileCommands);
    CORVANE_RESOLVE(CanTransferFiles);
    CORVANE_RESOLVE(FileTransferStart);
    CORVANE_RESOLVE(FileTransferCancel);
    CORVANE_RESOLVE(CanForceOperands);
    CORVANE_RESOLVE(CanDoBreakPoints);
    CORVANE_RESOLVE(IsInIOMode);
    CORVANE_RESOLVE(GetActivityLEDState);
    CORVANE_RESOLVE(RemoteCIState);
    CORVANE_RESOLVE(UsedCommPlatform);
    CORVANE_RESOLVE(IsActive);
    CORVANE_RESOLVE(p_JQX4CIWindowMsg);
    CORVANE_RESOLVE(p_Connect);
    CORVANE_RESOLVE(p_Disconnect);
    CORVANE_RESOLVE(p_StartLogin);
    CORVANE_RESOLVE(p_LoginResult);
    CORVANE_RESOLVE(p_Logout);
    CORVANE_RESOLVE(p_CICommand);
#undef CORVANE_RESOLVE
    return api;
}

const CorvaneApi &corvane()
{
    // Allocated and never deleted, and initialised before api, which is resolved from it.
    static QLibrary *library = [] {
        auto *l = new QLibrary(QString::fromStdString(corvaneLibraryPath()));
        l->load();
        return l;
    }();
    static const CorvaneApi api = resolveCorvane(*library);
    return api;
}

ReplyWindow::ReplyWindow()
{
    const UINT message = corvane().JQX4CIWindowMsg();
    // The handler holds this, so a ReplyWindow has to stay at its address once it is built.
    m_target = std::make_unique<plat::MessageTarget>([this, message](UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != message)
            return LRESULT(0);
        CiReply reply;
        reply.user = lParam;
        if (wParam == CI_REPLY_BINARY_READY) {
            reply.binaryReady = true;
        } else {
            // The masked bits are the atom that carries the text and the remaining bits are the
            // flags. Atom 0 means a reply without text. The name has to be read before the atom is
            // deleted.
            const ATOM atom = ATOM(wParam & CI_REPLY_ATOM_MASK);
            reply.flags = wParam & ~CI_REPLY_ATOM_MASK;
            if (atom) {
                plat::GlobalGetAtomName(atom, reply.text);
                plat::GlobalDeleteAtom(atom);
            }
        }
        replies.push_back(reply);
        return LRESULT(0);
    });
}

HWND ReplyWindow::handle() const
{
    return m_target->handle();
}

bool ReplyWindow::waitFor(std::size_t count, int ms)
{
    QDeadlineTimer deadline(ms);
    while (replies.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // Tested once more after the loop, so a reply handled in the last pass before the deadline
    // still counts.
    return replies.size() >= count;
}

void pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}
