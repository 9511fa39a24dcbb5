#pragma once
// A STEP 7 station configuration file (.cfg) read into blocks, the terminal's devices in it, and
// the merge of new module entries into the chosen device.

#include "terminal/export/s7cfgrecord.h"

#include <map>
#include <string>
#include <vector>

class CQZVKonfDoc;

class S7CfgReader
{
public:
    explicit S7CfgReader(bool profinet) : m_profinet(profinet) {}
    virtual ~S7CfgReader() = default;

    // error is set when the file cannot be read or parsed (the message has been shown).
    void Load(const std::string &path, bool &error);
    void Parse(const std::vector<std::string> &lines, bool &error);
    // Copies of the terminal's devices: kind 3 records (PROFINET) or kind 1 (PROFIBUS).
    std::vector<S7CfgRecord> GetMasterSystems() const;
    int GetDpSlotBase(int masterSystem) const;
    void GetLines(std::vector<std::string> &out) const;
    // Replaces the module entries of the device that the first new record names. False, with
    // the records unchanged, when the device or (PROFINET) its "Port 2" entry is not found.
    bool Merge(const std::vector<S7CfgRecord> &records);

    std::vector<S7CfgRecord> m_records;
    std::map<int, int> m_dpSlotBases;

private:
    bool m_profinet;
};

// The slot base a master system's DP_VERSION line gives: 0 when it names version 5, else 1.
int DpVersionSlotBase(const std::string &line);
// The slot base of a master system as the lines of a file give it (0 when they do not say).
int FindDpSlotBase(const std::vector<std::string> &lines, int masterSystem);

// The merge command: true when the file was rewritten. A merge that cannot place the modules
// leaves the file as it was.
bool MergeSiemensCfg(CQZVKonfDoc &doc, const std::string &path);
void OnMergeSiemensCfg(CQZVKonfDoc &doc);
