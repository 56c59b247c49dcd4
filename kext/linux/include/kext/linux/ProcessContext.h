#pragma once

#include "Tivor/Kpi/Scopes.h"

#include <sys/types.h>

namespace Kext::Linux {

// The process of an event: effective uid, parent and process group from /proc/<pid>/status
// (the group from /proc/<pid>/stat where status lacks it), read once on first use. A process that is gone reads as uid 0,
// parent 0, group 0.
class ProcessContext : public Tivor::Kpi::Context {
public:
    explicit ProcessContext(pid_t pid) : _pid(pid) {}
    uint32_t uid() override;
    int32_t pid() override { return _pid; }
    int32_t ppid() override;
    int32_t pgid() override;

private:
    void load();

    pid_t _pid;
    bool _loaded = false;
    uint32_t _uid = 0;
    int32_t _ppid = 0;
    int32_t _pgid = 0;
};

} // namespace Kext::Linux
