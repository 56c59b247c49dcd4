#pragma once

#include <Poco/SingletonHolder.h>

#include <atomic>

namespace Tivor {

// Supervisor of the advanced-security engine daemon. Stand-in.
class XevdManager {
public:
    static XevdManager& instance();

    void start();
    // Does nothing when never started.
    void stop();

private:
    friend class Poco::SingletonHolder<XevdManager>;
    XevdManager() = default;

    std::atomic<bool> _running{false};
};

} // namespace Tivor
