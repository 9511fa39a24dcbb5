/*
 * Round-trip and boundary checks for String serialisation, PtrList growth and the file and memory
 * devices. The String tests feed hand-made byte images to an in-memory device, while the file
 * tests write real files and compare raw bytes with what the device returned. Most cases sit at a
 * limit, such as one byte past the end or one character more than a length byte can count, and
 * check the error state along with the result. Files written through a device are read back only
 * after an inner block has destroyed that device.
 */
#include "laddertestutil.h"

#include "ladder/fileserdev.h"
#include "ladder/ladderstring.h"
#include "ladder/memserdev.h"
#include "ladder/ptrlist.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ladder;
using laddertest::TempDir;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// caller opens the path.
std::string writeFile(const std::string &bytes)
{
    const std::string path = TempDir() + "/data.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(String, SerialisedFormsOfTheEmptyText)
{
    MEMSERDEV d;
    String empty;
    EXPECT_STREQ(empty.GetText(), "");
    ASSERT_TRUE(empty.WriteLong(d));
    ASSERT_TRUE(empty.WriteShort(d));
    // Four zero length bytes come from the long form and one from the short form. The explicit 5
    // is needed because a plain literal would end at the first zero.
    EXPECT_EQ(d.GetBytes(), std::string("\0\0\0\0\0", 5));
}

TEST(String, ShortFormRefusesWhatTheLengthByteCannotHold)
{
    MEMSERDEV d;
    EXPECT_TRUE(String(std::string(255, 'x')).WriteShort(d));
    // One length byte plus 255 characters gives 256, the largest short form.
    EXPECT_EQ(d.GetSize(), 256);
    // 300 characters would be stored as 44: refused instead of cut.
    EXPECT_FALSE(String(std::string(300, 'x')).WriteShort(d));
    // The size is unchanged, so a refused write leaves not even a length byte behind.
    EXPECT_EQ(d.GetSize(), 256);
}

TEST(String, ReadsRefuseLengthsBeyondTheData)
{
    // The length byte promises 5 characters but only 3 follow. The literal is split because a, b
    // and c are hex digits and would otherwise be taken into the \x escape.
    MEMSERDEV shortForm(std::string("\x05" "abc", 4));
    String s("keep");
    EXPECT_FALSE(s.ReadShort(shortForm));
    // The bytes are little-endian: this length is 0x7FFFFFFF, the largest positive 32-bit value,
    // with 3 characters behind it.
    MEMSERDEV longForm(std::string("\xFF\xFF\xFF\x7F" "abc", 7));
    EXPECT_FALSE(s.ReadLong(longForm));
    // Read as a signed 32-bit number this is -2, so a check against the upper bound alone would
    // let it through.
    MEMSERDEV negative(std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_FALSE(s.ReadLong(negative));
    MEMSERDEV good(std::string("\x03" "abc", 4));
    EXPECT_TRUE(s.ReadShort(good));
    EXPECT_EQ(s.str(), "abc");
}

TEST(String, LineCount)
{
    EXPECT_EQ(String().LineCount(), 0);
    // Only CR LF pairs count, and the text after the last pair is a line even when empty: two
    // pairs give 3. A bare LF separates nothing, and an empty text has 0 lines rather than 1.
    EXPECT_EQ(String("a\r\nb\r\n").LineCount(), 3);
    EXPECT_EQ(String("a\nb\nc").LineCount(), 1);
    EXPECT_EQ(String("one").LineCount(), 1);
}

TEST(PtrList, InsertClampsAndGrowsByHalf)
{
    struct E : ListElement {};
    PtrList<E> list;
    std::vector<int> capacities;
    for (int i = 0; i < 10; ++i) {
        list.Append(new E);
        capacities.push_back(list.GetCapacity());
    }
    // The array grows only when full, by half its size rounded down: 2+1=3, 3+1=4, 4+2=6, 6+3=9,
    // 9+4=13. The tenth element is the one that no longer fits in 9.
    EXPECT_EQ(capacities, (std::vector<int>{2, 2, 3, 4, 6, 6, 9, 9, 9, 13}));
    E *front = new E;
    E *back = new E;
    // Positions outside the list are clamped, so -5 inserts at the front and count + 10 at the
    // end, whereas reads outside it give null.
    list.InsertAt(-5, front);
    list.InsertAt(list.GetCount() + 10, back);
    EXPECT_EQ(list.GetAt(0), front);
    EXPECT_EQ(list.GetAt(list.GetCount() - 1), back);
    EXPECT_EQ(list.GetAt(99), nullptr);
    EXPECT_EQ(list.GetSlot(-1), nullptr);
    list.RemoveAll(true);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(FileSerDev, CopyReadsInBlocksAndEndsAtTheData)
{
    const std::string bytes(5000, 'q');
    FILESERDEV source(writeFile(bytes), FILESERDEV::ReadMode);
    const std::string target = TempDir() + "/copy.bin";
    {
        // The inner block destroys the writing device before the target is read back below.
        FILESERDEV copy(target, FILESERDEV::WriteMode);
        EXPECT_EQ(copy.CopyFrom(source, false), 5000);
    }
    EXPECT_EQ(source.GetError(), SERDEV::EndOfData);
    EXPECT_EQ(readText(target), bytes);
}

TEST(FileSerDev, ReadsAndSeeksStayInsideTheFile)
{
    FILESERDEV d(writeFile(std::string(100, 'a')), FILESERDEV::ReadMode);
    // Five of the 100 bytes remain after this seek, so the read of 10 is short and reports the end
    // of the data.
    EXPECT_EQ(d.SeekRead(95), 95);
    char buffer[10];
    EXPECT_EQ(d.Read(buffer, 10), 5);
    EXPECT_EQ(d.GetError(), SERDEV::EndOfData);
    // A seek past the end stops at the size and reports it. Position 100 itself is legal, and
    // reaching it clears the error.
    EXPECT_EQ(d.SeekRead(101), 100);
    EXPECT_EQ(d.GetError(), SERDEV::SeekBeyondSize);
    EXPECT_EQ(d.SeekRead(100), 100);
    EXPECT_EQ(d.GetError(), SERDEV::Ok);
}

TEST(FileSerDev, MissingFileFailsEveryTransfer)
{
    FILESERDEV d(TempDir() + "/none.bin", FILESERDEV::ReadMode);
    EXPECT_EQ(d.GetError(), SERDEV::IoFailure);
    char c;
    EXPECT_EQ(d.Read(&c, 1), 0);
    // The failed open still shows after the read, so a caller may check the error once after its
    // transfers.
    EXPECT_EQ(d.GetError(), SERDEV::IoFailure);
}

TEST(FileSerDev, ReadLine)
{
    // One entry of lines, consumed and errors belongs to each ReadLine call. The consumed count
    // includes the line ending and any characters that did not fit. Error 0 goes with a complete
    // line, 5 with a cut one and 4 with a last line ended by the end of the data.
    struct Case
    {
        const char *name;
        std::string bytes;
        // The size includes the terminating zero, so 4 leaves room for three characters.
        int bufferSize;
        std::vector<std::string> lines;
        std::vector<int> consumed;
        std::vector<int> errors;
    };
    // In the second case "abcdef" is cut to "abc", yet all 8 bytes up to and including CR LF are
    // consumed, so the next call starts at "x" and not at "def". With a bare LF the same line
    // takes 7.
    const Case cases[] = {
        {"crlf then end", "abc\r\nxyz", 4, {"abc", "xyz"}, {5, 3}, {0, 4}},
        {"line longer than the buffer", "abcdef\r\nx", 4, {"abc", "x"}, {8, 1}, {5, 4}},
        {"lone cr stays in the line", "a\rb\r\n", 16, {"a\rb"}, {5}, {0}},
        {"lone lf ends a line", "one\ntwo\r\nthree", 16, {"one", "two", "three"}, {4, 5, 5}, {0, 0, 4}},
        {"long line ended by lf", "abcdef\nx", 4, {"abc", "x"}, {7, 1}, {5, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILESERDEV d(writeFile(c.bytes), FILESERDEV::ReadMode);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            std::vector<char> buffer(static_cast<size_t>(c.bufferSize));
            EXPECT_EQ(d.ReadLine(buffer.data(), c.bufferSize), c.consumed[i]);
            EXPECT_EQ(std::string(buffer.data()), c.lines[i]);
            EXPECT_EQ(d.GetError(), c.errors[i]);
        }
    }
}

TEST(FileSerDev, WriteLineCountsLines)
{
    const std::string path = TempDir() + "/lines.txt";
    {
        FILESERDEV d(path, FILESERDEV::WriteMode);
        // The result counts the CR LF that is added, so an empty line is 2 bytes and "ab" is 4.
        EXPECT_EQ(d.WriteLine(""), 2);
        EXPECT_EQ(d.WriteLine("ab"), 4);
        EXPECT_EQ(d.GetLineCount(), 2);
    }
    EXPECT_EQ(readText(path), "\r\nab\r\n");
}

TEST(FileSerDev, ScramblingRoundTrip)
{
    const std::string path = TempDir() + "/scrambled.bin";
    std::string bytes;
    // The cast wraps at 256, and as 7 is odd, the first 256 steps produce every byte value once,
    // zeros and line-end bytes included.
    for (int i = 0; i < 600; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    {
        FILESERDEV d(path, FILESERDEV::WriteMode);
        d.SetScramble(1);
        EXPECT_EQ(d.Write(bytes.data(), static_cast<int>(bytes.size())), 600);
    }
    const std::string stored = readText(path);
    // Without this check the round trip would also pass if scrambling did nothing.
    EXPECT_NE(stored, bytes);
    FILESERDEV in(path, FILESERDEV::ReadMode);
    // The reader must be given the same scramble value as the writer before its first read.
    in.SetScramble(1);
    std::string back(600, '\0');
    EXPECT_EQ(in.Read(back.data(), 600), 600);
    EXPECT_EQ(back, bytes);
}
