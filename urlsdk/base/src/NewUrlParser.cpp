#include "drx/Format.h"
#include "drx/Socket.h"
#include "drx/UrlHost.h"
#include "drx/UrlParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <vector>

namespace drx {

namespace {

constexpr size_t kMaxUrlLength = 3000;
constexpr const char* kDelimiters = "#/?\\";
constexpr const char* kSlashes = "/\\";
constexpr const char* kParseFunction = "CNewUrlParser::parseUrlStr()";
constexpr const char* kHexDigits = "0123456789ABCDEF";

void toLowerAscii(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

void appendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
}

bool needsEscape(unsigned char c)
{
    return c < 32 || c >= 127;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One round of percent-decoding of printable ASCII, done after the URL is split, so that an
// escape never becomes the separator of another part. keep: bytes that stay escaped (in
// upper-case hex) because decoding them would move a boundary. Other escapes stay escaped.
std::string decodeOnce(const std::string& text, const char* keep)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            // What follows a "%" that escapes nothing is written as an escape would be.
            for (size_t j = i + 1; text[i] == '%' && j < text.size() && j <= i + 2; ++j)
                out += (text[j] >= 'a' && text[j] <= 'z') ? static_cast<char>(text[j] - 'a' + 'A') : text[j];
            if (text[i] == '%')
                i = std::min(i + 2, text.size());
            continue;
        }
        const auto value = static_cast<unsigned char>(high * 16 + low);
        if (value >= 33 && value <= 126 && std::strchr(keep, static_cast<char>(value)) == nullptr) {
            out += static_cast<char>(value);
        } else {
            out += '%';
            out += kHexDigits[value >> 4];
            out += kHexDigits[value & 15];
        }
        i += 2;
    }
    return out;
}

// Every byte decoded: what a browser connects to is the host after decoding.
std::string decodeHost(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A browser drops tabs and line breaks anywhere in an address before reading it.
std::string withoutTabsAndNewlines(const std::string& url)
{
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

// One part of a dotted IPv4 host as browsers read it: "0x" hexadecimal, a leading zero octal,
// else decimal. False when it is no number.
bool ipv4Part(const std::string& part, uint64_t& value)
{
    if (part.empty())
        return false;
    int base = 10;
    size_t from = 0;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        from = 2;
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        from = 1;
    }
    value = 0;
    for (size_t i = from; i < part.size(); ++i) {
        const int digit = hexDigit(part[i]);
        if (digit < 0 || digit >= base)
            return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull; // too big already; stays too big
    }
    return true;
}

// Whether the host's last label is a number, which makes the whole host an IPv4 address
// (or nothing).
bool endsInNumber(const std::string& host)
{
    const size_t dot = host.rfind('.');
    const std::string last = dot == std::string::npos ? host : host.substr(dot + 1);
    if (last.empty())
        return false;
    if (last.find_first_not_of("0123456789") == std::string::npos)
        return true;
    uint64_t ignored = 0;
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') && ipv4Part(last, ignored);
}

// The IPv4 address of a host that ends in a number, in dotted decimal: one to four parts,
// every part but the last at most 255, the last filling the bytes that are left.
bool parseIpv4(const std::string& host, std::string& dotted)
{
    std::vector<uint64_t> parts;
    size_t from = 0;
    for (;;) {
        const size_t dot = host.find('.', from);
        uint64_t value = 0;
        if (!ipv4Part(host.substr(from, dot == std::string::npos ? std::string::npos : dot - from), value))
            return false;
        parts.push_back(value);
        if (dot == std::string::npos)
            break;
        from = dot + 1;
    }
    if (parts.size() > 4)
        return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] > 255)
            return false;
    }
    const size_t rest = 5 - parts.size();
    if (parts.back() >= (1ull << (8 * rest)))
        return false;
    uint64_t address = parts.back();
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        address += parts[i] << (8 * (3 - i));
    dotted = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
             std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
    return true;
}

// The signs a browser refuses in a domain: controls, DEL, and those that end a host or stand
// for another part of the address.
bool forbiddenInDomain(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127 || std::strchr("#%/:<>?@[\\]^|", c) != nullptr;
}

// Where the "name:" of a scheme whose slashes a browser may leave out ends (http, https, ftp,
// in any case), or npos.
size_t specialSchemeEnd(const std::string& url)
{
    for (const char* scheme : {"http", "https", "ftp"}) {
        const size_t n = std::strlen(scheme);
        if (url.size() > n && url[n] == ':' && ::strncasecmp(url.c_str(), scheme, n) == 0)
            return n;
    }
    return std::string::npos;
}

