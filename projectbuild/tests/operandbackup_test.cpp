// Operand backup and restore: the reply parser, and the dialog against the simulated controller
// (backup, change on the controller, restore, and the failures that stop a run).

#include "projectbuild/dialogs/operandssaverestore.h"
#include "projectbuild/operandbackup.h"
#include "projectbuild/tests/simulatedcontroller.h"

#include "link/controllerlink.h"
#include "platform/messages.h"
#include "platform/userprofile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(OperandReplyTest, ValuesAfterEachEqualsSign)
{
    struct Case
    {
        const char *reply;
        int max;
        std::vector<long> values;
    };
    // Spaces and line ends around a value are skipped. Parsing stops at the maximum count or at
    // the first equals sign without a number, so "=7=x=9" yields only 7. A number too large is
    // held at 0x7FFFFFFF.
    const Case cases[] = {
        {"=5=0=65535", 16, {5, 0, 65535}},
        {"=1\n=2\r\n= 3", 16, {1, 2, 3}},
        {"=1=2=3=4", 2, {1, 2}},
        {"=-1", 16, {-1}},
        {"", 16, {}},
        {" ", 16, {}},
        {"=", 16, {}},
        {"=7=x=9", 16, {7}},
        {"=99999999999999999999", 16, {0x7FFFFFFF}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseOperandValues(c.reply, c.max), c.values) << c.reply;
}

TEST(OperandReplyTest, WriteCommandAndProgressTotal)
{
    // Only the first item carries the leading M; the following ones are name, index and value,
    // with the index counting up from 10.
    EXPECT_EQ(MakeOperandWriteCommand("MW", 10, {5, 0, 65535}), "MMW10=5,MW11=0,MW12=65535");
    OperandBackupRun run(false, [](const std::string &) { return true; });
    // By default all four groups are selected in full: 10000 flag words and 256 each of the other
    // three.
    EXPECT_EQ(run.progressTotal(), 10000 + 3 * 256);
    run.setRange(1, {false, 0, 9999});
    run.setRange(2, {true, 40, 10}); // first past last: nothing of that group
    // Group 1 is off and group 2 is empty, which leaves groups 3 and 4.
    EXPECT_EQ(run.progressTotal(), 2 * 256);
}

// A refused send gets no reply: it must count as a failed request, not wait for ever.
TEST(OperandReplyTest, RefusedSendsGiveUpAfterFive)
{
    int sends = 0;
    OperandBackupRun run(false, [&](const std::string &) {
        ++sends;
        return false;
    });
    // The retries happen inside start() itself, so the state can be checked at once without
    // running an event loop.
    run.start();
    EXPECT_EQ(run.state(), OperandBackupRun::State::GaveUp);
    EXPECT_EQ(sends, kOperandSendLimit);
}

class OperandBackupTest : public ::testing::Test, public SimulatedController
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The simulator has to be up before dialog() is called, which takes the connection string
        // from it.
        ASSERT_TRUE(startSimulator());
        // Only the name is set here. The file does not exist until a backup or the test itself
        // writes it.
        path = m_dir.filePath("plant.JQXOp").toStdString();
    }

    std::unique_ptr<COperandsSaveRestore> dialog(bool restore)
    {
        auto d = std::make_unique<COperandsSaveRestore>(nullptr, restore, sim.ipConnection().c_str(),
                                                        int(reinterpret_cast<std::intptr_t>(owner.handle())));
        d->FileCombo()->setEditText(QString::fromStdString(path));
        return d;
    }
    // Selects only the given ranges (group -> first, last).
    static void select(COperandsSaveRestore &d, const std::vector<std::tuple<int, int, int>> &ranges)
    {
        // Clears every group first, so that the dialog's initial selection cannot add commands to
        // a run.
        for (int g = 1; g <= 4; ++g)
            d.GroupCheck(g)->setChecked(false);
        for (const auto &[g, first, last] : ranges) {
            d.GroupCheck(g)->setChecked(true);
            d.FirstEdit(g)->setValue(first);
            d.LastEdit(g)->setValue(last);
        }
    }
    // Starts the run and keeps the event loop going until it stops, for at most 20 seconds. True
    // means only that it stopped, which includes giving up, so callers check the state as well.
    static bool runToEnd(COperandsSaveRestore &d)
    {
        d.OnStart();
        return QTest::qWaitFor([&] { return !d.Run()->running(); }, 20000);
    }
    std::vector<std::string> sent() const
    {
        std::vector<std::string> out;
        // Keeps commands starting with D or M, the operand reads and writes, and drops "MV=",
        // which starts with M but is neither.
        for (const std::string &c : controller->commandLog())
            if (c[0] == 'D' || (c[0] == 'M' && c.rfind("MV=", 0) != 0))
                out.push_back(c);
        return out;
    }
    // A file that cannot be opened gives the same empty result as an empty one, so callers compare
    // size or content.
    QByteArray fileBytes() const
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static unsigned word(const QByteArray &b, std::size_t at)
    {
        // Low byte first. The casts to unsigned bytes stop values of 0x80 and above from being
        // sign-extended.
        return std::uint8_t(b[qsizetype(at)]) | (std::uint8_t(b[qsizetype(at + 1)]) << 8);
    }

    std::string path;

