#pragma once

// Request and response of the socket HTTP client: a header block kept as text
// and a body buffer.

#include "drx/Buffer.h"
#include "drx/MimeHeaderParser.h"

#include <cstdint>
#include <string>

namespace drx::http {

// Base64 of "user:password", as Basic authorisation sends it.
std::string EncodeBasicCredentials(const std::string& user, const std::string& password);

class DRXHttpRequest {
public:
    enum ContentType : int32_t { eXml = 0, eMultipartForm = 2 };

    void SetBody(const void* bytes, uint32_t length);
    // Up to the string's first NUL.
    void SetBody(const std::string& text);
    void SetHostName(const std::string& host) { SetHeader("Host", host); }
    // Only XML and multipart forms; false for anything else.
    bool SetContentType(int32_t type, const std::string& boundary);
    void SetIfModifyedSince(const std::string& text) { SetHeader("If-Modified-Since", text); }
    void SetHeader(const std::string& name, const std::string& value) { m_headers.set(name.c_str(), value.c_str()); }
    void SetKeepAlive(bool keepAlive);
    bool IsKeepAlive() const { return m_bKeepAlive; }
    void SetBasicAuthorization(const std::string& user, const std::string& password);

    CMimeHeaderParser& headers() { return m_headers; }
    const CMimeHeaderParser& headers() const { return m_headers; }
    const DRXBufferEx<2000u>& GetBody() const { return m_body; }

private:
    bool m_bKeepAlive = false;
    CMimeHeaderParser m_headers;
    DRXBufferEx<2000u> m_body;
};

class DRXHttpResponse {
public:
    // The status line, header lines and the closing blank line.
    void SetHeaders(const char* text, uint32_t length);
    bool IsKeepAlive() const { return HeaderHasKeepAlive("Connection"); }
    bool IsProxyKeepAlive() const { return HeaderHasKeepAlive("Proxy-Connection"); }
    bool GetContentLength(uint32_t& length) const;
    int32_t GetStatusCode() const { return m_nStatusCode; }
    void SetStatusCode(int32_t code) { m_nStatusCode = code; }
    std::string GetStatusText() const { return m_statusText; }
    void SetBody(const void* bytes, uint32_t length);
    const DRXBufferEx<2000u>& GetBody() const { return m_body; }
    std::string GetLastModified() const;
    static bool IsNewLine(char c) { return c == '\r' || c == '\n'; }

    CMimeHeaderParser& headers() { return m_headers; }
    const CMimeHeaderParser& headers() const { return m_headers; }

private:
    bool HeaderHasKeepAlive(const char* name) const;

    int32_t m_nStatusCode = 0;
    std::string m_statusText;
    CMimeHeaderParser m_headers;
    DRXBufferEx<2000u> m_body;
};

} // namespace drx::http