std::string trimUrl(const std::string& url)
{
    size_t last = url.find_last_not_of(" \t");
    if (last == std::string::npos)
        return std::string();
    size_t first = url.find_first_not_of(" \t");
    return url.substr(first, last - first + 1);
}

} // namespace

const char* const CNewUrlParser::protocolStr[7] = {"http", "https", "ftp", "telnet", "gopher", "ldap", "unknown"};
const int CNewUrlParser::defaultPort[7] = {80, 443, 21, 23, 70, 389, 80};

std::string MaskUrlPassword(const std::string& url)
{
    size_t at = url.find('@');
    if (at == std::string::npos)
        return url;
    // The password runs up to the last "@" of the authority.
    const size_t end = url.find_first_of("/?#\\", at);
    at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    size_t slash = url.find_last_of(kSlashes, at);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t colon = url.find(':', start);
    if (colon == std::string::npos || colon + 1 >= at)
        return url;
    return url.substr(0, colon + 1) + CNewUrlParser::kPasswordMask + url.substr(at);
}

CNewUrlParser::CNewUrlParser(const std::string& url, bool validateHost) : m_bValidateHost(validateHost)
{
    ParseUrlStr(url);
}

CNewUrlParser::CNewUrlParser(const CNewUrlParser& other)
    : CRefCountNumber(), m_bIsIP(other.m_bIsIP), m_bIsIPv6(other.m_bIsIPv6), m_bValidateHost(other.m_bValidateHost),
      m_rawUrl(other.m_rawUrl), m_normalizedUrl(other.m_normalizedUrl), m_nProtocol(other.m_nProtocol),
      m_host(other.m_host), m_rawHost(other.m_rawHost), m_nHostTokens(other.m_nHostTokens), m_path(other.m_path),
      m_rawPath(other.m_rawPath), m_nPathTokens(other.m_nPathTokens), m_rawQuery(other.m_rawQuery),
      m_normalizedQuery(other.m_normalizedQuery), m_rawFragment(other.m_rawFragment), m_userName(other.m_userName),
      m_userPassword(other.m_userPassword), m_nPort(other.m_nPort)
{
}

int CNewUrlParser::whichProtocol(const std::string& scheme)
{
    for (int i = 0; i < 6; ++i) {
        if (::strcasecmp(scheme.c_str(), protocolStr[i]) == 0)
            return i;
    }
    return 6;
}

