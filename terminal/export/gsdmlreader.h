#pragma once
// The usable modules that the PROFINET device description (GSDML) of the terminal's bus node
// lists for each of its four device access points, keyed by the type code and subcode encoded
// in their identifiers (QZV_ttt_sss...).

#include <map>
#include <string>
#include <vector>

struct GsdmlModule
{
    std::string id;
    int typeCode = -1;
    int subcode = -1;

    const std::string &GetModuleName() const { return id; }
};

class GsdmlUsableModules
{
public:
    // Lets the user pick the file and parses it; m_cancelled tells whether the user cancelled.
    void Load();
    // False when the file cannot be read or is not well-formed XML (message 565 shown).
    bool Parse(const std::string &path);
    // The usable modules of a variant for a module, in file order; false when there are none.
    bool Query(bool fibreOptic, bool fsu, int typeCode, int subcode, std::vector<const GsdmlModule *> &out) const;
    GsdmlModule GetPlaceholder(bool fibreOptic, bool fsu) const;
    const std::string &GetFileName() const { return m_fileName; }
    // The DAP ID of a variant ("DAP CU R20" ...).
    static const char *DapId(bool fibreOptic, bool fsu);
    static int MakeModuleKey(int typeCode, int subcode) { return (typeCode << 16) | (subcode & 0xFFFF); }

    std::map<int, std::vector<GsdmlModule>> m_modules[4];
    GsdmlModule m_placeholders[4];
    std::string m_fileName;
    bool m_cancelled = false;
};
