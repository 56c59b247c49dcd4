/*
 * Answers an ACL request on the spot where a fixed rule allows it, so the service need not be
 * asked. The rules run in order: the TLS pre-check, own services, localhost, the trusted pid, then
 * its trusted ancestors. The first match returns the line to log, which also stands for "allow";
 * nullopt means that no rule applied.
 */
#include "Tivor/ACLHelperClient/LocalRules.h"

#include "Tivor/ACLHelperClient/SquidProtocol.h"
#include "Tivor/Base/LogText.h"

#include <array>
#include <string_view>

namespace Tivor::ACLHelper {

namespace {

// A prefix counts only where the host name ends with it: "http://<host>.evil.example/"
// must not pass as the product's host.
bool startsWithHost(std::string_view uri, std::string_view prefix)
{
    if (!uri.starts_with(prefix))
        return false;
    // The size test must come before the index below, which would otherwise read past the end. A
    // prefix ending in a slash has already closed the host name.
    if (prefix.ends_with('/') || uri.size() == prefix.size())
        return true;
    const char next = uri[prefix.size()];
    return next == '/' || next == ':' || next == '?';
}

const std::array<std::string, 2>& ownServices()
{
    // Built once on the first call, so callers may keep references to the entries.
    static const std::array<std::string, 2> prefixes = {std::string("http://") + BlockPageHost,
                                                        std::string("http://") + WebSiteHost + "/"};
    return prefixes;
}

bool isLocalhost(std::string_view uri)
{
    for (const std::string_view host : {std::string_view("127.0.0.1"), std::string_view("::1")}) {
        if (startsWithHost(uri, host))
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> localDecision(const ACLRequest& request, const ACLWorkerSettings& settings)
{
    const std::string description = describe(request);
    // Tested first, so a pre-check gets this line even when its target is localhost or its process
    // is trusted.
    if (request.protocol == ACLRequest::HTTPS && request.aclTag == HttpAclTag)
        return "SSL Request " + description + " skipped because it doesnt have SSL info yet, ignore this.";
    if (request.protocol == ACLRequest::HTTP) {
        for (const std::string& prefix : ownServices()) {
            if (startsWithHost(request.uri, prefix))
                return "Request " + description + " processed locally, own services \"" + prefix + "\" is trusted.";
        }
    }
    if (isLocalhost(request.uri))
        return "Allowing request to localhost from process \"" + logSafe(request.processName) + "\" (" + description +
               ")";
    // A pid of -1 means no process was found, so it must not match even a whitelist that contains
    // -1.
    if (request.pid != -1 && settings.pidWhitelist.count(request.pid) != 0)
        return "Request " + description + " processed locally, pid " + std::to_string(request.pid) + " is trusted.";
    // The set iterates in ascending order, so the lowest trusted ancestor pid is the one named.
    for (const int32_t parent : request.parentPids) {
        if (settings.pidWhitelist.count(parent) != 0)
            return "Request " + description + " processed locally, pid " + std::to_string(parent) +
                   " (parent) is trusted.";
    }
    return std::nullopt;
}

} // namespace Tivor::ACLHelper
