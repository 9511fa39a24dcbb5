// The directory transfer against the simulated controller: a tree synchronised both ways.

#include "link/tests/transferfixture.h"

#include "link/transfer.h"
#include "link/transferreplies.h"

#include <QLabel>
#include <QProgressBar>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

using qzvsim::SimTime;

namespace {

// Test files get this time unless a test names another, so a comparison by time has a known value
// on both sides.
constexpr std::time_t kLocalTime = 1781000000;

// Converts to the simulator's date fields in local time. tm counts years from 1900 and months from
// 0, hence the additions: tm_year 125 and tm_mon 2 become 2025 and 3.
SimTime fieldsOf(std::time_t when)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// Parent folders come first, because writing a file does not create them. The time is set after
// writing, since the write itself would leave the current time on the file.
void makeFile(const std::string &path, const std::string &data, std::time_t when = kLocalTime)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    writeFile(path, data);
    utimbuf times{when, when};
    ::utime(path.c_str(), &times);
}

// A file that cannot be examined gives 0, so a comparison with an expected time fails instead of
// using an unset structure.
std::time_t modifiedOf(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

bool contains(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST(DirectoryTransferNames, LocalNamesTravelInShortForm)
{
    // Base names are cut to eight characters and extensions to three, all in capitals. With
    // several dots the last part is the extension and the middle is dropped: archive.data.bin
    // becomes ARCHIVE.BIN. Two long names can therefore end up the same.
    EXPECT_EQ(ShortName83("Readme.text"), "README.TEX");
    EXPECT_EQ(ShortName83("archive.data.bin"), "ARCHIVE.BIN");
    EXPECT_EQ(ShortName83("Makefile"), "MAKEFILE");
    EXPECT_EQ(ShortName83("verylongname.c"), "VERYLONG.C");
}

// No link is needed, as bad roots are refused before it is used: 1 for a local folder that does
// not exist, 2 for a remote root that is empty or lacks the backslash after the drive.
TEST(DirectoryTransferStart, RootsAreCheckedBeforeAnythingRuns)
{
    LinkTestEnvironment env;
    QTemporaryDir dir;
    const std::string local = dir.path().toStdString();
    EXPECT_EQ(TransferDirectory(nullptr, (local + "/missing").c_str(), "A:\\PRJ", 1, 0, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(TransferDirectory(nullptr, local.c_str(), "", 1, 0, 0, nullptr, 0, 0), 2);
    EXPECT_EQ(TransferDirectory(nullptr, local.c_str(), "A:PRJ", 1, 0, 0, nullptr, 0, 0), 2);
    // A refused start must leave no run behind. Abort therefore finds nothing to stop and answers
    // 1, where a running transfer gives 0.
    EXPECT_EQ(IsDirectoryTransferBusy(), 0);
    EXPECT_EQ(AbortDirectoryTransfer(), 1);
}

// Runs each of its tests once per line type, so the same expectations hold over UDP and over a
// serial line.
class DirectoryTransfer : public TransferFixture, public ::testing::WithParamInterface<Line>
{
protected:
    // The tree lies one level below the temporary folder, so a test can delete it whole and build
    // it again. Without an argument this is the root of the tree.
    std::string local(const std::string &relative = {}) const
    {
        return dir.path().toStdString() + "/tree" + relative;
    }
};

// Prepares one file that is up to date, one that differs, two that are new, and an extra file and
// folder, then checks what reached the controller and what was announced on the way. The two
// passes differ only in whether extra files are deleted.
TEST_P(DirectoryTransfer, TowardsTheControllerSendsOnlyWhatDiffersAndTidiesUp)
{
    for (bool deleteExtras : {false, true}) {
        SCOPED_TRACE(deleteExtras);
        ASSERT_TRUE(connect(GetParam(), true));
        QDir(QString::fromStdString(local())).removeRecursively();
        makeFile(local("/Readme.text"), "read me first");
        makeFile(local("/Sub/archive.data.bin"), pattern(1300, 1));
        makeFile(local("/Sub/Deep/notes.txt"), "deep");
        makeFile(local("/Sub/Deep/big.bin"), pattern(700, 2));

        files->makeDirectory("A:\\PRJ");
        // Up to date: same size, time within a second; its different bytes prove it is not sent.
        files->put("A:\\PRJ\\README.TEX", "READ ME FIRST", fieldsOf(kLocalTime + 1));
        files->makeDirectory("A:\\PRJ\\SUB");
        // Differs in size: replaced.
        files->put("A:\\PRJ\\SUB\\ARCHIVE.BIN", "short", fieldsOf(kLocalTime));
        // Extras without a local counterpart.
        files->put("A:\\PRJ\\EXTRA.TXT", "extra");
        files->makeDirectory("A:\\PRJ\\GONE");

        // The root is given in small letters while the commands checked below carry A:\PRJ, so it
        // is put into capitals on the way. The sixth argument is the direction: 0 sends to the
        // controller, 1 fetches from it. The 42 comes back as lParam of the completion message.
        ASSERT_EQ(TransferDirectory(link.get(), local().c_str(), "a:\\prj", 1, deleteExtras ? 1 : 0, 0,
                                    window.handle(), 42, 0),
                  0);
        ASSERT_EQ(window.waitForComplete(40000), 0) << DirectoryTransferText(GetDirectoryTransferError());
        EXPECT_EQ(window.posted[std::size_t(window.completeIndex())].lParam, 42);

        EXPECT_EQ(files->get("A:\\PRJ\\README.TEX").value_or(""), "READ ME FIRST");
        EXPECT_EQ(files->get("A:\\PRJ\\SUB\\ARCHIVE.BIN").value_or(""), pattern(1300, 1));
        EXPECT_EQ(files->get("A:\\PRJ\\SUB\\DEEP\\NOTES.TXT").value_or(""), "deep");
        EXPECT_EQ(files->get("A:\\PRJ\\SUB\\DEEP\\BIG.BIN").value_or(""), pattern(700, 2));
        // The local time travels with the file. Without it the next run would see a different time
        // and send the file again.
        EXPECT_EQ(files->time("A:\\PRJ\\SUB\\DEEP\\BIG.BIN").value_or(SimTime{}), fieldsOf(kLocalTime));
        EXPECT_EQ(files->exists("A:\\PRJ\\EXTRA.TXT"), !deleteExtras);
        // The empty extra folder is gone in both passes, whereas EXTRA.TXT stays unless deleting
        // was asked for.
        EXPECT_FALSE(files->isDirectory("A:\\PRJ\\GONE"));

        const auto infos = window.fileInfos();
        // README.TEX is absent because files that are up to date are not announced. The list is
        // compared in order: the file in SUB comes before those in its subfolder DEEP.
        EXPECT_EQ(infos, (std::vector<std::string>{"\\SUB\\ARCHIVE.BIN 1300 bytes", "\\SUB\\DEEP\\BIG.BIN 700 bytes",
                                                   "\\SUB\\DEEP\\NOTES.TXT 4 bytes"}));
        // The total size of the local files came once, before anything moved.
        const auto total = std::find_if(window.posted.begin(), window.posted.end(), [](const Posted &p) {
            return p.message == CControllerLink::JQX4CIWindowMsg();
        });
        ASSERT_NE(total, window.posted.end());
        EXPECT_EQ(total->wParam, kDirectoryTotalSize);
        // The total includes the 13 bytes of the file that is not sent: 13 + 1300 + 4 + 700 =
        // 2017.
        EXPECT_EQ(total->lParam, 13 + 1300 + 4 + 700);
        // Progress: the up-to-date file, then the blocks of those sent.
        const auto progress = window.progress();
        std::size_t sum = 0;
        for (WPARAM p : progress)
            sum += p;
        // Progress has to add up to the same 2017. If the skipped file did not add its 13 bytes, a
        // bar measured against the total would never fill.
        EXPECT_EQ(sum, 13u + 1300 + 4 + 700);

        const auto log = commands();
        EXPECT_TRUE(contains(log, "FEA:\\PRJ"));
        EXPECT_TRUE(contains(log, "FVMA:\\PRJ\\SUB\\DEEP"));
        EXPECT_EQ(contains(log, "FDA:\\PRJ\\EXTRA.TXT"), deleteExtras);

        // Clears the way for the second pass. Posts left over would be counted into its sums and
        // lists, and remote files left over would already be up to date. Folders are removed from
        // the deepest upwards, after their files.
        window.posted.clear();
        link.reset();
        for (const std::string &name : files->fileNames())
            files->remove(name);
        files->removeDirectory("A:\\PRJ\\SUB\\DEEP");
        files->removeDirectory("A:\\PRJ\\SUB");
        files->removeDirectory("A:\\PRJ");
    }
}

// Fetches a tree that includes an empty file and an empty folder, both of which have to appear
// locally although no data is moved for them.
TEST_P(DirectoryTransfer, FromTheControllerFetchesTheTreeWithItsTimes)
{
    ASSERT_TRUE(connect(GetParam(), true));
    files->makeDirectory("A:\\PRJ");
    files->makeDirectory("A:\\PRJ\\LIB");
    files->makeDirectory("A:\\PRJ\\LIB\\EMPTY");
    const SimTime older{2025, 3, 4, 5, 6, 7};
    files->put("A:\\PRJ\\MAIN.RUN", pattern(900, 5), older);
    files->put("A:\\PRJ\\LIB\\IO.DRV", pattern(513, 6), older);
    files->put("A:\\PRJ\\LIB\\ZERO.DAT", "", older);
    QDir().mkpath(QString::fromStdString(local()));

    // A trailing backslash on the remote root is accepted; the paths built from it still match.
    ASSERT_EQ(TransferDirectory(link.get(), local().c_str(), "A:\\PRJ\\", 1, 0, 1, window.handle(), 0, 0), 0);
    ASSERT_EQ(window.waitForComplete(40000), 0) << DirectoryTransferText(GetDirectoryTransferError());
    EXPECT_EQ(readFile(local("/MAIN.RUN")), pattern(900, 5));
    EXPECT_EQ(readFile(local("/LIB/IO.DRV")), pattern(513, 6));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(local("/LIB/ZERO.DAT"))));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(local("/LIB/EMPTY"))).isDir());
    // The controller's time is read as local time, so the expected value is built with mktime.
    // Month 2 is March, and tm_isdst of -1 leaves it to the system whether summer time applies on
    // that day.
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    t.tm_isdst = -1;
    EXPECT_EQ(modifiedOf(local("/LIB/IO.DRV")), std::mktime(&t));
    // Three files, three announcements: the folders get none, while the empty file does.
    EXPECT_EQ(window.fileInfos().size(), 3u);
}

