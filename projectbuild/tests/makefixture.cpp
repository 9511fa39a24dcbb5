/*
 * Runs the make inside a test and makes its results readable. SetUp redirects message boxes and
 * make output into the fixture's members, helpers write a project and its programs, and make()
 * runs the build and leaves its texts for errors() and said(). ReadRunRecords splits the finished
 * run file into records. TearDown has to undo the redirection before the fixture goes away.
 */
#include "projectbuild/tests/makefixture.h"

#include "projectbuild/projectmake.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ladderfile.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

// Stops at the first zero byte, or takes the whole payload if there is none.
std::string RunRecord::text() const
{
    std::size_t n = 0;
    while (n < payload.size() && payload[n] != 0)
        ++n;
    return std::string(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
}

// A record starts with a type word and a length word, low byte first. The top bit of the type says
// that a checksum word follows, and the length includes that word: type 0x8001 with length 10 is a
// type 1 record with 8 payload bytes.
std::vector<RunRecord> ReadRunRecords(const std::string &bytes)
{
    std::vector<RunRecord> records;
    std::size_t at = 0;
    auto word = [&bytes](std::size_t offset) {
        // char may be signed, so each byte is made unsigned first; otherwise 0xFF would spread
        // ones over the upper bits.
        return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[offset]) | (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
    };
    for (;;) {
        if (bytes.size() - at < 4) {
            // ASSERT macros need a void function, so the failure is added by hand and the records
            // read so far are returned.
            ADD_FAILURE() << "run file ends without end record at " << at;
            return records;
        }
        RunRecord record;
        const unsigned typeWord = word(at);
        std::size_t length = word(at + 2);
        at += 4;
        record.type = static_cast<int>(typeWord & 0x7FFF);
        record.checksum = (typeWord & 0x8000) != 0;
        if (record.checksum) {
            record.storedChecksum = static_cast<std::uint16_t>(word(at));
            at += 2;
            length -= 2;
        }
        if (bytes.size() - at < length) {
            ADD_FAILURE() << "record at " << at << " does not fit";
            return records;
        }
        record.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        records.push_back(record);
        // Type 0 is the only regular way out of the loop, and nothing may follow it.
        if (record.type == 0) {
            EXPECT_EQ(at, bytes.size()) << "bytes behind the end record";
            return records;
        }
    }
}

void MakeTest::SetUp()
{
    BuildToolsTest::SetUp();
    // A box would wait for a user. Here it is answered with 1 and kept among the errors, so a test
    // that compares errors() notices it.
    SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
        m_errors.push_back("box: " + text);
        return 1;
    });
    ProjectMakeSettings settings;
    settings.programFolder = projectsDir() + "/program";
    settings.output = [this](int value, const std::string &text) {
        m_output += text;
        // The value 1 marks an error text; it goes into both collections.
        if (value == 1)
            m_errors.push_back(text);
    };
    SetProjectMakeSettings(settings);
}

void MakeTest::TearDown()
{
    // A build thread may still be writing to the members through the output handler, so it must
    // end before the handlers are removed.
    WaitForProjectBuild();
    SetProjectMakeSettings({});
    SetUiMessageBoxHandler({});
    BuildToolsTest::TearDown();
}

// The extra text follows the module list directly and must open its own section, or its keys would
// fall under [MODULES].
void MakeTest::createProject(const std::vector<std::string> &modules, const std::string &extra)
{
    std::string qdn = "[PROJECT]\r\nTARGET=YKV\r\nCOMMENT=sample\r\n[MODULES]\r\n";
    for (std::size_t i = 0; i < modules.size(); ++i)
        qdn += "SRC_" + std::to_string(i) + "=" + modules[i] + "\r\n";
    openProject(qdn + extra);
}

void MakeTest::writeLadder(const std::string &file, const std::vector<std::pair<std::string, std::string>> &rungs)
{
    ladder::NetworkListWindow list;
    // A pair is contact, then coil, while LDAssign takes the coil first.
    for (const auto &[contact, coil] : rungs)
        list.AppendNetwork(new ladder::Network(new ladder::LDAssign(coil.c_str(), new ladder::LDContact(contact.c_str()))));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(list.SaveFile(projectDir() + "/" + file), 1) << ladder::LadderFileError();
}

int MakeTest::make(int buildFlag)
{
    // Cleared first, so that errors() and said() speak of the latest make only.
    m_output.clear();
    m_errors.clear();
    return RunProjectMake(buildFlag);
}

std::string MakeTest::errors() const
{
    std::string all;
    for (const std::string &e : m_errors)
        all += e;
    return all;
}

// Tests rely on a missing key reading as an empty string.
std::string MakeTest::download(const std::string &key) const
{
    return GetProject()->ReadSetting("DOWNLOAD", key);
}
