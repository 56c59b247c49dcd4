#pragma once

#include "Tivor/Intercept/InterceptedActionInput.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tivor::Testing {

// An interception input that records every answer, from any thread; it can redirect, as the
// web proxy's channel does.
class RecordingInput : public Intercept::InterceptedActionInput {
public:
    struct Answer {
        int eventId;
        int verdict;
        unsigned value;
        std::string uri;
        std::chrono::steady_clock::time_point at;

        bool operator==(const Answer& other) const
        {
            return eventId == other.eventId && verdict == other.verdict && value == other.value && uri == other.uri;
        }
    };

    // Follows the process's configuration, as the service's inputs do.
    RecordingInput();

    int init() override { return 0; }
    int start() override { return 0; }
    void stop() override {}
    void setTrustedPids(const PIDVec&) override {}
    void postResponse(int eventId, int verdict, unsigned value) override;
    void postResponse(int eventId, int verdict, const std::string& uri);
    bool postRedirect(int eventId, const std::string& uri, uint16_t blockingCategory) override;
    void analysing(const Sample& sample, bool inEngine) override;

    std::vector<Answer> answers() const;
    // Waits until at least count answers came; false when the time runs out.
    bool waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The ids told as being analysed (in the engine or held back in their owner's line), and
    // not told out again.
    std::set<int> analysingNow() const;

private:
    void record(Answer answer);

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<Answer> _answers;
    std::map<int, int> _analysing;
};

} // namespace Tivor::Testing
