#pragma once

// The web proxy's external ACL line protocol as the helper speaks it: one request line of
// ten white-space separated fields in, one answer line per request out, matched by the
// channel id that starts both.

#include "Tivor/ACLChannel/ACLRequest.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tivor::ACLHelper {

// The proxy's tag of its plain-HTTP access check.
constexpr const char* HttpAclTag = "hxaclhttp";
// The proxy's tag of its check once a TLS client's hello is read.
constexpr const char* HttpsAclTag = "hxaclhttps";
// What an answer to that check carries when the client named its server, so that the proxy
// splices an allowed connection at once instead of waiting for the server's certificate.
constexpr const char* ServerNameTag = "hxsni";
// The note of a DENY that has no block page address of its own: the proxy answers it with the
// product's page, which shows the message (the blocking category's name, or its number where
// the URL library has no name for it) beside the host.
constexpr const char* OwnPageNote = "hx_page";

struct SquidReply {
    ACL_RESPONSE_ACTION action = ALLOW;
    std::string message;
    uint64_t channel = 0;
    bool judgedByServerName = false;
    // The category that decided a DENY; 0 when none did.
    uint16_t blockingCategory = 0;
    // Its name from the service; empty when it has none.
    std::string blockingCategoryName = {};
};

// Whether the request is the TLS check of a connection whose client named its server.
bool judgedByServerName(const ACLRequest& request);

// 1 for an empty line; 0 for 9 to 11 fields; 2 for any other count. Fields are what runs
// of white space separate.
int splitRequestLine(const std::string& line, std::vector<std::string>& fields);

// The common name of a certificate subject ("/C=x/CN=name/O=y"), "-" when it has none.
std::string extractCertificateCN(const std::string& subject);

// A request line, parsed up to what needs the machine (the owner of the source port).
struct ParsedLine {
    ACLRequest request;
    uint64_t channel = 0;
    int32_t sourcePort = 0;
    std::string clientAddress;
    // The proxy's own end of the client's connection; the port is 0 for a line without it.
    std::string localAddress;
    int32_t localPort = 0;
    // Whether field 1 was a channel id, so that even a line that fails can be answered.
    bool haveChannel = false;
};

// 0 success; 1 empty line; 2 wrong number of fields, a field 1 or 3 that is no number or an
// eleventh field (the proxy's local port) that is no port;
// -1 a URI that does not decode. log receives the lines the parse has to say; an empty one
// has them not built.
int parseRequestLine(const std::string& line, ParsedLine& parsed, const std::function<void(const std::string&)>& log);

// "http", "https" or "unknown".
const char* protocolName(int protocol);

// The request as log lines name it; URL credentials show as "user:***@".
std::string describe(const ACLRequest& request);

// The raw line as it may stand in a log line: its URI field with credentials masked, and no
// control characters.
std::string logSafeLine(const std::string& line);

// The answer line without its line end: "<channel> OK", "<channel> ERR[ message="…"]",
// "<channel> ERR hx_page=1 message="<category>"" for a DENY with a category and no address, or
// "<channel> BH", an OK or ERR judged by the server name with " tag=hxsni". A message is quoted as the proxy reads quoted strings ("\" and "\\"), and
// CR and LF are percent-encoded, so no message can end the line or forge another answer.
std::string answerLine(const SquidReply& reply);

} // namespace Tivor::ACLHelper
