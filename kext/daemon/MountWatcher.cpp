/*
 * Picks the local file systems out of a mount table and reports those mounted while a background
 * thread runs. start() creates a stop pipe, sets up the change source and launches run(), which
 * waits on both at once. For an added or changed mount, run() reads the table again through
 * isLocal() before it calls the handler. stop() wakes the thread through the pipe and joins it
 * before any descriptor is closed.
 */
#include "MountWatcher.h"

#include "Tivor/Platform/AbstractCatchEvent.h"
#include "Tivor/Platform/MountInfo.h"

#include <zmq.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::vector<std::string> localMountPoints(const std::string& mountInfoText)
{
    std::vector<std::string> points;
    for (const auto& entry : Tivor::Platform::parseMountInfo(mountInfoText))
        if (!Tivor::Platform::isPseudoFileSystem(entry.fsType) && !Tivor::Platform::isNetworkFileSystem(entry.fsType))
            points.push_back(entry.mountPoint);
    return points;
}

// _path copies the argument before _changes moves from it, an order set by how the members are
// declared.
MountWatcher::MountWatcher(Handler handler, std::string mountInfoPath)
    : _handler(std::move(handler))
    , _path(mountInfoPath)
    , _changes(std::move(mountInfoPath))
{ }

MountWatcher::~MountWatcher()
{
    stop();
}

bool MountWatcher::start()
{
    if (_thread.joinable())
        return true;
    if (::pipe2(_stopPipe, O_CLOEXEC) != 0)
        return false;
    if (!_changes.initialize()) {
        // No thread exists yet, so this only releases the pipe and the change source.
        stop();
        return false;
    }
    _thread = std::thread([this] { run(); });
    return true;
}

// Must not be called from the handler, which runs on the thread joined here.
void MountWatcher::stop()
{
    if (_thread.joinable()) {
        [[maybe_unused]] const auto w = ::write(_stopPipe[1], "x", 1);
        _thread.join();
    }
    _changes.deinitialize();
    for (int& fd : _stopPipe) {
        if (fd >= 0)
            ::close(fd);
        // With -1 stored, a second stop(), such as the destructor's, closes nothing twice.
        fd = -1;
    }
}

bool MountWatcher::isLocal(const std::string& mountPoint) const
{
    std::string text;
    if (!Tivor::Platform::readMountInfoFile(_path, text))
        return false;
    // Where several mounts share a mount point, the last one is the one that is seen.
    bool local = false;
    for (const auto& entry : Tivor::Platform::parseMountInfo(text))
        if (entry.mountPoint == mountPoint)
            local = !Tivor::Platform::isPseudoFileSystem(entry.fsType) &&
                    !Tivor::Platform::isNetworkFileSystem(entry.fsType);
    return local;
}

void MountWatcher::run()
{
    zmq_pollitem_t items[2] = {*_changes.getPollItem(), {nullptr, _stopPipe[0], ZMQ_POLLIN, 0}};
    for (;;) {
        if (zmq_poll(items, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at first, so a stop wins over a mount change that arrived with it.
        if (items[1].revents != 0)
            return;
        if ((items[0].revents & ZMQ_POLLIN) == 0 || !_changes.eventHandler())
            continue;
        // A mount point whose device changed holds a new file system.
        const auto event = _changes.getEventResult();
        if (event && (event->type == Tivor::FS_EventResult::ADD || event->type == Tivor::FS_EventResult::CHANGE) &&
            isLocal(event->volume))
            _handler(event->volume);
    }
}
