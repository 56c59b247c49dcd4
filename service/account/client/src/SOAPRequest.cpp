/*
 * Posts one SOAP action over an HTTP session supplied by the caller and flattens the reply into
 * name/value pairs. The constructor prepares the request headers; send builds the envelope, writes
 * it, reads the whole body and hands it to parseResponse, which walks down the DOM to the result
 * element. The node helpers report missing structure by throwing std::runtime_error, and send
 * turns exceptions into a false return. The session is borrowed, so it has to outlive the request
 * object.
 */
#include "Tivor/Account/SOAPRequest.h"

#include <Tivor/Base/LogText.h>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timespan.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <initializer_list>
#include <istream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace Tivor::SOAP {

namespace {

using namespace xercesc;

// The slots are taken in order: namespace, action, input, argument elements, input, action. The
// last two close the elements the earlier ones opened, so the order of the values in buildXML has
// to mirror this.
const char* const SoapXmlTemplate
    = "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:action_namespace=\"%s\">\n"
      "   <soapenv:Header/>\n"
      "   <soapenv:Body>\n"
      "      <action_namespace:%s>\n"
      "         <action_namespace:%s>\n"
      "         %s\n"
      "         </action_namespace:%s>\n"
      "      </action_namespace:%s>\n"
      "   </soapenv:Body>\n"
      "</soapenv:Envelope>";

const char* const SoapXmlArgumentTemplate = "<action_namespace:%s>%s</action_namespace:%s>";

constexpr int ReceiveTimeoutSeconds = 30;

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("my_account");
}

// Each "%s" of the template in turn takes the next value.
std::string fill(const std::string& pattern, std::initializer_list<std::string> values)
{
    std::string result;
    auto value = values.begin();
    std::size_t from = 0;
    // The search runs over the pattern and not over the result, so a "%s" inside an inserted value
    // stays plain text: "[%s]" filled with "a%s" gives "[a%s]".
    for (std::size_t at = pattern.find("%s"); at != std::string::npos; at = pattern.find("%s", from)) {
        result.append(pattern, from, at - from);
        // With fewer values than slots the leftover slots become empty text; surplus values are
        // ignored.
        if (value != values.end()) {
            result += *value++;
        }
        from = at + 2;
    }
    result.append(pattern, from, std::string::npos);
    return result;
}

