#pragma once

namespace Tivor {

// Why a technology's analyze returned false. The file road answers each differently: a
// failure the opener can cause must not let the file through.
enum class TechFailure {
    none,
    // Not analysed on purpose: an excluded item.
    skipped,
    // The analyser could not be reached or did not answer within its limit.
    unavailable,
    // The item itself could not be read or analysed, or its path no longer names a regular file.
    unreadable,
};

// A technology that analyses the one sample it was made for. Callers create it, call
// analyze, then updateStatCounter, then delete it; it is used by one thread.
class Tech {
public:
    virtual ~Tech() = default;
    // True when the technology produced its result.
    virtual bool analyze() = 0;
    // Adds the outcome of analyze to the statistics.
    virtual void updateStatCounter() = 0;
    // After analyze returned false: why. A technology that cannot tell counts as unavailable,
    // which keeps the fallback answer.
    virtual TechFailure failure() const { return TechFailure::unavailable; }
    // After analyze returned false: the reason a report names ("too large"), or null when the
    // failure itself says all there is.
    virtual const char* failureReason() const { return nullptr; }
};

} // namespace Tivor
