// Stand-in for the engine that chooses a sample's technologies, until it is built.

#include "Tivor/TechEngine.h"

#include "Tivor/StubLog.h"

namespace Tivor {

TechEngine::TechEngine(ActionDecisionManager* decisionManager) : _decisionManager(decisionManager)
{
    logStub("tech", "TechEngine::TechEngine");
}

TechEngine::~TechEngine()
{
    logStub("tech", "TechEngine::~TechEngine");
}

} // namespace Tivor