void CNewUrlParser::ParseUrlStr(const std::string& url)
{
    m_rawUrl = trimUrl(withoutTabsAndNewlines(url));
    const size_t n0 = m_rawUrl.size();
    if (n0 > kMaxUrlLength)
        m_rawUrl.resize(kMaxUrlLength);
    else if (n0 < 2)
        throw CUrlException(kParseFunction, "URL too short" + m_rawUrl);

    try {
        // The parts are split on the text as given and each is decoded on its own afterwards,
        // so an escaped "/", "?", "#" or "@" never moves a boundary.
        const std::string u = m_rawUrl;
        // Whether text follows a position is judged against the length before cutting.
        auto follows = [n0](size_t p) { return p + 1 < n0; };
        const size_t npos = std::string::npos;

        size_t d = u.find_first_of(kDelimiters);
        size_t c1 = u.find(":/");
        size_t c2 = u.find(":\\");
        size_t start = 0;
        // "http:example.com" reaches example.com in a browser: after a special scheme the
        // slashes are optional. Any other "name:" ahead of the first delimiter stays a host
        // and port ("shop.example:8080"), as schemeless addresses are read here.
        const size_t bare = specialSchemeEnd(u);
        if (bare != npos && (c1 == npos || c1 > bare) && (c2 == npos || c2 > bare) && (d == npos || d > bare))
            c1 = bare;
        if (d == 0 && c1 == npos && c2 == npos) {
            start = u.find_first_not_of(kSlashes);
            d = start == npos ? npos : u.find_first_of(kDelimiters, start);
        }

        std::string scheme;
        std::string authority;
        size_t rest = npos;
        if (d == npos && bare == npos) {
            // Slashes only: nothing is left to split.
            if (start == npos)
                throw CUrlException(kParseFunction, "Invalid URL (no host) " + MaskUrlPassword(m_rawUrl));
            authority = u.substr(start);
        } else if ((c1 == npos || d <= c1) && (c2 == npos || d <= c2)) {
            authority = u.substr(start, d - start);
            rest = d;
        } else {
            size_t sep = (c2 != npos && c2 < d) ? c2 : c1;
            scheme = u.substr(0, sep);
            size_t from = u.find_first_not_of(kSlashes, sep + 1);
            if (from != npos) {
                size_t e = u.find_first_of(kDelimiters, from);
                if (e == npos) {
                    authority = u.substr(from);
                } else {
                    authority = u.substr(from, e - from);
                    rest = e;
                }
            }
        }

        if (rest != npos) {
            auto takeQuery = [&](size_t q) {
                size_t f = u.find('#', q);
                if (f != npos) {
                    m_rawQuery = u.substr(q + 1, f - q - 1);
                    m_rawFragment = u.substr(f + 1);
                } else {
                    m_rawQuery = u.substr(q + 1);
                }
            };
            char c = u[rest];
            if (c == '\\' || (c == '/' && follows(rest))) {
                size_t q = u.find_first_of("?#", rest);
                if (q != npos && follows(q)) {
                    m_rawPath = u.substr(rest, q - rest);
                    if (u[q] == '?')
                        takeQuery(q);
                    else
                        m_rawFragment = u.substr(q + 1);
                } else {
                    m_rawPath = u.substr(rest);
                }
            } else if (c == '?' && follows(rest)) {
                takeQuery(rest);
            } else if (c == '#' && follows(rest)) {
                m_rawFragment = u.substr(rest + 1);
            }
        }

        if (!scheme.empty()) {
            m_nProtocol = whichProtocol(scheme);
            m_nPort = defaultPort[m_nProtocol];
        } else {
            m_nProtocol = 0;
        }

        if (!authority.empty()) {
            size_t hostStart = 0;
            // The host follows the last "@": what comes before it is user information, even
            // when it holds more "@" signs.
            size_t at = authority.rfind('@');
            if (at != npos) {
                const std::string userInfo = authority.substr(0, at);
                size_t colon = userInfo.find(':');
                if (colon != npos) {
                    m_userName = decodeOnce(userInfo.substr(0, colon), "");
                    m_userPassword = decodeOnce(userInfo.substr(colon + 1), "");
                } else {
                    m_userName = decodeOnce(userInfo, "");
                }
                hostStart = at + 1;
            }
            size_t marker = npos;
            bool bracketed = false;
            size_t x = authority.find_first_of("#/:?[\\", hostStart);
            if (x != npos && authority[x] == '[' && x + 1 < authority.size()) {
                size_t close = authority.find(']', x + 1);
                if (close != npos) {
                    m_rawHost = authority.substr(x + 1, close - x - 1);
                    m_bIsIPv6 = true;
                    marker = authority.find_first_of("#/:?\\", close + 1);
                    bracketed = true;
                }
            }
            if (!bracketed) {
                x = authority.find_first_of("#/:?\\", hostStart);
                if (x != npos) {
                    m_rawHost = authority.substr(hostStart, x - hostStart);
                    marker = x;
                } else {
                    m_rawHost = authority.substr(hostStart);
                }
            }
            if (marker != npos && authority[marker] == ':') {
                size_t end = authority.find_first_of(kDelimiters, marker + 1);
                std::string text = authority.substr(marker + 1, end == npos ? npos : end - marker - 1);
                // A browser refuses a port that is not all digits or above 65535 rather than
                // connect elsewhere; an empty port, and port 0, keep the scheme's default.
                if (text.find_first_not_of("0123456789") != npos)
                    throw CUrlException(kParseFunction, "Invalid port in URL: " + MaskUrlPassword(m_rawUrl));
                const size_t digits = text.find_first_not_of('0');
                if (digits != npos && text.size() - digits > 5)
                    throw CUrlException(kParseFunction, "Invalid port in URL: " + MaskUrlPassword(m_rawUrl));
                const long value = digits == npos ? 0 : std::strtol(text.c_str() + digits, nullptr, 10);
                if (value > 65535)
                    throw CUrlException(kParseFunction, "Invalid port in URL: " + MaskUrlPassword(m_rawUrl));
                if (value >= 1)
                    m_nPort = static_cast<int32_t>(value);
            }
        }

        m_rawPath = decodeOnce(m_rawPath, "/?#\\%");
        m_rawQuery = decodeOnce(m_rawQuery, "#&;%");
        m_rawFragment = decodeOnce(m_rawFragment, "%");
        NormalizeHost();
        NormalizePath();
        NormalizeQueryString();
        CreateNormalizedUrl();
    } catch (const std::exception&) {
        throw CUrlException(kParseFunction, "Unhandle std::exception in URL: " + MaskUrlPassword(m_rawUrl));
    }
    if (m_normalizedUrl.empty())
        throw CUrlException(kParseFunction, "Invalid URL " + MaskUrlPassword(m_rawUrl));
}

