/*
 * Checks the platform library's small services: user profile, serial port names, paths, named
 * mutexes, tick count and string tables. The profile and port tests share a fixture that points
 * the process-wide profile at a file in a temporary folder, because port names can be overridden
 * from that profile. The tests of the default profile path and of the tick count change
 * process-wide state themselves and put it back at their end. The string table tests build tables
 * of their own, except the last, which reads those loaded for the program.
 */
#include "platform/comports.h"
#include "platform/namedmutex.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/tickcount.h"
#include "platform/userprofile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// Points the user profile at a file of the test's own and restores it afterwards.
class ProfileFixture : public ::testing::Test
{
protected:
    // The old path has to be read before setPath replaces it. The new one lies in a folder "sub"
    // that does not exist yet, so the first write must create it.
    void SetUp() override
    {
        m_saved = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.path().toStdString() + "/sub/profile.ini");
    }
    // Runs even after a failed ASSERT in the test body, so later tests do not inherit a path into
    // a removed folder.
    void TearDown() override { plat::UserProfile::instance().setPath(m_saved); }

    // GoogleTest builds a new fixture object for each test, so each starts with an empty folder
    // and sees no keys written by another.
    QTemporaryDir m_dir;
    std::string m_saved;
};

using UserProfileStore = ProfileFixture;

TEST_F(UserProfileStore, StringsNumbersAndBinaryValues)
{
    auto &p = plat::UserProfile::instance();
    EXPECT_EQ(p.getString("PREFERENCES", "X", "def"), "def") << "no file yet";
    ASSERT_TRUE(p.writeString("PREFERENCES", "Name", "Value")) << "creates the folder";
    ASSERT_TRUE(p.writeInt("PREFERENCES", "Count", -12));
    const std::vector<unsigned char> blob = {0x00, 0x7F, 0xFF, 0x10};
    ASSERT_TRUE(p.writeBinary("WindowPos", "Placement", blob));
    // Section and key are both found in another case than they were written in; keys() further
    // down still returns the spelling and order of writing.
    EXPECT_EQ(p.getString("preferences", "name"), "Value");
    EXPECT_EQ(p.getInt("PREFERENCES", "Count", 0), -12);
    std::vector<unsigned char> back;
    ASSERT_TRUE(p.getBinary("WindowPos", "Placement", back));
    EXPECT_EQ(back, blob);
    // A binary value is kept as text, two upper-case hexadecimal digits for each byte without
    // separators: 00 7F FF 10 becomes "007FFF10".
    EXPECT_EQ(p.getString("WindowPos", "Placement"), "007FFF10");
    // A missing key is reported by the return value, which tells it from a value that is present.
    EXPECT_FALSE(p.getBinary("WindowPos", "Missing", back));
    EXPECT_TRUE(p.hasKey("PREFERENCES", "COUNT"));
    EXPECT_EQ(p.keys("PREFERENCES"), (std::vector<std::string>{"Name", "Count"}));
    // A null value removes the one key, which is not the same as storing an empty string.
    ASSERT_TRUE(p.writeString("PREFERENCES", "Name", nullptr));
    EXPECT_FALSE(p.hasKey("PREFERENCES", "Name"));
    // A null key removes the whole section, so Placement goes without being named.
    ASSERT_TRUE(p.writeString("WindowPos", nullptr, nullptr));
    EXPECT_FALSE(p.hasKey("WindowPos", "Placement"));
}

TEST(UserProfileStoreDefault, FollowsTheEnvironmentAndTheApplication)
{
    auto &p = plat::UserProfile::instance();
    const std::string saved = p.path();
    // An unset variable reads as an empty array. The restoring step below relies on this and then
    // leaves the variable unset.
    const QByteArray savedEnv = qgetenv("QZV_PROFILE");
    qputenv("QZV_PROFILE", "/tmp/qzv-profile-test.ini");
    p.setApplication("Valtaro", "QZV-VKW");
    // The variable wins over the path built from the two names. Both cases call setApplication
    // after changing the environment, since that call is what brings the path up to date here.
    EXPECT_EQ(p.path(), "/tmp/qzv-profile-test.ini");
    qunsetenv("QZV_PROFILE");
    p.setApplication("Valtaro", "QZV-VKW");
    // Only the tail is compared, because the folder in front of it depends on the user and the
    // machine.
    EXPECT_NE(p.path().find("/Valtaro/QZV-VKW.ini"), std::string::npos) << p.path();
    if (!savedEnv.isEmpty())
        qputenv("QZV_PROFILE", savedEnv);
    p.setPath(saved);
}

using ComPorts = ProfileFixture;

