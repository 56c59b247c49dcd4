/*
 * Collects the answers given to intercepted events and tracks which events are under analysis. The
 * postResponse overloads and postRedirect all end in record, which stamps the order of arrival and
 * wakes waitFor; the analysis counts live under the same mutex but wake nobody.
 */
#include "RecordingInput.h"

#include "Tivor/Sample/Sample.h"

namespace Tivor::Testing {

RecordingInput::RecordingInput() : InterceptedActionInput(Configuration::ConfigurationManager::instance()) {}

void RecordingInput::postResponse(int eventId, int verdict, unsigned value)
{
    record({eventId, verdict, value, {}, std::chrono::steady_clock::now()});
}

void RecordingInput::postResponse(int eventId, int verdict, const std::string& uri)
{
    record({eventId, verdict, 0, uri, std::chrono::steady_clock::now()});
}

bool RecordingInput::postRedirect(int eventId, const std::string& uri, uint16_t /*blockingCategory*/)
{
    // Recorded as verdict 1 with value 0 and the address; the blocking category is not kept.
    postResponse(eventId, 1, uri);
    return true;
}

void RecordingInput::analysing(const Sample& sample, bool inEngine)
{
    std::lock_guard lock(_mutex);
    // Counted per event id: told in twice and out once leaves 1, so the id is still listed until
    // the second out.
    int& count = _analysing[sample.eventId];
    count += inEngine ? 1 : -1;
    if (count == 0)
        _analysing.erase(sample.eventId);
}

std::set<int> RecordingInput::analysingNow() const
{
    std::lock_guard lock(_mutex);
    std::set<int> ids;
    for (const auto& [id, count] : _analysing)
        ids.insert(id);
    return ids;
}

void RecordingInput::record(Answer answer)
{
    {
        std::lock_guard lock(_mutex);
        _answers.push_back(std::move(answer));
    }
    _changed.notify_all();
}

std::vector<RecordingInput::Answer> RecordingInput::answers() const
{
    std::lock_guard lock(_mutex);
    return _answers;
}

bool RecordingInput::waitFor(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _answers.size() >= count; });
}

} // namespace Tivor::Testing
