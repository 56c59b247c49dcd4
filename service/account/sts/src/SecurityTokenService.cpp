/*
 * A thin facade that forwards to SecurityTokenServiceImpl and stays usable without one: an object
 * made with NoImplementation then answers STS_Failure to commands and 0 to getState, and ignores
 * initialize and terminate.
 */
#include "Tivor/STS/SecurityTokenService.h"

#include "SecurityTokenServiceImpl.h"

#include "Tivor/Account/ZaZodizozSOAP.h"

#include <Tivor/Configuration/ConfigurationManager.h>

namespace Tivor::STS {

// Wraps the reference in an accessor so that both public constructors feed the implementation the
// same way; the lambda keeps a reference, not a copy, of the account client.
SecurityTokenService::SecurityTokenService(
    Configuration::IConfigurationManager& configuration, ZaZodizoz::ZaZodizozSOAP& account, ContextFactory tlsContext)
    : _impl(std::make_unique<SecurityTokenServiceImpl>(
        configuration, [&account]() -> ZaZodizoz::ZaZodizozSOAP& { return account; }, std::move(tlsContext)))
{ }

SecurityTokenService::SecurityTokenService(
    Configuration::IConfigurationManager& configuration, AccountAccessor account, ContextFactory tlsContext)
    : _impl(std::make_unique<SecurityTokenServiceImpl>(configuration, std::move(account), std::move(tlsContext)))
{ }

SecurityTokenService::SecurityTokenService(NoImplementation)
{ }

SecurityTokenService::~SecurityTokenService() = default;

void SecurityTokenService::initialize()
{
    if (_impl) {
        _impl->initialize();
    }
}

void SecurityTokenService::terminate()
{
    if (_impl) {
        _impl->terminate();
    }
}

STS_Error SecurityTokenService::Login(const std::string& password)
{
    return _impl ? _impl->Login(password) : STS_Failure;
}

STS_Error SecurityTokenService::RefreshToken()
{
    return _impl ? _impl->RefreshToken() : STS_Failure;
}

unsigned SecurityTokenService::getState() const
{
    // Without an implementation the state is 0, LoginNeeded.
    return _impl ? _impl->getState() : 0;
}

} // namespace Tivor::STS
