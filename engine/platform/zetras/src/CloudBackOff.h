// How long an engine leaves the cloud alone after an exchange failed. A cloud that is down or
// slow would otherwise hold every undecided file for the whole time-out, one after the other;
// while the pause lasts the local verdicts stand at once. Each failure in a row doubles the
// pause, up to a ceiling; an answer ends it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace Zetras {

class CloudBackOff {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds kFirstPause {15};
    static constexpr std::chrono::seconds kLongestPause {240};

    CloudBackOff();
    explicit CloudBackOff(Clock clock);

    // Whether an exchange may be tried now.
    bool mayAsk();
    void failed();
    void answered();

private:
    std::mutex lock_;
    Clock clock_;
    std::chrono::steady_clock::duration pause_ {};
    std::chrono::steady_clock::time_point until_ {};
};

} // namespace Zetras
