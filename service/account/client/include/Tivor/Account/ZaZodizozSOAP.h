#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/Net/Context.h>

#include <functional>
#include <memory>
#include <string>

namespace Tivor::Configuration {
class ConfigurationManager;
}

namespace Tivor::ZaZodizoz {

// The account state, stored in "product.zazodizoz.state". Sign-in needs Valid or UserConfirmed.
enum ZaZodizozState : unsigned {
    ZaZodizozState_Undefined = 0,
    ZaZodizozState_Reserved = 1,
    ZaZodizozState_Valid = 2,
    ZaZodizozState_UserConfirmed = 3,
};

// The result of every operation. Type 0 success, 1 local failure (code 52 unusable reply,
// 54 empty result, 55 call failed, 56 arguments missing, 57 sign-in refused in this state),
// 2 HTTP error (code = status), 3 result code refused by the service (errorMessage = its
// help URL), 5 no request made.
struct ZaZodizozError {
    int errorType = 5;
    int errorCode = -1;
    std::string errorMessage;
};

class ZaZodizozSOAPImpl;

// The account web-service client. The event is the login event: after a successful
// sign-in, when "sts.login.required" is true, subscribers receive the account password.
class ZaZodizozSOAP : public Poco::BasicEvent<const std::string> {
public:
    using MuidProvider = std::function<std::string()>;
    using ContextFactory = std::function<Poco::Net::Context::Ptr()>;

    // The process's client, built by the service's composition root on first use.
    static ZaZodizozSOAP& instance();

    // A client of its own, for tools and tests; the configuration must outlive it. HTTPS
    // sessions take their TLS context from tlsContext (the data folder's when empty).
    ZaZodizozSOAP(
        Configuration::ConfigurationManager& configuration, MuidProvider muid, ContextFactory tlsContext = {});
    ~ZaZodizozSOAP();
    ZaZodizozSOAP(const ZaZodizozSOAP&) = delete;
    ZaZodizozSOAP& operator=(const ZaZodizozSOAP&) = delete;

    // "GetZaZodizoz": fetches the account record.
    virtual ZaZodizozError getZaZodizoz();
    // "GetLoginUser": signs the user in with the password.
    virtual ZaZodizozError getLoginUser(const std::string& password);
    // The account e-mail and the remembered password; false when no e-mail is known.
    virtual bool getCredentials(std::string& userName, std::string& password);
    // Remembers the password, or forgets it when empty. Memory only.
    virtual void setPassword(const std::string& password);

protected:
    // A facade without implementation, for test doubles.
    ZaZodizozSOAP();

private:
    std::unique_ptr<ZaZodizozSOAPImpl> _impl;
};

} // namespace Tivor::ZaZodizoz
