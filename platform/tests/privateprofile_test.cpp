/*
 * Checks Windows-style access to INI files: functions that read and write by path, an IniFile
 * object that holds a text in memory, and a batch that holds writes back. The fixture gives each
 * test a temporary directory and fresh file names; a typical test writes exact bytes, calls the
 * functions and compares the result or the bytes on disk. Reads are expected to follow the disk,
 * so changes made by others show up and a failed write leaves both the file and later reads as
 * they were. A successful change puts a new file in place of the old one, which is why permissions
 * and inode numbers are checked too.
 */
#include "platform/privateprofile.h"
#include "platform/safesave.h"
#include "tests/support/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <memory>
#include <thread>

#include <string>
#include <vector>

namespace {

// Returns a marker text when the file cannot be opened, so a table can expect the absence of a
// file with the same string comparison it uses for contents.
std::string readBytes(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    QFile f(QString::fromStdString(path));
    // A fatal assertion leaves only this function, not the calling test, which goes on after the
    // failure is recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile closes when it goes out of scope, so the bytes have left its buffer by the time
    // the caller reads the file.
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class PrivateProfile : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // Shared by file() and missing(), so no name is used twice within a test and nothing
    // remembered about an earlier path can affect a later one.
    int m_counter = 0;
    std::string file(const std::string &content)
    {
        const std::string path = m_dir.path().toStdString() + "/f" + std::to_string(++m_counter) + ".ini";
        writeBytes(path, content);
        return path;
    }
    // Only makes up a name; nothing is created.
    std::string missing() { return m_dir.path().toStdString() + "/none" + std::to_string(++m_counter) + ".ini"; }
};

struct ReadCase
{
    const char *what;
    std::string content;
    const char *section;
    const char *key;
    // The table reads with "dflt" as the default. That text therefore means that nothing was
    // found, while an empty string means the key was found with an empty value.
    std::string expected;
};

TEST_F(PrivateProfile, ReadsValuesUnderTheWindowsRules)
{
    const std::string longValue(70000, 'x');
    // Blanks round a value go first, then one matching pair of outer quotes, so blanks inside the
    // quotes survive. Of equal sections or keys the first wins. Names are compared by Windows-1252
    // letters and not by ASCII alone: 0xC4 matches 0xE4, a distance of 0x20, but 0x8A matches
    // 0x9A, a distance of 0x10, so one fixed offset between upper and lower case would not do.
    const std::vector<ReadCase> cases = {
        {"section and key without regard to case", "[Sec]\r\nKey=v\r\n", "sEC", "KEY", "v"},
        {"first of two equal keys", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first of two equal sections", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
        {"missing key gives the default", "[s]\r\nk=1\r\n", "s", "j", "dflt"},
        {"missing section gives the default", "[s]\r\nk=1\r\n", "t", "k", "dflt"},
        {"blanks round key and value", "[ s ]\r\n  k \t=   v w  \r\n", "s", "k", "v w"},
        {"double quotes removed", "[s]\r\nk=\" a b \"\r\n", "s", "k", " a b "},
        {"single quotes removed", "[s]\r\nk='x'\r\n", "s", "k", "x"},
        {"unbalanced quote kept", "[s]\r\nk=\"x\r\n", "s", "k", "\"x"},
        {"quotes inside kept", "[s]\r\nk=a \"b\" c\r\n", "s", "k", "a \"b\" c"},
        {"LF line ends", "[s]\nk=v\nj=w\n", "s", "j", "w"},
        {"no final newline", "[s]\r\nk=v", "s", "k", "v"},
        {"value with equals sign", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"empty value is not the default", "[s]\r\nk=\r\n", "s", "k", ""},
        {"line without equals sign", "[s]\r\nk\r\n", "s", "k", "dflt"},
        {"comment line is no key", "[s]\r\n;k=v\r\n", "s", ";k", "dflt"},
        {"keys before any section belong to none", "k=v\r\n[s]\r\n", "s", "k", "dflt"},
        {"Windows-1252 bytes kept", "[s]\r\nk=\xE4\x80\r\n", "s", "k", "\xE4\x80"},
        {"accented names without regard to case", "[\xC4pfel]\r\n\xD6l\x8A=v\r\n", "\xE4PFEL", "\xF6L\x9A", "v"},
        {"empty sections around", "[a]\r\n[s]\r\n[b]\r\n\r\n[c]\r\nk=x\r\n[s]\r\nk=v", "c", "k", "x"},
        {"key at the very end of the file", "[s]\r\nj=1\r\nk", "s", "k", "dflt"},
        {"value at the very end of the file", "[s]\r\nj=1\r\n k = v ", "s", "k", "v"},
        {"very long line", "[s]\r\nk=" + longValue + "\r\n", "s", "k", longValue},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plat::GetPrivateProfileString(c.section, c.key, "dflt", file(c.content)), c.expected) << c.what;
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "dflt", missing()), "dflt") << "missing file";
}

