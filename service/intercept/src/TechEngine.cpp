// Stand-in for the engine that chooses a sample's technologies, until it is built: the
// profile table and the factories are real, the settings detect nothing.

#include "Tivor/TechEngine.h"

#include "Tivor/QIVCacheTech.h"
#include "Tivor/QIVTech.h"
#include "Tivor/Sample.h"
#include "Tivor/StubLog.h"
#include "Tivor/URLTech.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <new>

namespace Tivor {

namespace {

// One pointer for the whole process, shared by all TechEngine objects. While it is null, the
// create methods build the real technologies; otherwise they hand the call to the factory. It is
// atomic because it may be replaced while other threads create technologies.
std::atomic<ITechFactory*> technologyFactory{nullptr};

} // namespace

TechEngine::TechEngine(ActionDecisionManager* decisionManager) : _decisionManager(decisionManager)
{
    logStub("tech", "TechEngine::TechEngine");
}

TechEngine::~TechEngine()
{
    logStub("tech", "TechEngine::~TechEngine");
}

// Looks the type up in a table with the sample's profile as index: profile 2 gives QIVTYPE_FILE
// and profile 5 gives QIVTYPE_PREFETCH. The sample must not be null, as its profile is read at
// once.
QIVAPI::QIVType TechEngine::getQIVType(const Sample* sample)
{
    // By profile: default, on_exec, on_access, on_demand, permanent protection, on_prefetch.
    static constexpr QIVAPI::QIVType Types[] = {QIVAPI::QIVTYPE_ON_DEMAND, QIVAPI::QIVTYPE_PROCESS,
                                                QIVAPI::QIVTYPE_FILE,      QIVAPI::QIVTYPE_ON_DEMAND,
                                                QIVAPI::QIVTYPE_FILE,      QIVAPI::QIVTYPE_PREFETCH};
    // The bounds must match the six entries of the table. Without this test, a profile of -1 or 6
    // would read outside the array; with it, both are logged and treated as on demand.
    if (sample->profile < 0 || sample->profile > 5) {
        LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("tech"),
                        "Something is wrong, got wrong profile: set default profile = QIVAPI::QIVTYPE_ON_DEMAND"
                            << sample->profile);
        return QIVAPI::QIVTYPE_ON_DEMAND;
    }
    return Types[sample->profile];
}

// The type is ignored, so every type gets the same settings, in which each of the four predicates
// answers false for any argument.
QIVTechConfig TechEngine::getQIVTechConfig(QIVAPI::QIVType /*type*/) const
{
    QIVTechConfig config;
    config.isInExtensionsList = [](const std::string&) { return false; };
    config.isInFileIdList = [](const std::string&) { return false; };
    config.isAsync = [](const std::string&) { return false; };
    config.isFilteredOut = [](const std::string&, const std::string&) { return false; };
    return config;
}

Tech* TechEngine::createQIVTech(Sample* sample, QIVTechConfig* config)
{
    // The pointer is loaded once and the local copy is both tested and used, so a factory reset to
    // null in between cannot lead to a call on null. On this path the type is not worked out and
    // the sample's settings are not written; both are left to the factory.
    if (ITechFactory* factory = technologyFactory.load())
        return factory->createQIVTech(sample, config);
    const QIVAPI::QIVType type = getQIVType(sample);
    // The settings may be null; then nothing is written to the sample here, and the null pointer
    // is still passed on to the technology.
    if (config != nullptr)
        sample->setQIVConfig(*config);
    // When memory runs out this gives null instead of throwing, so the caller must test the
    // result. The engine keeps no copy of the pointer.
    return new (std::nothrow) QIVTech(sample, config, type);
}

Tech* TechEngine::createURLTech(Sample* sample)
{
    if (ITechFactory* factory = technologyFactory.load())
        return factory->createURLTech(sample);
    return new (std::nothrow) URLTech(sample);
}

CacheTech* TechEngine::createQIVCacheTech(Sample* sample)
{
    if (ITechFactory* factory = technologyFactory.load())
        return factory->createQIVCacheTech(sample);
    return new (std::nothrow) QIVCacheTech(sample);
}

void TechEngine::setTechnologyFactory(ITechFactory* factory)
{
    // Null brings the real technologies back. The change affects later create calls only, not
    // technologies that already exist.
    technologyFactory.store(factory);
}

} // namespace Tivor
