/*
 * Forwards the account calls to a ZaZodizozSOAPImpl, which also gets a reference to this object to
 * raise the login notification on it. A default-constructed object has no implementation: its
 * requests return error type 1 with code -1, getCredentials returns false and setPassword does
 * nothing.
 */
#include "Tivor/Account/ZaZodizozSOAP.h"

#include "ZaZodizozSOAPImpl.h"

#include <Tivor/Configuration/ConfigurationManager.h>

namespace Tivor::ZaZodizoz {

ZaZodizozSOAP::ZaZodizozSOAP() = default;

ZaZodizozSOAP::ZaZodizozSOAP(
    Configuration::ConfigurationManager& configuration, MuidProvider muid, ContextFactory tlsContext)
    : _impl(std::make_unique<ZaZodizozSOAPImpl>(*this, configuration, std::move(muid), std::move(tlsContext)))
{ }

// Defaulted here, where the implementation's full type is known.
ZaZodizozSOAP::~ZaZodizozSOAP() = default;

ZaZodizozError ZaZodizozSOAP::getZaZodizoz()
{
    if (!_impl) {
        return ZaZodizozError {1, -1, {}};
    }
    return _impl->getZaZodizoz();
}

ZaZodizozError ZaZodizozSOAP::getLoginUser(const std::string& password)
{
    if (!_impl) {
        return ZaZodizozError {1, -1, {}};
    }
    return _impl->getLoginUser(password);
}

bool ZaZodizozSOAP::getCredentials(std::string& userName, std::string& password)
{
    return _impl && _impl->getCredentials(userName, password);
}

void ZaZodizozSOAP::setPassword(const std::string& password)
{
    if (_impl) {
        _impl->setPassword(password);
    }
}

} // namespace Tivor::ZaZodizoz