// Uses the fixture although it writes nothing: overrides in the real profile of whoever runs the
// test could otherwise change the standard mapping.
TEST_F(ComPorts, NamesMapToDevicesAndBack)
{
    struct Case
    {
        const char *name;
        const char *device;
        int number;
    };
    // Three blocks of 32 ports: COM1 to COM32 are ttyS0 to ttyS31, COM33 to COM64 are ttyUSB0 to
    // ttyUSB31, and COM65 to COM96 are ttyACM0 to ttyACM31. The cases sit on the block limits;
    // COM64, for instance, gives 64 - 33 = 31. The last case carries the Windows device prefix,
    // which is dropped.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0", 1},       {"com32", "/dev/ttyS31", 32},     {"COM33", "/dev/ttyUSB0", 33},
        {"COM64", "/dev/ttyUSB31", 64},  {"COM65", "/dev/ttyACM0", 65},    {"COM96", "/dev/ttyACM31", 96},
        {"\\\\.\\COM12", "/dev/ttyS11", 12},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(plat::comPortDevice(c.name), c.device) << c.name;
        EXPECT_EQ(plat::comPortNumber(c.device), c.number) << c.device;
        EXPECT_EQ(plat::comPortNumber(c.name), c.number) << c.name;
    }
    // The numbers just outside the range, 0 and 97, fail like names with no number or a negative
    // one, and the failure shows as an empty string.
    for (const char *bad : {"COM0", "COM97", "COM", "COMx", "LPT1", "", "COM-1"})
        EXPECT_EQ(plat::comPortDevice(bad), "") << bad;
    EXPECT_EQ(plat::comPortDevice("/dev/pts/7"), "/dev/pts/7") << "a device path is taken as it is";
    EXPECT_EQ(plat::comPortNumber("/dev/pts/7"), 0);
    // One past the first block: COM33 is already ttyUSB0, so ttyS32 has no port number and gives
    // 0.
    EXPECT_EQ(plat::comPortNumber("/dev/ttyS32"), 0);
}

TEST_F(ComPorts, ProfileOverridesSinglePorts)
{
    auto &p = plat::UserProfile::instance();
    ASSERT_TRUE(p.writeString("COMPORTS", "COM5", "/dev/ttyUSB3"));
    ASSERT_TRUE(p.writeString("COMPORTS", "COM120", "/dev/pts/3"));
    EXPECT_EQ(plat::comPortDevice("COM5"), "/dev/ttyUSB3");
    EXPECT_EQ(plat::comPortDevice("COM120"), "/dev/pts/3") << "beyond the standard range";
    EXPECT_EQ(plat::comPortDevice("COM6"), "/dev/ttyS5") << "the others stay";
    // By the standard mapping ttyUSB3 would be 33 + 3 = 36, so the search by device must look at
    // the overrides first.
    EXPECT_EQ(plat::comPortNumber("/dev/ttyUSB3"), 5) << "the override wins over COM36";
    EXPECT_EQ(plat::comPortNumber("/dev/pts/3"), 120);
    // An override also takes the port's standard device out of the reverse mapping; otherwise
    // ttyS4 would lead to COM5, and COM5 to another device.
    EXPECT_EQ(plat::comPortNumber("/dev/ttyS4"), 0) << "COM5 has moved away";
}

