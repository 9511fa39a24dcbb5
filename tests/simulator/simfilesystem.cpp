#include "tests/simulator/simfilesystem.h"

namespace qzvsim {

void SimFileSystem::put(const std::string &name, std::string content)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = std::move(content);
}

std::optional<std::string> SimFileSystem::get(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(name);
    if (it == m_files.end())
        return std::nullopt;
    return it->second;
}

bool SimFileSystem::exists(const std::string &name) const
{
    std::lock_guard lock(m_mutex);
    return m_files.count(name) != 0;
}

void SimFileSystem::remove(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    m_files.erase(name);
}

} // namespace qzvsim
