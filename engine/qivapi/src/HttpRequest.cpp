// The HTTP pass-through: fetches a URL for the caller (signature catalogs and
// files) through the proxy of the network record it is given, with the caller's
// progress callback, and hands back the body. Bodies stop at 256 MiB. A server is
// trusted when the system or the installation trusts its authority.
#include "HttpClient.h"
#include "HttpSession.h"
#include "SignatureUpdate.h"
#include "TrustedAuthorities.h"

#include "zetalloc.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>

#include <unistd.h>

namespace {

constexpr std::uint32_t kMaxPassThroughBody = 256u * 1024u * 1024u;
// What libcurl takes from the connection per read: a signature set of many MiB arrives in
// large pieces, with one write callback and one progress report per piece instead of one
// for each 16 KiB. A libcurl that refuses the size keeps its own.
constexpr long kReceivePiece = 512L * 1024L;

struct Transfer {
    QIVAPI_HTTP_REQUEST* request;
    HttpBody body{kMaxPassThroughBody};
};

std::uint32_t clampU32(std::int64_t value)
{
    if (value < 0)
        return 0;
    return value > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

bool validNetConfig(const INFO_NET_CONFIG* net)
{
    std::uint32_t declared = 0;
    if (net != nullptr)
        std::memcpy(&declared, net, sizeof declared);
    return net != nullptr && declared == kNetConfigSize;
}

// The authorities go to libcurl as a file when the session has one: libcurl keeps what it
// parsed from a file for the handle's next connections, and parses a blob again for each.
void trust(HttpHandle& http, const HttpTrust& authorities)
{
    if (!authorities.file.empty()) {
        http.set(kOptCaInfo, authorities.file.c_str());
        return;
    }
    const HttpBlob blob{authorities.text.data(), authorities.text.size(), kBlobCopy};
    if (!authorities.text.empty())
        http.set(kOptCaInfoBlob, &blob);
}

ZETRESULT fetch(HttpHandle& http, const HttpTrust& authorities, const HttpProxy& proxy, const std::string& url,
                QIVAPI_HTTP_REQUEST* request)
{
    if (!http)
        return QIVAPI_E_HTTP_FAILED;
    Transfer transfer{request};
    http.set(kOptUrl, url.c_str());
    http.applyProxy(proxy);
    http.set(kOptSslVerifyPeer, 1L);
    http.set(kOptSslVerifyHost, 2L);
    trust(http, authorities);
    http.set(kOptHttpGet, 1L);
    http.set(kOptNoSignal, 1L);
    http.set(kOptBufferSize, kReceivePiece);
    http.set(kOptNoProgress, 0L);
    http.set(kOptXferInfoFunction, reinterpret_cast<const void*>(static_cast<HttpProgressFunction>(&ProgressFnc)));
    http.set(kOptXferInfoData, &transfer);
    http.set(kOptWriteFunction, reinterpret_cast<const void*>(static_cast<HttpWriteFunction>(&SaveDataToBuffer)));
    http.set(kOptWriteData, &transfer.body);
    if (http.perform() != 0 || transfer.body.failed)
        return QIVAPI_E_HTTP_FAILED;
    // The caller takes the collected block itself: a copy of a set of many MiB would cost as
    // many fresh pages again. An empty body is still an address, with no bytes.
    if (transfer.body.data == nullptr && !transfer.body.append("", 0))
        return QIVAPI_E_HTTP_FAILED;
    request->ResponseBody = transfer.body.data;
    request->ResponseSize = transfer.body.length;
    transfer.body.data = nullptr;
    transfer.body.clear();
    return ZET_OK;
}

} // namespace

// libcurl's progress: the caller sees the download's expected total and what
// arrived, and a non-zero answer ends the transfer.
QIVAPI_EXPORT int ProgressFnc(void* context, std::int64_t total, std::int64_t received, std::int64_t, std::int64_t)
{
    auto* transfer = static_cast<Transfer*>(context);
    auto* callback = transfer->request->ProgressCallback;
    if (callback == nullptr)
        return 0;
    return callback(clampU32(total), clampU32(received), transfer->request->CallbackContext) != 0 ? 1 : 0;
}

// libcurl's write sink: answering less than the piece ends the transfer.
QIVAPI_EXPORT std::size_t SaveDataToBuffer(const char* piece, std::size_t size, std::size_t count, void* context)
{
    auto* body = static_cast<HttpBody*>(context);
    const std::size_t bytes = size * count;
    return body->append(piece, bytes) ? bytes : 0;
}

HttpSession::HttpSession(const char* privateFolder) : m_folder(privateFolder != nullptr ? privateFolder : "") {}

HttpSession::~HttpSession()
{
    if (m_file >= 0)
        ::close(m_file);
}

void HttpSession::refresh(const char* privateFolder)
{
    m_folder = privateFolder != nullptr ? privateFolder : "";
    m_trusted = false;
}

// The authorities are written to an unnamed private file that libcurl opens through the
// descriptor: nothing is left in any folder, even when the process ends without clean-up, and
// nobody can change the bytes. New authorities mean a new handle: libcurl would keep the store
// it parsed under the same name, and resume TLS sessions that the old authorities verified.
const HttpTrust& HttpSession::authorities()
{
    if (m_trusted)
        return m_trust;
    m_trusted = true;
    std::string text = trustedAuthorities(dataFolder() + "etc/ca");
    if (m_http && text == m_trust.text)
        return m_trust;
    m_http.reset();
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
    m_trust = HttpTrust{std::move(text), {}};
    if (m_trust.text.empty() || m_folder.empty())
        return m_trust;
    std::string path = m_folder + (m_folder.back() == '/' ? "" : "/") + ".authorities.XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return m_trust;
    ::unlink(path.c_str());
    if (!writeWhole(fd, m_trust.text.data(), m_trust.text.size())) {
        ::close(fd);
        return m_trust;
    }
    // Without /proc the name would lead nowhere, and the text serves as before.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    if (::access(name.c_str(), R_OK) != 0) {
        ::close(fd);
        return m_trust;
    }
    m_file = fd;
    m_trust.file = name;
    return m_trust;
}

