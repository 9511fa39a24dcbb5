#pragma once
// Another user on demand: while an OtherUser lives, the calling thread reaches files as the
// unprivileged user "nobody" (65534), so that a folder or file without write permission refuses
// root too. Only the file-system ids of this thread change; the rest of the process keeps its
// own.

#include <sys/fsuid.h>
#include <sys/types.h>

class OtherUser
{
public:
    OtherUser()
    {
        m_oldGid = gid_t(::setfsgid(kNobody));
        m_oldUid = uid_t(::setfsuid(kNobody));
        // setfsuid answers with the previous id either way; asking again tells whether it took.
        m_active = uid_t(::setfsuid(kNobody)) == kNobody;
    }
    ~OtherUser()
    {
        ::setfsuid(m_oldUid);
        ::setfsgid(m_oldGid);
    }
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

    bool active() const { return m_active; }

private:
    static constexpr uid_t kNobody = 65534;
    uid_t m_oldUid = 0;
    gid_t m_oldGid = 0;
    bool m_active = false;
};
