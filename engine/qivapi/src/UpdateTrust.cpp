// The hand-over of one signature file to the analysis system. Update files carry
// code the engine runs and patterns that decide detections, and their catalog digest
// comes over the same unauthenticated channel; so each file must carry its
// publisher's signature over its payload. The verified payload is written to a private
// file of the signature folder and only that file is handed over: the bytes the
// coordinator reads cannot change after the check.
#include "SignatureUpdate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The analysis system's "update refused".
constexpr std::uint32_t kRefused = 4;
// The analysis system's "other failure".
constexpr std::uint32_t kFailed = 1;
// Larger than any signature set or package the engine takes.
constexpr off_t kMaxUpdateFile = 512L * 1024 * 1024;

bool readWhole(const char* path, std::vector<char>* bytes)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxUpdateFile) {
        ::close(fd);
        return false;
    }
    bytes->resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes->size();
}

// A private file of the signature folder holding the payload; its name holds no
// ".sig", so the folder walks pass it over. Empty when it could not be written. It lives
// only for the hand-over, and the analysis system stores what it takes durably itself, so
// it is not synced.
std::string writePrivate(const char* data, std::size_t size)
{
    std::string path = std::string(CONFIG_Get()->sigsPath) + "/.verified.XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    const bool written = writeWhole(fd, data, size);
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

} // namespace

std::uint32_t handOverSignatureFile(QivapiInstance* instance, const char* path, std::uint32_t type)
{
    std::vector<char> bytes;
    std::uint32_t payload = 0;
    if (!readWhole(path, &bytes)
        || CRYPT_VerifyUpdateSignature(instance->crypt, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                       &payload)
            != 0
        || payload > bytes.size()) {
        LOG_AddEx("Update file refused: no valid publisher signature\n");
        return kRefused;
    }
    const std::string verified = writePrivate(bytes.data(), payload);
    if (verified.empty())
        return kFailed;
    const std::uint32_t answer = zetas().AS_UpdateSystem(instance->analysisSystem, verified.c_str(), type);
    ::unlink(verified.c_str());
    return answer;
}
