#pragma once

#include "Tivor/Platform/FilesystemCatchEventLinux.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

// The local file systems of a mount table: what the daemon marks when no --mark narrows it.
std::vector<std::string> localMountPoints(const std::string& mountInfoText);

// Hands each local file system mounted after start() to the handler, on a thread of its own,
// so a disk plugged in later is watched like the ones that were there at start.
class MountWatcher {
public:
    using Handler = std::function<void(const std::string& mountPoint)>;

    explicit MountWatcher(Handler handler, std::string mountInfoPath = "/proc/self/mountinfo");
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    bool start();
    void stop();

private:
    void run();
    bool isLocal(const std::string& mountPoint) const;

    Handler _handler;
    std::string _path;
    Tivor::FilesystemCatchEventLinux _changes;
    int _stopPipe[2] = {-1, -1};
    std::thread _thread;
};