// The last argument gives the readable endings Serial and Udp to the test names in place of index
// numbers.
INSTANTIATE_TEST_SUITE_P(Lines, DirectoryTransfer, ::testing::Values(Line::Udp, Line::Serial),
                         [](const auto &info) { return info.param == Line::Serial ? "Serial" : "Udp"; });

class DirectoryTransferErrors : public TransferFixture
{};

// Covers two ways a started run can end badly. In both, the start itself returns 0 and the reason
// arrives only with the completion message.
TEST_F(DirectoryTransferErrors, AMissingDriveOrAnAbortEndsWithItsText)
{
    ASSERT_TRUE(connect(Line::Udp));
    QTemporaryDir tree;
    ASSERT_EQ(TransferDirectory(link.get(), tree.path().toStdString().c_str(), "D:\\PRJ", 1, 0, 0, window.handle(), 0, 0),
              0);
    // The simulated controller has no drive D. FP is the only command in the log, so the run
    // stopped before it looked for or created a folder.
    EXPECT_EQ(window.waitForComplete(), long(IDS_DT_NO_DRIVE));
    EXPECT_EQ(DirectoryTransferText(GetDirectoryTransferError()), "Controller does not have drive");
    EXPECT_EQ(commands(), (std::vector<std::string>{"FP"}));

    // An abort while files move ends with its own text, never as a success.
    for (int i = 0; i < 6; ++i)
        makeFile(tree.path().toStdString() + "/f" + std::to_string(i) + ".bin", pattern(40000, i));
    // A fresh window, so the completion message of the failed run cannot be taken for the one of
    // this run.
    TransferWindow w;
    ASSERT_EQ(TransferDirectory(link.get(), tree.path().toStdString().c_str(), "A:\\PRJ", 1, 0, 0, w.handle(), 0, 0), 0);
    // The first announcement shows that files are moving. Six files of 40000 bytes leave enough
    // work for the abort to arrive in the middle.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.fileInfos().empty(); }, 10000));
    EXPECT_EQ(AbortDirectoryTransfer(), 0);
    EXPECT_EQ(w.waitForComplete(), long(IDS_DT_ABORTED));
}

