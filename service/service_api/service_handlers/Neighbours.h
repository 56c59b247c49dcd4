#pragma once

#include <Tivor/Configuration/IConfigurationManager.h>

namespace Tivor {
class AutoDiagnostics;
}

namespace Tivor::ServiceAPI {

// The managers of other parts of the service that the request handlers call. Each is the
// process's own unless another was put in its place (tests do, before the server starts);
// null puts the process's own back.
namespace Neighbours {

Configuration::IConfigurationManager& configuration();
void setConfiguration(Configuration::IConfigurationManager* manager);

AutoDiagnostics& autoDiagnostics();
void setAutoDiagnostics(AutoDiagnostics* diagnostics);

} // namespace Neighbours

} // namespace Tivor::ServiceAPI
