#pragma once

#include <Poco/Any.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>

#include <map>
#include <string>
#include <vector>

namespace xercesc_3_2 {
class DOMNode;
}

namespace Tivor::SOAP {

// One SOAP 1.1 call over a session the caller made and configured (host, TLS, proxy): the
// envelope is built from the arguments named in argNames, posted, and the reply's result
// element is flattened into a map of element names (prefix as written) to texts.
// Logs to "my_account". One object per call, used by one thread.
class SOAPRequest {
public:
    using Arguments = std::map<std::string, Poco::Any>;
    using Reply = std::map<std::string, Poco::Any>;

    SOAPRequest(Poco::Net::HTTPClientSession& session, const std::string& path, const std::string& soapAction,
        const std::string& actionName, const std::string& inputName, const std::string& xmlNamespace,
        const std::vector<std::string>& argNames);

    // True when a reply came and, when it had a body, was parsed into reply; status holds
    // the HTTP status. An empty body leaves reply as it was.
    bool send(const Arguments& arguments, Reply& reply, int& status);

    // The request envelope of the given arguments.
    std::string buildXML(const Arguments& arguments) const;
    // The result element's children; throws on a reply of another shape.
    static Reply parseResponse(const std::string& body);

private:
    static const xercesc_3_2::DOMNode* findChild(const xercesc_3_2::DOMNode* element, const std::string& name);
    static const xercesc_3_2::DOMNode* getFirstNode(const xercesc_3_2::DOMNode* element);

    Poco::Net::HTTPClientSession& _session;
    Poco::Net::HTTPRequest _request;
    std::string _actionName;
    std::string _inputName;
    std::string _namespace;
    std::vector<std::string> _argNames;
};

} // namespace Tivor::SOAP