class TransferDialog : public TransferFixture
{};

// The fixture's connect is not called, because the dialog opens its own binding from the address
// it is given. On success it closes without a button press, which the wait sees as the dialog
// becoming invisible.
TEST_F(TransferDialog, RunsWithItsOwnConnectionAndClosesItselfWhenDone)
{
    QTemporaryDir tree;
    makeFile(tree.path().toStdString() + "/a.txt", "alpha");
    makeFile(tree.path().toStdString() + "/Sub/b.txt", pattern(900));
    CTransfer dialog;
    dialog.SetConnection(sim.ipConnection(), 0);
    dialog.SetOptions(tree.path().toStdString(), "A:\\WEB", true, false, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 30000))
        << dialog.StatusText()->text().toStdString();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.GetError(), 0u);
    EXPECT_EQ(files->get("A:\\WEB\\A.TXT").value_or(""), "alpha");
    EXPECT_EQ(files->get("A:\\WEB\\SUB\\B.TXT").value_or(""), pattern(900));
    EXPECT_EQ(dialog.FileCounter()->text(), "File 2 / 2");
    // The labels keep their last values after closing, so they show the second and last file here.
    EXPECT_EQ(dialog.CurrentFile()->text(), "\\SUB\\B.TXT 900 bytes");
    EXPECT_EQ(dialog.Progress()->value(), 100);
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0); // its own connection is gone
}

