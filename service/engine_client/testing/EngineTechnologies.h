#pragma once
// The process-wide objects the engine technologies stand on, for the tools and benchmarks
// that run them outside the service: this helper's own, made in the order they end in reverse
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
    // Makes this helper's objects; nothing is started yet.
    EngineTechnologies();
    // Starts and stops the given pool and cache instead of this helper's: a tool that links the
    // service's root hands in the root's, so that its process has one of each.
    EngineTechnologies(QIVAPI::QIVPool& pool, QIVProxy& cache);
    ~EngineTechnologies();

    EngineTechnologies(const EngineTechnologies&) = delete;
    EngineTechnologies& operator=(const EngineTechnologies&) = delete;

    // Points the engine client at the daemon's ini and starts the pool and the cache; false,
    // with the pool stopped again, when the engine is not available.
    bool start(const std::string& daemonIni);

    // What the technologies are handed outside the service: this helper's objects, with no
    // quarantine and no statistics or guard beside them.
    static QIVTechContext context();

    // The one diagnostics object of the process; never started.
    static AutoDiagnostics& diagnostics();

    // The one engine client pool of the process, over the data folder.
    static QIVAPI::QIVPool& pool();

    // The one verdict cache of the process, over the objects above and the data folder.
    static QIVProxy& verdictCache();

    // The one signature update manager of the process, as the installation would have it.
    static UpdateManager::UpdateManager& updates();

private:
    // Null until start() when this helper's own are started: they are made only then.
    QIVAPI::QIVPool* _pool = nullptr;
    QIVProxy* _cache = nullptr;
    bool _started = false;
};

} // namespace Tivor::Testing
