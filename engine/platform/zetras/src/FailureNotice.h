// The cloud's failures as the engine reports them: a scan of many files with the cloud down
// must not write one line per file, so a failure is written at most once a minute, with the
// count of those kept quiet since the last line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace Zetras {

class FailureNotice {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sink = std::function<void(const std::string&)>;

    FailureNotice();
    FailureNotice(Clock clock, Sink sink);

    void failed(const std::string& what);

private:
    std::mutex lock_;
    Clock clock_;
    Sink sink_;
    bool written_ = false;
    std::chrono::steady_clock::time_point last_ {};
    std::uint64_t quiet_ = 0;
};

} // namespace Zetras
