#pragma once
// Fixture of the make's tests: a sample project of statement-list and ladder programs in a
// temporary projects folder, the make's texts captured, and the run file read back by records.

#include "projectbuild/tests/buildtoolsfixture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RunRecord
{
    int type = 0;
    bool checksum = false;
    std::uint16_t storedChecksum = 0;
    std::vector<std::uint8_t> payload;
    std::string text() const;   // payload up to its zero byte
    unsigned word(std::size_t offset) const { return payload[offset] | (payload[offset + 1] << 8); }
};

// Every record up to and with the end record; fails the test on a record that does not fit.
std::vector<RunRecord> ReadRunRecords(const std::string &bytes);

class MakeTest : public BuildToolsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Project.QDN of target YKV with these modules ("ZU0P00V1.awl,1,main") and extra sections.
    void createProject(const std::vector<std::string> &modules, const std::string &extra = {});
    // A statement-list program of the sample project.
    void writeStl(const std::string &file, const std::string &source) { writeFile("P1/" + file, source); }
    // A ladder program: networks of one contact and one coil each, saved as .kop and .OUT.
    void writeLadder(const std::string &file, const std::vector<std::pair<std::string, std::string>> &rungs);

    int make(int buildFlag = 0);
    std::string errors() const;   // every error text of the last make, joined
    bool said(const std::string &part) const { return m_output.find(part) != std::string::npos; }
    std::string download(const std::string &key) const;

    std::string m_output;
    std::vector<std::string> m_errors;
};
