// The controller search dialog against search libraries with scripted records.

#include "link/tests/linktestsupport.h"
#include "link/zpwdlg.h"
#include "link/zpwrecord.h"
#include "link/zpwsetipdlg.h"
#include "platform/stringtable.h"
#include "ui/ipaddressctrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// One scripted controller. A status of 0 is valid input and stands for a record with no flag set.
struct Device
{
    std::uint16_t status;
    const char *ip;
    const char *mac;
    const char *cpu;
    const char *kernel;
};

// Packs the devices into one block, record after record at a distance of kRecordSizeV7, which is
// the layout the test library steps through. The buffer starts zeroed, so fields not written here
// read as empty. The address goes into two fields, and each device gets the same netmask, which
// the set-address test expects to see again.
std::vector<unsigned char> records(const std::vector<Device> &devices)
{
    std::vector<unsigned char> buffer(devices.size() * zpw::kRecordSizeV7, 0);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        unsigned char *r = buffer.data() + i * zpw::kRecordSizeV7;
        zpw::setStatus(r, devices[i].status);
        zpw::setText(r, zpw::kAddress, 16, devices[i].ip);
        zpw::setText(r, zpw::kMac, 16, devices[i].mac);
        zpw::setText(r, zpw::kCpu, 64, devices[i].cpu);
        zpw::setText(r, zpw::kIpAddress, 16, devices[i].ip);
        zpw::setText(r, zpw::kNetmask, 16, "255.255.255.0");
        zpw::setText(r, zpw::kKernel, 64, devices[i].kernel);
    }
    return buffer;
}

// Fixture that connects the dialog and the test to the same loaded search library, so that records
// scripted by the test are the ones the dialog reads. The sort order outlives a dialog, so SetUp
// resets it to keep one test's column clicks from changing the row order in the next.
class ZpwDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::programStrings().loadResource(":/strings/tools.txt");
        CZPWDlg::ResetSortForTest();
    }
    void TearDown() override { CZPWLibrary::SetLibraryPathForTest({}, {}); }

    // Loads a variant ("Full", "Min") and returns the test library's own handle for scripting.
    void use(const char *variant)
    {
        // The dialog's side takes a DLL name, while dlopen below needs the real file name. Both
        // have to lead to the same library, or scripting would not reach the dialog.
        CZPWLibrary::SetLibraryPathForTest(testFolder(), std::string("ZPWTest") + variant + ".DLL");
        // Kept in memory after the dialogs unload it, so that the test can still ask it.
        const std::string path = testFolder() + "/libZPWTest" + variant + ".so";
        m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
        ASSERT_NE(m_handle, nullptr) << ::dlerror();
    }
    // Replaces the library's records. The library copies the bytes, so the local buffer may go
    // when this returns.
    void script(const std::vector<Device> &devices)
    {
        const auto bytes = records(devices);
        reinterpret_cast<void (*)(const void *, int)>(::dlsym(m_handle, "ZpwTestScript"))(bytes.data(), int(devices.size()));
    }
    // Reads a call counter: 0 for starts, 1 for stops, any other value for clears.
    int counter(int which) { return reinterpret_cast<int (*)(int)>(::dlsym(m_handle, "ZpwTestCounter"))(which); }
    // The texts of one column from the top row down, so a comparison checks the order as well as
    // the content.
    static QStringList column(QTreeWidget *list, int c)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(c);
        return texts;
    }

    LinkTestEnvironment m_env;
    void *m_handle = nullptr;
};

TEST_F(ZpwDlgTest, WithoutLibraryTheDialogCannotOpen)
{
    CZPWLibrary::SetLibraryPathForTest(m_env.emptyFolder(), "ValtaroZPW.DLL");
    CZPWDlg dlg;
    EXPECT_FALSE(dlg.CanSearch());
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.Library().FirstScan(), 1) << "without the flag the pages update at once";
}

TEST_F(ZpwDlgTest, ListsControllersFollowsSelectionAndReturnsAddress)
{
    use("Full");
    // The library stays in memory between tests and its counters are not reset, so the checks
    // below compare with these starting values instead of fixed numbers.
    const int starts = counter(0), stops = counter(1), clears = counter(2);
    {
        CZPWDlg dlg;
        EXPECT_EQ(counter(0), starts + 1) << "search started on construction";
        EXPECT_EQ(counter(1), stops);
        ASSERT_TRUE(dlg.InitDialog());
        EXPECT_EQ(counter(2), clears + 1) << "cleared on opening";
        QTreeWidget *list = dlg.List();
        EXPECT_EQ(list->columnCount(), 6);
        EXPECT_EQ(list->headerItem()->text(4), QStringLiteral("Kernal"));
        EXPECT_TRUE(dlg.findChild<QPushButton *>("2037")->isVisibleTo(&dlg));
        // Nobody answered yet: the dialog says what the search asks.
        EXPECT_EQ(list->topLevelItemCount(), 0);
        EXPECT_TRUE(dlg.EmptyHint()->isVisibleTo(&dlg));
        EXPECT_TRUE(dlg.EmptyHint()->text().contains(QStringLiteral("ValtaroZPW.ini")));

        // Scripted after InitDialog() because opening calls SearchClear, which sets the library's
        // record count to 0. The records are deliberately out of order: .3, .1 and .2 have to come
        // out as .1, .2 and .3.
        script({{zpw::kFound, "10.0.0.3", "001122334403", "YKVX-200", "k3"},
                {zpw::kFound, "10.0.0.9", "001122334409", "Other PLC", "k9"}, // not listed
                {zpw::kAlwaysListed, "10.0.0.1", "001122334401", "QZV", "k1"},
                {0, "10.0.0.2", "", "YKVX-100", "k2"}});
        dlg.Refresh();
        EXPECT_EQ(column(list, 0), QStringList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        EXPECT_FALSE(dlg.EmptyHint()->isVisibleTo(&dlg));
        EXPECT_FALSE(dlg.findChild<QPushButton *>("1")->isEnabled());

        // OK without a selection keeps the dialog.
        dlg.show();
        // Calling OnOK() directly goes past the disabled button, so the handler itself has to
        // refuse an empty selection.
        dlg.OnOK();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.GetResult().empty());

        // The selection stays on the device when the list order changes.
        list->setCurrentItem(list->topLevelItem(2));
        // The selected device comes back with a new address but the same MAC, CPU and kernel
        // texts. A selection remembered by address would be lost here.
        script({{zpw::kFound, "10.0.0.30", "001122334403", "YKVX-200", "k3"},
                {zpw::kAlwaysListed, "10.0.0.1", "001122334401", "QZV", "k1"},
                {0, "10.0.0.2", "", "YKVX-100", "k2"}});
        dlg.Refresh();
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front()->text(0), QStringLiteral("10.0.0.30"));
        EXPECT_TRUE(dlg.findChild<QPushButton *>("1")->isEnabled());

        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetResult(), "10.0.0.30");
    }
    EXPECT_EQ(counter(1), stops + 1) << "search stopped with the dialog";
}

