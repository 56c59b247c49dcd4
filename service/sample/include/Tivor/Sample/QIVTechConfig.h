#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Tivor {

namespace QIVAPI {
// The engine type of an analysis.
enum QIVType : int32_t {
    QIVTYPE_ON_DEMAND = 0,
    QIVTYPE_PROCESS = 1,
    QIVTYPE_FILE = 2,
    QIVTYPE_PREFETCH = 3,
};
} // namespace QIVAPI

// Settings of the engine technologies for one engine type, copied into every sample.
// The predicates are bound to state that their owner shares with them, so a copy keeps
// seeing the owner's current lists while its flags stay its own.
struct QIVTechConfig {
    using PathPredicate = std::function<bool(const std::string& path)>;
    using FileIdPredicate = std::function<bool(const std::string& fileId)>;
    using FilterPredicate = std::function<bool(const std::string& path, const std::string& fileId)>;

    bool detectVirus = false;
    bool detectSpyware = false;
    bool detectHackingTool = false;
    bool detectSuspect = false;
    bool detectPup = false;
    // Asks the engine scan to disinfect; only the disinfect action sets it, on its own copy.
    bool disinfect = false;
    bool useRuvela = false;
    bool analyzeArchives = false;
    // The cache lookup runs only when it is set.
    bool useCache = false;
    bool cacheUpdateAsync = false;
    bool asyncOnAccess = false;
    // The largest file, in bytes, handed to the engine while its opener waits; 0 sets no limit.
    // A larger one is not analysed: reading it could hold an engine worker for as long as the
    // file is long, however few bytes it stores.
    uint64_t largestFile = 0;

    PathPredicate isInExtensionsList;
    FileIdPredicate isInFileIdList;
    FileIdPredicate isAsync;
    FilterPredicate isFilteredOut;
};

} // namespace Tivor
