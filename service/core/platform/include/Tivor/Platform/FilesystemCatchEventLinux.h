#pragma once

#include "Tivor/Platform/AbstractCatchEvent.h"
#include "Tivor/Platform/MountInfo.h"

#include <deque>
#include <mutex>

typedef struct _zactor_t zactor_t;
typedef struct _zsock_t zsock_t;

namespace Tivor {

// Tells that a volume was mounted or unmounted. A thread of its own ("FileSystemMonitor")
// waits for the kernel to flag a change of the mount table, compares the table with the last
// one it saw and queues one event per added or removed mount point; each queued event is
// announced by one "event" message on the poll item.
class FilesystemCatchEventLinux : public AbstractCatchEvent {
public:
    explicit FilesystemCatchEventLinux(std::string mountInfoPath = "/proc/self/mountinfo");
    ~FilesystemCatchEventLinux() override;

    bool initialize() override;
    // Takes one announced event off the queue; true when there was one.
    bool eventHandler() override;
    void deinitialize() override;
    zmq_pollitem_t* getPollItem() override;
    std::optional<FS_EventResult> getEventResult() override;

    // The volumes as last seen.
    Platform::VolumeMap mountedVolumes() const;

private:
    static void workerMain(zsock_t* pipe, void* self);
    void rescan(zsock_t* pipe);

    std::string _path;
    int _fd = -1;
    zactor_t* _actor = nullptr;
    zmq_pollitem_t _pollItem{};

    mutable std::mutex _mutex;
    Platform::VolumeMap _volumes;
    std::deque<FS_EventResult> _pending;
    std::optional<FS_EventResult> _current;
};

} // namespace Tivor
