#pragma once

namespace Tivor::Intercept {

// What the engine daemon's supervisor needs of an interception input: hold interception
// back while no engine can analyse what it would hold, and let it go again.
class InputHold {
public:
    virtual ~InputHold() = default;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

} // namespace Tivor::Intercept
