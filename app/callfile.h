#pragma once
// The XML call file of a PROFINET engineering tool (Tool Calling Interface): the station's IP
// address, its name and the project folder, taken by first-match queries. The reader is a library of
// its own (qzv_appcallfile, on the XML parser) that the program opens when it is given a call file.

#include <string>

class CCallFile
{
public:
    // False when the file is not well-formed XML; errorLine and errorReason then tell why.
    bool Load(const std::string &path);

    bool HasIpAddress() const { return m_hasIp; }
    const std::string &GetIpAddress() const { return m_ip; }
    const std::string &GetStationName() const { return m_station; }
    bool HasProjectPath() const { return m_hasProject; }
    const std::string &GetProjectPath() const { return m_projectPath; }

    // The configuration file: project folder, the station name and ".qzv"; empty without a project
    // folder or when the station name would leave that folder.
    std::string GetConfigurationPath() const;

    int GetErrorLine() const { return m_errorLine; }
    const std::string &GetErrorReason() const { return m_errorReason; }

    // True when name is the document name of a call file (".xml", case-sensitive, anywhere).
    static bool IsCallFileName(const std::string &name) { return name.find(".xml") != std::string::npos; }

private:
    bool m_hasIp = false;
    std::string m_ip;
    std::string m_station;
    bool m_hasProject = false;
    std::string m_projectPath;
    int m_errorLine = 0;
    std::string m_errorReason;
};

struct CallFileReader
{
    bool (*load)(CCallFile &call, const std::string &path);
    std::string (*configurationPath)(const CCallFile &call);
};

// The reader, opened by the first call. Null when it cannot be opened (the user was told why).
const CallFileReader *GetCallFileReader();

// The entry the reader's library exports (resolved by name, so it has C linkage).
extern "C" const CallFileReader *qzvCallFileReader();
