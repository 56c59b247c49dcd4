#pragma once

#include <string>

namespace Tivor {

// One service per data folder. Two services on one folder share its sockets, pid files and
// databases and undo each other's work (the second one's start-up clears what the first
// runs), so whoever starts one takes this lock first and gives up when it is held.
//
// The lock is flock(2) on <data>/run/hx_service.lock, the same lock flock(1) takes, so the
// run script can test it too. A launcher that execs the service hands its descriptor on and
// names it in HX_INSTANCE_LOCK_FD; the service adopts it, so the folder is never unlocked
// between the two. No logging here: the launcher links no logger.
class InstanceLock {
public:
    // Exit status of a start that found the folder taken (EX_TEMPFAIL).
    static constexpr int ExitAnotherInstance = 75;
    static constexpr const char* InheritedVariable = "HX_INSTANCE_LOCK_FD";

    enum class State {
        Held,  // this process holds the lock
        Busy,  // another process holds it
        Failed // the lock file could not be opened or locked for another reason
    };

    // keepAcrossExec leaves the descriptor open through exec, for a launcher that becomes the
    // service; otherwise it is closed there.
    explicit InstanceLock(const std::string& dataFolder, bool keepAcrossExec = false);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return _state; }
    int descriptor() const { return _fd; }
    // Busy: "Another hx_service is running on <data>"; Failed: what failed and why.
    const std::string& message() const { return _message; }

    static std::string lockPath(const std::string& dataFolder);

private:
    bool adoptInherited(const std::string& path, bool keepAcrossExec);

    int _fd = -1;
    State _state = State::Failed;
    std::string _message;
};

} // namespace Tivor
