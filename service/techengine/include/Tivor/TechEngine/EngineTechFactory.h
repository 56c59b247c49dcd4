#pragma once

#include "Tivor/QIVTech/QIVTechContext.h"
#include "Tivor/TechEngine/TechFactory.h"
#include "Tivor/URLTech/URLScheduler.h"
#include "Tivor/URLTech/URLTech.h"

namespace Tivor::Configuration {
class IConfigurationManager;
}

namespace Tivor {

// The technologies of the engine's own classes, each handed what this factory was made
// with: the engine technologies their context, the URL technologies the configuration, one
// schedule and the categorizer.
class EngineTechFactory : public ITechFactory {
public:
    // Everything handed in must outlive the factory and every technology it made. With the
    // configuration's change announcement the URL settings are read once per change, without
    // it at every URL analysis.
    EngineTechFactory(Configuration::IConfigurationManager& configuration, const QIVTechContext& context,
                      URLSettings::Changes* configurationChanges = nullptr);
    EngineTechFactory(const EngineTechFactory&) = delete;
    EngineTechFactory& operator=(const EngineTechFactory&) = delete;

    Tech* createQIVTech(Sample* sample, QIVTechConfig* config) override;
    Tech* createURLTech(Sample* sample) override;
    CacheTech* createQIVCacheTech(Sample* sample) override;

    // Where the URL technologies classify URLs; given by the wiring before the first URL
    // sample. Without one, categorization fails and only the lists judge.
    void setURLCategorizer(URLCategorizer categorize);

    // The one schedule every URL technology consults; the service API reads and replaces it.
    URLScheduler& urlScheduler() { return _urlScheduler; }

private:
    QIVTechContext _context;
    URLScheduler _urlScheduler;
    URLSettings _urlSettings;
    URLTechContext _urlContext;
};

} // namespace Tivor