private:
    QTemporaryDir m_dir;
};

TEST_F(OperandBackupTest, BackupOfRegistersOnlyWritesThemAndZeroElsewhere)
{
    controller->withState([](qzvsim::VjqControllerState &s) {
        for (int i = 0; i < 256; ++i)
            s.registers[std::size_t(i)] = std::uint16_t(1000 + i);
        s.flagWords[0] = 77; // not selected: must stay out of the file
        // With 16 values in a reply, indexes 0 to 40 need three reads, starting at 0, 16 and 32.
        s.operandValuesPerRead = 16;
    });
    auto d = dialog(false);
    select(*d, {{2, 0, 40}});
    ASSERT_TRUE(runToEnd(*d));
    EXPECT_EQ(d->Run()->state(), OperandBackupRun::State::Done);
    EXPECT_EQ(sent(), (std::vector<std::string>{"DR0-", "DR16-", "DR32-"}));
    const QByteArray bytes = fileBytes();
    ASSERT_EQ(bytes.size(), qsizetype(kOperandImageSize));
    // Registers start at 0x5220, directly after the 10000 two-byte flag words that begin at 0x400.
    for (int i = 0; i <= 40; ++i)
        EXPECT_EQ(word(bytes, 0x5220 + 2 * std::size_t(i)), unsigned(1000 + i)) << i;
    // Index 41 came with the last reply but lies past the range.
    EXPECT_EQ(word(bytes, 0x5220 + 2 * 41), 0u);
    EXPECT_EQ(word(bytes, 0x400), 0u);
    // Progress counts the values inside the range, 41, and not the 48 that three full replies
    // would carry.
    EXPECT_EQ(d->Progress()->value(), 41);
    EXPECT_EQ(d->Progress()->maximum(), 41);
    // The file name used is remembered in the user profile.
    EXPECT_EQ(plat::UserProfile::instance().getString("PREFERENCES", "OPERANDS_FILE"), path);
    EXPECT_TRUE(d->StartButton()->isEnabled());
}

TEST_F(OperandBackupTest, BackupChangeRestoreRoundTrip)
{
    // The ranges touch both ends of the groups: the last flag word, the last register and the
    // first timer preset. Each is shorter than its group, so untouched neighbours can be checked
    // as well.
    const std::vector<std::tuple<int, int, int>> ranges = {{1, 9990, 9999}, {2, 250, 255}, {3, 0, 17}, {4, 3, 5}};
    // The seed shifts every value by a constant amount modulo 65536, so seeds 11 and 500 differ at
    // every index even where the flag words wrap around.
    auto fill = [](qzvsim::VjqControllerState &s, int seed) {
        for (std::size_t i = 0; i < 10000; ++i)
            s.flagWords[i] = std::uint16_t(seed + i * 7);
        for (std::size_t i = 0; i < 256; ++i) {
            s.registers[i] = std::uint16_t(seed + i * 3);
            s.timerPresets[i] = std::uint16_t(seed * 2 + i);
            s.counterPresets[i] = std::uint16_t(65535 - seed - i);
        }
    };
    controller->withState([&](qzvsim::VjqControllerState &s) { fill(s, 11); });
    // This copy has to be taken before the second fill, as it is what the restored values are
    // compared with.
    const qzvsim::VjqControllerState original = controller->state();
    {
        auto d = dialog(false);
        select(*d, ranges);
        ASSERT_TRUE(runToEnd(*d));
        ASSERT_EQ(d->Run()->state(), OperandBackupRun::State::Done);
    }
    const QByteArray bytes = fileBytes();
    ASSERT_EQ(bytes.size(), qsizetype(kOperandImageSize));
    // Timer entries are 10 bytes apart and counter entries 6. With seed 11, timer preset 17 is 2 *
    // 11 + 17 = 39.
    EXPECT_EQ(word(bytes, 0x5AA2 + 10 * 17), unsigned(22 + 17)); // timer preset 17
    EXPECT_EQ(word(bytes, 0x5422 + 6 * 5), unsigned(65535 - 11 - 5)); // counter preset 5

    controller->withState([&](qzvsim::VjqControllerState &s) { fill(s, 500); });
    // Drops the reads made by the backup, so that sent() returns the restore's commands alone.
    controller->clearCommandLog();
    {
        auto d = dialog(true);
        select(*d, ranges);
        ASSERT_TRUE(runToEnd(*d));
        ASSERT_EQ(d->Run()->state(), OperandBackupRun::State::Done);
        EXPECT_EQ(d->Progress()->value(), 10 + 6 + 18 + 3);
    }
    const qzvsim::VjqControllerState now = controller->state();
    for (const auto &[g, first, last] : ranges) {
        const char *name = OperandGroupAt(g).name;
        // The casts only allow the group lookup to be called on const snapshots; nothing is
        // written through the pointers.
        auto *had = const_cast<qzvsim::VjqControllerState &>(original).operandGroup(name);
        auto *has = const_cast<qzvsim::VjqControllerState &>(now).operandGroup(name);
        for (int i = first; i <= last; ++i)
            EXPECT_EQ((*has)[std::size_t(i)], (*had)[std::size_t(i)]) << name << i;
        // Outside the ranges the controller keeps the changed values.
        if (first > 0)
            EXPECT_NE((*has)[std::size_t(first - 1)], (*had)[std::size_t(first - 1)]) << name;
    }
    // Timer presets 0..17 need two commands of 16 and 2 items.
    const auto commands = sent();
    // One command each for flag words, registers and counters, and two for the 18 timer presets,
    // in group order.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[2].rfind("MTV0=", 0), 0u);
    // Fifteen commas separate sixteen items, the most one command carries here.
    EXPECT_EQ(std::count(commands[2].begin(), commands[2].end(), ','), 15);
    EXPECT_EQ(commands[3], "MTV16=" + std::to_string(22 + 16) + ",TV17=" + std::to_string(22 + 17));
}

