#pragma once
// The small virtual file system of a simulated controller, shared by its file commands and its
// TFTP server. Names are compared as given.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qzvsim {

class SimFileSystem
{
public:
    void put(const std::string &name, std::string content);
    std::optional<std::string> get(const std::string &name) const;
    bool exists(const std::string &name) const;
    void remove(const std::string &name);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
};

} // namespace qzvsim
