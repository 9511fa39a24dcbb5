#include "app/callfile.h"

#include "platform/paths.h"

#include <pugixml.hpp>

#include <QtGlobal>

#include <algorithm>

namespace {

// The TPF elements are matched by local name: the prefix a tool binds to the namespace is its own.
std::string firstAttribute(const pugi::xml_document &doc, const char *query, const char *attribute, bool *found)
{
    const pugi::xpath_node node = doc.select_node(query);
    *found = false;
    if (!node)
        return {};
    const pugi::xml_attribute attr = node.node().attribute(attribute);
    if (!attr)
        return {};
    *found = true;
    return attr.value();
}

} // namespace

bool CCallFile::Load(const std::string &path)
{
    *this = CCallFile();
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_file(path.c_str());
    if (!result) {
        // The parser reports an offset; the line is counted from it.
        m_errorLine = 1;
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (file) {
            for (std::ptrdiff_t i = 0; i < result.offset; ++i) {
                const int c = std::fgetc(file);
                if (c == EOF)
                    break;
                if (c == '\n')
                    ++m_errorLine;
            }
            std::fclose(file);
        }
        m_errorReason = result.description();
        return false;
    }
    m_ip = firstAttribute(doc, "//*[local-name()='ParameterItem'][@Name='IPAddress']", "Value", &m_hasIp);
    bool found = false;
    m_station = firstAttribute(doc, "//*[local-name()='ParameterItem'][@Name='NameOfStation']", "Value", &found);
    m_projectPath = firstAttribute(doc, "//*[local-name()='General']", "ProjectRelatedPath", &m_hasProject);
    return true;
}

std::string CCallFile::GetConfigurationPath() const
{
    if (!m_hasProject)
        return {};
    // The station name comes from another tool: it must name a file in the project folder.
    const std::string file = m_station + ".qzv";
    if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos || !plat::isSafeRelativeName(file))
        return {};
    std::string folder = plat::toSlashes(m_projectPath);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/" + file;
}

extern "C" Q_DECL_EXPORT const CallFileReader *qzvCallFileReader()
{
    static const CallFileReader reader{
        [](CCallFile &call, const std::string &path) { return call.Load(path); },
        [](const CCallFile &call) { return call.GetConfigurationPath(); },
    };
    return &reader;
}