TEST_F(OperandBackupTest, RestoreOfThreeFlagWordsIsOneCommand)
{
    std::vector<std::uint8_t> image(kOperandImageSize, 0);
    // Flag word n lies at 0x400 + 2n, so word 10 is at offset 20. Word 11 is 0x1234, which is
    // 4660, and would show swapped bytes.
    image[0x400 + 20] = 5;
    image[0x400 + 22] = 0x34;
    image[0x400 + 23] = 0x12;
    image[0x400 + 24] = 9;
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(image.data()), qint64(image.size()));
    // Closing flushes the image to disk before the dialog reads it.
    f.close();
    auto d = dialog(true);
    select(*d, {{1, 10, 12}});
    ASSERT_TRUE(runToEnd(*d));
    EXPECT_EQ(sent(), (std::vector<std::string>{"MMW10=5,MW11=4660,MW12=9"}));
    EXPECT_EQ(controller->state().flagWords[11], 4660);
}

TEST_F(OperandBackupTest, ShortRestoreFileStartsNothing)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte below the full image size, the smallest shortage possible.
    f.write(QByteArray(qsizetype(kOperandImageSize - 1), '\1'));
    f.close();
    auto d = dialog(true);
    d->OnStart();
    // Gives a run started by mistake time to send something, so that the empty command log means
    // something.
    QTest::qWait(100);
    EXPECT_EQ(d->Run()->state(), OperandBackupRun::State::Idle);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(d->StartButton()->isEnabled());
}

TEST_F(OperandBackupTest, ErrorsFiveTimesInARowGiveUpAndKeepTheOldFile)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    // Values come for flag words, then every read of registers fails.
    controller->addCommand("DR", [](const std::string &) { return qzvsim::SimReply::error("range"); });
    auto d = dialog(false);
    select(*d, {{1, 0, 3}, {2, 0, 3}});
    ASSERT_TRUE(runToEnd(*d));
    EXPECT_EQ(d->Run()->state(), OperandBackupRun::State::GaveUp);
    // The flag words succeed with one read, then the same register read is sent five times, which
    // is the limit for failures in a row.
    EXPECT_EQ(sent(), (std::vector<std::string>{"DMW0-", "DR0-", "DR0-", "DR0-", "DR0-", "DR0-"}));
    // The user sees one message for the whole run, not one per failed attempt.
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0].text, "Bad communication to controller");
    // A backup that gives up leaves the previous file as it was, even though some values had
    // already been read.
    EXPECT_EQ(fileBytes(), QByteArray("old"));
    EXPECT_TRUE(d->StartButton()->isEnabled());
}

// A controller that answers a read with no value at all must not be asked the same for ever.
TEST_F(OperandBackupTest, RepliesWithoutValuesCountAsFailures)
{
    // The reply is a success with no text, so it is the lack of values and not an error status
    // that has to count as a failure.
    controller->addCommand("DZV", [](const std::string &) { return qzvsim::SimReply::ok(); });
    auto d = dialog(false);
    select(*d, {{4, 0, 2}});
    ASSERT_TRUE(runToEnd(*d));
    EXPECT_EQ(d->Run()->state(), OperandBackupRun::State::GaveUp);
    EXPECT_EQ(sent().size(), std::size_t(kOperandSendLimit));
}

} // namespace
