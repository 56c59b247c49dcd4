#pragma once

namespace Tivor {

class AutoDiagnostics;
class QIVProxy;

namespace QIVAPI {
class QIVPool;
}

namespace Intercept {
class IQuarantine;
class TechNeighbours;
} // namespace Intercept

// What the engine technologies of every sample use, made once by the wiring and handed to
// each technology: none of them looks these up on its own, so that a test can hand in a
// fake and a sample never pays for a lookup. Every object outlives the technologies.
struct QIVTechContext {
    QIVProxy& cache;
    QIVAPI::QIVPool& pool;
    AutoDiagnostics& diagnostics;
    Intercept::IQuarantine& quarantine;
    Intercept::TechNeighbours& neighbours;
};

} // namespace Tivor