struct WriteCase
{
    const char *what;
    std::string content; // empty: no file
    const char *section;
    // A null key asks for the whole section to be deleted, a null value for just the one key.
    const char *key;
    const char *value;
    std::string expected; // "<missing>": no file afterwards
};

TEST_F(PrivateProfile, RewritesKeepUntouchedLinesAndOrder)
{
    // The blanks in "Y = 2" show which lines are rewritten: the line keeps them while other keys
    // change and becomes "Y=7" once it is written itself.
    const std::string base = "; head\r\n[a]\r\nx=1\r\n  ; note\r\nY = 2\r\n\r\n[b]\r\nz=3\r\n";
    // A new key goes behind the last entry but before the blank line that separates the sections.
    // Deleting a section takes its comments and blank lines along. A rewrite completes a missing
    // final newline, whereas a request that changes nothing leaves even that as it was.
    const std::vector<WriteCase> cases = {
        {"value replaced in place", base, "A", "x", "5",
         "; head\r\n[a]\r\nx=5\r\n  ; note\r\nY = 2\r\n\r\n[b]\r\nz=3\r\n"},
        {"stored key spelling kept", base, "a", "y", "7",
         "; head\r\n[a]\r\nx=1\r\n  ; note\r\nY=7\r\n\r\n[b]\r\nz=3\r\n"},
        {"new key after the section's last entry", base, "a", "n", "9",
         "; head\r\n[a]\r\nx=1\r\n  ; note\r\nY = 2\r\nn=9\r\n\r\n[b]\r\nz=3\r\n"},
        {"new section at the end", base, "c", "k", "v", base + "[c]\r\nk=v\r\n"},
        {"null value deletes the key", base, "a", "x", nullptr,
         "; head\r\n[a]\r\n  ; note\r\nY = 2\r\n\r\n[b]\r\nz=3\r\n"},
        {"null key deletes the section", base, "a", nullptr, nullptr, "; head\r\n[b]\r\nz=3\r\n"},
        {"LF file stays LF", "[s]\nk=1\n", "s", "j", "2", "[s]\nk=1\nj=2\n"},
        {"file without final newline", "[s]\r\nk=1", "s", "k", "2", "[s]\r\nk=2\r\n"},
        {"new file with CR LF", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"deleting in a missing file creates none", "", "s", "k", nullptr, "<missing>"},
        {"deleting a missing section changes nothing", "[s]\nk=1", "t", nullptr, nullptr, "[s]\nk=1"},
    };
    for (const auto &c : cases) {
        const std::string path = c.content.empty() ? missing() : file(c.content);
        // Deleting something that is not there counts as success, so the same expectation holds
        // for each row.
        EXPECT_TRUE(plat::WritePrivateProfileString(c.section, c.key, c.value, path)) << c.what;
        EXPECT_EQ(readBytes(path), c.expected) << c.what;
    }
}

