// Stand-in for the token service, until it is built.

#include "Tivor/STS/SecurityTokenService.h"

#include "Tivor/StubLog.h"

namespace Tivor::STS {

void SecurityTokenService::initialize()
{
    logStub("STS", "SecurityTokenService::initialize");
}

void SecurityTokenService::terminate()
{
    logStub("STS", "SecurityTokenService::terminate");
}

} // namespace Tivor::STS
