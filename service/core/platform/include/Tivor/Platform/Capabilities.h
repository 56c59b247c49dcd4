#pragma once

#include <initializer_list>
#include <sys/types.h>

namespace Tivor::Platform {

// True when the process (0: this one) holds every given capability (CAP_* numbers) in its
// effective set; false also when the set cannot be read.
bool hasEffectiveCapabilities(std::initializer_list<int> capabilities, pid_t pid = 0);

// The capabilities a process needs to reach every user's files: CAP_SYS_ADMIN and
// CAP_DAC_READ_SEARCH.
bool hasFullDiskAccess(pid_t pid = 0);

} // namespace Tivor::Platform
