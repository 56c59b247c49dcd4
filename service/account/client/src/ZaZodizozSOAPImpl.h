#pragma once

#include "Tivor/Account/SOAPRequest.h"
#include "Tivor/Account/ZaZodizozSOAP.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor::ZaZodizoz {

// The account client's work: argument filling, the request digest, one SOAPRequest per call
// over a fresh session, and the account state kept in the configuration.
//
// Locks: the request lock serialises the calls to the web service; the state lock (recursive,
// also taken by onConfigChanged while an operation stores the identifier) guards the state;
// the password lock is held only while the password is copied, never while another is taken.
class ZaZodizozSOAPImpl {
public:
    enum requestType { GetZaZodizoz = 2, GetLoginUser = 3 };

    ZaZodizozSOAPImpl(ZaZodizozSOAP& loginEvent, Configuration::ConfigurationManager& configuration,
        ZaZodizozSOAP::MuidProvider muid, ZaZodizozSOAP::ContextFactory tlsContext);
    ~ZaZodizozSOAPImpl();
    ZaZodizozSOAPImpl(const ZaZodizozSOAPImpl&) = delete;
    ZaZodizozSOAPImpl& operator=(const ZaZodizozSOAPImpl&) = delete;

    void onConfigChanged(const void* sender, const std::string& key);

    ZaZodizozError getZaZodizoz();
    ZaZodizozError getLoginUser(const std::string& password);
    bool getCredentials(std::string& userName, std::string& password);
    void setPassword(const std::string& password);

private:
    ZaZodizozError _getLoginUserRequest(const std::string& password);
    // Fills the arguments, posts them and reads the reply.
    ZaZodizozError _call(requestType type, SOAP::SOAPRequest::Arguments arguments);
    bool _fillRequestArguments(const std::vector<std::string>& argNames, SOAP::SOAPRequest::Arguments& arguments);
    ZaZodizozError _postSOAPRequest(
        requestType type, const SOAP::SOAPRequest::Arguments& arguments, SOAP::SOAPRequest::Reply& reply);
    void _handleSOAPResponse(requestType type, const SOAP::SOAPRequest::Reply& reply, ZaZodizozError& result);
    std::string _generateDigest(const SOAP::SOAPRequest::Arguments& arguments);
    bool _configText(const std::string& key, std::string& text);
    void _clearRefreshRequired();

    unsigned _state = ZaZodizozState_Undefined;
    std::string _password;
    std::recursive_mutex _stateLock;
    std::mutex _requestLock;
    std::mutex _passwordLock;
    ZaZodizozSOAP& _loginEvent;
    Configuration::ConfigurationManager& _configuration;
    ZaZodizozSOAP::MuidProvider _muid;
    ZaZodizozSOAP::ContextFactory _tlsContext;
};

} // namespace Tivor::ZaZodizoz