// One case fails on the local side and one on the controller's. Either way the dialog must stay
// open so the text can be read, and no longer count as running.
TEST_F(TransferDialog, ErrorsStayOnShowUntilCancel)
{
    struct Case
    {
        const char *name;
        std::string local;
        const char *remote;
        const char *text;
    };
    QTemporaryDir tree;
    const Case cases[] = {
        {"NoLocalFolder", tree.path().toStdString() + "/missing", "A:\\WEB", "Local directory not found"},
        {"NoDrive", tree.path().toStdString(), "Q:\\WEB", "Controller does not have drive"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CTransfer dialog;
        dialog.SetConnection(sim.ipConnection(), 0);
        dialog.SetOptions(c.local, c.remote, true, false, false);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.StatusText()->text() == c.text; }, 20000))
            << dialog.StatusText()->text().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.IsRunning());
        // With nothing running, a single reject closes the dialog at once.
        dialog.reject();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    }
}

// Cancel takes two steps: the first reject only asks the running transfer to stop and leaves the
// dialog open with the outcome, the second closes it.
TEST_F(TransferDialog, CancelWhileRunningStopsTheTransferAndShowsIt)
{
    QTemporaryDir tree;
    for (int i = 0; i < 4; ++i)
        makeFile(tree.path().toStdString() + "/f" + std::to_string(i) + ".bin", pattern(150000, i));
    CTransfer dialog;
    dialog.SetConnection(sim.ipConnection(), 0);
    dialog.SetOptions(tree.path().toStdString(), "A:\\WEB", true, false, false);
    dialog.show();
    // A name in this label means the transfer itself has begun. Rejecting earlier would test a
    // cancel during connecting or login instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.CurrentFile()->text().isEmpty(); }, 20000));
    EXPECT_TRUE(dialog.IsRunning());
    dialog.reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.IsRunning(); }, 10000));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.StatusText()->text(), "File transfer has been terminated");
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DirectoryTransferErrors, ListedNamesThatLeadOutOfTheRootArePassedOver)
{
    ASSERT_TRUE(connect(Line::Udp));
    files->makeDirectory("A:\\PRJ");
    files->put("A:\\PRJ\\GOOD.TXT", "good");
    files->put("A:\\EVIL.TXT", "evil");
    const std::vector<std::string> listing = {"=..\\EVIL.TXT", "=../evil.txt", "=C:EVIL.TXT", "=GOOD.TXT"};
    std::size_t next = 0;
    // These two replace the simulator's own directory listing. FVF starts again at the first name,
    // FVN hands out one more per call, and the error after the fourth name ends the list. Both
    // lambdas share next and listing by reference, so the two variables must live as long as the
    // commands are used.
    controller->addCommand("FVF", [&](const std::string &) {
        next = 0;
        return qzvsim::SimReply::ok(listing[next++]);
    });
    controller->addCommand("FVN", [&](const std::string &) {
        return next < listing.size() ? qzvsim::SimReply::ok(listing[next++]) : qzvsim::SimReply::error("end");
    });
    QTemporaryDir outer;
    // The root is a subfolder, so a file that escaped through ".." would land in the outer folder,
    // where the count of files below has to be 0.
    const std::string root = outer.path().toStdString() + "/in";
    QDir().mkpath(QString::fromStdString(root));
    ASSERT_EQ(TransferDirectory(link.get(), root.c_str(), "A:\\PRJ", 1, 0, 1, window.handle(), 0, 0), 0);
    // Passed over, and said: the run did not move everything.
    ASSERT_EQ(window.waitForComplete(), long(IDS_DT_NAMES_SKIPPED));
    EXPECT_EQ(GetDirectoryTransferSkipped(), (std::vector<std::string>{"\\..\\EVIL.TXT: the name leads out of the folder",
                                                                      "\\../evil.txt: the name leads out of the folder",
                                                                      "\\C:EVIL.TXT: the name leads out of the folder"}));
    EXPECT_EQ(readFile(root + "/GOOD.TXT"), "good");
    EXPECT_EQ(QDir(QString::fromStdString(outer.path().toStdString())).entryList(QDir::Files).size(), 0);
    // The names must be dropped before they go into a command: no request of any kind may mention
    // them.
    for (const std::string &c : controller->commandLog())
        EXPECT_EQ(c.find("EVIL"), std::string::npos) << c;
}

