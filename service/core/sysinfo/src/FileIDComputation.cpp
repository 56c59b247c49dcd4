/*
 * Tells PE, Mach-O, universal Mach-O and ELF files apart by their leading bytes. calculateFileID
 * turns away what is not a regular file, opens the rest and measures the length by seeking to the
 * end. classify then compares the magic numbers and, for a universal binary, has checkFatHeader
 * hold the architecture table against that length. A file that cannot be opened or measured counts
 * as unknown.
 */
#include "Tivor/Util/FileIDComputation.h"

#include "Tivor/Base/LogText.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <sys/stat.h>

namespace Tivor::Util {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("main");
}

// Builds the value byte by byte, so the host's byte order does not matter: 7F 45 4C 46 gives
// 0x7F454C46. The casts come before the shifts because a byte of 0x80 or more shifted by 24 would
// overflow an int.
uint32_t bigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads exactly count bytes at offset into its own buffer.
bool readAt(FILE* file, long offset, unsigned char* buffer, size_t count)
{
    // A short read counts as failure, so callers never look at a partly filled buffer.
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, count, file) == count;
}

bool isDosMagic(const unsigned char* p)
{
    return (p[0] == 'M' && p[1] == 'Z') || (p[0] == 'Z' && p[1] == 'M');
}

// The header of a universal binary: a count of architectures, each with an offset and size
// that must lie inside the file. A Java class file shares the magic and is told apart by the
// major version it keeps in bytes 6-7.
bool checkFatHeader(FILE* file, uint64_t length)
{
    unsigned char header[8];
    if (!readAt(file, 0, header, sizeof(header)))
        return false;
    // In a universal binary these bytes are the low half of the count, 2 for two architectures.
    // Class files start at major version 45, so one with version 52 is turned away here.
    if (((uint32_t(header[6]) << 8) | header[7]) > 44)
        return false;
    const uint64_t count = bigEndian32(header + 4);
    // The header takes 8 bytes and each entry 20, so two architectures need at least 48. The
    // 64-bit count keeps the product from wrapping, and the check bounds the loop below by the
    // file's length.
    if (8 + 20 * count > length)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        unsigned char entry[20];
        if (!readAt(file, static_cast<long>(8 + 20 * i), entry, sizeof(entry)))
            return false;
        // Widened to 64 bits so that the sum cannot wrap: 0xFFFFFFFF + 1 stays above the length
        // instead of becoming 0.
        const uint64_t offset = bigEndian32(entry + 8);
        const uint64_t size = bigEndian32(entry + 12);
        if (offset + size > length)
            return false;
    }
    return true;
}

int32_t classify(FILE* file, uint64_t length)
{
    if (length < 4)
        return FILE_ID_UNKNOWN;
    unsigned char head[8] = {};
    // A file of 4 to 7 bytes is read only as far as it goes; the rest of head stays zero.
    const size_t want = length < sizeof(head) ? static_cast<size_t>(length) : sizeof(head);
    if (!readAt(file, 0, head, want))
        return FILE_ID_UNKNOWN;
    const bool dos = isDosMagic(head);
    const uint32_t magic = bigEndian32(head);
    int32_t result;
    if (magic == 0x7F454C46u)
        return FILE_ID_ELF;
    // The 32-bit and 64-bit magics, each in both byte orders.
    if (magic == 0xFEEDFACEu || magic == 0xFEEDFACFu || magic == 0xCEFAEDFEu || magic == 0xCFFAEDFEu)
        return FILE_ID_MACHO;
    if (magic == 0xCAFEBABEu)
        result = checkFatHeader(file, length) ? FILE_ID_MACHO_FAT : (dos ? FILE_ID_PE : FILE_ID_UNKNOWN);
    else
        result = dos ? FILE_ID_PE : FILE_ID_UNKNOWN;
    // A second look at bytes 4 and 5, hence the minimum of 6; a file whose universal header was
    // refused gets here too.
    if (result == FILE_ID_UNKNOWN && length >= 6 && isDosMagic(head + 4))
        result = FILE_ID_PE;
    return result;
}

} // namespace

bool checkRegularFile(const char* path)
{
    struct stat attributes {};
    if (::stat(path, &attributes) != 0) {
        LOG4CPLUS_TRACE(logger(), "Failed to get attributes for file(" << logSafe(path) << "), errno(" << errno << ")");
        return true;
    }
    if (S_ISREG(attributes.st_mode))
        return true;
    if (S_ISCHR(attributes.st_mode)) {
        LOG4CPLUS_TRACE(logger(), "Warning: file (" << logSafe(path) << ") is a character special file");
    } else if (S_ISFIFO(attributes.st_mode)) {
        LOG4CPLUS_TRACE(logger(), "Skip calculating file id for a FIFO special file (" << logSafe(path) << ")");
    } else if (S_ISBLK(attributes.st_mode)) {
        LOG4CPLUS_TRACE(logger(), "Warning: file (" << logSafe(path) << ") is a block special file");
    } else {
        char mode[16];
        // Prints the type bits along with the permissions: a directory with mode 0755 shows as
        // 40755.
        std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(attributes.st_mode));
        LOG4CPLUS_TRACE(logger(), "Warning: file (" << logSafe(path) << ") is a not a regular file; st_mode:(" << mode << ")");
    }
    return false;
}

int32_t calculateFileID(const char* path)
{
    if (path == nullptr || !checkRegularFile(path))
        return FILE_ID_UNKNOWN;
    // Non-blocking, so that a FIFO swapped in after the check cannot hold us.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return FILE_ID_UNKNOWN;
    File file(::fdopen(fd, "rb"));
    // The stream owns the descriptor only once fdopen has succeeded; until then it must be closed
    // by hand.
    if (!file) {
        ::close(fd);
        return FILE_ID_UNKNOWN;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return FILE_ID_UNKNOWN;
    // An empty file gives 0 and a failed ftell -1; both end as unknown. The position left at the
    // end does no harm, since readAt seeks before each read.
    const long length = std::ftell(file.get());
    if (length <= 0)
        return FILE_ID_UNKNOWN;
    return classify(file.get(), static_cast<uint64_t>(length));
}

} // namespace Tivor::Util
