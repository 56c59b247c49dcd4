/*
 * Answers an intercepted event and decides whether its file is left out of processing. allow, deny
 * and redirect mark the sample as responded and hand the verdict to the input it came from,
 * through source. filtered asks the exclusion check first and the sample's own configuration
 * second, and leaves the reason in a property.
 */
#include "Tivor/Sample/Sample.h"

#include "Tivor/Intercept/InterceptedActionInput.h"
#include "Tivor/Base/LogText.h"

#include <Poco/DateTimeFormatter.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <iomanip>
#include <ostream>
#include <sstream>

namespace Tivor {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("sample");
    return instance;
}

std::string description(const Sample& sample)
{
    // File names and URLs are anybody's: a name may hold a line break.
    std::ostringstream out;
    sample.describe(out);
    return logSafe(out.str());
}

constexpr int ProfileOnPrefetch = 5;
constexpr int VerdictAllow = 0;
constexpr int VerdictDeny = 1;

} // namespace

void Sample::describe(std::ostream& out) const
{
    const bool url = get(TYPE) == TypeUrl;
    // Built apart so that setw pads the id as a whole and hex does not stay set on out: 26 becomes
    // "0x1a".
    std::ostringstream id;
    id << "0x" << std::hex << eventId;
    out << (url ? get(PROTOCOL) : get(TYPE)) << " RECV " << Poco::DateTimeFormatter::format(receivedAt, "%H:%M:%s")
        << " RESP " << Poco::DateTimeFormatter::format(respondedAt, "%H:%M:%s") << " UID(" << std::setw(4) << uid
        << ") " << " PID(" << std::setw(4) << pid << ") " << " PROFILE(" << profile << ") "
        << " TYPE(" << std::setw(4) << get(TYPE) << ") " << " ID(" << std::setw(4) << id.str() << ") "
        << (url ? get(URL) : get(FILENAME));
}

// Only logs: no answer is posted and the sample is not marked as responded.
void Sample::ignore(const std::string& reason)
{
    LOG4CPLUS_TRACE(logger(), reason << " " << description(*this));
}

void Sample::allow(unsigned value)
{
    // Prefetch events are not held by the kernel; only process notices need an answer.
    if (profile == ProfileOnPrefetch && get(TYPE) != TypeProcess) {
        ignore("ALLOW/IGNORE");
        return;
    }
    if (source == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Cant allow sample without source.");
        return;
    }
    // Marked before posting, so the response time is already set when the description is logged.
    markResponded();
    // An unsettled file may still change, so an offered 1500 goes out as 0 and the answer holds
    // for this open only.
    source->postResponse(eventId, VerdictAllow, unsettled ? 0 : value);
    LOG4CPLUS_TRACE(logger(), " ALLOW " << description(*this));
}

void Sample::deny(unsigned value)
{
    // Unlike in allow, a process gets no exception here: on prefetch a denial is dropped for any
    // type.
    if (profile == ProfileOnPrefetch) {
        ignore("DENY/IGNORE");
        return;
    }
    if (source == nullptr) {
        LOG4CPLUS_ERROR(logger(), "Cant deny sample without source.");
        return;
    }
    markResponded();
    source->postResponse(eventId, VerdictDeny, value);
    LOG4CPLUS_TRACE(logger(), " DENY " << description(*this));
}

void Sample::redirect(const std::string& uri)
{
    // Answered even when nobody can take the answer: the decision is final.
    markResponded();
    // An input that returns false, as the base class does, ends in the same error line as a null
    // source.
    if (source == nullptr || !source->postRedirect(eventId, uri, blockingCategory))
        LOG4CPLUS_ERROR(logger(), "Cant redirect sample without source.");
    LOG4CPLUS_TRACE(logger(), " DENY " << description(*this));
}

bool Sample::filtered(const ExclusionCheck& isExcluded)
{
    if (get(TYPE) == TypeUrl)
        return false;
    const std::string path = get(FILENAME);
    // An exclusion wins: the reason is then 3 and the configuration's filter is not asked.
    if (isExcluded && isExcluded(path)) {
        LOG4CPLUS_TRACE(logger(), "File excluded from processing: " << logSafe(path));
        set(KEY_FILTER_REASON, 3);
        return true;
    }
    // A configuration never filled has no filter: nothing is filtered out.
    if (_qivConfig != nullptr && _qivConfig->isFilteredOut && _qivConfig->isFilteredOut(path, get(FILE_ID))) {
        LOG4CPLUS_TRACE(logger(), "Filtered from processing: " << logSafe(path));
        set(KEY_FILTER_REASON, 12);
        return true;
    }
    return false;
}

void Sample::setQIVConfig(const QIVTechConfig& config)
{
    if (_qivConfig == nullptr) {
        LOG4CPLUS_ERROR(logger(), "_qivConfig is nullptr");
        return;
    }
    // Assigns into the held object, so the pointer stays the same; handing a sample its own
    // configuration changes nothing.
    if (&config != _qivConfig)
        *_qivConfig = config;
}

void Sample::setQIVConfig(QIVTechConfig&& config)
{
    if (_qivConfig == nullptr) {
        LOG4CPLUS_ERROR(logger(), "_qivConfig is nullptr");
        return;
    }
    // Moving the configuration onto itself could leave its predicates in an unspecified state.
    if (&config != _qivConfig)
        *_qivConfig = std::move(config);
}

} // namespace Tivor
