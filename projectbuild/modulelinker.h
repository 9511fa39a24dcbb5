#pragma once
// Linking of object modules and driver data files into the run file. Each linked module takes its
// slot (program 0..63, CMP or CFM module 0..99), goes into the run file as a text line and a module
// record, and merges its operand usage map, call tables and fieldbus use into project-wide tables;
// the make uses those to find called but missing modules.

#include "projectbuild/runfilewriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class BuildReport;

enum LinkResult {
    LINK_OK = 0,
    LINK_CANNOT_OPEN = 1,
    LINK_WRITE_FAILED = 2,
    LINK_FILE_SHORT = 3,
    LINK_BAD_HEADER = 7,
    LINK_PROGRAM_TWICE = 8,
    LINK_CMP_TWICE = 9,
    LINK_CFM_TWICE = 10,
    LINK_PROGRAM_RANGE = 20,
    LINK_CMP_RANGE = 21,
    LINK_CFM_RANGE = 22,
    LINK_FIELDBUS_UNCONFIGURED = 25,
    LINK_BAD_KIND = 40,
};

struct FieldbusModuleUse
{
    std::uint8_t module = 0;
    std::uint8_t type = 0;
    std::uint8_t inputBytes = 0;
    std::uint8_t outputBytes = 0;
};

class ModuleLinker
{
public:
    static constexpr int kPrograms = 64;
    static constexpr int kModules = 100;
    static constexpr int kUsageMapSize = 27298;
    static constexpr int kProgramArea = 23072;
    static constexpr long kMaxDriverDataSize = 64000;

    ModuleLinker(RunFileWriter &run, BuildReport &report) : m_run(run), m_report(report) { clear(); }

    // Project context of this build.
    void setProject(const std::string &folder, int controllerTypeIndex)
    {
        m_folder = folder;
        m_controllerTypeIndex = controllerTypeIndex;
    }
    // Whether fieldbus modules may be used: configuration loaded and a fieldbus driver present.
    void setFieldbusAllowed(bool allowed) { m_fieldbusAllowed = allowed; }

    void clear();

    // Links folder/objectName ("ZU0P01V1.YKV.OBJ"); a LinkResult.
    int LinkObjectModule(const std::string &objectName);
    // Appends one driver data record (type 10 + index); counts and shows its own errors.
    void LinkDriverDataFile(const std::string &path, int driverNumber, int index);

    bool moduleLinked() const { return m_moduleLinked; }
    bool programZeroLinked() const { return m_programZeroLinked; }
    bool programSlot(int n) const { return n >= 0 && n < kPrograms && m_programSlots[n]; }
    bool cmpSlot(int n) const { return n >= 0 && n < kModules && m_cmpSlots[n]; }
    bool cfmSlot(int n) const { return n >= 0 && n < kModules && m_cfmSlots[n]; }
    // Some linked module calls program n / CMP module n / CFM module n.
    bool programCalled(int n) const;
    bool cmpCalled(int n) const { return n >= 0 && n < kModules && m_cmpCalls[n] != 0; }
    bool cfmCalled(int n) const { return n >= 0 && n < kModules && m_cfmCalls[n] != 0; }
    const std::vector<std::uint8_t> &usageMap() const { return m_usage; }
    const std::array<FieldbusModuleUse, kModules> &fieldbusModules() const { return m_fieldbus; }

private:
    int linkOpened(std::FILE *file, const std::string &name, const std::string &path);
    void MergeModuleUsage();

    RunFileWriter &m_run;
    BuildReport &m_report;
    std::string m_folder;
    int m_controllerTypeIndex = 0;
    bool m_fieldbusAllowed = false;

    std::array<bool, kPrograms> m_programSlots{};
    std::array<bool, kModules> m_cmpSlots{};
    std::array<bool, kModules> m_cfmSlots{};
    std::vector<std::uint8_t> m_usage;
    std::array<std::uint16_t, kModules> m_cmpCalls{};
    std::array<std::uint16_t, kModules> m_cfmCalls{};
    std::array<FieldbusModuleUse, kModules> m_fieldbus{};
    // What the module being linked brought along, merged once it is read whole.
    std::vector<std::uint8_t> m_moduleUsage;
    std::array<std::uint16_t, kModules> m_moduleCmp{};
    std::array<std::uint16_t, kModules> m_moduleCfm{};
    bool m_moduleLinked = false;
    bool m_programZeroLinked = false;
};

// "Www Mmm dd hh:mm:ss yyyy" of a time in seconds since 1970, in local time (the C time text
// without its line end).
std::string RunTimeText(std::int64_t seconds);