TEST_F(DirectoryTransferErrors, EachLeadingPartOfTheRemoteRootIsEnsuredInTurn)
{
    ASSERT_TRUE(connect(Line::Udp));
    QTemporaryDir tree;
    ASSERT_EQ(TransferDirectory(link.get(), tree.path().toStdString().c_str(), "A:\\PRJ\\SUB", 1, 0, 0,
                                window.handle(), 0, 0),
              0);
    ASSERT_EQ(window.waitForComplete(), 0) << DirectoryTransferText(GetDirectoryTransferError());
    // FP asks for the drives. Each level is then looked for with FE, created with FVM because it
    // is missing, and looked for again, first PRJ and then PRJ\SUB. Only after that is the folder
    // listed.
    const std::vector<std::string> expected = {"FP",         "FEA:\\PRJ",     "FVMA:\\PRJ",
                                               "FEA:\\PRJ",  "FEA:\\PRJ\\SUB", "FVMA:\\PRJ\\SUB",
                                               "FEA:\\PRJ\\SUB", "FVFA:\\PRJ\\SUB\\*.* $10"};
    const auto log = commands();
    // Checked first because the range below would run past the end of a shorter log. Commands
    // after the expected ones are left open.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + std::ptrdiff_t(expected.size())), expected);
    EXPECT_TRUE(files->isDirectory("A:\\PRJ\\SUB"));
}

