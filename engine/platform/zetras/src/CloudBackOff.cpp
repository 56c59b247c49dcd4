/*
 * Keeps the length of the pause and its end under one lock; a zero length means no failure since
 * the last answer, and the end time is then ignored.
 */
#include "CloudBackOff.h"

#include <algorithm>

namespace Zetras {

CloudBackOff::CloudBackOff() : CloudBackOff(&std::chrono::steady_clock::now) {}

CloudBackOff::CloudBackOff(Clock clock) : clock_(std::move(clock)) {}

bool CloudBackOff::mayAsk()
{
    std::lock_guard<std::mutex> guard(lock_);
    // The end itself counts as over: a failure at 0 allows asking again at exactly 15 seconds.
    return pause_ == std::chrono::steady_clock::duration::zero() || clock_() >= until_;
}

void CloudBackOff::failed()
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::chrono::steady_clock::duration first = kFirstPause;
    const std::chrono::steady_clock::duration longest = kLongestPause;
    pause_ = pause_ == std::chrono::steady_clock::duration::zero() ? first : std::min(pause_ * 2, longest);
    until_ = clock_() + pause_;
}

void CloudBackOff::answered()
{
    std::lock_guard<std::mutex> guard(lock_);
    pause_ = std::chrono::steady_clock::duration::zero();
}

} // namespace Zetras
