// Request lines come from the web proxy, which copies URIs, server names and certificate
// subjects of any web request into them. Whatever a line holds, splitting and parsing end,
// and what a parsed line answers is one line the proxy reads back as the same answer.
#include "Tivor/ACLHelperClient/LocalRules.h"
#include "Tivor/ACLHelperClient/SquidProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Tivor::ACLHelper;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    const int split = splitRequestLine(line, fields);
    require(split == 0 || split == 1 || split == 2);
    ParsedLine parsed;
    const int result = parseRequestLine(line, parsed, [](const std::string& text) {
        require(text.find('\n') == std::string::npos);
    });
    require(result == 0 || result == 1 || result == 2 || result == -1);
    if (result != 0)
        return 0;
    (void)localDecision(parsed.request, ACLWorkerSettings{});
    // An answer whose message is the decoded URI is still exactly one line.
    const std::string answer = answerLine({DENY, parsed.request.uri, parsed.channel});
    require(answer.find('\n') == std::string::npos && answer.find('\r') == std::string::npos);
    require(answer.rfind(std::to_string(parsed.channel) + " ERR", 0) == 0);
    // The TLS check's answer carries the server-name tag exactly when its line named a server,
    // and a name from the line never reaches the answer.
    const bool byName = judgedByServerName(parsed.request);
    require(!byName || (parsed.request.aclTag == HttpsAclTag && parsed.request.sni != "-"));
    const std::string tlsAnswer = answerLine({ALLOW, parsed.request.sni, parsed.channel, byName});
    require(tlsAnswer == std::to_string(parsed.channel) + (byName ? " OK tag=hxsni" : " OK"));
    return 0;
}
