#pragma once

#include "Tivor/Sample/QIVTechConfig.h"
#include "Tivor/TechEngine/TechFactory.h"

#include <array>
#include <memory>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor {

class ActionDecisionManager;
class Sample;

// The one source of engine-technology settings: a ready configuration per engine type,
// rebuilt when a key behind it changes, whose predicates consult the engine's live lists.
// Also maps a sample's profile to its engine type and lends the factory of a sample's
// technologies that the wiring handed in.
class TechEngine {
public:
    // The decision manager may be null. The configuration manager and the technologies must
    // outlive the engine.
    TechEngine(ActionDecisionManager* decisionManager, Configuration::ConfigurationManager& configuration,
               ITechFactory& technologies);
    virtual ~TechEngine();
    TechEngine(const TechEngine&) = delete;
    TechEngine& operator=(const TechEngine&) = delete;

    // The engine type that analyses the sample, by its profile.
    static QIVAPI::QIVType getQIVType(const Sample* sample);
    // A copy of the type's configuration (the file configuration for a type outside 0-3).
    QIVTechConfig getQIVTechConfig(QIVAPI::QIVType type) const;
    ActionDecisionManager* getActionDecisionManager() const { return _decisionManager; }
    // What makes the technologies of the samples this engine configures.
    ITechFactory& technologies() const { return _technologies; }

    // Reloads what depends on the key; other keys change nothing.
    virtual void onConfigChanged(const std::string& key);

    // The tests behind the predicates. isInFileIdList raises std::invalid_argument or
    // std::out_of_range for a file id that is not a 32-bit decimal number.
    bool isInExtensionsList(const std::string& path) const;
    bool isInFileIdList(const std::string& fileId, QIVAPI::QIVType type) const;
    bool isAsync(const std::string& fileId, QIVAPI::QIVType type) const;
    bool isFilteredOut(const std::string& path, const std::string& fileId, QIVAPI::QIVType type) const;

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
    ITechFactory& _technologies;
};

} // namespace Tivor
