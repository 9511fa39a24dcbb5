#pragma once
// Process-wide named recursive mutexes. A name exists while at least one NamedMutex holds it.

#include "platform/export.h"

#include <memory>
#include <string>
#include <string_view>

namespace plat {

class QZVPLATFORM_EXPORT NamedMutex
{
public:
    // Creates the mutex or opens the existing one of that name (compared without regard to case).
    explicit NamedMutex(std::string_view name);
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    bool alreadyExisted() const { return m_existed; }
    const std::string &name() const;

    void lock();
    void unlock();
    bool try_lock();

    static bool exists(std::string_view name);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_existed = false;
};

} // namespace plat
