/*
 * Orders a file against quarantine keys, doing the cheapest comparison first. Both constructors
 * hand a descriptor to take, which keeps it and records the size; compare then asks crc32 and md5
 * only while the earlier parts are equal. Both results are cached, so one object can be compared
 * with many keys for one read of each. Callers check valid first, since a refused file keeps size
 * 0.
 */
#include "Tivor/QuarantineStore/DiscardInfoComparator.h"

#include "QuarantineLog.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace {

// A shorter file is summed whole: 100 bytes for one of 100, the first 2,048 for one of 5,000. With
// another length, sums of longer files would no longer match the keys already made.
constexpr size_t HeadBytes = 2048;

} // namespace

DiscardInfoComparator::DiscardInfoComparator(std::string path) : _path(std::move(path))
{
    // Without waiting: a FIFO under the name must not hold the caller.
    take(::open(_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

DiscardInfoComparator::DiscardInfoComparator(int opened, std::string path) : _path(std::move(path))
{
    // The duplicate is closed by the destructor while the caller's descriptor stays open. The two
    // share one file position, which is why the reads here use pread.
    take(opened >= 0 ? ::fcntl(opened, F_DUPFD_CLOEXEC, 0) : -1);
}

DiscardInfoComparator::~DiscardInfoComparator()
{
    if (_fd >= 0)
        ::close(_fd);
}

void DiscardInfoComparator::take(int fd)
{
    // Kept before the checks, so that the destructor closes it even when the file is refused.
    _fd = fd;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        LOG4CPLUS_ERROR(qLogger(), "Failed to get file size (" << logSafe(_path) << ")");
        return;
    }
    _valid = true;
    _size = static_cast<uint64_t>(info.st_size);
}

int DiscardInfoComparator::compare(const QuarantinedInfoDiscard& key)
{
    if (_size != key.size)
        return _size < key.size ? -1 : 1;
    if (crc32() != key.crc32)
        return crc32() < key.crc32 ? -1 : 1;
    return md5().compare(key.md5);
}

uint32_t DiscardInfoComparator::crc32()
{
    if (!_crc)
        _crc = QuarantineManager::crc32(_fd, static_cast<size_t>(std::min<uint64_t>(_size, HeadBytes)));
    return *_crc;
}

const std::string& DiscardInfoComparator::md5()
{
    // A failed read is cached too, as an empty string, and is not tried again.
    if (!_md5)
        _md5 = _fd >= 0 ? md5Of(_fd, _path) : std::string();
    return *_md5;
}

std::string DiscardInfoComparator::md5(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string digest = md5Of(fd, path);
    ::close(fd);
    return digest;
}

std::string DiscardInfoComparator::md5Of(int fd, const std::string& path)
{
    Poco::MD5Engine engine;
    char buffer[65536];
    ssize_t got = 0;
    off_t at = 0;
    while ((got = ::pread(fd, buffer, sizeof buffer, at)) > 0) {
        engine.update(buffer, static_cast<unsigned>(got));
        at += got;
    }
    // A read error gives an empty string rather than the digest of the part read so far.
    if (got < 0)
        return {};
    const std::string digest = Poco::DigestEngine::digestToHex(engine.digest());
    LOG4CPLUS_DEBUG(qLogger(), "MD5 digest for " << logSafe(path) << " = " << digest);
    return digest;
}

} // namespace Tivor