TEST_F(PrivateProfile, WrittenValuesReadBackUnchanged)
{
    const std::string path = missing();
    // None of these has blanks at its ends or is wrapped in a pair of quotes, which the reading
    // rules would strip. The empty string is included because it must come back as a value and not
    // as the default.
    const std::vector<std::string> values = {"plain", "a=b;c", "with \"inner\" quotes", "\xC4\xD6\xDC\x80", "",
                                             "1, 2, 3", "C:\\Program Files\\x.qzv", std::string(5000, 'q')};
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(plat::WritePrivateProfileString("Values", ("k" + std::to_string(i)).c_str(), values[i].c_str(), path));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(plat::GetPrivateProfileString("values", "K" + std::to_string(i), "dflt", path), values[i]) << i;
    EXPECT_EQ(plat::GetPrivateProfileKeys("Values", path).size(), values.size());
}

TEST_F(PrivateProfile, ReadOnlyFileReportsFailureAndStaysIntact)
{
    const std::string path = file("[s]\r\nk=1\r\n");
    // Replacing a file by renaming another over it needs write access to the directory only. The
    // mode of the file itself would not stop that, so the write has to respect it on its own
    // account.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(plat::WritePrivateProfileString("s", "k", "2", path));
    EXPECT_EQ(readBytes(path), "[s]\r\nk=1\r\n");
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "", path), "1");
    // Missing directories are not created; the write reports failure.
    EXPECT_FALSE(plat::WritePrivateProfileString("s", "k", "2", m_dir.path().toStdString() + "/no/such/dir/x.ini"));
}

TEST_F(PrivateProfile, RewriteKeepsThePermissions)
{
    const std::string path = file("[s]\r\nk=1\r\n");
    // The rewrite produces a new file, so the old mode has to be carried over explicitly. 0640
    // differs from what a common mask such as 022 would give, 0644.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(plat::WritePrivateProfileString("s", "k", "2", path));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    const std::string fresh = missing();
    ASSERT_TRUE(plat::WritePrivateProfileString("s", "k", "2", fresh));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the new file should have 0666 & ~022, which is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << "a new file gets the usual permissions";
}

TEST_F(PrivateProfile, SeesChangesMadeBehindItsBack)
{
    const std::string path = file("[s]\r\nk=1\r\n");
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "", path), "1");
    // With the size unchanged, only the time stamp can reveal the new contents.
    writeBytes(path, "[s]\r\nk=2\r\n"); // same size
    // Sets a time far in the past. It differs from the first one even if both writes fall within
    // one tick of the file system's clock, and a check that looks only for a newer time would miss
    // it.
    struct utimbuf times{1000, 1000};
    ::utime(path.c_str(), &times);
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "", path), "2");
    writeBytes(path, "[s]\r\nk=333\r\n");
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "", path), "333");
    // Once the file is gone, the default must come back and not the last value read.
    QFile::remove(QString::fromStdString(path));
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "gone", path), "gone");
}

TEST_F(PrivateProfile, FindsTheFileWithoutRegardToCase)
{
    const std::string path = file("[s]\r\nk=v\r\n");
    std::string upper = path;
    // Only the name after the last slash is changed to upper case; the directories keep their
    // spelling.
    const auto slash = upper.rfind('/');
    for (std::size_t i = slash + 1; i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "", upper), "v");
    EXPECT_TRUE(plat::WritePrivateProfileString("s", "k", "w", upper));
    // Reading back through the original path shows that the write went to the existing file and
    // did not create a second one in upper case.
    EXPECT_EQ(readBytes(path), "[s]\r\nk=w\r\n");
}

