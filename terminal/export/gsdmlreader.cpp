/*
 * Reads from a GSDML file which modules each access point accepts and finds them by type code and
 * subcode. Load asks for the file and passes it to Parse, which fills one table per access point
 * variant; Query and GetPlaceholder only read those tables, so they need a successful Parse first.
 * The variant index, 2 * fibreOptic + fsu, is shared by the id list, the tables and the
 * placeholders.
 */
#include "terminal/export/gsdmlreader.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/gsdreader.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>

namespace {

// The order is the variant index: fibre optic adds 2 and FSU adds 1, so fibre optic without FSU is
// entry 2, "DAP FO R20".
constexpr const char *kDapIds[4] = {"DAP CU R20", "DAP CU FSU R20", "DAP FO R20", "DAP FO FSU R20"};

int decimalAt(const std::string &id, std::size_t from)
{
    // Base 10 is given explicitly so that leading zeros do not switch to octal: "012" is 12.
    return int(std::strtol(id.substr(from, 3).c_str(), nullptr, 10));
}

// Element names without a namespace prefix.
bool named(const pugi::xml_node &node, const char *name)
{
    const char *full = node.name();
    const char *colon = std::strchr(full, ':');
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

} // namespace

const char *GsdmlUsableModules::DapId(bool fibreOptic, bool fsu)
{
    return kDapIds[2 * int(fibreOptic) + int(fsu)];
}

void GsdmlUsableModules::Load()
{
    std::string path;
    m_cancelled = SelectDeviceFile(234, "GSDML-V*-Valtaro-QZV-*.xml", path, ExportText(237));
    if (!m_cancelled)
        Parse(path);
}

bool GsdmlUsableModules::Parse(const std::string &path)
{
    std::string bytes, reason;
    if (!ReadWholeFile(path, bytes, &reason)) {
        ShowOpenFileError(path, reason);
        return false;
    }
    // Read as XML, so that elements spread over several lines and comments are no obstacle.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        ShowOpenFileError(path, parsed.description());
        return false;
    }
    m_fileName = ExportFileName(path);
    // Reached only once the XML has parsed, so a failed read leaves the earlier tables and file
    // name in place.
    for (auto &map : m_modules)
        map.clear();
    const pugi::xpath_node_set daps = document.select_nodes("//*[local-name()='DeviceAccessPointItem']");
    for (const pugi::xpath_node &found : daps) {
        const pugi::xml_node dap = found.node();
        const std::string id = dap.attribute("ID").value();
        int variant = -1;
        for (int v = 0; v < 4 && variant < 0; ++v)
            if (id == kDapIds[v])
                variant = v;
        if (variant < 0)
            continue;
        for (pugi::xml_node list : dap.children()) {
            if (!named(list, "UseableModules"))
                continue;
            for (pugi::xml_node ref : list.children()) {
                if (!named(ref, "ModuleItemRef"))
                    continue;
                const std::string target = ref.attribute("ModuleItemTarget").value();
                // Checks the length first so that both number fields exist: "QZV_012_034" has
                // exactly 11 characters and gives type code 12 and subcode 34.
                if (target.size() < 11 || target.compare(0, 4, "QZV_") != 0 || target[7] != '_')
                    continue;
                GsdmlModule module{target, decimalAt(target, 4), decimalAt(target, 8)};
                auto &map = m_modules[variant];
                // The first accepted reference of a variant in file order becomes its placeholder.
                if (map.empty())
                    m_placeholders[variant] = module;
                map[MakeModuleKey(module.typeCode, module.subcode)].push_back(module);
            }
        }
    }
    return true;
}

bool GsdmlUsableModules::Query(bool fibreOptic, bool fsu, int typeCode, int subcode,
                               std::vector<const GsdmlModule *> &out) const
{
    out.clear();
    const auto &map = m_modules[2 * int(fibreOptic) + int(fsu)];
    auto it = map.find(MakeModuleKey(typeCode, subcode));
    if (it == map.end())
        return false;
    // The pointers lead into the tables, so they are invalid after the next Parse.
    for (const GsdmlModule &module : it->second)
        out.push_back(&module);
    return true;
}

GsdmlModule GsdmlUsableModules::GetPlaceholder(bool fibreOptic, bool fsu) const
{
    return m_placeholders[2 * int(fibreOptic) + int(fsu)];
}
