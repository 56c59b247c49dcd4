/*
 * Builds the technologies of one sample on the heap from contexts assembled once in the
 * constructor; the categorizer is the one part that can be filled in later.
 */
#include "Tivor/TechEngine/EngineTechFactory.h"

#include "Tivor/QIVTech/QIVCacheTech.h"
#include "Tivor/QIVTech/QIVTech.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/TechEngine/TechEngine.h"

#include <new>

namespace Tivor {

// The URL context takes the address of the settings, which works because the header declares them
// before it and the factory cannot be copied.
EngineTechFactory::EngineTechFactory(Configuration::IConfigurationManager& configuration,
                                       const QIVTechContext& context, URLSettings::Changes* configurationChanges)
    : _context(context),
      _urlScheduler(configuration),
      _urlSettings(configuration, configurationChanges),
      _urlContext{configuration, _urlScheduler, {}, context.neighbours, &_urlSettings}
{
}

Tech* EngineTechFactory::createQIVTech(Sample* sample, QIVTechConfig* config)
{
    const QIVAPI::QIVType type = TechEngine::getQIVType(sample);
    // A null config leaves the configuration already in the sample as it is; the technology still
    // gets the null pointer.
    if (config != nullptr)
        sample->setQIVConfig(*config);
    return new (std::nothrow) QIVTech(sample, config, type, _context);
}

Tech* EngineTechFactory::createURLTech(Sample* sample)
{
    return new (std::nothrow) URLTech(sample, _urlContext);
}

CacheTech* EngineTechFactory::createQIVCacheTech(Sample* sample)
{
    return new (std::nothrow) QIVCacheTech(sample, _context);
}

void EngineTechFactory::setURLCategorizer(URLCategorizer categorize)
{
    _urlContext.categorize = std::move(categorize);
}

} // namespace Tivor
