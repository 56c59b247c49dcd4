#include "Tivor/AtomicFile.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor {

namespace {

[[noreturn]] void fail(const std::string& path, const char* step, int error)
{
    throw Poco::FileException(path, std::string(step) + ": " + std::strerror(error));
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail(path, "create temporary file", errno);

    const char* step = nullptr;
    if (::fchmod(fd, mode) != 0)
        step = "set mode";
    else if (!writeAll(fd, bytes))
        step = "write";
    else if (::fsync(fd) != 0)
        step = "sync";
    if (step != nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(path, step, error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(path, "close", error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(path, "rename", error);
    }
    // The rename reaches the disk only with the folder's own entry.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace Tivor
