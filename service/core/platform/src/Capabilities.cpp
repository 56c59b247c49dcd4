/*
 * Asks the kernel for a process's capability sets with the raw capget call and tests the wanted
 * bits in the effective one.
 */
#include "Tivor/Platform/Capabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Tivor::Platform {

bool hasEffectiveCapabilities(std::initializer_list<int> capabilities, pid_t pid)
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = pid;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : capabilities) {
        if (capability < 0 || capability >= 32 * _LINUX_CAPABILITY_U32S_3)
            return false;
        // The 64 possible bits are spread over two 32-bit words: capability 33 is bit 1 of word 1,
        // and CAP_SYS_ADMIN (21) is bit 21 of word 0.
        const auto word = static_cast<unsigned>(capability) / 32;
        const auto bit = 1u << (static_cast<unsigned>(capability) % 32);
        if ((data[word].effective & bit) == 0)
            return false;
    }
    return true;
}

bool hasFullDiskAccess(pid_t pid)
{
    return hasEffectiveCapabilities({CAP_SYS_ADMIN, CAP_DAC_READ_SEARCH}, pid);
}

} // namespace Tivor::Platform