TEST(Paths, NamesAndLookUpWithoutRegardToCase)
{
    EXPECT_EQ(plat::toSlashes("a\\b\\c.txt"), "a/b/c.txt");
    // Exactly one separator ends up between the parts, whichever side brings it. An empty folder
    // adds none, or a relative name would turn into an absolute one.
    EXPECT_EQ(plat::joinPath("/x/", "y"), "/x/y");
    EXPECT_EQ(plat::joinPath("/x", "\\y"), "/x/y");
    EXPECT_EQ(plat::joinPath("", "y"), "y");
    EXPECT_EQ(plat::joinPath("/", "y"), "/y");
    // The extension is dropped in either case, and "lib" goes in front of the last path component,
    // not in front of the whole path.
    EXPECT_EQ(plat::sharedLibraryFileName("Corvane.DLL"), "libCorvane.so");
    EXPECT_EQ(plat::sharedLibraryFileName("CorvaneDEU.dll"), "libCorvaneDEU.so");
    EXPECT_EQ(plat::sharedLibraryFileName("C:\\bin\\ValtaroZPW.DLL"), "C:/bin/libValtaroZPW.so");
    EXPECT_EQ(plat::sharedLibraryFileName("Corvane"), "libCorvane.so");

    struct Case
    {
        const char *name;
        bool safe;
    };
    // Two dots count only as a whole component, so "a..b" passes while "a/../../b" does not.
    // Backslashes separate components too, and an empty name, a leading separator or a drive
    // letter is refused.
    const Case cases[] = {{"file.txt", true}, {"sub/file.txt", true}, {"sub\\file.txt", true}, {"a..b", true},
                          {"", false}, {"/etc/passwd", false}, {"\\x", false}, {"C:\\x", false},
                          {"..", false}, {"a/../../b", false}, {"a\\..\\b", false}};
    for (const auto &c : cases)
        EXPECT_EQ(plat::isSafeRelativeName(c.name), c.safe) << c.name;

    // A folder contains itself and what lies below it, never a sibling that only shares a prefix.
    struct Inside
    {
        const char *path;
        const char *folder;
        bool inside;
    };
    // A closing slash on the folder makes no difference, and an empty path or folder is never a
    // match.
    const Inside insides[] = {{"/p/Runtime/a.dmk", "/p/Runtime", true}, {"/p/Runtime", "/p/Runtime/", true},
                              {"/p/RuntimeX/a", "/p/Runtime", false}, {"/p", "/p/Runtime", false},
                              {"/q/a", "/p", false}, {"/p/a", "", false}, {"", "/p", false}};
    for (const auto &c : insides)
        EXPECT_EQ(plat::isInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Sub/Deeper"));
    QFile f(dir.path() + "/Sub/Deeper/Data.INI");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const std::string base = dir.path().toStdString();
    // Each component is matched without regard to case, and the result carries the spelling found
    // on disk, which a case-sensitive file system needs for opening the file.
    EXPECT_EQ(plat::findFileNoCase(base + "\\sub\\DEEPER\\data.ini"), base + "/Sub/Deeper/Data.INI");
    // When a component is missing the name comes back as given: "sub" is not turned into "Sub",
    // although that folder exists.
    EXPECT_EQ(plat::findFileNoCase(base + "/sub/missing.ini"), base + "/sub/missing.ini");
    EXPECT_FALSE(plat::programFolder().empty());
}

TEST(NamedMutexes, SharedByNameRecursiveAndGoneWithTheLastHolder)
{
    EXPECT_FALSE(plat::NamedMutex::exists("QZV test mutex"));
    {
        // The holders live in an inner block so that both are destroyed before the last check,
        // which expects the name to be gone.
        plat::NamedMutex first("QZV Test Mutex");
        EXPECT_FALSE(first.alreadyExisted());
        EXPECT_TRUE(plat::NamedMutex::exists("qzv test mutex"));
        plat::NamedMutex second("QZV TEST MUTEX");
        EXPECT_TRUE(second.alreadyExisted());
        // The name keeps the spelling of the holder that created the mutex, not that of the one
        // asking.
        EXPECT_EQ(second.name(), "QZV Test Mutex");
        first.lock();
        second.lock(); // the same mutex, recursive
        // Starts as true so that the check below can pass only if the thread really stored false.
        std::atomic<bool> otherGotIt{true};
        // The attempt needs a thread of its own: the mutex is recursive, so this thread would get
        // it again at once.
        std::thread([&] { otherGotIt = second.try_lock(); }).join();
        EXPECT_FALSE(otherGotIt);
        // Two locks need two unlocks. They went through different objects but count on the same
        // mutex.
        second.unlock();
        first.unlock();
        std::thread([&] {
            otherGotIt = second.try_lock();
            // A mutex has to be released by the thread that took it, so this cannot wait until
            // after the join.
            if (otherGotIt)
                second.unlock();
        }).join();
        EXPECT_TRUE(otherGotIt);
    }
    EXPECT_FALSE(plat::NamedMutex::exists("QZV test mutex"));
}

TEST(TickCount, InjectedSourceAndWrapAround)
{
    DWORD fake = 0xFFFFFFF0u;
    // The source refers to the local variable, so it must be taken out again before this function
    // returns.
    plat::SetTickCountSource([&] { return fake; });
    EXPECT_EQ(plat::GetTickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
    fake += 0x20;
    EXPECT_EQ(plat::GetTickCount(), 0x10u);
    plat::SetTickCountSource({});
    const DWORD a = plat::GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Unsigned subtraction gives the true distance even if the count wraps between the two
    // readings.
    const DWORD elapsed = plat::GetTickCount() - a;
    EXPECT_GE(elapsed, 19u);
    // The upper limit is wide because a busy machine may sleep much longer than asked.
    EXPECT_LT(elapsed, 5000u);
}

TEST(StringTables, FormatEscapesAndCodepage)
{
    plat::StringTable t;
    // Mixes what a table may contain: a byte-order mark, a comment, both kinds of line end,
    // decimal and hexadecimal ids, and lines without a tab or a number, which are skipped. The
    // last line has no line end.
    t.loadText("\xEF\xBB\xBF# comment\r\n"
               "100\tPlain text\r\n"
               "101\tLine\\nbreak\\tand \\\\ slash\n"
               "0x66\tHex id\n"
               "103\t\xE2\x82\xAC 5 \xC3\xA4\n"
               "no tab line\n"
               "abc\tnot a number\n"
               "104\t\n"
               "105\tplain for more than eight bytes, then \xC3\xA4 and \xC3\n"
               "106\t\\t\xE2\x82\xAC, a lone slash at the very end\\");
    EXPECT_EQ(t.get(100), "Plain text");
    EXPECT_EQ(t.get(101), "Line\nbreak\tand \\ slash");
    EXPECT_EQ(t.get(102), "Hex id");
    // The file text is UTF-8: the three bytes E2 82 AC become the single byte 80, and C3 A4
    // becomes E4.
    EXPECT_EQ(t.get(103), "\x80 5 \xE4") << "held as Windows-1252";
    EXPECT_TRUE(t.contains(104));
    EXPECT_EQ(t.get(104), "");
    // The C3 at the end of the line lacks its second byte and turns into a question mark; the rest
    // of the line is kept.
    EXPECT_EQ(t.get(105), "plain for more than eight bytes, then \xE4 and ?");
    // A backslash with nothing after it is kept as it is.
    EXPECT_EQ(t.get(106), "\t\x80, a lone slash at the very end\\");
    EXPECT_FALSE(t.contains(107));
    // Ids 100 to 106, with the empty text of 104 counted and the skipped lines not.
    EXPECT_EQ(t.size(), 7u);

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/t.txt";
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("7\tfrom a file\n");
    // Closed before loading, since written data may still sit in the buffer until then.
    f.close();
    plat::StringTable fromFile;
    EXPECT_TRUE(fromFile.loadFile(path));
    EXPECT_EQ(fromFile.get(7), "from a file");
    EXPECT_FALSE(fromFile.loadFile(path + ".missing"));
}

TEST(StringTables, LaterTextsWinInAnyOrder)
{
    plat::StringTable t;
    // Ids repeat within one text and come out of order; 0x3 and 3 are the same id, so two entries
    // remain.
    t.loadText("5\tfive\n3\tthree\n5\tFIVE\n0x3\tdrei");
    EXPECT_EQ(t.get(5), "FIVE");
    EXPECT_EQ(t.get(3), "drei");
    EXPECT_EQ(t.size(), 2u);
    t.loadText("4\tfour\n3\tthree again\n9\tnine\n");
    EXPECT_EQ(t.get(3), "three again");
    EXPECT_EQ(t.get(4), "four");
    EXPECT_EQ(t.get(5), "FIVE");
    // A second load adds to the table: 3 is replaced, 4 and 9 are new, and 5 stays, which makes
    // four.
    EXPECT_EQ(t.size(), 4u);

    // Replaced texts, shorter and longer, many times over.
    t.set(4, "4");
    t.set(2, "two");
    // The lengths run from 100 to 299, so the last text set for 9 has 299 characters.
    for (int i = 0; i < 200; ++i)
        t.set(9, std::string(100 + static_cast<std::size_t>(i), 'n'));
    t.set(4, std::string(10000, 'x'));
    EXPECT_EQ(t.get(4), std::string(10000, 'x'));
    EXPECT_EQ(t.get(9), std::string(299, 'n'));
    // The neighbours are read again because replacing texts of other lengths must not disturb
    // them.
    EXPECT_EQ(t.get(2), "two");
    EXPECT_EQ(t.get(3), "three again");
    EXPECT_EQ(t.get(5), "FIVE");
    EXPECT_EQ(t.size(), 5u);
}

// The test program's own tables (tests/strings): the second replaces a text of the first, which
// ends without a newline, and starts with a byte-order mark.
TEST(StringTables, ProgramTablesReadInNameOrder)
{
    EXPECT_EQ(plat::LoadString(1), "from the second table");
    EXPECT_EQ(plat::LoadString(2), "last line of the first");
    EXPECT_EQ(plat::LoadString(3), "third");
    // An id found in no table reads as an empty string, not as an error.
    EXPECT_EQ(plat::LoadString(4), "");
    EXPECT_EQ(plat::programStrings().size(), 3u) << "only *.txt tables";
}

} // namespace
