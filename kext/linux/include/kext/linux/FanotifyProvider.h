#pragma once

#include "kext/linux/DescriptorVnode.h"
#include "kext/linux/IgnoreMarks.h"
#include "kext/linux/WorkerPool.h"

#include "Tivor/Kpi/Scopes.h"

#include <sys/fanotify.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace Kext::Linux {

// The listener scopes from fanotify. The vnode scope is a permission group: opens
// (FAN_OPEN_PERM, read data) and executions (FAN_OPEN_EXEC_PERM) wait for the listener's
// result, 2 answered FAN_DENY and anything else FAN_ALLOW. The file-operation scope is a
// notification group: FAN_CLOSE_WRITE becomes a close with the modified flag. A third group
// reports file identifiers: FAN_RENAME becomes a rename with both paths, FAN_ATTRIB an
// attribute change for the vnode scope (which drops a cached verdict). All mark the whole
// file systems of the given paths. An allowed execution is also told to the file-operation
// scope, named from the descriptor of its permission event: a program that has already ended
// is still named, and every execution is told, a process running itself again too. A file
// allowed unchanged, and open for writing nowhere, is kept out of the permission group by an
// ignore mark (IgnoreMarks) until a writer opens it.
class FanotifyProvider : public Tivor::Kpi::Provider {
public:
    explicit FanotifyProvider(std::vector<std::string> markPaths);
    ~FanotifyProvider() override;

    int listenVnode(Tivor::Kpi::VnodeListener listener) override;
    void unlistenVnode() override;
    int listenFileop(Tivor::Kpi::FileopListener listener) override;
    void unlistenFileop() override;
    void forgetAllowed() override;
    // Marks one more file system in every group already listening: 0 or an errno. hold: its
    // folder is kept open to name the files of its renames; a file system that may go while
    // the daemon runs (another namespace's) is not held, and its renames are not followed.
    int addMark(const std::string& path, bool hold = true);

private:
    struct Group {
        uint64_t mask = 0;
        int fd = -1;
        int stopPipe[2] = {-1, -1};
        std::thread reader;
        // FAN_MARK_FILESYSTEM, or FAN_MARK_MOUNT where the file system refused that.
        unsigned markKind = 0;
    };
    // mountFallback: a file system that refuses a whole-file-system mark is marked by its mount.
    int open(Group& group, unsigned initFlags, uint64_t mask, const char* name, bool mountFallback);
    // One mark, logged when refused; falls back to the mount when allowed and named in a WARN.
    int mark(Group& group, const std::string& path, const char* name, bool mountFallback);
    void close(Group& group);
    // Until the group's descriptor is readable; false once the group is told to stop.
    static bool waitReadable(const Group& group);
    // Hands each event that carries a descriptor to handle, until the group is told to stop.
    static void readEvents(const Group& group, const std::function<void(const fanotify_event_metadata&)>& handle);
    // One turn of reading the permission group, run on a worker: it answers known verdicts as it
    // reads, and for an open that must be asked passes the turn to another worker and asks on
    // its own thread.
    void readVnodeEvents();
    void readFileopEvents();
    void readIdentifiedEvents();
    // On the reading turn: answers a held open whose verdict needs nobody asked (an execution's
    // result for its own open, a cached allow) and closes it; false leaves it to a worker.
    bool answerKnown(int fd, int pid);
    // The result an allowed execution left for the open of the same file by the same process,
    // taken once; ResultAskLater when there is none.
    int takeExecResult(int pid, const struct stat& st);
    // On a worker: the verdict on one held open or execution, then its answer.
    void decide(int fd, int pid, bool exec);
    // An allowed execution, told to the file-operation scope while its descriptor is open.
    void notifyExec(Tivor::Kpi::Context& context, DescriptorVnode& vnode);
    // A descriptor (O_PATH) for a file handle of one of the marked file systems, or -1.
    int openHandle(const void* handle);
    // Notes a marked file system's device and root folder for the file-operation readers
    // (caller holds _marksMutex).
    void identifyMarked(const std::string& path);
    void answer(int fd, int result);
    // A writer opens a file kept out (fd, the lease's descriptor).
    void writerOpens(int fd);
    // answer, for a vnode whose open may be let go by whoever takes the service's answer.
    const std::function<void(int fd, int result)> _answerNow = [this](int fd, int result) { answer(fd, result); };

    // Guards the marks, the marked devices and folders: a file system mounted later is added
    // while the readers use them.
    mutable std::mutex _marksMutex;
    std::vector<std::string> _marks;
    // Held while a worker answers and while a group closes: a late answer must never be
    // written to a descriptor number that the group gave up and something else now holds.
    std::mutex _answerMutex;
    Group _vnode;
    Group _fileop;
    Group _identified;
    std::vector<int> _markFolders;
    Tivor::Kpi::VnodeListener _vnodeListener;
    Tivor::Kpi::FileopListener _fileopListener;
    // Set once _fileopListener is there: the permission workers read it without a lock.
    std::atomic<bool> _fileopListening {false};
    IgnoreMarks _ignoreMarks;
    // Whether a worker holds, or is about to take, the turn of reading the permission group: its
    // descriptor is closed only once the turn has ended.
    std::mutex _turnMutex;
    std::condition_variable _turnEnded;
    bool _turnHeld = false;
    WorkerPool _workers;
    // An execution raises an exec-open and then an open for the same process and file: the
    // second takes the first's result instead of asking again.
    std::mutex _execMutex;
    std::map<std::tuple<int, dev_t, ino_t>, int> _execResults;
};

} // namespace Kext::Linux
