#pragma once

namespace Tivor {

// A technology that analyses the one sample it was made for. Callers create it, call
// analyze, then updateStatCounter, then delete it; it is used by one thread.
class Tech {
public:
    virtual ~Tech() = default;
    // True when the technology produced its result.
    virtual bool analyze() = 0;
    // Adds the outcome of analyze to the statistics.
    virtual void updateStatCounter() = 0;
};

} // namespace Tivor
