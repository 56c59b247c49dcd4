#pragma once

#include <Tivor/ServiceAPIClient/IConnectionStateListener.h>

#include <functional>

namespace Tivor::Gui {

class Configuration;
class DiagnosticHandler;
class ProductTypeHandler;

// What the issue handlers ask: the service connection's state, the configuration and
// diagnostic back-ends and the product's display name. Any of them may be absent.
struct IssueSources {
    std::function<ServiceAPI::ConnectionState()> connectionState;
    Configuration* configuration = nullptr;
    DiagnosticHandler* diagnostics = nullptr;
    ProductTypeHandler* productType = nullptr;

    ServiceAPI::ConnectionState state() const
    {
        return connectionState ? connectionState() : ServiceAPI::STATE_NOT_STARTED;
    }
};

} // namespace Tivor::Gui