// A name that cannot be transferred must not stop the run: the others still move, and the result
// is the skipped-names code in place of 0. Both directions are tried, as each has its own reasons.
TEST_F(DirectoryTransferErrors, NamesThatCannotBeTakenAreListedWithTheirReasons)
{
    ASSERT_TRUE(connect(Line::Udp));
    // From the controller: a name of 255 characters is listed whole but is too long for a file
    // transfer; a name ending in a blank cannot be asked for; a local folder or file in the way of
    // a file or folder is said as such.
    const std::string longName = std::string(251, 'L') + ".TXT";
    files->makeDirectory("A:\\PRJ");
    files->makeDirectory("A:\\PRJ\\SUB");
    files->put("A:\\PRJ\\GOOD.TXT", "good");
    files->put("A:\\PRJ\\" + longName, "long");
    files->put("A:\\PRJ\\. ", "blank");
    files->put("A:\\PRJ\\CLASH.TXT", "clash");
    files->put("A:\\PRJ\\SUB\\IN.TXT", "in");
    QTemporaryDir in;
    const std::string root = in.path().toStdString();
    QDir().mkpath(QString::fromStdString(root + "/CLASH.TXT"));
    writeFile(root + "/SUB", "mine");
    ASSERT_EQ(TransferDirectory(link.get(), root.c_str(), "A:\\PRJ", 1, 0, 1, window.handle(), 0, 0), 0);
    ASSERT_EQ(window.waitForComplete(), long(IDS_DT_NAMES_SKIPPED))
        << DirectoryTransferText(GetDirectoryTransferError()) << ::testing::PrintToString(commands());
    EXPECT_EQ(readFile(root + "/GOOD.TXT"), "good");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root + "/" + longName)));
    EXPECT_EQ(readFile(root + "/SUB"), "mine");
    std::vector<std::string> skipped = GetDirectoryTransferSkipped();
    // Sorting makes the comparison independent of the order in which the names were met.
    std::sort(skipped.begin(), skipped.end());
    // The blocked folder SUB gets one line for all it holds; IN.TXT below it is not listed
    // separately.
    EXPECT_EQ(skipped, (std::vector<std::string>{"\\'. ': a name ending in blanks cannot be asked for",
                                                 "\\CLASH.TXT: a local folder has this name",
                                                 "\\" + longName + ": the path is longer than a file transfer takes (255 characters)",
                                                 "\\SUB: a local file has this name"}));
    const std::string said = DirectoryTransferText(GetDirectoryTransferError());
    // rfind with position 0 can match only at the very start, so this checks how the text begins.
    EXPECT_EQ(said.rfind("These names were not transferred:\n", 0), 0u) << said;
    EXPECT_NE(said.find("\n\\CLASH.TXT: a local folder has this name"), std::string::npos) << said;

    // Towards it: a name with no short form the controller can hold, and a second name with the
    // short form of another.
    QTemporaryDir out;
    const std::string tree = out.path().toStdString();
    // Both names shorten to VERYLONG.C. The first keeps the name and is sent; sending the second
    // as well would overwrite it.
    makeFile(tree + "/verylongname1.c", "one");
    makeFile(tree + "/verylongname2.c", "two");
    makeFile(tree + "/. ", "blank");
    TransferWindow towards;
    ASSERT_EQ(TransferDirectory(link.get(), tree.c_str(), "A:\\OUT", 1, 0, 0, towards.handle(), 0, 0), 0);
    ASSERT_EQ(towards.waitForComplete(), long(IDS_DT_NAMES_SKIPPED));
    EXPECT_EQ(files->get("A:\\OUT\\VERYLONG.C").value_or(""), "one");
    // Compared without sorting, so the order counts in this direction. The clash line names the
    // short form and the file that took it.
    EXPECT_EQ(GetDirectoryTransferSkipped(),
              (std::vector<std::string>{". : no name the controller can hold",
                                        "verylongname2.c: the same controller name VERYLONG.C as verylongname1.c"}));
}