// The first click on a column sorts upwards and a second click on the same column turns the order
// round.
TEST_F(ZpwDlgTest, ColumnClicksSortAndTheSortOutlivesTheDialog)
{
    use("Full");
    const std::vector<Device> devices = {{zpw::kAlwaysListed, "10.0.0.1", "m1", "YKVX", "beta"},
                                         {zpw::kAlwaysListed, "10.0.0.2", "m2", "YKVX", "Alpha"},
                                         {zpw::kAlwaysListed, "10.0.0.3", "m3", "YKVX", "gamma"}};
    {
        CZPWDlg dlg;
        ASSERT_TRUE(dlg.InitDialog());
        script(devices);
        // No Refresh() comes between the script and this click, so the click itself has to fetch
        // the records before it sorts them.
        dlg.OnColumnClick(4);
        EXPECT_EQ(column(dlg.List(), 4), QStringList({"Alpha", "beta", "gamma"}));
        dlg.OnColumnClick(4);
        EXPECT_EQ(column(dlg.List(), 4), QStringList({"gamma", "beta", "Alpha"}));
    }
    // The first dialog is already destroyed, so the downward order on column 4 can't come from its
    // widgets. Opening cleared the records again, which is why they are scripted a second time.
    CZPWDlg again;
    ASSERT_TRUE(again.InitDialog());
    script(devices);
    again.Refresh();
    EXPECT_EQ(column(again.List(), 4), QStringList({"gamma", "beta", "Alpha"}));
}

TEST_F(ZpwDlgTest, DynamicAddressingSendsZeroAddresses)
{
    use("Full");
    CZPWDlg dlg;
    ASSERT_TRUE(dlg.InitDialog());
    script({{zpw::kAlwaysListed | zpw::kSettable | zpw::kDynamic, "10.0.0.5", "00-AA", "YKVX", "k"}});
    dlg.Refresh();
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
    EXPECT_TRUE(dlg.findChild<QPushButton *>("2037")->isEnabled());
    bool seen = false;
    // Has to be queued before OnSetIPAddress(), which blocks in the modal dialog's event loop; the
    // lambda runs inside that loop and its accept() ends it. The flag proves that the lambda got
    // as far as finding the dialog, since otherwise its checks would be skipped unnoticed.
    QTimer::singleShot(0, [&] {
        auto *set = qobject_cast<CZPWSetIPDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(set, nullptr);
        seen = true;
        EXPECT_TRUE(set->DynamicBox()->isEnabled());
        EXPECT_EQ(set->IpCtrl()->text(), QStringLiteral("10.0.0.5"));
        EXPECT_EQ(set->NetmaskCtrl()->text(), QStringLiteral("255.255.255.0"));
        set->DynamicBox()->click();
        EXPECT_FALSE(set->IpCtrl()->isEnabled());
        set->accept();
    });
    dlg.OnSetIPAddress();
    EXPECT_TRUE(seen);
    EXPECT_STREQ(reinterpret_cast<const char *(*)()>(::dlsym(m_handle, "ZpwTestLastSetIp"))(), "00-AA|0.0.0.0|0.0.0.0");
}

// SearchStart and SearchInfoCopy alone are enough for searching. Without SetIPAddress in the
// library the button "2037" is hidden, and the list has four columns instead of six.
TEST_F(ZpwDlgTest, MinimalLibraryFillsShortListOnceWithoutSetIp)
{
    use("Min");
    CZPWDlg dlg;
    ASSERT_TRUE(dlg.CanSearch());
    // This variant has no SearchClear, so records scripted before opening survive, and
    // InitDialog() alone has to fill the list.
    script({{zpw::kAlwaysListed | zpw::kFound, "10.0.0.7", "m7", "QZV", ""}});
    ASSERT_TRUE(dlg.InitDialog());
    EXPECT_EQ(dlg.List()->columnCount(), 4);
    EXPECT_FALSE(dlg.findChild<QPushButton *>("2037")->isVisibleTo(&dlg));
    EXPECT_EQ(column(dlg.List(), 0), QStringList({"10.0.0.7"}));
}

} // namespace
