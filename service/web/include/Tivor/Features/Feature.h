#pragma once

#include <atomic>

namespace Tivor {

namespace Intercept {
class ActionController;
}

// A protection feature that the service initializes, starts, stops and deinitializes.
class Feature {
public:
    virtual ~Feature() = default;

    virtual bool initialize(Intercept::ActionController* controller) = 0;
    virtual bool deinitialize() = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;

    bool isInitialized() const { return _initialized; }
    bool isRunning() const { return _running; }

protected:
    // Read by other threads than the one that starts or stops the feature.
    std::atomic<bool> _initialized = false;
    std::atomic<bool> _running = false;
};

} // namespace Tivor
