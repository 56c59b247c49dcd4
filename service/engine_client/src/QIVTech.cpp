// Stand-in for the engine scan technology, until it is built.

#include "Tivor/QIVTech.h"

#include "Tivor/StubLog.h"

namespace Tivor {

QIVTech::QIVTech(Sample* sample, QIVTechConfig* config, QIVAPI::QIVType type)
    : _sample(sample), _config(config), _type(type)
{
}

bool QIVTech::analyze()
{
    logStub("qivtech", "QIVTech::analyze");
    return true;
}

void QIVTech::updateStatCounter() {}

} // namespace Tivor
