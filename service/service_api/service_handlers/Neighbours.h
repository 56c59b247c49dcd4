#pragma once

#include <Tivor/Configuration/IConfigurationManager.h>

#include <cstdint>
#include <string>

namespace Tivor {
class AutoDiagnostics;
}

namespace Tivor::ServiceAPI {

// Resumes a decision that waits for the user's answer to a suspicious item.
class IDecisionResume {
public:
    virtual ~IDecisionResume() = default;
    virtual void processPostponedSample(uint32_t eventId, const std::string& actionId) = 0;
};

// The managers of other parts of the service that the request handlers call. Each is the
// process's own unless another was put in its place (tests do, before the server starts);
// null puts the process's own back.
namespace Neighbours {

Configuration::IConfigurationManager& configuration();
void setConfiguration(Configuration::IConfigurationManager* manager);

AutoDiagnostics& autoDiagnostics();
void setAutoDiagnostics(AutoDiagnostics* diagnostics);

// By default the decision manager that the service gave the scan manager at start-up.
IDecisionResume& decisionResume();
void setDecisionResume(IDecisionResume* resume);

} // namespace Neighbours

} // namespace Tivor::ServiceAPI
