/*
 * Hands out recursive mutexes shared by name within the process. A global table finds the shared
 * state by folded name but holds it weakly, so the NamedMutex objects alone keep it alive. The
 * table's own mutex guards creation, lookup and removal, and is not held while a named mutex is
 * being locked.
 */
#include "platform/namedmutex.h"

#include "platform/textfold.h"

#include <map>
#include <mutex>

namespace plat {

struct NamedMutex::Shared
{
    std::string name;
    std::string key;
    std::recursive_mutex mutex;
};

namespace {

std::mutex g_tableMutex;

// Weak references: a name lives as long as one NamedMutex holds it.
std::map<std::string, std::weak_ptr<void>> &table()
{
    static auto *t = new std::map<std::string, std::weak_ptr<void>>;
    return *t;
}

} // namespace

NamedMutex::NamedMutex(std::string_view name)
{
    const std::string key = foldCase(name);
    std::lock_guard lock(g_tableMutex);
    auto &t = table();
    auto it = t.find(key);
    // Gives null if the last holder is gone, and a new state is then made.
    if (it != t.end())
        m_shared = std::static_pointer_cast<Shared>(it->second.lock());
    if (m_shared) {
        m_existed = true;
        return;
    }
    m_shared = std::make_shared<Shared>();
    m_shared->name = std::string(name);
    m_shared->key = key;
    t[key] = m_shared;
}

NamedMutex::~NamedMutex()
{
    std::lock_guard lock(g_tableMutex);
    // Copied, since the reset below may destroy the state that owns it.
    const std::string key = m_shared->key;
    // Must come before the expired test; this object's own reference would otherwise keep the
    // entry in the table.
    m_shared.reset();
    auto &t = table();
    auto it = t.find(key);
    if (it != t.end() && it->second.expired())
        t.erase(it);
}

const std::string &NamedMutex::name() const
{
    return m_shared->name;
}

void NamedMutex::lock()
{
    m_shared->mutex.lock();
}

void NamedMutex::unlock()
{
    m_shared->mutex.unlock();
}

bool NamedMutex::try_lock()
{
    return m_shared->mutex.try_lock();
}

bool NamedMutex::exists(std::string_view name)
{
    std::lock_guard lock(g_tableMutex);
    auto &t = table();
    auto it = t.find(foldCase(name));
    return it != t.end() && !it->second.expired();
}

} // namespace plat