TEST_F(PrivateProfile, IntegersAsWindowsReadsThem)
{
    // Covers leading digits with text behind them, a sign, no digits at all, an empty value and
    // blanks round the number.
    const std::string path = file("[s]\r\na=12abc\r\nb=-3\r\nc=abc\r\nd=\r\ne= 42 \r\n");
    EXPECT_EQ(plat::GetPrivateProfileInt("s", "a", 7, path), 12u);
    // The function returns an unsigned number, so -3 arrives wrapped round and has to be cast back
    // before the comparison.
    EXPECT_EQ(static_cast<int>(plat::GetPrivateProfileInt("s", "b", 7, path)), -3);
    // Text without digits gives 0, but an empty value, like a missing key, gives the default 7.
    EXPECT_EQ(plat::GetPrivateProfileInt("s", "c", 7, path), 0u);
    EXPECT_EQ(plat::GetPrivateProfileInt("s", "d", 7, path), 7u);
    EXPECT_EQ(plat::GetPrivateProfileInt("s", "e", 7, path), 42u);
    EXPECT_EQ(plat::GetPrivateProfileInt("s", "missing", 7, path), 7u);
    // The class follows a different rule from the function above: for "abc" it returns the
    // default, where the function returns 0.
    plat::IniFile ini(path);
    EXPECT_EQ(ini.getInt("s", "c", 7), 7); // not a number: the default
    EXPECT_EQ(ini.getInt("s", "b", 7), -3);
}

TEST_F(PrivateProfile, BufferFormListsSectionsAndKeys)
{
    const std::string path = file("[one]\r\na=1\r\nb=2\r\n[two]\r\n");
    char buffer[64];
    // The returned length counts the zero behind each name but not the extra one that ends the
    // list. "one" and "two" with their zeros make 8, so n + 1 takes in the final zero. The
    // expected strings carry an explicit length because of the zeros inside them.
    DWORD n = plat::GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("one\0two\0\0", 9));
    n = plat::GetPrivateProfileString("ONE", nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("a\0b\0\0", 5));
    // Of 7 bytes, two are kept for the closing zeros, which leaves 5 for "one", its zero and the
    // "t" of the second name.
    n = plat::GetPrivateProfileString(nullptr, nullptr, "", buffer, 7, path.c_str());
    EXPECT_EQ(n, 5u) << "cut: size - 2";
    EXPECT_EQ(std::string(buffer, 7), std::string("one\0t\0\0", 7));
    // Every size from 2 up, in a buffer of exactly that size: a cut list still ends with two
    // zeros inside it, also when the names before fill it up to its last byte but one.
    const std::string whole("one\0two\0\0", 9);
    for (DWORD size = 2; size <= 10; ++size) {
        SCOPED_TRACE(size);
        // Filled with a character other than zero, so the closing zeros are found only if the call
        // wrote them.
        std::vector<char> exact(size, 'x');
        n = plat::GetPrivateProfileString(nullptr, nullptr, "", exact.data(), size, path.c_str());
        // The whole list takes 9 bytes, so sizes 2 to 8 cut it. At size 2 nothing but the two
        // zeros fits and the length is 0; at size 5 the cut falls right behind "one", before its
        // own zero.
        if (size < whole.size()) {
            EXPECT_EQ(n, size - 2);
            EXPECT_EQ(std::string(exact.data(), size - 2), whole.substr(0, size - 2));
            EXPECT_EQ(exact[size - 2], '\0');
            EXPECT_EQ(exact[size - 1], '\0');
        } else {
            EXPECT_EQ(n, 8u);
            EXPECT_EQ(std::string(exact.data(), 9), whole);
        }
    }
    n = plat::GetPrivateProfileString("one", "b", "", buffer, 64, path.c_str());
    EXPECT_EQ(n, 1u);
    EXPECT_STREQ(buffer, "2");
    // A single value is cut differently from a list: it needs one closing zero, so 4 bytes hold 3
    // characters.
    n = plat::GetPrivateProfileString("x", "y", "default", buffer, 4, path.c_str());
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(buffer, "def");
}

TEST_F(PrivateProfile, SectionsReadAndReplacedWhole)
{
    const std::string path = file("[a]\r\nx = 1\r\n;c\r\ny\r\n\r\n[b]\r\nz=3\r\n");
    // Entries come back tidied: blanks round the equals sign and comment lines go, but a line
    // without an equals sign stays.
    EXPECT_EQ(plat::GetPrivateProfileSection("A", path), (std::vector<std::string>{"x=1", "y"}));
    EXPECT_EQ(plat::GetPrivateProfileSectionNames(path), (std::vector<std::string>{"a", "b"}));
    // The old entries and the comment between them are replaced, while the blank line before the
    // next section survives.
    ASSERT_TRUE(plat::WritePrivateProfileSection("a", {"p=1", "q=2"}, path));
    EXPECT_EQ(readBytes(path), "[a]\r\np=1\r\nq=2\r\n\r\n[b]\r\nz=3\r\n");
    ASSERT_TRUE(plat::WritePrivateProfileSection("c", {"r=5"}, path));
    EXPECT_EQ(plat::GetPrivateProfileString("c", "r", "", path), "5");
}

