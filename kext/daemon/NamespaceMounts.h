#pragma once

#include "Tivor/Proc/ProcessEvents.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

// File systems mounted in mount namespaces other than the daemon's, a user's own (made with a
// user namespace) included, are marked as they appear, where those namespaces were made from a
// view the marks hold for: one that shows a marked file system. A namespace is found at an
// execution in it (the process connector), or by a look over every process each second; a
// mount in it is told by fanotify's mount notifications. Both come after the fact: the kernel
// asks nobody before a mount, so a process that mounts and opens at once may be first.
class NamespaceMounts {
public:
    // marked: the paths the daemon marks. mark: marks the file system a path (through
    // /proc/<pid>/root) reaches, and holds nothing of it open; 0 or an errno.
    using Mark = std::function<int(const std::string& path)>;
    NamespaceMounts(std::vector<std::string> marked, Mark mark);
    ~NamespaceMounts();
    NamespaceMounts(const NamespaceMounts&) = delete;
    NamespaceMounts& operator=(const NamespaceMounts&) = delete;

    // 0, or the errno of what cannot be had (the mount notifications need a kernel of 6.14).
    int start();
    void stop();

private:
    struct Followed {
        pid_t pid = 0;
        int ns = -1;
    };
    void run();
    // A process: its namespace is followed when it is new and shows a marked file system.
    void look(pid_t pid);
    void lookEverywhere();
    // Marks what a followed namespace shows that the daemon's own namespace does not.
    void markNew(ino_t ns, Followed& followed);
    // The devices the daemon's namespace shows, and those of the marked paths.
    void readOwn();

    std::vector<std::string> _marked;
    Mark _mark;
    ino_t _ownNamespace = 0;
    std::set<dev_t> _markedDevices;
    std::set<dev_t> _ownDevices;
    std::map<ino_t, Followed> _namespaces;
    std::set<ino_t> _passed;
    int _mounts = -1;
    Tivor::Proc::ExecEvents _execs;
    int _stopPipe[2] = {-1, -1};
    std::thread _thread;
};

