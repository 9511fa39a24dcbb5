#pragma once
// The PROFIBUS device description (GSD) of the terminal's bus node: its Module ... EndModule
// blocks with their constant user parameter data, which carry the type code and subcode of
// the terminal module they stand for. Also the open dialog for device description files.

#include <string>
#include <vector>

struct GsdModule
{
    std::string name;
    int typeCode = -1;
    int subcode = 0;
    int identifierByte = 0;
    bool hasIdentifierByte = false;
    std::vector<int> prmConst;

    // Stores the constant user parameter bytes: type code from byte 0, subcode located by
    // bytes 1 and 2.
    void SetPrmConst(const std::vector<int> &bytes);
    void UpdateSubcode();
    // "8DI" etc. for the known identifier bytes, else the byte in decimal; empty without one.
    std::string GetShortName() const;
};

class CGSD
{
public:
    virtual ~CGSD() = default;

    // False when the file cannot be read (message 565 shown; the modules stay as they were).
    virtual bool Load(const std::string &path);
    // Lets the user pick the terminal's GSD file and loads it; sets m_cancelled.
    virtual void Select();
    // The n-th (from 0) module with that type code and subcode.
    bool FindModule(int typeCode, int subcode, int n, GsdModule &out) const;
    const std::string &GetFileName() const { return m_fileName; }

    std::string m_fileName;
    bool m_cancelled = false;
    std::vector<GsdModule> m_modules;
};

// The open dialog for device description files; true when the user cancelled. The dialog
// starts in the folder of the last choice (the home folder at first) and proposes the first
// file there that matches the pattern, whatever the case of its letters.
bool SelectDeviceFile(unsigned filterId, const std::string &pattern, std::string &path, const std::string &title);
// Forgets the folder of the last choice (tests).
void ResetDeviceFileFolder();

int ParseGsdNumber(const std::string &text);
std::vector<int> SplitGsdNumberList(const std::string &text);
// The text between the first two double quotes; empty when there are not two.
std::string ExtractQuoted(const std::string &text);
// The GSD file pattern of the terminal's bus node ("QZV_<ident>.GS?").
std::string GetGsdFilePattern();
