#include "Tivor/Base/WriteWhole.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace Tivor {

namespace {

constexpr std::size_t Piece = 1024 * 1024;

} // namespace

bool writeWhole(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(fd, bytes, std::min(size, Piece));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace Tivor
