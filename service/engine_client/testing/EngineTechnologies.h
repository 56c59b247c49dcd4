#pragma once
// The process-wide objects the engine technologies stand on, for the tools and benchmarks
// that run them outside the service: the singletons made in the order they end in reverse
// (the pool needs the configuration and the diagnostics, the verdict cache also the update
// manager), then the engine client pool and the verdict cache over a daemon's ini. They stop
// in the reverse order: the cache first, because its worker must be gone before the messaging
// library ends, then the pool.

#include "Tivor/QIVTech/QIVTechContext.h"

#include <string>

namespace Tivor::UpdateManager {
class UpdateManager;
}

namespace Tivor::Testing {

class EngineTechnologies {
public:
    // Makes the singletons; nothing is started yet.
    EngineTechnologies();
    ~EngineTechnologies();

    EngineTechnologies(const EngineTechnologies&) = delete;
    EngineTechnologies& operator=(const EngineTechnologies&) = delete;

    // Points the engine client at the daemon's ini and starts the pool and the cache; false,
    // with the pool stopped again, when the engine is not available.
    bool start(const std::string& daemonIni);

    // What the technologies are handed outside the service: the singletons above, with no
    // quarantine and no statistics or guard beside them.
    static QIVTechContext context();

    // The one verdict cache of the process, over the singletons above and the data folder.
    static QIVProxy& verdictCache();

    // The one signature update manager of the process, as the installation would have it.
    static UpdateManager::UpdateManager& updates();

private:
    bool _started = false;
};

} // namespace Tivor::Testing
