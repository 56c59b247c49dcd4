// A channel takes the manager's URL and proxy once, when it is created: a later change of the
// manager's URL reaches only channels created after it.
#include "CurlBinding.h"
#include "Objects.h"
#include "ProxyText.h"

#include "qivcomm.h"

#include <cstdlib>
#include <string>

namespace qivcomm {

namespace {

constexpr long kConnectTimeoutSeconds = 5;
constexpr long kTimeoutMs = 5000;

// URL-escaped by libcurl, which unescapes the option again: the proxy receives the bytes as given.
std::string escaped(void* easy, const std::string& text)
{
    const auto& api = curl();
    char* escapedText = api.easy_escape(easy, text.c_str(), static_cast<int>(text.size()));
    if (escapedText == nullptr)
        return {};
    std::string copy = escapedText;
    api.free(escapedText);
    return copy;
}

} // namespace

int32_t ZetcommChannel::configureFromManager()
{
    const auto& api = curl();
    api.easy_setopt(easy, opt::FollowLocation, 1L);
    // Peer and host are always checked against the system's authorities.
    api.easy_setopt(easy, opt::SslVerifyPeer, 1L);
    api.easy_setopt(easy, opt::SslVerifyHost, 2L);
    api.easy_setopt(easy, opt::ConnectTimeout, kConnectTimeoutSeconds);
    api.easy_setopt(easy, opt::TimeoutMs, kTimeoutMs);
    int code = api.easy_setopt(easy, opt::Url, manager->url);
    if (code != 0)
        return curl2Comm_Error("curl_easy_setopt(CURLOPT_URL)", false, code);
    if (manager->proxy == nullptr)
        return 0;

    const ProxyText proxy = parseProxyText(manager->proxy);
    int32_t result = 0;
    const std::string credentials = escaped(easy, proxy.user) + ":" + escaped(easy, proxy.password);
    code = api.easy_setopt(easy, opt::ProxyUserPwd, credentials.c_str());
    if (code != 0)
        result = curl2Comm_Error("curl_easy_setopt(CURLOPT_PROXYUSERPWD)", false, code);
    if (proxy.hasHost) {
        code = api.easy_setopt(easy, opt::Proxy, proxy.host.c_str());
        if (code != 0)
            result = curl2Comm_Error("curl_easy_setopt(QIVCOMMOPT_PROXY)", false, code);
        if (proxy.hasPort) {
            code = api.easy_setopt(easy, opt::ProxyPort, std::strtol(proxy.port.c_str(), nullptr, 10));
            if (code != 0)
                result = curl2Comm_Error("curl_easy_setopt(QIVCOMMOPT_PROXYPORT)", false, code);
        }
    } else {
        // An empty proxy also keeps libcurl from taking one from the environment.
        code = api.easy_setopt(easy, opt::Proxy, "");
        if (code != 0)
            result = curl2Comm_Error("curl_easy_setopt(CURLOPT_PROXY)", false, code);
    }
    return result;
}

} // namespace qivcomm