void CNewUrlParser::DecodeURL()
{
    for (int pass = 0; pass < 3 && m_rawUrl.find('%') != std::string::npos; ++pass) {
        std::string out;
        out.reserve(m_rawUrl.size());
        for (size_t i = 0; i < m_rawUrl.size();) {
            if (m_rawUrl[i] != '%') {
                out += m_rawUrl[i++];
                continue;
            }
            std::string digits = m_rawUrl.substr(i + 1, 2);
            unsigned long value = std::strtoul(digits.c_str(), nullptr, 16);
            if (value >= 33 && value <= 126) {
                out += static_cast<char>(value);
            } else {
                out += '%';
                for (char c : digits)
                    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            }
            i += 3;
        }
        m_rawUrl.swap(out);
    }
}

void CNewUrlParser::NormalizeHost()
{
    m_bIsIP = false;
    if (m_rawHost.empty())
        return;
    if (m_bIsIPv6) {
        NormalizeIPV6();
        return;
    }
    m_host.clear();
    for (char c : decodeHost(m_rawHost)) {
        if (c != ' ')
            m_host += c;
    }
    // What a browser refuses in a host name is refused here too, so that no host is read
    // differently: controls, and the signs that end a host or stand for another part.
    for (char c : m_host) {
        const auto byte = static_cast<unsigned char>(c);
        if (forbiddenInDomain(c))
            throw CUrlException("CNewUrlParser::ValidateHost", "Invalid character");
        // Asked to validate, the host must be ASCII already.
        if (m_bValidateHost && byte >= 128)
            throw CUrlException("CNewUrlParser::ValidateHost", "Invalid character");
    }
    // The name a browser looks up is the domain's UTS #46 ASCII form, so "BÜCHER.de",
    // "bu\u0308cher.de" and "example\uFF0Ecom" are the hosts they resolve to; the mapping may
    // yield a sign that ends a host ("\uFF0F" is "/"), which is refused as typed.
    std::string ascii;
    if (!DomainToAscii(m_host, ascii))
        throw CUrlException("CNewUrlParser::NormalizeHost()", "Invalid Host name in URL: " + MaskUrlPassword(m_rawUrl));
    for (char c : ascii) {
        if (forbiddenInDomain(c))
            throw CUrlException("CNewUrlParser::ValidateHost", "Invalid character");
    }
    m_host.swap(ascii);
    if (!m_host.empty() && m_host.back() == '.')
        m_host.pop_back();
    if (m_host.empty())
        return;
    if (m_host[0] == '.')
        throw CUrlException("CNewUrlParser::NormalizeHost()", "Invalid URL (starts with '.')");
    if (m_host.find("..") != std::string::npos)
        throw CUrlException("CNewUrlParser::NormalizeHost()", "Invalid URL (containing '..')");
    // A host whose last label is a number is an IPv4 address in any of the forms browsers
    // accept (octal, hexadecimal, fewer parts), or no host at all.
    if (endsInNumber(m_host)) {
        std::string dotted;
        if (!parseIpv4(m_host, dotted))
            throw CUrlException("CNewUrlParser::NormalizeHost()", "Invalid IPv4 address in URL: " +
                                                                       MaskUrlPassword(m_rawUrl));
        m_host = dotted;
        m_bIsIP = true;
        return;
    }
    // Any other host is a name, to browsers and to libcurl alike, even one a looser number
    // reader would take for an address ("-2"): the filter must judge the host that is
    // connected to.
    toLowerAscii(m_host);
    if (m_host.empty())
        throw CUrlException("CNewUrlParser::NormalizeHost()", "Invalid Host name in URL: " + MaskUrlPassword(m_rawUrl));
}

void CNewUrlParser::NormalizeIPV6()
{
    // A bracketed host is an IPv6 address however it is spelt; "[::ffff:192.168.0.1]" and
    // "[::ffff:c0a8:1]" are one address and one key.
    std::string ip;
    if (!Ipv6LiteralToExpanded(m_rawHost, ip))
        throw CUrlException("CNewUrlParser::NormalizeIPV6()", "invalid ipv6");
    m_host = ip;
    m_bIsIP = true;
}

