// Stand-in for the verdict cache lookup, until it is built.

#include "Tivor/QIVCacheTech.h"

#include "Tivor/StubLog.h"

namespace Tivor {

QIVCacheTech::QIVCacheTech(Sample* sample) : _sample(sample) {}

bool QIVCacheTech::analyze()
{
    logStub("qivcachetech", "QIVCacheTech::analyze");
    return false;
}

void QIVCacheTech::updateStatCounter() {}

} // namespace Tivor