TEST(IniFileInMemory, LoneCarriageReturnsEndLinesToo)
{
    // The last text mixes the line ends so that some of them enclose empty lines, for instance the
    // second return in "\r\r\n". Those must neither end the section nor stick to a key or value.
    for (const char *text : {"[S]\rA=1\rB=2\r", "[S]\r\nA=1\nB=2", "[S]\nA=1\r\nB=2\r\n", "[S]\n\rA=1\r\r\nB=2\n\r"}) {
        plat::IniFile ini;
        ini.loadText(text);
        EXPECT_EQ(ini.get("S", "A"), "1") << text;
        EXPECT_EQ(ini.get("S", "B"), "2") << text;
    }
}

TEST(IniFileInMemory, CopiesKeepTheirTextWhenTheOriginalGoes)
{
    const std::string text = "; head\r\n[S]\r\nA=1\r\nB = two \r\n[T]\r\nC=3\r\n";
    auto original = std::make_unique<plat::IniFile>();
    original->loadText(text);
    // Copy construction and assignment are separate paths, so each gets its own object.
    plat::IniFile copy(*original);
    plat::IniFile assigned;
    assigned = *original;
    // The original is edited, reloaded and destroyed before the copies are read. A copy that still
    // pointed into the original's text would show the change or refer to freed memory.
    original->set("S", "A", "9");
    original->loadText("[U]\nD=4\n");
    original.reset();
    for (plat::IniFile *ini : {&copy, &assigned}) {
        EXPECT_EQ(ini->get("s", "b"), "two");
        EXPECT_EQ(ini->get("t", "c"), "3");
        EXPECT_TRUE(ini->isUnchanged());
        EXPECT_EQ(ini->text(), text);
    }
    QTemporaryDir dir;
    // Saving may change how the copy holds its text, so the edit and the reads that follow check
    // that its parsed lines are still usable.
    ASSERT_TRUE(copy.saveAs(dir.filePath(QStringLiteral("copy.ini")).toStdString()));
    copy.set("S", "B", "2");
    EXPECT_EQ(copy.get("S", "A"), "1") << "lines read before the save";
    EXPECT_EQ(copy.text(), "; head\r\n[S]\r\nA=1\r\nB=2\r\n[T]\r\nC=3\r\n");
}

TEST(IniFileInMemory, EditsAndTextMatch)
{
    plat::IniFile ini;
    ini.loadText("[S]\nA=1\n");
    // The section is found without regard to case and keeps its spelling, while the new key is
    // stored as it is given here.
    ini.set("s", "b", "2");
    ini.removeKey("S", "a");
    EXPECT_FALSE(ini.hasKey("s", "a"));
    EXPECT_TRUE(ini.hasSection("S"));
    EXPECT_EQ(ini.text(), "[S]\nb=2\n");
    EXPECT_EQ(ini.entries("s"), (std::vector<std::pair<std::string, std::string>>{{"b", "2"}}));
    EXPECT_FALSE(ini.save()) << "an in-memory file has no path";
}

} // namespace

