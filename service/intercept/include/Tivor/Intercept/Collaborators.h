#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tivor {
class Sample;
} // namespace Tivor

namespace Tivor::Intercept {

// What the quarantine tells about an item taken from a path.
struct QuarantineItemInfo {
    std::string originalPath;
    int32_t flags = 0;
    uint64_t size = 0;
};

// The quarantine as the decisions see it. The wiring hands in the implementation that
// reaches the real store; where none is handed in, every question is answered as by a store
// that is not there (false, 0, null), with an ERROR naming it.
class IQuarantine {
public:
    virtual ~IQuarantine() = default;
    // Whether the file is on the exclusion list. opened: a descriptor of the very file being
    // decided about, whose bytes are compared; -1 when there is none and path names it.
    virtual bool isExcluded(const std::string& path, int opened) = 0;
    // Stores the sample's FILENAME; with exclude only as an exclusion (the file stays).
    virtual bool add(Sample* sample, bool exclude, bool backup) = 0;
    virtual bool restoreSample(Sample* sample) = 0;
    // Whether an item was taken from this path.
    virtual bool getInfo(const std::string& originalPath, QuarantineItemInfo& item) = 0;
    // The unpacked item in a new array (array delete) and its size; 0 and null when none.
    virtual size_t getItemAsBuffer(const std::string& originalPath, char*& buffer) = 0;
};

// The store that is not there, for those handed none. It keeps no state.
IQuarantine& absentQuarantine();

// What the analysis technologies ask of modules beside them: the report statistics and the
// protected-component guard. Without the wiring's, counting does nothing and no path is
// protected.
class TechNeighbours {
public:
    virtual ~TechNeighbours() = default;
    // Adds to a statistics counter (0 files analysed, 1 threats, 2 scans, 3 scheduled tasks).
    virtual void incStatCounter(int counter, uint64_t amount) = 0;
    // Counts one judged web request in its category's URL statistics.
    virtual void incUrlStatCounter(uint32_t category, bool allowed) = 0;
    // Whether the path belongs to a protected system component.
    virtual bool isProtected(const std::string& path) = 0;
    // A detection was found in the file of path: no allow kept for it, anywhere, may answer
    // for it any more.
    virtual void fileDetected(const std::string& /*path*/) {}
};

// The neighbours that are not there, for those handed none. They keep no state.
TechNeighbours& absentTechNeighbours();

} // namespace Tivor::Intercept
