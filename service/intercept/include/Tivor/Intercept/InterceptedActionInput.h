#pragma once

#include "Tivor/ErrorType.h"

#include <atomic>
#include <vector>

namespace Tivor {
using PIDVec = std::vector<int>;
}

namespace Tivor::Intercept {

class ActionController;

// A source of intercepted actions (files, processes, URLs) that posts samples to the
// action controller. Stand-in: keeps its controller, pause depth and trusted pids.
class InterceptedActionInput {
public:
    InterceptedActionInput();
    virtual ~InterceptedActionInput();
    InterceptedActionInput(const InterceptedActionInput&) = delete;
    InterceptedActionInput& operator=(const InterceptedActionInput&) = delete;

    virtual ERR_TYPE start();
    virtual void stop();
    // Holds interception back until a matching resume.
    virtual void pause();
    virtual void resume();
    void setActionController(ActionController* controller);
    // Delegate of the child-process watcher's pid-list event.
    virtual void onTrustedPidsChanged(const PIDVec& pids);

    bool isPaused() const { return _pauses.load() > 0; }

protected:
    // "<Class>" of the stand-in's log lines.
    virtual const char* className() const;

private:
    ActionController* _controller = nullptr;
    std::atomic<int> _pauses{0};
};

} // namespace Tivor::Intercept
