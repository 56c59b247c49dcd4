#pragma once

namespace Tivor {
class TechEngine;
}

namespace Tivor::Intercept {

// Takes samples from the interception inputs to their task managers. Stand-in.
class ActionController {
public:
    explicit ActionController(TechEngine& techEngine);
    ~ActionController();
    ActionController(const ActionController&) = delete;
    ActionController& operator=(const ActionController&) = delete;

private:
    TechEngine& _techEngine;
};

} // namespace Tivor::Intercept
