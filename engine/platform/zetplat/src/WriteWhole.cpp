// Whole writes of large buffers.
#include "zetplat.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

// One write() of many MiB into a new file was seen to stall for 100-200 ms in the page cache,
// where the same bytes in pieces of this size took a few milliseconds.
constexpr size_t kPiece = 1024 * 1024;

} // namespace

extern "C" {

int WriteWhole(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, std::min(size, kPiece));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return 0;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return 1;
}

} // extern "C"
