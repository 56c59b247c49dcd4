// Stand-in for the interception's action controller, until it is built.

#include "Tivor/Intercept/ActionController.h"

#include "Tivor/StubLog.h"

namespace Tivor::Intercept {

ActionController::ActionController(TechEngine& techEngine) : _techEngine(techEngine)
{
    logStub("action", "ActionController::ActionController");
}

ActionController::~ActionController()
{
    logStub("action", "ActionController::~ActionController");
}

} // namespace Tivor::Intercept
