#include "platform/binaryfile.h"

#include <dlfcn.h>
#include <unistd.h>

namespace plat {

std::string binaryFileOf(const void *address)
{
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    // The main program may be reported by its bare name; its real file is /proc/self/exe.
    if (path.find('/') == std::string::npos) {
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n > 0)
            path.assign(buffer, static_cast<std::size_t>(n));
    }
    return path;
}

} // namespace plat
