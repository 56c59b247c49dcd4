#pragma once

#include <Tivor/ServiceAPIHandlers/HandlerContext.h>
#include <Tivor/ServiceAPI/ServerRequest.h>

namespace Tivor::ServiceAPI {

// A handler that calls other parts of the service: it reaches them through the context the
// route table was built with, never through the process's singletons.
template <typename Args, typename Result>
class ContextRequest : public ServerRequest<Args, Result> {
public:
    explicit ContextRequest(const HandlerContext& context) : _context(context) {}

protected:
    const HandlerContext& context() const { return _context; }

private:
    const HandlerContext& _context;
};

} // namespace Tivor::ServiceAPI