namespace {

TEST_F(PrivateProfile, ReadersAndAWriterOnSeveralThreads)
{
    const std::string path = file("[s]\r\nk=0\r\nother=x\r\n");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string v = plat::GetPrivateProfileString("S", "K", "missing", path);
                // The writer stores nothing but digits. An empty value, the default "missing" or a
                // piece of other text would mean that a reader caught the file absent or half
                // written.
                if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
                    ++bad;
                // This key is not written after the start, so any other result means a rewrite
                // disturbed its neighbours while they were being read.
                if (plat::GetPrivateProfileString("s", "other", "", path) != "x")
                    ++bad;
            }
        });
    for (int i = 1; i <= 200; ++i)
        ASSERT_TRUE(plat::WritePrivateProfileString("s", "k", std::to_string(i).c_str(), path));
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(plat::GetPrivateProfileString("s", "k", "", path), "200");
}

} // namespace

// ---- a full disk, held-back writes and rewrites of large files ----

namespace {

// Builds sections S0, S1 and so on, with keys K0, K1 and so on. Each value names its own place, so
// "value 1/1" can only come from key K1 of section S1.
std::string bigText(int sections, int keys)
{
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "[S" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < keys; ++k)
            text += "K" + std::to_string(k) + "=value " + std::to_string(s) + "/" + std::to_string(k) + "\r\n";
    }
    return text;
}

} // namespace

TEST_F(PrivateProfile, FullDiskKeepsTheOldFileAndReportsFailure)
{
    // Its 400 entries take at least 14 bytes each, 5600 in all, so even writing the old text back
    // exceeds the 4096 bytes allowed below.
    const std::string old = bigText(40, 10);
    const std::string path = file(old);
    // Read once before the failures, so that the same read at the end also covers anything kept in
    // memory from this one.
    ASSERT_EQ(plat::GetPrivateProfileString("S1", "K1", "", path), "value 1/1");

    plat::IniFile ini(path);
    ini.set("S2", "New", std::string(20000, 'n'));
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(ini.save());
        EXPECT_FALSE(plat::WritePrivateProfileString("S1", "K1", std::string(20000, 'x').c_str(), path));
        // The added section is tiny, but the whole file has to be written again, so this fails
        // too.
        EXPECT_FALSE(plat::WritePrivateProfileSection("Fresh", {"A=1"}, path));
        // A save-and-rename straight through Qt commits a cut file: the commit must see the error.
        QSaveFile saved(QString::fromStdString(path));
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write(old.data(), static_cast<qint64>(old.size()));
        EXPECT_FALSE(plat::CommitSaveFile(saved));
        EXPECT_FALSE(plat::WriteFileSafely(path, old));
    }
    EXPECT_EQ(readBytes(path), old);
    // The failed write left nothing behind in memory either.
    EXPECT_EQ(plat::GetPrivateProfileString("S1", "K1", "", path), "value 1/1");
    EXPECT_TRUE(plat::GetPrivateProfileSection("Fresh", path).empty());
    // The one file left must be the original itself; a failed save has to remove whatever it had
    // begun to write.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file stays";
}

