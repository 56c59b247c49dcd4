// For the engine tree's fuzz targets that hand their input to a reader of files: the input
// written whole to a private file. A write that fails ends the run, since a target that fuzzed
// an empty or stale file would pass while testing nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace engine_fuzz {

inline void writeInput(const std::string& path, const void* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (fd < 0 || ::close(fd) != 0 || done != size) {
        std::fprintf(stderr, "fuzz target: cannot write %s\n", path.c_str());
        std::abort();
    }
}

} // namespace engine_fuzz
