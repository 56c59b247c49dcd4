/*
 * Keeps one process-wide provider pointer, exchanged atomically and not owned here.
 */
#include "Tivor/Kpi/Scopes.h"

#include <atomic>

namespace Tivor::Kpi {

namespace {
std::atomic<Provider*> current{nullptr};
}

void setProvider(Provider* p)
{
    current = p;
}

Provider* provider()
{
    return current.load();
}

} // namespace Tivor::Kpi
