/*
 * Builds URL strings and request headers, and takes apart the status line and headers of a
 * response. The request setters keep body and header list in step, so replacing the body also
 * rewrites Content-Length. For a response, SetHeaders has to run before the getters for status,
 * length, keep-alive and date, since they read what it stored; its body is set separately.
 */
#include "drx/Encoding.h"
#include "drx/http/HttpMessage.h"
#include "drx/http/HttpUrl.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace drx::http {

namespace {

// Indexed by the SchemeType value, so the order must follow the enum, and the range check in
// GetSheme must follow the size.
const char* const kSchemeNames[] = {"ftp", "gopher", "http", "https", "socks", "file", "mailto", "news"};

} // namespace

void DRXURL::SetScheme(const std::string& name)
{
    static const struct {
        const char* name;
        SchemeType scheme;
    } accepted[] = {{"http", eHttp}, {"https", eHttps}, {"gopher", eGopher},
                    {"socks", eSocks}, {"file", eFile},  {"news", eNews}};
    // Names are compared with case, and those not in the table leave eUnknown. "ftp" and "mailto"
    // are among them, although GetSheme can print both.
    m_scheme = eUnknown;
    for (const auto& a : accepted) {
        if (name == a.name)
            m_scheme = a.scheme;
    }
}

std::string DRXURL::GetSheme() const
{
    if (m_scheme < 0 || m_scheme > 7)
        return "unknown";
    return kSchemeNames[m_scheme];
}

std::string DRXURL::GetFullRURLPath() const
{
    std::string url = GetSheme() + "://" + m_hostName;
    // Only port 80 is left out, whatever the scheme, so https on 443 is shown with ":443".
    if (m_nPort != 80) {
        url += ':';
        url += std::to_string(m_nPort);
    }
    return url + m_path;
}

void DRXHttpRequest::SetBody(const void* bytes, uint32_t length)
{
    m_body.Clear();
    m_body.Append(bytes, length);
    SetHeader("Content-Length", std::to_string(length));
}

void DRXHttpRequest::SetBody(const std::string& text)
{
    // The text ends at its first zero byte: "ab\0cd" becomes a body of 2 bytes.
    SetBody(text.c_str(), static_cast<uint32_t>(std::strlen(text.c_str())));
}

bool DRXHttpRequest::SetContentType(int32_t type, const std::string& boundary)
{
    if (type == eMultipartForm) {
        SetHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        return true;
    }
    if (type == eXml) {
        SetHeader("Content-Type", " text/xml");
        return true;
    }
    return false;
}

void DRXHttpRequest::SetKeepAlive(bool keepAlive)
{
    // Switching off removes the header instead of sending another value.
    m_bKeepAlive = keepAlive;
    if (keepAlive)
        SetHeader("Connection", "Keep-Alive");
    else
        m_headers.erase("Connection", true);
}

std::string EncodeBasicCredentials(const std::string& user, const std::string& password)
{
    std::string credentials = user + ":" + password;
    // Base64 writes 4 characters for every 3 bytes begun: "u:p" has 3 bytes and needs 4,
    // "user:pass1" has 10 and needs 16. The string must have its full size before the encoder
    // writes into it.
    std::string encoded((credentials.size() + 2) / 3 * 4, '\0');
    g_b64.EncodeBase64(credentials.data(), static_cast<unsigned>(credentials.size()), encoded.data());
    return encoded;
}

void DRXHttpRequest::SetBasicAuthorization(const std::string& user, const std::string& password)
{
    SetHeader("Authorization", "Basic " + EncodeBasicCredentials(user, password));
}

void DRXHttpResponse::SetHeaders(const char* text, uint32_t length)
{
    m_headers.Assign(text, length, false);
    m_statusText.clear();
    m_nStatusCode = 0;
    uint32_t i = 0;
    // Skips the protocol word without checking it.
    while (i < length && text[i] != ' ' && text[i] != '\t' && !IsNewLine(text[i]))
        ++i;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // Without a number the code stays 0 and the text empty, as for "HTTP/1.1 OK".
    if (i >= length || text[i] < '0' || text[i] > '9')
        return;
    std::string digits;
    while (i < length && text[i] >= '0' && text[i] <= '9')
        digits += text[i++];
    // strtol sets errno only on failure, so an old value must be cleared. A code that does not fit
    // becomes -1.
    errno = 0;
    long code = std::strtol(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || code > INT_MAX) {
        m_nStatusCode = -1;
        return;
    }
    m_nStatusCode = static_cast<int32_t>(code);
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    while (i < length && !IsNewLine(text[i]))
        m_statusText += text[i++];
}

bool DRXHttpResponse::HeaderHasKeepAlive(const char* name) const
{
    std::string value;
    if (!m_headers.get(name, value))
        return false;
    static const char kToken[] = "KEEP-ALIVE";
    const size_t n = sizeof(kToken) - 1;
    // Finds the word anywhere in the value and in any case, so "close, Keep-Alive" counts. Adding
    // n on the left avoids an unsigned underflow for short values.
    for (size_t start = 0; start + n <= value.size(); ++start) {
        size_t k = 0;
        while (k < n) {
            char c = value[start + k];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != kToken[k])
                break;
            ++k;
        }
        if (k == n)
            return true;
    }
    return false;
}

bool DRXHttpResponse::GetContentLength(uint32_t& length) const
{
    std::string value;
    if (!m_headers.get("Content-Length", value))
        return false;
    // strtoul skips blanks and a plus sign and stops at the first other character, so " +42x"
    // gives 42. Without the header, length is left untouched.
    length = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    return true;
}

void DRXHttpResponse::SetBody(const void* bytes, uint32_t length)
{
    m_body.Clear();
    m_body.Append(bytes, length);
}

std::string DRXHttpResponse::GetLastModified() const
{
    std::string value;
    m_headers.get("Last-Modified", value);
    return value;
}

} // namespace drx::http
