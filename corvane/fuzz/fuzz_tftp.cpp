// TFTP packets from the far end as the library's transfer reads and writes a file: the first byte
// chooses the direction, the rest is the far end's script of datagrams (see farend.h).
#include "corvane/fuzz/farend.h"

#include "platform/atoms.h"
#include "platform/messages.h"

#include <QDeadlineTimer>

#include <fstream>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    corvanefuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const CorvaneApi &api = corvane();
    static corvanefuzz::FarEnd farEnd({69});
    static QTemporaryDir dir;
    farEnd.setScript(data + 1, size - 1);
    const bool reading = (data[0] & 1) != 0;
    const std::string pc = dir.filePath(QStringLiteral("file.bin")).toStdString();
    if (!reading)
        std::ofstream(pc, std::ios::binary) << std::string(1100, 'x');
    const std::string connection = farEnd.connection();
    if (api.Connect(8, connection.c_str()) != CORVANE_CONNECTED)
        return 0;
    bool ended = false;
    const UINT message = api.JQX4CIWindowMsg();
    {
        plat::ThreadMessageQueue queue([&](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            if (msg != message)
                return 0;
            const ATOM atom = ATOM(wParam & CI_REPLY_ATOM_MASK);
            if (wParam > 1 && atom)
                plat::GlobalDeleteAtom(atom);
            ended = ended || wParam == 1 || wParam >= CI_REPLY_ERROR;
            return 0;
        });
        if (api.FileTransferStart(queue.threadId(), pc.c_str(), "R.BIN",
                                  reading ? FILE_TRANSFER_READ : FILE_TRANSFER_WRITE) == 0) {
            QDeadlineTimer deadline(2000);
            while (!ended && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!ended)
                api.FileTransferCancel();
        }
        // Disconnect ends a transfer still running and delivers its last report.
        api.Disconnect(8);
        pump(5);
    }
    return 0;
}