// Each input character is handled once, so the ampersand that starts a replacement is not escaped
// a second time.
std::string escapeXml(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '\'':
            result += "&apos;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string toUtf8(const XMLCh* text)
{
    if (text == nullptr) {
        return {};
    }
    TranscodeToStr utf8(text, "UTF-8");
    // Copies the bytes out, because the buffer belongs to utf8 and goes away with it on return.
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

// Initialise and terminate nest, so each use brackets its own.
struct XmlLibrary {
    XmlLibrary() { XMLPlatformUtils::Initialize(); }
    ~XmlLibrary() { XMLPlatformUtils::Terminate(); }
    XmlLibrary(const XmlLibrary&) = delete;
    XmlLibrary& operator=(const XmlLibrary&) = delete;
};

} // namespace

SOAPRequest::SOAPRequest(Poco::Net::HTTPClientSession& session, const std::string& path, const std::string& soapAction,
    const std::string& actionName, const std::string& inputName, const std::string& xmlNamespace,
    const std::vector<std::string>& argNames)
    : _session(session)
    , _request(Poco::Net::HTTPRequest::HTTP_POST, path, Poco::Net::HTTPMessage::HTTP_1_0)
    , _actionName(actionName)
    , _inputName(inputName)
    , _namespace(xmlNamespace)
    , _argNames(argNames)
{
    _request.setContentType("text/xml; charset=UTF-8");
    _request.set("SOAPAction", soapAction);
    // HTTP 1.0 closes the connection after a reply by default, so keep-alive has to be requested
    // explicitly.
    _request.setKeepAlive(true);
    // The session writes its own keep-alive choice into the request.
    _session.setKeepAlive(true);
}

// Elements follow the order of _argNames. A listed name without an argument is skipped, and an
// argument whose name is not listed is not sent. Values must hold std::string: AnyCast throws a
// Poco exception otherwise, which send catches.
std::string SOAPRequest::buildXML(const Arguments& arguments) const
{
    std::string elements;
    for (const std::string& name : _argNames) {
        const auto found = arguments.find(name);
        if (found == arguments.end()) {
            continue;
        }
        const std::string value = Poco::AnyCast<std::string>(found->second);
        elements += fill(SoapXmlArgumentTemplate, {name, escapeXml(value), name});
    }
    return fill(SoapXmlTemplate, {_namespace, _actionName, _inputName, elements, _inputName, _actionName});
}

// True means that the exchange completed, whatever the HTTP status, so the caller has to check
// status as well. An empty body also returns true and leaves reply untouched. The status is stored
// before parsing, so it may be set even when the result is false.
bool SOAPRequest::send(const Arguments& arguments, Reply& reply, int& status)
{
    try {
        const std::string envelope = buildXML(arguments);
        // The envelope of a login carries the account password.
        LOG4CPLUS_DEBUG(logger(), "Sending SOAP action");
        // Counts the bytes of the encoded envelope and has to be set before sendRequest, which
        // writes the headers.
        _request.setContentLength(static_cast<std::streamsize>(envelope.size()));
        _session.sendRequest(_request) << envelope;
        // sendRequest connects the session when needed, so the timeout is set afterwards, on the
        // socket that carries this exchange. It limits each wait for data, not the reply as a
        // whole.
        _session.socket().setReceiveTimeout(Poco::Timespan(ReceiveTimeoutSeconds, 0));
        Poco::Net::HTTPResponse response;
        std::istream& in = _session.receiveResponse(response);
        const std::string body(std::istreambuf_iterator<char>(in), {});
        status = static_cast<int>(response.getStatus());
        if (body.empty()) {
            return true;
        }
        LOG4CPLUS_DEBUG(logger(), "SOAP response\n" << logSafe(body));
        reply = parseResponse(body);
        return true;
    } catch (const Poco::Exception& e) {
        LOG4CPLUS_ERROR(
            logger(), "An error occurred while getting info from server. " << e.name() << "/" << e.message());
    } catch (const std::runtime_error&) {
        LOG4CPLUS_ERROR(logger(), "Failed to parse XML SOAP response");
    } catch (...) {
        LOG4CPLUS_ERROR(logger(), "Exception while sending SOAP action");
    }
    return false;
}

// Expects an envelope, its "s:Body", a response element and a result element, whose children
// become the entries: a child ReturnCode with the text 101 gives reply["ReturnCode"] = "101". If a
// name occurs twice, the later value wins.
SOAPRequest::Reply SOAPRequest::parseResponse(const std::string& body)
{
    // Declared outside the try block so that the parser and the source are destroyed before the
    // library is terminated.
    XmlLibrary library;
    Reply reply;
    // The library's exceptions live in its memory, which is gone once the library is shut
    // down at the end of this scope: none of them may leave it.
    try {
        XercesDOMParser parser;
        // A reply from the network names no file or entity this machine should open.
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        // Entity reference nodes would count as children in the single-child check below.
        parser.setCreateEntityReferenceNodes(false);
        // The source reads body in place, so body has to stay alive until parse returns.
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(body.data()), body.size(), "SoapResponse");
        parser.parse(source);
        // No error handler is installed, so malformed markup is detected through this count.
        if (parser.getErrorCount() != 0) {
            throw std::runtime_error("malformed reply");
        }
        const DOMDocument* document = parser.getDocument();
        const DOMNode* envelope = document != nullptr ? document->getDocumentElement() : nullptr;
        // Read from the inside out: the body, its first node, then the first node of that.
        // findChild returns null when there is no body, and getFirstNode turns that into an
        // exception, so result is not null here.
        const DOMNode* result = getFirstNode(getFirstNode(findChild(envelope, "s:Body")));
        for (const DOMNode* child = result->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            // Skips empty elements as well as text nodes between the elements.
            if (!child->hasChildNodes()) {
                continue;
            }
            const std::string text = toUtf8(child->getTextContent());
            // An element with several child nodes is logged and left out, while the rest of the
            // reply is still read.
            if (child->getChildNodes()->getLength() != 1) {
                LOG4CPLUS_ERROR(logger(), "Unknown schema, don't know how to parse");
                continue;
            }
            if (!text.empty()) {
                reply[toUtf8(child->getNodeName())] = text;
            }
        }
    } catch (const DOMException&) {
        throw std::runtime_error("malformed reply");
    } catch (const XMLException&) {
        throw std::runtime_error("malformed reply");
    } catch (const SAXException&) {
        throw std::runtime_error("malformed reply");
    }
    return reply;
}

// Looks at direct children only and compares the whole node name, prefix included. A null element
// throws, whereas a name that is not found returns null for the caller to handle.
const DOMNode* SOAPRequest::findChild(const DOMNode* element, const std::string& name)
{
    if (element == nullptr || element->getChildNodes() == nullptr) {
        throw std::runtime_error("zero root when searching for " + name);
    }
    for (const DOMNode* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (toUtf8(child->getNodeName()) == name) {
            return child;
        }
    }
    return nullptr;
}

// Throws instead of returning null, which is what allows calls to be chained.
const DOMNode* SOAPRequest::getFirstNode(const DOMNode* element)
{
    if (element == nullptr || element->getFirstChild() == nullptr) {
        throw std::runtime_error("zero root");
    }
    return element->getFirstChild();
}

} // namespace Tivor::SOAP
