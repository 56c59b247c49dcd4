#pragma once

// Files that change rarely, fetched from plain web servers: the content (host
// list, receiving buffer, Last-Modified of the caller's copy) and the
// downloader that tries each host with If-Modified-Since.

#include "drx/BigBuffer.h"
#include "drx/RefCount.h"
#include "drx/Socket.h"
#include "drx/http/HttpClient.h"
#include "drx/http/HttpUrl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace drx::http {

class DRXStaticContent : public CRefCountNumber {
public:
    // Each URL text goes through the URL normaliser; one it rejects makes the
    // constructor throw its CUrlException.
    DRXStaticContent(const std::vector<std::string>& hostUrls, uint32_t memoryLimit, const std::string& tempFolder,
                     const std::string& prefix, const std::string& extension, std::string& modifiedSince,
                     bool compressed);

    void SetBuffer(const void* bytes, uint32_t length) { m_buffer.Write(bytes, length); }
    void GetBuffer(const unsigned char*& bytes, uint32_t& length) { m_buffer.GetBuffer(bytes, length); }
    DRXBigBuffer& GetBigBuffer() { return m_buffer; }
    std::string& GetModifiedSince() { return m_modifiedSince; }
    void SetModifiedSince(const std::string& text) { m_modifiedSince = text; }
    // Empties the buffer and deletes its temporary file.
    void Reset() { m_buffer.Reset(); }
    std::vector<DRXURL>& GetHosts() { return m_hosts; }
    bool IsCompressed() const { return m_bCompressed; }

private:
    DRXBigBuffer m_buffer;
    std::vector<DRXURL> m_hosts;
    bool m_bCompressed;
    std::string& m_modifiedSince;
};

class DRXStaticDownloader : public CRefCountNumber {
public:
    DRXStaticDownloader(bool traceConnect, DRXHttpClient::NaviGateMethodType method);
    DRXStaticDownloader(DRXGetHostByNameFunc resolver, bool traceConnect, DRXHttpClient::NaviGateMethodType method);
    DRXStaticDownloader(DRXHttpClient::HttpPxyAuthType& authType, const ProxyConfig& proxy, bool traceConnect,
                        DRXHttpClient::NaviGateMethodType method, bool useProxy);

    // True when a new copy is now in the content's buffer; statusOut receives
    // the HTTP status of the last answer. A 304 is false with status 304.
    virtual bool Download(DRXStaticContent& content, int32_t* statusOut);
    virtual void SetBoundary(const std::string& boundary) { m_boundary = boundary; }
    // Dotted IPv4 text of the resolver's one answer; empty when there is none.
    virtual std::string GetHostIpByName(const std::string& name);

    void SetGetHostByNameFunc(DRXGetHostByNameFunc resolver) { m_resolver = resolver; }
    void SetReceiveTimeout(uint32_t ms) { m_nReceiveTimeoutMs = ms; }
    void SetRequestTimeout(uint32_t ms) { m_nRequestTimeoutMs = ms; }
    void SetSendTimeout(uint32_t ms) { m_nSendTimeoutMs = ms; }
    void SetConnectTimeout(uint32_t ms) { m_nConnectTimeoutMs = ms; }
    void SetConnectRetries(uint32_t count) { m_nConnectRetries = count; }

protected:
    void SetSendRequestData(DRXHttpRequest& request, DRXStaticContent& content);
    bool ResolveCurrentHost(DRXStaticContent& content, size_t index);
    void SendHttpRequestToHost(DRXStaticContent& content, size_t index, DRXHttpResponse& response,
                               DRXHttpRequest& request);
    bool CheckHttpResponseStatus(DRXHttpResponse& response, DRXStaticContent& content, size_t index);
    void PrintDownloadError(const DRXHttpClient::CException& e);

    bool m_bUseProxy = false;
    ProxyConfig m_proxy;
    DRXGetHostByNameFunc m_resolver = nullptr;
    std::string m_boundary;
    DRXHttpClient::HttpPxyAuthType m_authType = DRXHttpClient::eNoProxy;
    uint32_t m_nReceiveTimeoutMs = 10000;
    uint32_t m_nRequestTimeoutMs = 40000;
    uint32_t m_nSendTimeoutMs = 10000;
    uint32_t m_nConnectTimeoutMs = 30000;
    uint32_t m_nConnectRetries = 3;
    bool m_bTraceConnect;
    DRXHttpClient::NaviGateMethodType m_method;
};

} // namespace drx::http