ZETRESULT HttpSession::request(INFO_NET_CONFIG* net, QIVAPI_HTTP_REQUEST* request)
{
    LOG_StartFunc(kLogHttpRequest, 2, reinterpret_cast<long>(net), reinterpret_cast<long>(request));
    if (!validNetConfig(net) || request == nullptr || request->Url == nullptr)
        return LOG_EndFunc(kLogHttpRequest, ZET_E_INVALID_STATE);
    request->ResponseBody = nullptr;
    request->ResponseSize = 0;
    // The record may be the one a reconfiguration is writing.
    enterGeneralLock();
    const HttpProxy proxy = HttpProxy::fromNetConfig(net);
    leaveGeneralLock();
    const HttpTrust& trusted = authorities();
    // A handle keeps the proxy options it was given; another proxy gets a fresh one.
    if (!m_http || !(proxy == m_proxy)) {
        m_http = std::make_unique<HttpHandle>();
        m_proxy = proxy;
    }
    return LOG_EndFunc(kLogHttpRequest, fetch(*m_http, trusted, proxy, request->Url, request));
}

QIVAPI_EXPORT ZETRESULT Qivapi_HTTPRequest(INFO_NET_CONFIG* net, QIVAPI_HTTP_REQUEST* request)
{
    HttpSession once(nullptr);
    return once.request(net, request);
}

QIVAPI_EXPORT ZETRESULT Qivapi_FreeHTTPRequest(QIVAPI_HTTP_REQUEST* request)
{
    LOG_StartFunc(kLogFreeHttpRequest, 1, reinterpret_cast<long>(request));
    if (request == nullptr)
        return LOG_EndFunc(kLogFreeHttpRequest, ZET_E_INVALID_STATE);
    Pfree(request->ResponseBody);
    request->ResponseBody = nullptr;
    request->ResponseSize = 0;
    return LOG_EndFunc(kLogFreeHttpRequest, ZET_OK);
}
