/*
 * Builds the index of a signature set once, timing it and adding up its memory, then frees it so
 * that just the figures leave. describe prints those figures without looking at the error, so a
 * caller checks that first.
 */
#include "IndexReport.h"

extern "C" {
#include "sigindex.h"
}

#include <chrono>
#include <cstdio>

namespace enginepack {

IndexReport measureIndex(const std::vector<uint8_t>& set)
{
    IndexReport report;
    u32 count = 0;
    u32 bytes = 0;
    // The size has to fit 32 bits before the cast, or a longer set would be measured by a
    // truncated length.
    if (set.size() > UINT32_MAX
        || sigset_measure(set.data(), static_cast<u32>(set.size()), &count, &bytes) != KIT_OK) {
        report.error = "not a signature set";
        return report;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<PATTERN> patterns(count);
    // The extra byte keeps the storage non-empty for a set without pattern bytes.
    std::vector<u8> storage(bytes + 1);
    sigset_copy(set.data(), patterns.data(), storage.data());
    SIG_INDEX* index = sigindex_build(patterns.data(), count);
    report.milliseconds
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (index == nullptr) {
        report.error = "no memory for the index";
        return report;
    }
    report.patterns = count;
    report.bytes = static_cast<uint32_t>(count * sizeof(PATTERN) + bytes) + sigindex_bytes(index);
    sigindex_free(index);
    return report;
}

std::string describe(const IndexReport& report)
{
    char line[128];
    std::snprintf(line, sizeof line, "index: %u patterns, %u bytes, built in %.1f ms", report.patterns,
                  report.bytes, report.milliseconds);
    return line;
}

} // namespace enginepack
