/*
 * Decides one sample at a time by running the decision tree over a DecisionContext whose filter
 * map limits the actions. A walk that asks the user is parked in _postponedSamples under the
 * question's id, and processPostponedSample later takes it out and re-enters processSample to
 * finish it. _itemsInProgress holds the names under decision, also while a question waits, so that
 * a second sample of the same name runs with a narrower map. Each collection has its own mutex,
 * and neither is held while actions run.
 */
#include "Tivor/Decisions/ActionDecisionManager.h"

#include "Tivor/Base/LogRepeatLimiter.h"
#include "ActionsLog.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/BLLibrary/DecisionTree.h"
#include "Tivor/BLLibrary/DecisionTreeWorker.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"

#include <new>
#include <stdexcept>

namespace Tivor {

using BLLibrary::DecisionContext;

namespace {

constexpr int DecisionTreeCatalog = 1;
// Filter maps: which actions of the table may still run (bits of the action table).
constexpr uint32_t AlreadyAnswered = 4092;   // all but allow and deny
// Allow is bit 0, deny bit 1, default bit 3 and redirect bit 11: 2049 is 2048 + 1, 3 is 2 + 1 and
// 9 is 8 + 1. 4092 is 4095 - 3, which clears just bits 0 and 1.
constexpr uint32_t DuplicateUrl = 2049;      // allow, redirect
constexpr uint32_t DuplicateItem = 3;        // allow, deny
constexpr uint32_t Filtered = 9;             // allow, default

// The name is the whole key for duplicates: samples of two non-url types with the same FILENAME
// count as one item.
const std::string& itemName(const Sample& sample)
{
    return sample.get(Sample::TYPE) == Sample::TypeUrl ? sample.get(Sample::URL) : sample.get(Sample::FILENAME);
}

// Gives 0 when no action was recorded and when stoi throws, for text such as "x" or a number
// beyond int. Trailing text is ignored, so "5x" gives 5.
PerformedAction performedAction(const Sample& sample)
{
    const std::string& text = sample.get(Sample::PERFORMED_ACTION);
    if (text == Sample::NonExisted)
        return 0;
    try {
        return std::stoi(text);
    } catch (const std::exception& error) {
        LOG4CPLUS_ERROR(admLogger(), "Caught exception during stoi, what: " << error.what());
        return 0;
    }
}

} // namespace

// The cache is kept by pointer and must outlive the manager. A null quarantine is replaced by
// absentQuarantine(), so later code needs no null check.
ActionDecisionManager::ActionDecisionManager(XMLCatalog::XMLCatalogStorage& catalogs,
                                             BLLibrary::ConfigurationCache& cache, const ActionNeighbours& neighbours)
    : _worker(std::make_unique<BLLibrary::DecisionTreeWorker>()),
      _actions(std::make_unique<Actions>(neighbours)),
      _cache(&cache),
      _quarantine(neighbours.quarantine != nullptr ? *neighbours.quarantine : Intercept::absentQuarantine())
{
    // A question goes out only once its context can be found by the answer.
    _actions->holdQuestions();
    build(catalogs);
}

// Takes no lock, so no processSample or processPostponedSample call may still be running.
ActionDecisionManager::~ActionDecisionManager()
{
    _tree.reset();
    _worker.reset();
    // Stops the action threads: queued asynchronous actions are dropped.
    _actions.reset();
    // Questions never answered: their samples go without a verdict.
    for (auto& [id, context] : _postponedSamples) {
        // This is the copy made when the walk was parked, not the first caller's sample.
        delete context->sample;
        delete context;
    }
}

// On failure _tree stays null and the manager remains usable: processSample then runs the allow
// action alone. An empty catalog text counts as a failure.
void ActionDecisionManager::build(XMLCatalog::XMLCatalogStorage& catalogs)
{
    if (!catalogs.connectDb(nullptr)) {
        LOG4CPLUS_ERROR(admLogger(), "XML Catalog DB is not available");
        return;
    }
    std::string xml;
    if (!catalogs.getXMLCatalog(DecisionTreeCatalog, xml) || xml.empty()) {
        LOG4CPLUS_ERROR(admLogger(), "ADM XML is not available");
        return;
    }
    auto tree = std::make_unique<BLLibrary::DecisionTree>();
    if (!tree->buildFromMem(xml)) {
        LOG4CPLUS_ERROR(admLogger(), "Failed to build decision tree");
        return;
    }
    _tree = std::move(tree);
}

// Returns false if the name is already under decision; the caller must then not release it.
bool ActionDecisionManager::takeItem(const std::string& item)
{
    std::lock_guard lock(_inProgressMutex);
    return _itemsInProgress.insert(item).second;
}

void ActionDecisionManager::releaseItem(const std::string& item)
{
    std::lock_guard lock(_inProgressMutex);
    _itemsInProgress.erase(item);
}

// A null context means a first walk, whose sample stays the caller's. A context from
// processPostponedSample means a resumed one, whose sample is the manager's copy and is deleted
// here. The result is 0 if the walk was parked.
PerformedAction ActionDecisionManager::processSample(Sample* sample, DecisionContext* context)
{
    if (context == nullptr) {
        context = new (std::nothrow)
            DecisionContext(sample, _actions.get(), _tree != nullptr ? _tree->getRoot() : nullptr, _cache);
        if (context == nullptr) {
            LOG4CPLUS_ERROR(admLogger(), "Failed to allocate memory for decision context");
            return 0;
        }
    }
    const bool resumed = context->resumed;
    // A copy, so that the key released at the end is the one taken, whatever the walk does to the
    // sample.
    const std::string item = itemName(*sample);
    if (sample->isResponded()) {
        LOG4CPLUS_DEBUG(admLogger(), "Excuding kernel response actions for sample: " << logSafe(item));
        // Later checks replace this map rather than combine with it: an answered duplicate file
        // runs with 3, a filtered one with 9.
        context->filterMap = AlreadyAnswered;
    }
    bool tookItem = false;
    // A resumed walk still holds its item from the first pass; taking it again would fail and make
    // it its own duplicate.
    if (!resumed) {
        tookItem = takeItem(item);
        if (!tookItem)
            context->filterMap = sample->get(Sample::TYPE) == Sample::TypeUrl ? DuplicateUrl : DuplicateItem;
    }
    // Decided on the opened file itself when there is one: its name may be another file's by now.
    if (sample->filtered([this, sample](const std::string& path) { return _quarantine.isExcluded(path, sample->opened); })) {
        // Filtered files come at the rate of the machine's file events, and filtering them is
        // what the settings ask: not a warning for the console.
        HX_LOG_INFO_LIMITED(admLogger(), "Sample is filtered from processing. Running only allow action.");
        context->filterMap = Filtered;
    }

    if (_tree != nullptr)
        _worker->run(context);
    else
        _actions->execute("INTERCEPTION_ACTION_ALLOW", context);

    if (context->postponed) {
        size_t waiting = 0;
        // When a resumed walk asks again, the sample is the parked copy and can vanish with the
        // context, so this too is read before the insertion.
        const int32_t eventId = sample->eventId;
        const size_t stackSize = context->stack.size();
        const int32_t question = context->askEventId;
        {
            std::lock_guard lock(_postponedMutex);
            // The caller may delete its sample once this returns. A resumed context already holds
            // a copy.
            if (!resumed)
                context->sample = new Sample(*sample);
            _postponedSamples[context->askEventId] = context;
            waiting = _postponedSamples.size();
        }
        // From the insertion on, an answer may resume (and free) the context.
        LOG4CPLUS_DEBUG(admLogger(), "SampleEventId: " << eventId << " stack size: " << stackSize);
        LOG4CPLUS_DEBUG(admLogger(), "Postponed samples list size: " << waiting);
        // Called after the mutex is released, because the answer may arrive inside this call and
        // processPostponedSample locks the same mutex. The item stays taken until the answered
        // walk ends.
        _actions->releaseQuestion(question);
        return 0;
    }
    // A duplicate took nothing, so it must not release the item of the walk still running.
    if (resumed || tookItem)
        releaseItem(item);
    const PerformedAction result = performedAction(*sample);
    if (resumed)
        delete sample;
    delete context;
    return result;
}

int ActionDecisionManager::processPostponedSample(int eventId, const std::string& actionId)
{
    DecisionContext* context = nullptr;
    {
        std::lock_guard lock(_postponedMutex);
        if (const auto found = _postponedSamples.find(eventId); found != _postponedSamples.end()) {
            context = found->second;
            // Removed under the lock, so of two answers to one question only the first resumes the
            // walk; the second finds nothing and gets 0.
            _postponedSamples.erase(found);
        }
    }
    if (context == nullptr) {
        LOG4CPLUS_ERROR(admLogger(), "Invalid context received " << eventId);
        return 0;
    }
    LOG4CPLUS_DEBUG(admLogger(), "Resume sample processing eventId:actionId " << eventId << ":" << logSafe(actionId));
    context->sample->set(Sample::ASK_USER_SUSPICIOUS_RESPONSE, actionId);
    context->resumed = true;
    // processSample tests this flag after the walk; left set, it would park the finished context
    // again.
    context->postponed = false;
    context->askEventId = -1;
    return processSample(context->sample, context);
}

} // namespace Tivor

