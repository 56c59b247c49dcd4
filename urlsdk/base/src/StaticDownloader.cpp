/*
 * Fetches one piece of static content from a list of equivalent hosts, trying them in order until
 * one gives a usable answer. DRXStaticContent carries the parsed host URLs, the buffer and the
 * modified-since date; the downloader carries the connection settings. Download builds one request
 * and then, for each host, sets the credentials, resolves the name or attaches the proxy, sends,
 * judges the status and stores the body. A host that fails leads on to the next, while a 304 ends
 * the search.
 */
#include "drx/Encoding.h"
#include "drx/Trace.h"
#include "drx/UrlParser.h"
#include "drx/http/StaticDownloader.h"

namespace drx::http {

// modifiedSince is the caller's own string: a download reads it for the request and writes the new
// date back, so it must outlive this object. A URL that cannot be parsed throws out of the
// constructor.
DRXStaticContent::DRXStaticContent(const std::vector<std::string>& hostUrls, uint32_t memoryLimit,
                                   const std::string& tempFolder, const std::string& prefix,
                                   const std::string& extension, std::string& modifiedSince, bool compressed)
    : m_buffer(memoryLimit, tempFolder, prefix, extension), m_bCompressed(compressed), m_modifiedSince(modifiedSince)
{
    for (const std::string& text : hostUrls) {
        CNewUrlParser parser(text, false);
        // Scheme and port here are only starting values, replaced from the parsed URL below. Query
        // text is not carried over.
        DRXURL url(DRXURL::eHttp, 80);
        url.SetPortNumber(static_cast<uint32_t>(parser.GetPort()));
        url.SetScheme(CNewUrlParser::protocolStr[parser.GetProtocol()]);
        url.SetHostName(parser.GetHost());
        // A host URL without a path asks for the server's root: an empty
        // request target is no valid request line.
        url.SetPath(parser.GetPath().empty() ? "/" : parser.GetPath());
        url.SetUserName(parser.GetUserName().c_str());
        url.SetUserPassword(parser.GetUserPassword().c_str());
        m_hosts.push_back(url);
    }
}

DRXStaticDownloader::DRXStaticDownloader(bool traceConnect, DRXHttpClient::NaviGateMethodType method)
    : m_bTraceConnect(traceConnect), m_method(method)
{
}

DRXStaticDownloader::DRXStaticDownloader(DRXGetHostByNameFunc resolver, bool traceConnect,
                                         DRXHttpClient::NaviGateMethodType method)
    : m_resolver(resolver), m_bTraceConnect(traceConnect), m_method(method)
{
}

// Takes no resolver: with useProxy true, ResolveCurrentHost never asks for one.
DRXStaticDownloader::DRXStaticDownloader(DRXHttpClient::HttpPxyAuthType& authType, const ProxyConfig& proxy,
                                         bool traceConnect, DRXHttpClient::NaviGateMethodType method, bool useProxy)
    : m_bUseProxy(useProxy), m_proxy(proxy), m_authType(authType), m_bTraceConnect(traceConnect), m_method(method)
{
}

// An empty string stands for every failure, be it a missing resolver or a count other than 1. Only
// one address is asked for, so 1 is the only good answer.
std::string DRXStaticDownloader::GetHostIpByName(const std::string& name)
{
    if (!m_resolver)
        return std::string();
    ResolverRecord resolved(1);
    if (m_resolver(name.c_str(), resolved.record(), 1) != 1)
        return std::string();
    char text[32];
    return inet_ntoa(resolved.record()->addresses[0], text);
}

// Whatever the content buffer holds beforehand becomes the request body; a successful download
// later puts its result into the same buffer.
void DRXStaticDownloader::SetSendRequestData(DRXHttpRequest& request, DRXStaticContent& content)
{
    if (!m_boundary.empty())
        request.SetContentType(DRXHttpRequest::eMultipartForm, m_boundary);
    // Without a date the request is unconditional, so the server cannot answer 304.
    if (!content.GetModifiedSince().empty())
        request.SetIfModifyedSince(content.GetModifiedSince());
    const unsigned char* bytes = nullptr;
    uint32_t length = 0;
    content.GetBuffer(bytes, length);
    request.SetBody(bytes, length);
}

// Changes the URL inside content, which SendHttpRequestToHost then connects to. The host name
// stays beside the IP for the Host header. Behind a proxy the name is passed on unresolved.
bool DRXStaticDownloader::ResolveCurrentHost(DRXStaticContent& content, size_t index)
{
    DRXURL& url = content.GetHosts()[index];
    if (m_bUseProxy) {
        url.setProxyConfig(m_proxy);
        return true;
    }
    std::string ip = GetHostIpByName(url.GetHostName());
    if (ip.empty()) {
        DrxTrace("DRXStaticDownloader::ResolveCurrentHost() - Can't resolve host %s", url.GetHostName().c_str());
        return false;
    }
    url.SetIP(ip);
    return true;
}

void DRXStaticDownloader::SendHttpRequestToHost(DRXStaticContent& content, size_t index, DRXHttpResponse& response,
                                                DRXHttpRequest& request)
{
    // Each host gets a new client, so nothing of a failed connection reaches the next attempt. The
    // limits are set before Connect because it already needs them.
    CRefCount<DRXHttpClient> client(new DRXHttpClient(m_bTraceConnect, m_method));
    client->SetConnectTimeout(m_nConnectTimeoutMs);
    client->SetReceiveTimeout(m_nReceiveTimeoutMs);
    client->SetSendTimeout(m_nSendTimeoutMs);
    client->SetRequestTimeout(m_nRequestTimeoutMs);
    client->SetConnectRetries(static_cast<int32_t>(m_nConnectRetries));
    client->Connect(content.GetHosts()[index], m_authType);
    client->Navigate(request);
    client->ReadResponse(response);
}

// Has three outcomes: true means store the body, false means the caller's copy is current, and an
// exception means try the next host.
bool DRXStaticDownloader::CheckHttpResponseStatus(DRXHttpResponse& response, DRXStaticContent& content, size_t index)
{
    const std::string full = content.GetHosts()[index].GetFullRURLPath();
    int32_t status = response.GetStatusCode();
    if (status == 304) {
        DrxTrace("DRXStaticDownloader::Download Not Modified %s", full.c_str());
        return false;
    }
    // Only a 200 with a body is a new copy: an error page must not replace
    // the file nor move its Last-Modified forward.
    if (status == 200 && response.GetBody().GetLength() != 0)
        return true;
    // A 200 that gets here has an empty body and counts as not found. Clearing the date makes
    // later requests unconditional.
    if (status == 404 || status == 200) {
        content.SetModifiedSince(std::string());
        throw DRXHttpClient::CException(DRXHttpClient::eNotFound, full);
    }
    // Other codes, such as 500, are cast unchanged into the enum and leave the date as it was.
    // PrintDownloadError has no label for 500 and traces it as "Unknown Error".
    throw DRXHttpClient::CException(static_cast<DRXHttpClient::HttpClientStatus>(status), full);
}

void DRXStaticDownloader::PrintDownloadError(const DRXHttpClient::CException& e)
{
    const char* label = "Unknown Error";
    switch (e.status()) {
    case DRXHttpClient::eConnectFailed:
        label = "Failed to connect";
        break;
    case DRXHttpClient::eConnectTimeout:
        label = "Timeout";
        break;
    case DRXHttpClient::eSendTimeout:
        label = "Send Timeout";
        break;
    case DRXHttpClient::eReceiveTimeout:
        label = "Receive Timeout";
        break;
    case DRXHttpClient::eRequestTimeout:
        label = "Request Timeout";
        break;
    case DRXHttpClient::eNotFound:
        label = "Not Found";
        break;
    default:
        break;
    }
    DrxTrace("DRXStaticDownloader::Download %s %s", label, e.what());
}

// Returns true only when a new body was stored. False covers a 304 as well as failure, and
// statusOut tells them apart. It is written only once a response was read, so it may still hold an
// earlier value.
bool DRXStaticDownloader::Download(DRXStaticContent& content, int32_t* statusOut)
{
    DRXHttpRequest request;
    SetSendRequestData(request, content);
    std::vector<DRXURL>& hosts = content.GetHosts();
    if (hosts.empty()) {
        DrxTrace("[DRXStaticDownloader::Download] - Can't resolve any of provided hosts");
        return false;
    }
    // Chooses the closing trace: true once a host got past resolution and then failed.
    bool failed = false;
    for (size_t i = 0; i < hosts.size(); ++i) {
        const DRXURL& url = hosts[i];
        // The request is shared by all hosts, so credentials of the previous one must be erased or
        // they would go to the next. A user name without a password sends none.
        if (!url.GetUserName().empty() && !url.GetUserPassword().empty())
            request.SetBasicAuthorization(url.GetUserName(), url.GetUserPassword());
        else
            request.headers().erase("Authorization", true);
        if (!ResolveCurrentHost(content, i))
            continue;
        DRXHttpResponse response;
        try {
            SendHttpRequestToHost(content, i, response, request);
            // Written before the check, which throws on a 404 for example; the caller would
            // otherwise never see that code.
            if (statusOut)
                *statusOut = response.GetStatusCode();
            if (!CheckHttpResponseStatus(response, content, i))
                return false;
        } catch (const DRXHttpClient::CException& e) {
            PrintDownloadError(e);
            failed = true;
            continue;
        }
        const DRXBufferEx<2000u>& body = response.GetBody();
        // A body half-inflated from a failed host must not prefix the next one.
        content.Reset();
        if (content.IsCompressed()) {
            if (uncompress_buff(content.GetBigBuffer(), body.GetBuffer(), body.GetLength()) != 0) {
                DrxTrace("[DRXStaticDownloader::Download] uncompress failed");
                failed = true;
                continue;
            }
        } else {
            content.GetBigBuffer().Write(body.GetBuffer(), body.GetLength());
        }
        // Comes after the body is stored, so a failed inflate does not move the date and make the
        // next request answer 304 for data never received.
        content.SetModifiedSince(response.GetLastModified());
        DrxTrace("[DRXStaticDownloader::Download] Download Static Data %s Finished", url.GetFullRURLPath().c_str());
        return true;
    }
    if (failed)
        DrxTrace("[DRXStaticDownloader::Download] - Download failed from all of the provided hosts.");
    else
        DrxTrace("[DRXStaticDownloader::Download] - Can't resolve any of provided hosts");
    return false;
}

} // namespace drx::http
