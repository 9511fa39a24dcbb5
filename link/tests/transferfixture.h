/*
 * Records what a transfer posts, in order of arrival, and lets tests ask for the completion, the
 * progress values and the file texts. SetUp starts the simulator; a test then calls connect,
 * starts a transfer and waits for its completion, and the wait runs the event loop that brings the
 * postings in. TearDown ends running transfers before it drops the link. The file helpers write,
 * read and generate contents that can be compared byte for byte.
 */
#pragma once
// A simulated VJQ controller with its file system, the program's binding logged in to it over a
// pseudo-terminal or UDP, and a window that collects what the transfer engines post.

#include "link/tests/linktestsupport.h"

#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/dirtransfer.h"
#include "link/filetransferengine.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/tftpserver.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

enum class Line { Serial, Udp };

struct Posted
{
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string text; // file-info atoms
};

class TransferWindow
{
public:
    TransferWindow()
        : m_target([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
              Posted p{message, wParam, lParam, {}};
              if (message == GetFileInfoMessage()) {
                  // Read on arrival, because the atom is deleted right after and the stored wParam
                  // then no longer leads to the text.
                  plat::GlobalGetAtomName(ATOM(wParam), p.text);
                  plat::GlobalDeleteAtom(ATOM(wParam));
              }
              posted.push_back(p);
              return 0;
          })
    {}
    HWND handle() const { return m_target.handle(); }

    // The completion's first parameter, or -1 when none came within ms.
    long waitForComplete(int ms = 20000)
    {
        // A completion that is already in posted ends the wait at once, so clear posted before
        // waiting for a second transfer on the same window.
        const bool done = QTest::qWaitFor([&] { return completeIndex() >= 0; }, ms);
        return done ? long(posted[std::size_t(completeIndex())].wParam) : -1;
    }
    // Finds the first completion, or gives -1. Entries with a lower index arrived before it.
    int completeIndex() const
    {
        for (std::size_t i = 0; i < posted.size(); ++i) {
            if (posted[i].message == GetFtpCompleteMessage())
                return int(i);
        }
        return -1;
    }
    std::vector<WPARAM> progress() const
    {
        std::vector<WPARAM> values;
        for (const Posted &p : posted) {
            if (p.message == GetFtpProgressMessage())
                values.push_back(p.wParam);
        }
        return values;
    }
    std::vector<std::string> fileInfos() const
    {
        std::vector<std::string> texts;
        for (const Posted &p : posted) {
            if (p.message == GetFileInfoMessage())
                texts.push_back(p.text);
        }
        return texts;
    }

    std::vector<Posted> posted;

private:
    plat::MessageTarget m_target;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &data)
{
    // The temporary stream is closed at the end of the statement, so the data is written out on
    // return. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << data;
}

// The low byte of i * 7 repeats every 256 bytes, and i / 256 shifts each block by one, so
// neighbouring blocks differ: byte 0 is 0, byte 1 is 7 and byte 256 is 1. Each step of seed adds
// 13, which gives files of the same size different contents.
inline std::string pattern(std::size_t size, int seed = 0)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 256 + std::size_t(seed) * 13) & 0xFF);
    return s;
}

class TransferFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder has to be set before connect creates the link.
        CControllerLink::SetLibraryFolder(corvaneBinFolder());
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
    }
    void TearDown() override
    {
        // Nothing may outlive the test: a transfer still running is ended first.
        if (IsFileTransferBusy())
            AbortFileTransfer();
        if (IsDirectoryTransferBusy())
            AbortDirectoryTransfer();
        // The event loop runs here so that an aborted transfer can finish. A timeout is reported
        // without leaving the function, so the link is still released.
        EXPECT_TRUE(QTest::qWaitFor([] { return !IsFileTransferBusy() && !IsDirectoryTransferBusy(); }, 10000));
        link.reset();
    }

    // binary: the controller allows binary file commands (read before the login).
    ::testing::AssertionResult connect(Line line, bool binary = true)
    {
        // The two values differ only in bit 0x0008, which is set when binary is true.
        controller->withState([binary](qzvsim::VjqControllerState &s) { s.flags = binary ? 0x0908 : 0x0900; });
        const std::string connection = line == Line::Serial ? sim.serialConnection(115200) : sim.ipConnection();
        const ::testing::AssertionResult opened = openLoggedInLink(link, owner.handle(), connection);
        if (!opened)
            return opened;
        // Drops the commands of the login, so that commands() lists only what the test itself
        // causes.
        controller->clearCommandLog();
        return ::testing::AssertionSuccess();
    }

    std::string pcPath(const std::string &name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // The commands the controller got, cut to their first characters (binary frames to 2).
    std::vector<std::string> commands(std::size_t keep = 64) const
    {
        std::vector<std::string> out;
        for (const std::string &c : controller->commandLog())
            out.push_back(c.substr(0, !c.empty() && c[0] == '%' ? 2 : keep));
        return out;
    }

    // Members are destroyed in reverse order: the link goes before the windows and the simulator
    // it works with, and the environment goes last.
    LinkTestEnvironment env;
    std::shared_ptr<qzvsim::SimFileSystem> files = std::make_shared<qzvsim::SimFileSystem>();
    std::shared_ptr<qzvsim::VjqControllerPersonality> controller =
        std::make_shared<qzvsim::VjqControllerPersonality>(files);
    // The simulator and the controller hold the same file system object, so a file put into files
    // is there for both.
    qzvsim::TerminalSimulator sim{controller, files};
    // The link is opened for owner. The second window is not given to the link, so what is posted
    // there stays apart.
    TransferWindow owner;
    TransferWindow window;
    std::unique_ptr<CControllerLink> link;
    QTemporaryDir dir;
};
