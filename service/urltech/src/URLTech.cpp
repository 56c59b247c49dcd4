// Stand-in for web protection's URL analysis technology, until it is built.

#include "Tivor/URLTech/URLTech.h"

#include "Tivor/Base/StubLog.h"

namespace Tivor {

URLTech::URLTech(Sample* sample) : _sample(sample) {}

bool URLTech::analyze()
{
    logStub("url_tech", "URLTech::analyze");
    return true;
}

void URLTech::updateStatCounter() {}

} // namespace Tivor
