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

int SecurityTokenService::RefreshToken()
{
    logStub("STS", "SecurityTokenService::RefreshToken");
    return 4;
}

int SecurityTokenService::getState()
{
    return 0;
}

} // namespace Tivor::STS