TEST_F(PrivateProfile, RewriteOfOneSectionLeavesTheOthersByteForByte)
{
    // Mixed line ends and a last line without one: those sections are written in the file's own
    // line ends, all others exactly as they were.
    const std::string path = file("; head\r\n[A]\r\nx=1\r\n\r\n[B]\nb=2\r\n[C]\r\nc = 3 \r\n[D]\r\nd=4");
    ASSERT_TRUE(plat::WritePrivateProfileString("c", "C", "9", path));
    EXPECT_EQ(readBytes(path), "; head\r\n[A]\r\nx=1\r\n\r\n[B]\r\nb=2\r\n[C]\r\nc=9\r\n[D]\r\nd=4\r\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "y", "2", path));
    ASSERT_TRUE(plat::WritePrivateProfileString("E", "e", "5", path));
    ASSERT_TRUE(plat::WritePrivateProfileString("B", nullptr, nullptr, path));
    // Removing the last key leaves the section's header in place, unlike the null key above, which
    // removes header and entries together.
    ASSERT_TRUE(plat::WritePrivateProfileString("D", "d", nullptr, path));
    EXPECT_EQ(readBytes(path), "; head\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[C]\r\nc=9\r\n[D]\r\n[E]\r\ne=5\r\n");

    // Many writes into a large file give what one edit of the whole text gives.
    const std::string big = file(bigText(300, 5));
    plat::IniFile expected;
    expected.loadText(bigText(300, 5));
    for (int i = 0; i < 60; ++i) {
        // 37 and 300 have no common factor, so the 60 rounds hit 60 different sections in
        // scattered order.
        const std::string section = "S" + std::to_string((i * 37) % 300);
        // The big text has only K0 to K4, so the remainders 5 and 6 add new keys while the others
        // replace values: round 5 adds K5 to section S185.
        const std::string key = "K" + std::to_string(i % 7);
        ASSERT_TRUE(plat::WritePrivateProfileString(section.c_str(), key.c_str(), std::to_string(i).c_str(), big));
        expected.set(section, key, std::to_string(i));
    }
    EXPECT_EQ(readBytes(big), expected.text());
}

TEST_F(PrivateProfile, BatchWritesOnceAndReadersSeeItsChanges)
{
    const std::string old = "[A]\r\nx=1\r\n";
    const std::string path = file(old);
    {
        plat::PrivateProfileBatch batch(path);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(plat::WritePrivateProfileString("A", ("k" + std::to_string(i)).c_str(), "v", path));
        EXPECT_EQ(plat::GetPrivateProfileString("A", "k49", "", path), "v");
        EXPECT_EQ(readBytes(path), old) << "held back until flushed";
        EXPECT_TRUE(batch.flush());
        // A new IniFile sees what is on disk: the original x and k0 to k49 make 51 keys.
        EXPECT_EQ(plat::IniFile(path).keys("A").size(), 51u);
        // A flush does not end the batch, so this write is held back again until the block closes.
        ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "2", path));
    }
    EXPECT_EQ(plat::IniFile(path).get("A", "x"), "2") << "the batch's end writes what is left";

    // A flush that fails says so; at the batch's end the changes go and the disk's file counts.
    const std::string kept = readBytes(path);
    {
        // Locals are destroyed in reverse order, so the limit is still in force when the batch
        // ends and its last attempt to write fails as well.
        FileSizeLimit limit(4096); // outlives the batch
        plat::PrivateProfileBatch batch(path);
        ASSERT_TRUE(plat::WritePrivateProfileString("A", "big", std::string(20000, 'b').c_str(), path));
        EXPECT_FALSE(batch.flush());
    }
    EXPECT_EQ(readBytes(path), kept);
    // The held-back value was visible while the batch lived; once the batch has ended without
    // writing it, readers must fall back to the file.
    EXPECT_EQ(plat::GetPrivateProfileString("A", "big", "none", path), "none");
}

// Each write puts a new file in the old one's place, so a file that was not written keeps its inode.
TEST_F(PrivateProfile, AWriteThatChangesNoTextLeavesTheFileAlone)
{
    const std::string path = file("[A]\r\nx=1\r\n; note\r\n");
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "1", path));
    {
        plat::PrivateProfileBatch batch(path);
        ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "2", path));
        // Two changes that cancel each other out leave nothing to write when the batch ends,
        // although each of them changed the text for a time.
        ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "1", path)); // back to what the file holds
    }
    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // Changed behind its back to the same text: the file on disk is no longer what was read, so
    // the write goes through.
    writeBytes(path, "[A]\r\nx=9\r\n; note\r\n");
    // The new text is as long as the old, so the time stamp is set apart to make the outside
    // change noticeable.
    struct utimbuf times{1000, 1000};
    ::utime(path.c_str(), &times);
    {
        plat::PrivateProfileBatch batch(path);
        EXPECT_EQ(plat::GetPrivateProfileString("A", "x", "", path), "9");
        // This brings the text back to what was read at the start of the test, but the disk now
        // holds x=9. Comparing against the older text would wrongly drop the write.
        ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "1", path));
    }
    EXPECT_EQ(readBytes(path), "[A]\r\nx=1\r\n; note\r\n");

    // A real change is written.
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", "3", path));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The replacement is made while the old file still exists, so the two cannot have the same
    // inode number.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(plat::IniFile(path).get("A", "x"), "3");
}
