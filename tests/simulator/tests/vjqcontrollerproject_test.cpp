// The simulated controller's project commands: "LP" takes the project's name from the run file,
// "LU" applies an update file to the loaded run file, and operand reads answer fewer than 16 values.

#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace {

void putWord(std::string &out, unsigned value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void putLong(std::string &out, std::uint32_t value)
{
    putWord(out, value & 0xFFFF);
    putWord(out, value >> 16);
}

unsigned sum(const std::string &bytes)
{
    unsigned s = 0;
    for (char c : bytes)
        s += static_cast<unsigned char>(c);
    return s & 0xFFFF;
}

// A record with a checksum word: type | 0x8000, length, checksum, payload.
std::string record(unsigned type, const std::string &payload)
{
    std::string out;
    putWord(out, type | 0x8000);
    putWord(out, unsigned(payload.size() + 2));
    putWord(out, sum(payload));
    return out + payload;
}

const std::string kEnd(4, '\0');

std::string nameRecord(const std::string &name)
{
    return record(13, name + std::string(1, '\0'));
}

class ControllerProjectTest : public ::testing::Test
{
protected:
    std::shared_ptr<qzvsim::SimFileSystem> files = std::make_shared<qzvsim::SimFileSystem>();
    qzvsim::VjqControllerPersonality controller{files};

    std::string loginProject() { return controller.handle("L?").text; }
};

TEST_F(ControllerProjectTest, LoadTakesTheProjectNameFromTheRunFile)
{
    files->put("A:\\PROJECT.RUN", record(4, "\x27\x02") + nameRecord("PLANT7") + record(1, "code") + kEnd);
    files->put("A:\\NONAME.RUN", record(1, "code") + kEnd);
    files->put("A:\\CUT.RUN", nameRecord("OTHER") + record(1, "code"));

    EXPECT_EQ(controller.handle("LPA:\\PROJECT.RUN").kind, qzvsim::SimReply::Text);
    EXPECT_NE(loginProject().find(",PLANT7,PROJECT.RUN,"), std::string::npos) << loginProject();
    // A file that is not a whole run file is refused and changes nothing.
    EXPECT_EQ(controller.handle("LPA:\\CUT.RUN").kind, qzvsim::SimReply::Error);
    EXPECT_EQ(controller.handle("LPA:\\MISSING.RUN").kind, qzvsim::SimReply::Error);
    EXPECT_EQ(controller.state().project, "PLANT7");
    // A module's run file does not rename the project; a run file without a name leaves none.
    EXPECT_EQ(controller.handle("LZA:\\NONAME.RUN").kind, qzvsim::SimReply::Text);
    EXPECT_EQ(controller.state().project, "PLANT7");
    EXPECT_EQ(controller.handle("LPA:\\NONAME.RUN").kind, qzvsim::SimReply::Text);
    EXPECT_EQ(controller.state().project, "");
}

TEST_F(ControllerProjectTest, UpdateRebuildsTheLoadedRunFile)
{
    const std::string head = nameRecord("P1") + record(1, std::string(40, '\x11'));
    const std::string oldRun = head + record(2, std::string(24, '\x01')) + kEnd;
    const std::string grown = record(2, std::string(34, '\x03'));
    const std::string newRun = head + grown + kEnd;
    // The record behind the name and the program grew by 10 bytes: the tail (the end record) moves
    // first, then the new record is written in its place.
    std::string move;
    putLong(move, std::uint32_t(oldRun.size() - 4));
    putLong(move, 10);
    putLong(move, 4);
    std::string write;
    putLong(write, std::uint32_t(head.size()));
    putLong(write, std::uint32_t(grown.size()));
    write += grown;
    std::string update = record(20, move);
    std::string writeRecord;
    putWord(writeRecord, 0x8015);
    putWord(writeRecord, 10);
    putWord(writeRecord, sum(write));
    update += writeRecord + write + kEnd;

    files->put("A:\\PROJECT.RUN", oldRun);
    files->put("A:\\Update.RUN", update);
    // Nothing loaded: nothing to update.
    EXPECT_EQ(controller.handle("LUA:\\Update.RUN").kind, qzvsim::SimReply::Error);
    ASSERT_EQ(controller.handle("LPA:\\PROJECT.RUN").kind, qzvsim::SimReply::Text);

    // A damaged checksum is refused and leaves the run file as it was.
    std::string damaged = update;
    damaged[damaged.size() - 6] ^= 0x40;
    files->put("A:\\BAD.RUN", damaged);
    EXPECT_EQ(controller.handle("LUA:\\BAD.RUN").kind, qzvsim::SimReply::Error);
    EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), oldRun);

    const qzvsim::SimReply applied = controller.handle("LUA:\\Update.RUN");
    EXPECT_EQ(applied.kind, qzvsim::SimReply::Text);
    EXPECT_EQ(applied.text, "=1");
    EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), newRun);
    EXPECT_EQ(controller.state().updates, std::vector<std::string>{"A:\\Update.RUN"});
}

TEST_F(ControllerProjectTest, OperandReadsAnswerFewerThanSixteenValues)
{
    controller.withState([](qzvsim::VjqControllerState &s) {
        for (int i = 0; i < 256; ++i)
            s.registers[std::size_t(i)] = std::uint16_t(i * 2);
    });
    EXPECT_EQ(controller.handle("DR0-").text, "=0\n=2\n=4\n=6\n=8\n=10");
    EXPECT_EQ(controller.handle("DR253-").text, "=506\n=508\n=510");
    controller.withState([](qzvsim::VjqControllerState &s) { s.operandValuesPerRead = 16; });
    const std::string sixteen = controller.handle("DR0-").text;
    EXPECT_EQ(std::count(sixteen.begin(), sixteen.end(), '='), 16);
}

} // namespace
