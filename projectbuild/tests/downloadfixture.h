#pragma once
// A project with a hand-made Project.RUN and Startup.BAT, the simulated VJQ controller on UDP, the
// program's binding logged in to it, and the download state prepared for a run of the chain.

#include "projectbuild/downloadchain.h"
#include "projectbuild/tests/buildtoolsfixture.h"
#include "projectbuild/tests/postedmessagebar.h"
#include "projectbuild/tests/simulatedcontroller.h"

#include "appservices/registeredmessages.h"
#include "appservices/shellhelpers.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/filetransferengine.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "project/jqxproject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

class DownloadTest : public BuildToolsTest, public SimulatedController
{
public:
    // Login flags of a controller that allows binary file commands and is not in remote IO mode.
    static constexpr unsigned kControllerFlags = 0x0108;

    void SetUp() override
    {
        BuildToolsTest::SetUp();
        SetMessageBar(&m_posted);
        ASSERT_TRUE(startSimulator());
    }
    void TearDown() override
    {
        if (IsDownloadThreadAlive())
            GetDownloadState().cancelRequest = true;
        EXPECT_TRUE(QTest::qWaitFor([] { return !IsDownloadThreadAlive(); }, 30000));
        JoinDownloadThread();
        link.reset();
        SetMessageBar(nullptr);
        BuildToolsTest::TearDown();
    }

    // Project P1 for a YKV2 controller on drive A, with its run file and start-up file listed.
    ::testing::AssertionResult setUpProject()
    {
        openProject("[PROJECT]\r\nTARGET=YKV2\r\n[YKV2_SETTINGS]\r\nDRIVE_PROJECT=A\r\n");
        if (!GetProject()->IsOpen())
            return ::testing::AssertionFailure() << "project not open";
        writeLocal("Project.RUN", runImage());
        writeLocal("Startup.BAT", "A:\\PROJECT.RUN\r\n");
        setDownloadKey("TRANSFERFILE_0", std::to_string(runImage().size()) + ",0,A:\\PROJECT.RUN " + local("Project.RUN"));
        setDownloadKey("TRANSFERFILE_1", "16,0,A:\\STARTUP.BAT " + local("Startup.BAT"));
        controller->withState([](qzvsim::VjqControllerState &s) {
            s.platform = "YKV2";
            s.project = "P1";
            s.flags = kControllerFlags;
        });
        return ::testing::AssertionSuccess();
    }

    // A run file of project P1: its name record, two records and the end record; variant changes the
    // second record.
    static std::string runImage(int variant = 1)
    {
        const std::vector<std::uint8_t> name = {'P', '1', 0};
        std::vector<std::uint8_t> first(40, 0x11);
        std::vector<std::uint8_t> second(24, std::uint8_t(variant));
        const auto image = MakeRunImage({{13, name}, {1, first}, {2, second}});
        return std::string(image.begin(), image.end());
    }

    std::string local(const std::string &name) const { return projectDir() + "/" + name; }
    void writeLocal(const std::string &name, const std::string &bytes) { writeFile("P1/" + name, bytes); }
    std::string readLocal(const std::string &name) const { return readFile("P1/" + name); }
    void setDownloadKey(const std::string &key, const std::string &value)
    {
        GetProject()->WriteSetting("DOWNLOAD", key.c_str(), value.c_str());
    }

    // A controller file's time in the program's time base.
    std::int64_t simFileTime(const std::string &name) const
    {
        const auto t = files->time(name).value_or(qzvsim::SimFileSystem::now());
        return MakeControllerTime64(t.year, t.month, t.day, t.hour, t.minute, t.second);
    }

    // serial: over the pseudo-terminal line, else UDP (which the binding counts as TCP/IP).
    ::testing::AssertionResult connect(bool serial = false)
    {
        controller->withState([](qzvsim::VjqControllerState &s) { s.flags = kControllerFlags; });
        const std::string connection = serial ? sim.serialConnection(115200) : sim.ipConnection();
        link.reset();
        link = std::make_unique<CControllerLink>(int(reinterpret_cast<std::intptr_t>(owner.handle())),
                                                 connection.c_str());
        if (link->GetConnectResult() != 0)
            return ::testing::AssertionFailure() << "connect gave " << link->GetConnectResult();
        const int login = link->StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE);
        if (login != 1)
            return ::testing::AssertionFailure() << "login gave " << login;
        controller->clearCommandLog();
        return ::testing::AssertionSuccess();
    }
    void disconnect() { link.reset(); }

    // The state as the dialog leaves it before the thread starts.
    DownloadState &prepare(bool update)
    {
        InitDownloadState(update);
        PrepareDownloadRun(link.get());
        DownloadState &s = GetDownloadState();
        s.portDigit = '1';
        s.requiredDrives = "A";
        s.stopFirst = s.unloadFirst = s.autostart = s.rebootNeeded = false;
        s.totalSize = 0;
        for (const std::string &entry : s.transferList)
            s.totalSize += std::uint32_t(std::strtoul(entry.c_str(), nullptr, 10));
        s.dialogWindow = dialog.handle();
        m_posted.text.clear();
        return s;
    }

    // Runs the chain to its end; the result.
    int run()
    {
        if (StartDownloadThread() != 0)
            return -1;
        if (!QTest::qWaitFor([] { return !IsDownloadThreadAlive(); }, 60000))
            return -2;
        JoinDownloadThread();
        // The texts posted last still travel to the bar.
        QTest::qWait(50);
        return GetDownloadState().result;
    }

    std::vector<std::string> commandHeads() const { return controller->commandLog(); }
    static bool contains(const std::vector<std::string> &list, const std::string &item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
    std::string log() const { return m_posted.text; }

    plat::MessageTarget dialog{[this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == 0x0111 && wParam == 2)
            ++endsPosted;
        return 0;
    }};
    int endsPosted = 0;
    std::unique_ptr<CControllerLink> link;

private:
    PostedMessageBar m_posted;
};
