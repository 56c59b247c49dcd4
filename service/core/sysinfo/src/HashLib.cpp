/*
 * Hashes a regular file through a read-only mapping and returns the MD5 as hex text, together with
 * the file's modification time. calculateFileHash_MD5 checks and maps the opened file, feeds the
 * mapping to Md5Digest under a MemoryFaultGuard, then looks at the path again and drops the digest
 * if the time has moved forward. A failed step is logged as a warning and gives an empty string.
 * An optional hook, shared by all threads under hookMutex, runs between mapping and hashing.
 */
#include "Tivor/Util/HashLib.h"

#include "Md5Digest.h"
#include "MemoryFaultGuard.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Util/Platform.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <csetjmp>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Util {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("hash_lib");
}

std::mutex hookMutex;
std::function<void(const std::string&)> afterMapHook;

void runAfterMapHook(const std::string& path)
{
    // The hook is copied under the lock and called without it, so a hook that calls
    // setHashAfterMapHook doesn't deadlock.
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = afterMapHook;
    }
    if (hook)
        hook(path);
}

// Kept apart from its caller so that no object of the caller's lives across the jump back
// from a fault: the compiler may keep such an object's fields in registers the jump resets.
bool digestGuarded(Md5Digest& engine, MemoryFaultGuard& guard, const void* data, size_t size)
{
    // Returns 0 when called directly and 1 when the signal handler jumps back here. The second
    // argument saves the signal mask, so SIGBUS, blocked while its handler runs, is unblocked
    // again by the jump.
    if (sigsetjmp(*guard.jumpBuffer(), 1) != 0)
        return false;
    // Arming has to follow sigsetjmp: a fault before it would jump through a buffer that isn't
    // filled yet.
    guard.arm();
    engine.update(data, size);
    guard.disarm();
    return true;
}

} // namespace

namespace detail {
void setHashAfterMapHook(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    afterMapHook = std::move(hook);
}
} // namespace detail

std::string calculateFileHash_MD5(const std::string& path, int64_t& modificationTime)
{
    // Non-blocking: a FIFO put at the path after the caller's check would otherwise hold the
    // hashing thread until some writer opens it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        LOG4CPLUS_WARN(logger(), "Failed to calculate MD5, file(" << logSafe(path) << ") can't be opened, errno(" << errno << ")");
        return {};
    }
    struct stat start {};
    // Asks the descriptor, not the path, so type, size and time belong to the very file that gets
    // mapped.
    if (::fstat(fd, &start) != 0) {
        LOG4CPLUS_WARN(logger(), "Failed to calculate MD5, stat failed for file(" << logSafe(path) << "), errno(" << errno << ")");
        ::close(fd);
        return {};
    }
    if (!S_ISREG(start.st_mode)) {
        LOG4CPLUS_WARN(logger(), "Failed to calculate MD5, not a regular file(" << logSafe(path) << ")");
        ::close(fd);
        return {};
    }
    const size_t size = static_cast<size_t>(start.st_size);
    // mmap refuses a length of 0 with EINVAL, so an empty file is reported as that failure without
    // the call.
    void* mapping = size == 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved now because close may change errno. The mapping outlives the descriptor.
    const int mapErrno = size == 0 ? EINVAL : errno;
    ::close(fd);
    if (mapping == MAP_FAILED) {
        LOG4CPLUS_WARN(logger(), "Failed to calculate MD5, mmap failed for file(" << logSafe(path) << "), errno(" << mapErrno << ")");
        return {};
    }

    runAfterMapHook(path);

    std::string digest;
    {
        Md5Digest engine;
        MemoryFaultGuard guard(mapping, size);
        if (digestGuarded(engine, guard, mapping, size))
            digest = engine.hex();
        else
            LOG4CPLUS_WARN(logger(), "Failed to calculate MD5, caught incorrect access signal for memory in file(" << logSafe(path) << ")");
    }
    ::munmap(mapping, size);

    struct stat after {};
    // Asks the path this time, so a file deleted or replaced by a newer one during the hashing is
    // noticed too.
    if (::stat(path.c_str(), &after) != 0) {
        LOG4CPLUS_WARN(logger(), "Failed to calculate MD5, verification stat failed for file(" << logSafe(path) << "), errno(" << errno << ")");
        return {};
    }
    const int64_t startTime = Platform::getModificationTime(start);
    const int64_t updateTime = Platform::getModificationTime(after);
    // Only a later time counts as a change: 100 then 200 drops the digest, 200 then 100 keeps it
    // and reports 200.
    if (startTime < updateTime) {
        LOG4CPLUS_WARN(logger(), "Failed to calculate MD5, file(" << logSafe(path) << ") was modified (start time " << startTime
                                                                  << ") (update time " << updateTime << ")");
        return {};
    }
    modificationTime = startTime;
    return digest;
}

} // namespace Tivor::Util
