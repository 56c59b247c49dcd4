#pragma once

#include "Tivor/Sample/QIVTechConfig.h"
#include "Tivor/URLTech/URLTech.h"

#include <array>
#include <memory>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor {

class ActionDecisionManager;
class CacheTech;
class Sample;
class Tech;
class URLScheduler;

// Makes the technologies of one sample. The engine's own classes are the default; tests
// and benchmarks put fakes in their place.
class ITechFactory {
public:
    virtual ~ITechFactory() = default;
    virtual Tech* createQIVTech(Sample* sample, QIVTechConfig* config) = 0;
    virtual Tech* createURLTech(Sample* sample) = 0;
    virtual CacheTech* createQIVCacheTech(Sample* sample) = 0;
};

// The one source of engine-technology settings: a ready configuration per engine type,
// rebuilt when a key behind it changes, whose predicates consult the engine's live lists.
// Also maps a sample's profile to its engine type and makes a sample's technologies.
class TechEngine {
public:
    // The decision manager may be null. The configuration manager must outlive the engine.
    explicit TechEngine(ActionDecisionManager* decisionManager);
    TechEngine(ActionDecisionManager* decisionManager, Configuration::ConfigurationManager& configuration);
    virtual ~TechEngine();
    TechEngine(const TechEngine&) = delete;
    TechEngine& operator=(const TechEngine&) = delete;

    // The engine type that analyses the sample, by its profile.
    static QIVAPI::QIVType getQIVType(const Sample* sample);
    // A copy of the type's configuration (the file configuration for a type outside 0-3).
    QIVTechConfig getQIVTechConfig(QIVAPI::QIVType type) const;
    ActionDecisionManager* getActionDecisionManager() const { return _decisionManager; }

    // Reloads what depends on the key; other keys change nothing.
    virtual void onConfigChanged(const std::string& key);

    // The tests behind the predicates. isInFileIdList raises std::invalid_argument or
    // std::out_of_range for a file id that is not a 32-bit decimal number.
    bool isInExtensionsList(const std::string& path) const;
    bool isInFileIdList(const std::string& fileId, QIVAPI::QIVType type) const;
    bool isAsync(const std::string& fileId, QIVAPI::QIVType type) const;
    bool isFilteredOut(const std::string& path, const std::string& fileId, QIVAPI::QIVType type) const;

    // Where the URL technologies this engine makes classify URLs; given by the wiring before
    // the first URL sample. Without one, categorization fails and only the lists judge.
    void setURLCategorizer(URLCategorizer categorize);

    // New technologies for a sample (null when they cannot be allocated, and a URL technology
    // also while no engine lives); the caller deletes them.
    static Tech* createQIVTech(Sample* sample, QIVTechConfig* config);
    static Tech* createURLTech(Sample* sample);
    static CacheTech* createQIVCacheTech(Sample* sample);

    // The one process-wide seam for fakes: null restores the built-in classes. The factory
    // must outlive every sample analysed while it is set.
    static void setTechnologyFactory(ITechFactory* factory);

    // Shared with every predicate the engine hands out, so a configuration copied into a
    // sample outlives the engine and keeps seeing its last lists.
    struct State;

private:
    // The caller holds the write lock (or the engine is not shared yet).
    void reloadProfileConfig();
    void reloadFilters();
    void onConfigChangedEvent(const void* sender, const std::string& key);

    Configuration::ConfigurationManager& _configuration;
    std::shared_ptr<State> _state;
    // Guarded by the state's lock; kept out of the state, whose predicates would else hold
    // the state that holds them.
    std::array<QIVTechConfig, 4> _configs;
    ActionDecisionManager* _decisionManager;
    // What every URL technology is handed; published for the static factory while the
    // engine lives.
    std::unique_ptr<URLScheduler> _urlScheduler;
    std::unique_ptr<URLTechContext> _urlContext;
};

} // namespace Tivor
