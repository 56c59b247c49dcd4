#include "Tivor/Account/ZaZodizozSOAP.h"

#include "ZaZodizozSOAPImpl.h"

#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/Util/SystemInfo.h>

#include <Poco/SingletonHolder.h>

namespace Tivor::ZaZodizoz {

namespace {

struct ProcessClient : ZaZodizozSOAP {
    ProcessClient()
        : ZaZodizozSOAP(Configuration::ConfigurationManager::instance(), &Util::SystemInfo::getMuid)
    { }
};

} // namespace

ZaZodizozSOAP& ZaZodizozSOAP::instance()
{
    // Statics go in the reverse order of their making: the configuration's is made first so
    // that the client, which unsubscribes from it, goes before it.
    Configuration::ConfigurationManager::instance();
    static Poco::SingletonHolder<ProcessClient> holder;
    return *holder.get();
}

ZaZodizozSOAP::ZaZodizozSOAP() = default;

ZaZodizozSOAP::ZaZodizozSOAP(
    Configuration::ConfigurationManager& configuration, MuidProvider muid, ContextFactory tlsContext)
    : _impl(std::make_unique<ZaZodizozSOAPImpl>(*this, configuration, std::move(muid), std::move(tlsContext)))
{ }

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
