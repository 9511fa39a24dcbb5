// The serial port scan: friendly names, the adapter by its USB ids, and the three probe methods,
// on pseudo-terminals mapped to COM names through the profile.

#include "link/comportscan.h"
#include "link/tests/linktestsupport.h"
#include "platform/userprofile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave stands in for a serial device.
class Pty
{
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = ::ptsname(m_master);
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    const std::string &slave() const { return m_slave; }

private:
    int m_master = -1;
    std::string m_slave;
};

class ComPortScanTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetComPortScanForTest(); }
    void TearDown() override
    {
        SetSerialPortSourceForTest({}, false);
        ResetComPortScanForTest();
    }
    void map(int com, const std::string &device)
    {
        plat::UserProfile::instance().writeString("COMPORTS", ("COM" + std::to_string(com)).c_str(), device.c_str());
    }
    LinkTestEnvironment m_env;
};

TEST_F(ComPortScanTest, NothingKnownBeforeTheFirstScan)
{
    EXPECT_STREQ(GetComPortName(3), "not scanned");
    EXPECT_FALSE(IsQZVPort(3));
    EXPECT_EQ(GetQZVAdapterPort(), 0);
}

TEST_F(ComPortScanTest, NamesAdapterByUsbIdsAndLowestPresentAdapterWins)
{
    Pty com7, com4;
    ASSERT_FALSE(com7.slave().empty());
    map(7, com7.slave());
    map(4, com4.slave());
    map(2, "/dev/qzv-test-gone");
    map(5, "/dev/qzv-test-other");
    map(6, "/dev/qzv-test-lower");
    SetSerialPortSourceForTest({{com7.slave(), "QZV-USB", 0x1209, 0x5a56},
                                {com4.slave(), "QZV-USB", 0x1209, 0x5a56},
                                // Known to the system but its device is gone: not an adapter port.
                                {"/dev/qzv-test-gone", "QZV-USB", 0x1209, 0x5a56},
                                {"/dev/qzv-test-other", "USB Serial", 0x0403, 0x6001},
                                {"/dev/qzv-test-lower", "valtaro qzv clone", 0x0403, 0x6001}},
                               true);
    ScanComPorts();
    EXPECT_STREQ(GetComPortName(4), "Valtaro QZV USB Adapter (COM4)");
    EXPECT_TRUE(IsQZVPort(4));
    EXPECT_TRUE(IsQZVPort(7));
    EXPECT_TRUE(IsQZVPort(2));
    EXPECT_EQ(GetQZVAdapterPort(), 4);
    EXPECT_STREQ(GetComPortName(5), "USB Serial (COM5)");
    EXPECT_FALSE(IsQZVPort(5));
    // The adapter text is case-sensitive.
    EXPECT_FALSE(IsQZVPort(6));
    EXPECT_STREQ(GetComPortName(9), "unknown");
    EXPECT_STREQ(GetComPortName(256), "invalid port#");

    // Other ids in the setting: the same ports are no adapters any more, names stay from before
    // only where the new scan finds nothing.
    plat::UserProfile::instance().writeString("PREFERENCES", "QZV_USB_IDS", "0403:6001");
    SetSerialPortSourceForTest({{"/dev/qzv-test-other", "USB Serial", 0x0403, 0x6001}}, true);
    ScanComPorts();
    EXPECT_TRUE(IsQZVPort(5));
    EXPECT_STREQ(GetComPortName(7), "Valtaro QZV USB Adapter (COM7)");
    EXPECT_EQ(GetQZVAdapterPort(), 0) << "the device behind COM5 does not exist";
}

TEST_F(ComPortScanTest, ProbeMethodsListMappedDevices)
{
    Pty a, b;
    map(40, a.slave());
    map(12, b.slave());
    map(3, "/dev/qzv-test-missing");
    SetSerialPortSourceForTest({}, true);
    auto &profile = plat::UserProfile::instance();

    struct Case
    {
        int method;
        int comMax;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {0, 16, {12, 40}}, // the system's list: mapped devices that exist
        {1, 16, {12}},     // up to COM_MAX
        {1, 4, {}},
        {2, 16, {12, 40}}, // every port that opens
    };
    for (const Case &c : cases) {
        profile.writeInt("PREFERENCES", "COMScanMethod", c.method);
        profile.writeInt("PREFERENCES", "COM_MAX", c.comMax);
        std::vector<unsigned> ports;
        ProbeComPorts(ports);
        // Method 1 and 2 may also see the machine's own serial devices; only ours are checked.
        std::vector<unsigned> ours;
        for (unsigned n : ports)
            if (n == 3 || n == 12 || n == 40)
                ours.push_back(n);
        EXPECT_EQ(ours, c.expected) << "method " << c.method << " COM_MAX " << c.comMax;
        EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    }
}

} // namespace