void CNewUrlParser::NormalizePath()
{
    if (m_rawPath.empty())
        return;
    m_path.clear();
    const std::string& raw = m_rawPath;
    const size_t n = raw.size();
    auto isSlash = [](char c) { return c == '/' || c == '\\'; };
    size_t i = 0;
    while (i < n) {
        auto c = static_cast<unsigned char>(raw[i]);
        if (c == ' ') {
            m_path += '+';
            ++i;
        } else if (needsEscape(c)) {
            appendEscaped(m_path, c);
            ++i;
        } else if (!isSlash(static_cast<char>(c))) {
            m_path += static_cast<char>(c);
            ++i;
        } else if (i + 1 >= n || isSlash(raw[i + 1])) {
            // A trailing slash is dropped; runs of slashes collapse.
            ++i;
        } else if (raw[i + 1] != '.') {
            m_path += '/';
            ++i;
        } else if (i + 2 >= n) {
            break;
        } else if (isSlash(raw[i + 2])) {
            i += 2;
        } else if (raw[i + 2] == '.' && (i + 3 >= n || isSlash(raw[i + 3]))) {
            size_t last = m_path.rfind('/');
            if (last == std::string::npos || last == 0)
                m_path.clear();
            else
                m_path.resize(last);
            i += 3;
        } else {
            m_path += static_cast<char>(c);
            ++i;
        }
    }
    // What follows a script's name is cut, so that "/index.php/extra/x" and "/index.php" are
    // one key; an extension only counts where it ends a segment, or "/a.phpx/b" would share
    // the verdict of "/a.php".
    for (const char* extension : {".php", ".html"}) {
        const size_t length = std::char_traits<char>::length(extension);
        for (size_t found = m_path.find(extension); found != std::string::npos;
             found = m_path.find(extension, found + 1)) {
            const size_t end = found + length;
            if (end == m_path.size() || m_path[end] == '/' || m_path[end] == '\\') {
                m_path.resize(end);
                break;
            }
        }
    }
    SetPathTokens();
}

void CNewUrlParser::SetPathTokens()
{
    m_nPathTokens = 0;
    for (char c : m_path) {
        if (c == '/')
            ++m_nPathTokens;
    }
}

void CNewUrlParser::NormalizeQueryString()
{
    if (m_rawQuery.empty())
        return;
    m_normalizedQuery.clear();
    for (char ch : m_rawQuery) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '&' || c == ';')
            m_normalizedQuery += '&';
        else if (needsEscape(c))
            appendEscaped(m_normalizedQuery, c);
        else
            m_normalizedQuery += ch;
    }
    SortQueryString();
}

void CNewUrlParser::SortQueryString()
{
    if (m_normalizedQuery.find('&') != std::string::npos) {
        std::set<std::string> parameters;
        size_t pos = 0;
        for (;;) {
            size_t amp = m_normalizedQuery.find('&', pos);
            if (amp == std::string::npos) {
                if (pos < m_normalizedQuery.size())
                    parameters.insert(m_normalizedQuery.substr(pos));
                break;
            }
            parameters.insert(m_normalizedQuery.substr(pos, amp - pos));
            pos = amp + 1;
        }
        std::string joined;
        for (const std::string& parameter : parameters) {
            if (&parameter != &*parameters.begin())
                joined += '&';
            joined += parameter;
        }
        m_normalizedQuery.swap(joined);
    }
    toLowerAscii(m_normalizedQuery);
}

void CNewUrlParser::CreateNormalizedUrl()
{
    if (m_nPort == 80)
        m_normalizedUrl = m_host + m_path;
    else
        m_normalizedUrl = m_host + ":" + std::to_string(m_nPort) + m_path;
    if (!m_normalizedQuery.empty())
        m_normalizedUrl += "?" + m_normalizedQuery;
    if (!m_rawFragment.empty())
        m_normalizedUrl += "#" + m_rawFragment;
}

std::string CNewUrlParser::DebugString() const
{
    return DRXSPrintf("IsIP:\t\t%d\nRawURL:\t%s\nNormalizeURL\t%s\nProtocol:     \t%s\nUser Name:    \t%s\nUser "
                      "Password: %s\nHost:         \t%s\nRaw Host:\t%s\nHost Tokens\t%d\nPort:         \t%d\nPATH:   "
                      "       %s\nRaw PATH\t%s\nPATH Tokens\t%d\nRaw Q Params: \t%s\nRaw Fragment:  %s\nNormalized Q "
                      "Params: %s\n",
                      m_bIsIP ? 1 : 0, MaskUrlPassword(m_rawUrl).c_str(), m_normalizedUrl.c_str(),
                      protocolStr[m_nProtocol], m_userName.c_str(), m_userPassword.empty() ? "" : kPasswordMask,
                      m_host.c_str(), m_rawHost.c_str(), m_nHostTokens, m_nPort, m_path.c_str(), m_rawPath.c_str(),
                      m_nPathTokens, m_rawQuery.c_str(), m_rawFragment.c_str(), m_normalizedQuery.c_str());
}

} // namespace drx
