#pragma once

#include "Tivor/Quarantine/QuarantineManager.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tivor {

// A file compared with quarantine keys by content: size from one stat, then the CRC-32 of
// its head and its MD5, each read only when a comparison gets that far, and at most once.
// Everything is read through one descriptor, so the bytes compared are of one file whatever
// its path names meanwhile.
class DiscardInfoComparator {
public:
    // The regular file path names, opened once, without following a last link.
    explicit DiscardInfoComparator(std::string path);
    // The file of opened (a descriptor of the caller's, which it keeps); path is for the log.
    DiscardInfoComparator(int opened, std::string path);
    ~DiscardInfoComparator();
    DiscardInfoComparator(const DiscardInfoComparator&) = delete;
    DiscardInfoComparator& operator=(const DiscardInfoComparator&) = delete;

    // False when the file could not be stat'ed.
    bool valid() const { return _valid; }
    uint64_t size() const { return _size; }
    // <0, 0 or >0 as the file orders before, equal to or after the key (size, CRC-32, MD5).
    int compare(const QuarantinedInfoDiscard& key);
    // The CRC-32 of the file's head and its MD5, each read on first use.
    uint32_t crc32();
    const std::string& md5();

    // MD5 of the whole file in lower-case hex; empty when it cannot be read.
    static std::string md5(const std::string& path);

private:
    void take(int fd);
    // The same of the file of a descriptor, read from its start.
    static std::string md5Of(int fd, const std::string& path);

    std::string _path;
    int _fd = -1;
    bool _valid = false;
    uint64_t _size = 0;
    std::optional<uint32_t> _crc;
    std::optional<std::string> _md5;
};

} // namespace Tivor
