/*
 * Turns changes of the mount table into queued events. initialize takes a first snapshot and
 * starts a worker thread, which sleeps until the kernel flags a change, compares the new table
 * with the snapshot and queues the differences. For each queued event it sends one message over
 * the actor's pipe, whose other end is the poll item; eventHandler trades one message for one
 * event, and getEventResult returns it. The snapshot, the queue and the current event are shared
 * by both threads and guarded by the mutex.
 */
#include "Tivor/Platform/FilesystemCatchEventLinux.h"

#include "Tivor/Base/LogText.h"

#include <czmq.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/thread/threads.h>

#include <fcntl.h>
#include <sstream>
#include <sys/prctl.h>
#include <unistd.h>

namespace Tivor {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("auto_diag");
}

std::string describe(const char* action, const std::string& path, uint32_t device)
{
    std::ostringstream line;
    // Device 134217729 is 0x08000001, logged as major(8) minor(1).
    line << "Filesystem event -> action=(" << action << ") path=(" << logSafe(path) << ") major(" << (device >> 24)
         << ") minor(" << (device & 0xFFFFFFu) << ") FileSystemID(" << device << ")";
    return line.str();
}

} // namespace

FilesystemCatchEventLinux::FilesystemCatchEventLinux(std::string mountInfoPath)
    : _path(std::move(mountInfoPath))
{
}

FilesystemCatchEventLinux::~FilesystemCatchEventLinux()
{
    deinitialize();
}

bool FilesystemCatchEventLinux::initialize()
{
    if (_actor != nullptr)
        return true;
    // The descriptor stays open because the worker both polls it for changes and rereads the table
    // through it.
    _fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (_fd < 0 || !Platform::readMountInfoFd(_fd, text)) {
        LOG4CPLUS_ERROR(logger(), "Failed to read the mount table " << _path);
        deinitialize();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // This snapshot is taken before the worker starts, so volumes already mounted give no
        // events. Leftovers of an earlier run are dropped with it.
        _volumes = Platform::volumesOf(Platform::parseMountInfo(text));
        _pending.clear();
        _current.reset();
        std::ostringstream listing;
        listing << "Mounted disks(" << _volumes.size() << ") \n";
        for (const auto& [path, device] : _volumes)
            listing << "     path(" << logSafe(path) << ") volumeID(" << device << ")\n";
        LOG4CPLUS_DEBUG(logger(), listing.str());
    }
    _actor = zactor_new(&FilesystemCatchEventLinux::workerMain, this);
    if (_actor == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Failed to create zactor");
        deinitialize();
        return false;
    }
    return true;
}

void FilesystemCatchEventLinux::workerMain(zsock_t* pipe, void* arg)
{
    auto* self = static_cast<FilesystemCatchEventLinux*>(arg);
    ::prctl(PR_SET_NAME, "FileSystemMonitor", 0, 0, 0);
    LOG4CPLUS_INFO(logger(), "FileSystemMonitor thread started");
    // zactor_new does not return until this signal arrives, so it has to come before the loop.
    zsock_signal(pipe, 0);
    for (;;) {
        // The kernel flags a changed mount table as an exceptional condition on the file.
        zmq_pollitem_t items[] = {
            {zsock_resolve(pipe), 0, ZMQ_POLLIN, 0},
            {nullptr, self->_fd, ZMQ_POLLPRI, 0},
        };
        if (zmq_poll(items, 2, -1) < 0) {
            if (zmq_errno() == EINTR)
                continue;
            break;
        }
        if (items[0].revents & ZMQ_POLLIN) {
            char* command = zstr_recv(pipe);
            // zactor_destroy sends "$TERM" to end the loop; a null command means the receive was
            // interrupted and ends it as well.
            const bool terminate = command == nullptr || streq(command, "$TERM");
            zstr_free(&command);
            if (terminate)
                break;
        }
        if (items[1].revents & (ZMQ_POLLPRI | ZMQ_POLLERR))
            self->rescan(pipe);
    }
    LOG4CPLUS_INFO(logger(), "FileSystemMonitor thread stopped");
    log4cplus::threadCleanup();
}

void FilesystemCatchEventLinux::rescan(zsock_t* pipe)
{
    std::string text;
    if (!Platform::readMountInfoFd(_fd, text)) {
        LOG4CPLUS_ERROR(logger(), "Failed to read the mount table " << _path);
        // The old snapshot is kept, so a later successful read still reports what changed in the
        // meantime.
        return;
    }
    const Platform::VolumeMap now = Platform::volumesOf(Platform::parseMountInfo(text));
    std::vector<Platform::VolumeChange> changes;
    {
        // Events are queued before their messages are sent, so a handler woken by a message finds
        // its event waiting. Logging and sending happen after the lock is released.
        std::lock_guard<std::mutex> lock(_mutex);
        changes = Platform::diffVolumes(_volumes, now);
        _volumes = now;
        for (const auto& change : changes) {
            _pending.push_back(FS_EventResult{
                change.added ? FS_EventResult::ADD : FS_EventResult::REMOVE, change.mountPoint, change.device});
        }
    }
    for (const auto& change : changes) {
        LOG4CPLUS_INFO(logger(), describe(change.added ? "add" : "remove", change.mountPoint, change.device));
        zstr_send(pipe, "event");
    }
}

bool FilesystemCatchEventLinux::eventHandler()
{
    if (_actor == nullptr)
        return false;
    // Blocks until a message arrives, so call this only when the poll item is readable. Two mounts
    // give two messages and need two calls.
    char* message = zstr_recv(_actor);
    if (message == nullptr)
        return false;
    zstr_free(&message);
    std::lock_guard<std::mutex> lock(_mutex);
    if (_pending.empty())
        return false;
    _current = std::move(_pending.front());
    _pending.pop_front();
    return true;
}

std::optional<FS_EventResult> FilesystemCatchEventLinux::getEventResult()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A copy, which stays the same on repeated calls until eventHandler takes the next event or
    // initialize clears it.
    return _current;
}

Platform::VolumeMap FilesystemCatchEventLinux::mountedVolumes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _volumes;
}

void FilesystemCatchEventLinux::deinitialize()
{
    // The actor goes first: destroying it waits for the worker to finish, and the worker uses the
    // descriptor until then. Both steps are skipped when there is nothing to release, so repeated
    // calls do no harm.
    if (_actor != nullptr)
        zactor_destroy(&_actor);
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

zmq_pollitem_t* FilesystemCatchEventLinux::getPollItem()
{
    if (_actor == nullptr)
        return nullptr;
    // Points into this object and at the current actor's socket, so fetch it again after a new
    // initialize.
    _pollItem = zmq_pollitem_t{zsock_resolve(_actor), 0, ZMQ_POLLIN, 0};
    return &_pollItem;
}

} // namespace Tivor
