#pragma once

#include <Poco/Net/Context.h>

#include <string>

namespace Tivor::Tls {

// A new client-use TLS context that verifies the server's chain and host name against
// Debian's CA store plus the certificates of every "*.pem" file in caFolder (the service's
// is <data>/etc/ca/), in name order. That folder is trusted only when it is owned by root
// and writable by nobody else. Each session builds its own; a context that cannot be built
// throws (Poco exceptions).
Poco::Net::Context::Ptr createClientContext(const std::string& caFolder);

} // namespace Tivor::Tls
