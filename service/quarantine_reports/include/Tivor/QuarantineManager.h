#pragma once

#include <Poco/SingletonHolder.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace Tivor {

class Sample;

// The key of a quarantine item.
struct QuarantinedInfoDiscard {
    QuarantinedInfoDiscard(int32_t flags_, uint64_t size_, uint32_t crc32_, std::string md5_,
                           std::string originalPath_)
        : flags(flags_), size(size_), crc32(crc32_), md5(std::move(md5_)), originalPath(std::move(originalPath_))
    {
    }

    int32_t flags;
    uint64_t size;
    uint32_t crc32;
    std::string md5;
    std::string originalPath;
};

// What the quarantine keeps about one item.
struct QuarantinedInfoItem {
    std::string originalPath;
    int32_t flags = 0;
    uint64_t size = 0;
};

// The quarantine store. Stand-in: keeps only an exclusion list in memory; storing,
// restoring and reading items fail.
class QuarantineManager {
public:
    static QuarantineManager& instance();

    bool initialize();
    void deinitialize();

    // Whether the path is on the exclusion list.
    bool isExcluded(const std::string& path);
    // Stores the sample's FILENAME: with exclude, as an exclusion (the file stays in place).
    bool add(Sample* sample, bool exclude, bool backup);
    bool restoreSample(Sample* sample);
    bool getInfo(const std::string& originalPath, QuarantinedInfoItem& item);
    // The unpacked item in a new array (array delete) and its size; 0 when there is none.
    size_t getItemAsBuffer(const std::string& originalPath, char*& buffer);

    // The pure helpers below live in hx_quarantine_key, which the engine technologies link
    // without the store.

    // The key as the opaque text events carry: the QuarantineItemDiscardInfo message with
    // all four fields, in Base64 with a CR LF after each run of 72 characters.
    static std::string encodeDiscardInfo(const QuarantinedInfoDiscard& discard);
    // CRC-32 of the first bytes of the file, at most limit; 0 when it cannot be opened.
    static uint32_t crc32(const std::string& path, size_t limit);
    // 3, 1, 2 or 0 from the decimal texts of a detection.
    static unsigned classifyDetection(const std::string& malwareType, const std::string& malwareSubtype,
                                      const std::string& detectionId, const std::string& recommendedAction);

private:
    friend class Poco::SingletonHolder<QuarantineManager>;
    QuarantineManager() = default;

    std::mutex _mutex;
    std::set<std::string> _excluded;
};

} // namespace Tivor
