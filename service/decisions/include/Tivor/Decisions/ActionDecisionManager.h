#pragma once

#include "Tivor/Intercept/PerformedAction.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Tivor {

namespace BLLibrary {
class ConfigurationCache;
class DecisionTree;
class DecisionTreeWorker;
class IActions;
struct DecisionContext;
} // namespace BLLibrary
namespace XMLCatalog {
class XMLCatalogStorage;
}
namespace Intercept {
class IQuarantine;
}
class Sample;
class Actions;
struct ActionNeighbours;

// Decides what happens to an analysed sample: walks the decision tree of catalog 1 over it,
// letting the tree's actions run, with the set of actions narrowed for samples already
// answered, duplicates of a sample being decided and filtered samples. A sample whose
// decision waits for the user is kept until the answer arrives.
//
// Without a tree (no catalog, or one that does not build) every sample is only allowed,
// so that nothing waits for an answer that never comes.
class ActionDecisionManager {
public:
    // Over the decision tree of the catalog store and the configuration cache, which outlive
    // the manager, with the actions' neighbours.
    ActionDecisionManager(XMLCatalog::XMLCatalogStorage& catalogs, BLLibrary::ConfigurationCache& cache,
                          const ActionNeighbours& neighbours);
    ~ActionDecisionManager();
    ActionDecisionManager(const ActionDecisionManager&) = delete;
    ActionDecisionManager& operator=(const ActionDecisionManager&) = delete;

    // Decides the sample (which stays the caller's). Callers pass no context; a context
    // passed in is consumed unless the sample is postponed again.
    PerformedAction processSample(Sample* sample, BLLibrary::DecisionContext* context = nullptr);
    // Resumes the decision suspended under eventId with the user's answer; 0 with an ERROR
    // for an id nobody waits for.
    int processPostponedSample(int eventId, const std::string& actionId);

private:
    void build(XMLCatalog::XMLCatalogStorage& catalogs);
    // Whether this call took the item; false when another decision holds it.
    bool takeItem(const std::string& item);
    void releaseItem(const std::string& item);

    std::unique_ptr<BLLibrary::DecisionTree> _tree;
    std::unique_ptr<BLLibrary::DecisionTreeWorker> _worker;
    std::unique_ptr<Actions> _actions;
    BLLibrary::ConfigurationCache* _cache;
    // Asked whether a sample's file is excluded from processing.
    Intercept::IQuarantine& _quarantine;
    std::mutex _postponedMutex;
    std::mutex _inProgressMutex;
    std::set<std::string> _itemsInProgress;
    std::map<int32_t, BLLibrary::DecisionContext*> _postponedSamples;
};

} // namespace Tivor
