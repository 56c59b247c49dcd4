#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Cache": the verdict cache's maintenance, carried out by the cache's own worker.

class ClearCacheRequest final : public ContextRequest<MsgArgsNone, MsgArgsCacheSize> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsCacheSize* doProcessing(std::string& error) override;
};

// A cache that is not active leaves the result without its sequence number, which then
// cannot be encoded: the client gets "failed to serialize result".
class DumpCacheRequest final : public ContextRequest<MsgArgsNone, MsgArgsQivProxyContent> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsQivProxyContent* doProcessing(std::string& error) override;
};

} // namespace Tivor::ServiceAPI
