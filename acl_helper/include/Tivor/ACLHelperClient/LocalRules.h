#pragma once

// What the helper may let through without asking the service: the proxy's own TLS pre-check,
// the product's own services, the local machine, and trusted processes and their descendants.

#include "Tivor/ACLChannel/IPCMessage.h"

#include <optional>
#include <string>

namespace Tivor::ACLHelper {

// The hosts of the product's own services that are always reachable: the block page's and
// the web site's (the first entry of "engine.url.product.white.list"'s default).
constexpr const char* BlockPageHost = "block.tivor.example";
constexpr const char* WebSiteHost = "www.tivor.example";

// The log line of the rule that allows the request, or nothing when the service must decide.
std::optional<std::string> localDecision(const ACLRequest& request, const ACLWorkerSettings& settings);

} // namespace Tivor::ACLHelper
