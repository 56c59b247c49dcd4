#pragma once

#include <Poco/Net/Context.h>

#include <functional>
#include <memory>
#include <string>

namespace Tivor::Configuration {
class IConfigurationManager;
}

namespace Tivor::ZaZodizoz {
class ZaZodizozSOAP;
}

namespace Tivor::STS {

// Result of Login, RefreshToken and of every command of the token service's thread.
enum STS_Error : unsigned {
    STS_Accepted = 0, // the request runs now, or one already runs
    STS_LoginNeeded = 1, // no refresh without a login
    STS_NoAccount = 2, // the account client knows no account e-mail
    STS_NoPassword = 3, // no password given and none remembered
    STS_Failure = 4, // no implementation, or the command was not delivered
};

class SecurityTokenServiceImpl;

// The token service: obtains and renews the account's OAuth 2.0 access token on a thread of
// its own, stores the tokens in the (enciphered) configuration and posts
// NtfSTSRequestComplete at the end of every login or refresh.
class SecurityTokenService {
public:
    using ContextFactory = std::function<Poco::Net::Context::Ptr()>;
    using AccountAccessor = std::function<ZaZodizoz::ZaZodizozSOAP&()>;

    // The configuration and the account client must outlive it.
    SecurityTokenService(Configuration::IConfigurationManager& configuration, ZaZodizoz::ZaZodizozSOAP& account,
        ContextFactory tlsContext);
    // The account client is asked for when first needed: it reads its state from the
    // configuration when it is made, which must not come before the configuration is loaded.
    SecurityTokenService(Configuration::IConfigurationManager& configuration, AccountAccessor account,
        ContextFactory tlsContext);
    // terminate must have been called before.
    virtual ~SecurityTokenService();
    SecurityTokenService(const SecurityTokenService&) = delete;
    SecurityTokenService& operator=(const SecurityTokenService&) = delete;

    void initialize();
    void terminate();

    // Starts a login with the password, or with the remembered one when it is empty.
    virtual STS_Error Login(const std::string& password);
    // Starts a renewal of the access token.
    virtual STS_Error RefreshToken();
    // 0 LoginNeeded, 1 RefreshNeeded, 2 RequestInProgres, 3 ValidToken.
    virtual unsigned getState() const;

protected:
    // A facade without implementation, for test doubles.
    struct NoImplementation { };
    explicit SecurityTokenService(NoImplementation);

private:
    std::unique_ptr<SecurityTokenServiceImpl> _impl;
};

} // namespace Tivor::STS
