/*
 * Decides under the lock whether a failure becomes a line or is only counted, then hands the line
 * to the sink.
 */
#include "FailureNotice.h"

#include <cstdio>

namespace Zetras {
namespace {

constexpr std::chrono::minutes kInterval {1};

void toStandardError(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

FailureNotice::FailureNotice() : FailureNotice(&std::chrono::steady_clock::now, &toStandardError) {}

FailureNotice::FailureNotice(Clock clock, Sink sink) : clock_(std::move(clock)), sink_(std::move(sink)) {}

void FailureNotice::failed(const std::string& what)
{
    std::string line;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto now = clock_();
        // The flag lets the first failure through whatever the clock reads.
        if (written_ && now - last_ < kInterval) {
            ++quiet_;
            return;
        }
        line = "libZetras: cloud file query failed (" + what + "); local verdicts stand";
        if (quiet_ != 0)
            line += "; " + std::to_string(quiet_) + " more failure(s) since the last report";
        written_ = true;
        last_ = now;
        quiet_ = 0;
    }
    // Runs after the lock is dropped, so a slow sink does not hold up other threads reporting
    // failures.
    sink_(line);
}

} // namespace Zetras
