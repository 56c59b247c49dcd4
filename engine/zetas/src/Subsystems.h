// The six subsystem families inside an analysis system: the parts of their creation and release
// that the instance's own destruction and the wrappers share.
#pragma once

#include "AnalysisSystem.h"

namespace zetas {

// Drops one reference of the family's subsystem and destroys it when none is left.
void releaseVirtualFileSystem(AnalysisSystem* system);
void releaseFileScanning(AnalysisSystem* system);
void releaseAntiviral(AnalysisSystem* system);
void releaseAnomalyDetection(AnalysisSystem* system);
uint32_t releaseUrlFiltering(AnalysisSystem* system);
void releaseMessageFiltering(AnalysisSystem* system);

// Takes one reference away unless there is none (a release without a creation changes
// nothing); true when that was the last one.
bool lastReferenceGone(volatile LONG* refs);

// The mask results under which a family counts as added to the coordinator.
inline bool added(ZETRESULT r)
{
    return zetSucceeded(r) || r == ZET_W_PARTIAL;
}

// The family's entries once its library is loaded: a forwarding call needs the subsystem.
template <typename R, typename... A>
R forward(const Family& family, uint32_t index, void* subsystem, A... args)
{
    return callEntry<R>(family, index, subsystem, args...);
}

} // namespace zetas

// A forwarding wrapper's checks: the handle first (its code is returned), then the family's
// subsystem and the arguments the call needs (3 when one is missing).
#define ZETAS_FORWARD_CHECKS(FIELD, subsystem, NEEDED) \
    const uint32_t check = checkHandle(instance);      \
    if (check != kOk)                                  \
        return check;                                  \
    void* subsystem = asSystem(instance)->FIELD;       \
    if (subsystem == nullptr || !(NEEDED))             \
        return kMissing
