/*
 * Runs named actions of a decision on a sample. execute looks the name up in a static table,
 * checks the entry's bit against the context's filter map, and calls the handler directly or,
 * where the entry allows it, on a small thread pool with a private copy of the sample. Handlers
 * answer the source, post notifications or call the quarantine, and several record the outcome in
 * PERFORMED_ACTION, which later actions such as send_to_analyze read. Questions to the user can be
 * parked under a mutex until their id is released.
 */
#include "Tivor/Decisions/Actions.h"

#include "ActionsLog.h"
#include "RedirectAddress.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Decisions/EngineUpload.h"
#include "Tivor/Intercept/Collaborators.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Notify/Notifications.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Intercept/SampleEvents.h"

#include <Poco/NotificationCenter.h>

#include <memory>
#include <new>

namespace Tivor {

using BLLibrary::DecisionContext;
using Configuration::IConfigurationManager;

namespace {

// Bits, so one table entry can carry both; execute tests RunAsync to see whether an async request
// may go to the pool.
constexpr uint32_t RunSync = 1;
constexpr uint32_t RunAsync = 2;
constexpr int ProfileOnPrefetch = 5;
constexpr uint32_t ActionPoolThreads = 2;

bool onDemand(const Sample& sample)
{
    return sample.get(Sample::ONDEMAND) == "true";
}

bool isUrl(const Sample& sample)
{
    return sample.get(Sample::TYPE) == Sample::TypeUrl;
}

std::string defaultTmpFolder()
{
    return AppDataPath::GetAppDataPath().toString() + "tmp";
}

// Event notifications are made without throwing: a sample must still be decided when
// memory runs out.
template <class Event>
bool postSampleEvent(const Sample& sample)
{
    Event* event = nullptr;
    try {
        event = newSampleEvent<Event>(sample.get(Sample::TYPE), sample);
    } catch (const std::bad_alloc&) {
        LOG4CPLUS_ERROR(admLogger(), "Failed to allocate memory for NtfEvent");
        return false;
    }
    // The center takes over the raw pointer and drops the event after delivery, so it must not be
    // touched or deleted after this call.
    Poco::NotificationCenter::defaultCenter().postNotification(event);
    return true;
}

} // namespace

log4cplus::Logger& admLogger()
{
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("ADM");
    return logger;
}

const std::map<std::string, Actions::ActionEntry>& Actions::table()
{
    // Built once, on first use. Each name has a filter bit of its own even where names share a
    // handler: allow serves three of them, yet filter map 16 (0x10) admits IGNORE and stops
    // DEFAULT (0x8).
    static const std::map<std::string, ActionEntry> entries = {
        {"INTERCEPTION_ACTION_ALLOW", {&Actions::allow, 0x1, RunSync}},
        {"INTERCEPTION_ACTION_DENY", {&Actions::deny, 0x2, RunSync}},
        {"DISINFECT", {&Actions::disinfect, 0x4, RunSync}},
        {"DEFAULT", {&Actions::allow, 0x8, RunSync}},
        {"IGNORE", {&Actions::allow, 0x10, RunSync}},
        {"ADD_TO_REPORT", {&Actions::add_to_report, 0x20, RunSync | RunAsync}},
        {"SHOW_TO_USER", {&Actions::show_to_user, 0x40, RunSync | RunAsync}},
        {"ADD_EXCLUSION", {&Actions::add_exclusion, 0x80, RunSync | RunAsync}},
        {"QUARANTINE", {&Actions::quarantine, 0x100, RunSync | RunAsync}},
        {"ASK", {&Actions::ask, 0x200, RunSync}},
        {"SEND_TO_ANALYZE", {&Actions::send_to_analyze, 0x400, RunSync | RunAsync}},
        {"REDIRECT", {&Actions::redirect, 0x800, RunSync}},
    };
    return entries;
}

// A null quarantine or upload is replaced by an absent object, so handlers use both without a null
// check. technologies stays a pointer that may be null, and disinfect tests it.
Actions::Actions(const ActionNeighbours& neighbours)
    : _configuration(neighbours.configuration),
      _quarantine(neighbours.quarantine != nullptr ? *neighbours.quarantine : Intercept::absentQuarantine()),
      _upload(neighbours.upload != nullptr ? *neighbours.upload : absentEngineUpload()),
      _tmpFolder(!neighbours.tmpFolder.empty() ? neighbours.tmpFolder : defaultTmpFolder()),
      _technologies(neighbours.technologies),
      _pool(ActionPoolThreads)
{
}

Actions::~Actions()
{
    // Queued tasks hold this and use the members through it, so the pool is stopped before any
    // member goes away.
    _pool.stop();
}

// Returns false for an unknown or filtered name and true otherwise; the handler's own result is
// dropped. An ASK on a URL, for example, fails inside ask and still gives true here.
bool Actions::execute(const std::string& action, DecisionContext* context)
{
    LOG4CPLUS_DEBUG(admLogger(), "Execute ID = " << action);
    const auto found = table().find(action);
    if (found == table().end()) {
        LOG4CPLUS_ERROR(admLogger(), "Action " << action << " is not supported");
        return false;
    }
    const ActionEntry& entry = found->second;
    if ((context->filterMap & entry.filterBit) == 0) {
        LOG4CPLUS_DEBUG(admLogger(), "Skipping action(" << action << ") due to filter map(" << context->filterMap
                                                         << ")");
        return false;
    }
    if (context->async) {
        if ((entry.runModes & RunAsync) != 0)
            return runAsync(action, entry, context);
        // No return follows: the action goes on below, on the caller's thread and with the
        // caller's own sample and context.
        LOG4CPLUS_ERROR(admLogger(), "Skipping async request for action(" << action
                                                                          << "), because it must run only synchronously");
    }
    LOG4CPLUS_DEBUG(admLogger(), "Running action(" << action << ") synchronously");
    (this->*entry.handler)(context);
    return true;
}

bool Actions::runAsync(const std::string& action, const ActionEntry& entry, DecisionContext* context)
{
    std::shared_ptr<Sample> copy;
    std::shared_ptr<DecisionContext> own;
    try {
        copy = std::make_shared<Sample>(*context->sample);
        // Only the sample goes into the new context. The caller's params and filterMap are not
        // carried over, and the caller sees nothing of what the handler writes into this context
        // or its sample.
        own = std::make_shared<DecisionContext>(copy.get(), nullptr, nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        LOG4CPLUS_ERROR(admLogger(), "Failed to allocate memory, skipping action(" << action << ")");
        return true;
    }
    LOG4CPLUS_DEBUG(admLogger(), "Running action(" << action << ") asynchronously");
    copy->set(Sample::ASYNC, "true");
    const Operation handler = entry.handler;
    // own points to the sample by a bare pointer, so the lambda captures copy as well to keep it
    // alive until the handler is done.
    _pool.enqueue([this, handler, own, copy] { (this->*handler)(own.get()); });
    return true;
}

// Gives the number that goes along with an allow or deny answer. Missing parameters, a missing key
// and an empty text give 0 quietly; a malformed text gives 0 with an error line. "1,500" becomes
// 1500, because commas are skipped wherever they stand between the ends.
uint32_t Actions::parse_value(const DecisionContext* context)
{
    if (context->params == nullptr)
        return 0;
    const auto found = context->params->find("kernel_cache_ttl");
    if (found == context->params->end() || found->second.empty())
        return 0;
    const std::string& text = found->second;
    // Digits with "," between groups; the ends must be digits.
    uint64_t value = 0;
    bool good = text.front() != ',' && text.back() != ',';
    for (const char c : text) {
        if (!good)
            break;
        if (c == ',')
            continue;
        if (c < '0' || c > '9') {
            good = false;
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so value is at most 4294967295 before the next multiplication
        // and the 64-bit product cannot overflow. "4294967296" fails at its last digit, when
        // 429496729 * 10 + 6 passes the limit.
        good = value <= 0xFFFFFFFFull;
    }
    if (!good) {
        LOG4CPLUS_ERROR(admLogger(), "Failed to parse input value");
        return 0;
    }
    return static_cast<uint32_t>(value);
}

bool Actions::allow(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (sample.profile == ProfileOnPrefetch) {
        sample.ignore("ALLOW/IGNORE");
        return true;
    }
    if (!onDemand(sample)) {
        // A sample answered before (an expired cache entry, a failed scan that allowed)
        // reaches the default action again; the source must not hear a second answer.
        if (sample.isResponded()) {
            LOG4CPLUS_DEBUG(admLogger(), "Sample already answered: "
                                             << logSafe(sample.get(isUrl(sample) ? Sample::URL : Sample::FILENAME)));
            return true;
        }
        sample.allow(parse_value(context));
        sample.set(Sample::PERFORMED_ACTION, "6");
        return true;
    }
    // On demand no answer is given. Only a quarantined item is acted on, and "4" is written only
    // when its restore succeeded.
    if (sample.get(Sample::TYPE) == Sample::TypeQuarantine && _quarantine.restoreSample(&sample))
        sample.set(Sample::PERFORMED_ACTION, "4");
    return true;
}

bool Actions::deny(DecisionContext* context)
{
    Sample& sample = *context->sample;
    // Set before both tests, so prefetch and on-demand samples carry "5" too, although neither
    // gets a deny answer.
    sample.set(Sample::PERFORMED_ACTION, "5");
    if (sample.profile == ProfileOnPrefetch) {
        sample.ignore("DENY/IGNORE");
        return true;
    }
    if (!onDemand(sample))
        sample.deny(parse_value(context));
    return true;
}

bool Actions::redirect(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (!isUrl(sample))
        return true;
    constexpr auto P0 = IConfigurationManager::PROFILE_DEFAULT;
    RedirectSettings settings;
    settings.templateText = _configuration.getString(P0, Configuration::engine_url_redirection_template, false);
    settings.maxUrlSize = _configuration.getUInt64(P0, Configuration::engine_url_redirection_max_size, false);
    settings.productId = std::to_string(_configuration.getUInt64(P0, Configuration::product_id, false));
    settings.customId = std::to_string(_configuration.getUInt64(P0, Configuration::product_custom_id, false));
    settings.brandId = std::to_string(_configuration.getUInt64(P0, Configuration::product_brand_id, false));
    settings.language = _configuration.getString(P0, Configuration::product_language, false);
    const std::string address = redirectAddress(settings, sample.blockingCategory, sample.get(Sample::URL));
    LOG4CPLUS_INFO(admLogger(), "REDIRECT to:" << address);
    sample.redirect(address);
    sample.set(Sample::PERFORMED_ACTION, "5");
    return true;
}

bool Actions::ask(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (isUrl(sample)) {
        LOG4CPLUS_ERROR(admLogger(), "URL items must not be asked");
        return false;
    }
    context->postponed = true;
    LOG4CPLUS_INFO(admLogger(), "Generating event for action type " << sample.get(Sample::TYPE) << ", value "
                                                                    << logSafe(sample.get(Sample::FILENAME)) << " ask");
    NtfAskUser* question = nullptr;
    try {
        question = newSampleQuestion(sample.get(Sample::TYPE), sample);
    } catch (const std::bad_alloc&) {
        // Without a question nobody can answer: the walk goes on as if it had not asked.
        context->postponed = false;
        LOG4CPLUS_ERROR(admLogger(), "Failed to allocate memory for NtfEvent");
        return false;
    }
    // The id is read while this method still owns the question; posting or parking hands it over.
    context->askEventId = question->id;
    {
        std::lock_guard lock(_questionsMutex);
        // The flag and the map share one mutex, so a question asked while holdQuestions runs is
        // either posted or parked under its id, not lost between the two.
        if (_holdQuestions) {
            _heldQuestions.emplace(question->id, Poco::AutoPtr<NtfAskUser>(question));
            return true;
        }
    }
    Poco::NotificationCenter::defaultCenter().postNotification(question);
    return true;
}

void Actions::holdQuestions()
{
    std::lock_guard lock(_questionsMutex);
    _holdQuestions = true;
}

// An id that is not held is ignored, so releasing the same question twice posts it once.
void Actions::releaseQuestion(int32_t askEventId)
{
    Poco::AutoPtr<NtfAskUser> question;
    {
        std::lock_guard lock(_questionsMutex);
        const auto found = _heldQuestions.find(askEventId);
        if (found == _heldQuestions.end())
            return;
        question = found->second;
        _heldQuestions.erase(found);
    }
    // Poco calls the observers on this thread, so the mutex is let go first: an observer may call
    // back into ask or releaseQuestion. The local pointer keeps the question alive after its map
    // entry is erased.
    Poco::NotificationCenter::defaultCenter().postNotification(question);
}

bool Actions::add_to_report(DecisionContext* context)
{
    return postSampleEvent<NtfReport>(*context->sample);
}

bool Actions::show_to_user(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (onDemand(sample))
        return false;
    // Set before the event is made, because the event is built from the sample.
    sample.set(Sample::POPUP, "true");
    return postSampleEvent<NtfGUI>(sample);
}

bool Actions::add_exclusion(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (isUrl(sample)) {
        LOG4CPLUS_ERROR(admLogger(), "URL items must not be excluded.");
        return false;
    }
    // The two flags tell the uses of add apart: true, true here, false, false in quarantine, and
    // false, true for the backup before a disinfection.
    _quarantine.add(&sample, true, true);
    return true;
}

bool Actions::quarantine(DecisionContext* context)
{
    Sample& sample = *context->sample;
    if (isUrl(sample)) {
        LOG4CPLUS_ERROR(admLogger(), "URL items must not be quarantined.");
        return false;
    }
    // "3" is written only when add succeeded; send_to_analyze relies on it to look for the content
    // in the quarantine instead of at the path.
    if (_quarantine.add(&sample, false, false))
        sample.set(Sample::PERFORMED_ACTION, "3");
    return true;
}

} // namespace Tivor
