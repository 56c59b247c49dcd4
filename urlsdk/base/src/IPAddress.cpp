/*
 * Converts IP addresses between binary and text and brings different spellings to one fixed form.
 * NormalizeIP tries strict dotted decimal, then IPv6, then the short forms known to inet_aton and
 * at last a decimal integer, and rewrites the text for the first that fits. NormalizeIPv6 only
 * counts and pads groups without checking their digits, so NormalizeIP calls it after the system
 * parser has accepted the text. Nothing is shared between calls; callers supply the output
 * buffers.
 */
#include "drx/Format.h"
#include "drx/Socket.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace drx {

char* inet_ntoa(in_addr address, char* buffer)
{
    // s_addr is in network byte order, so its bytes in memory are already in printing order on any
    // machine.
    const auto* b = reinterpret_cast<const unsigned char*>(&address.s_addr);
    // The caller's buffer must have room for 18 bytes, the limit given here.
    std::snprintf(buffer, 18, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return buffer;
}

char* inet_ntoa(unsigned int address, char* buffer)
{
    in_addr in{};
    in.s_addr = address;
    return inet_ntoa(in, buffer);
}

const char* drx_inet_ntop(int family, const void* address, char* buffer, unsigned long size)
{
    if (family != AF_INET && family != AF_INET6)
        return nullptr;
    return ::inet_ntop(family, address, buffer, static_cast<socklen_t>(size));
}

namespace {

// Exactly four decimal parts of 0 to 255; leading zeros are read as decimal.
bool parseDottedDecimal(const char* text, unsigned char out[4])
{
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*text != '.')
                return false;
            ++text;
        }
        if (!std::isdigit(static_cast<unsigned char>(*text)))
            return false;
        unsigned value = 0;
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*text))) {
            value = value * 10 + static_cast<unsigned>(*text - '0');
            // Leading zeros may make a part longer than three digits, so "0001" is 1. Stopping a
            // long run once it exceeds 255 also keeps value from overflowing.
            if (++digits > 3 && value > 255)
                return false;
            ++text;
        }
        if (value > 255)
            return false;
        out[part] = static_cast<unsigned char>(value);
    }
    return *text == '\0';
}

// A decimal integer with optional blanks around it and an optional "-".
bool parseDecimalInteger(const std::string& text, uint32_t& value)
{
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    size_t digitsStart = pos;
    uint64_t number = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        number = number * 10 + static_cast<uint64_t>(text[pos] - '0');
        // Checked after each digit, so the 64-bit number cannot overflow however long the text is.
        if (number > 0xFFFFFFFFull)
            return false;
        ++pos;
    }
    if (pos == digitsStart)
        return false;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    if (pos != text.size())
        return false;
    // A negative number wraps modulo 2^32, so -1 becomes 0xFFFFFFFF.
    value = static_cast<uint32_t>(negative ? (0 - number) : number);
    return true;
}

std::vector<std::string> splitGroups(const std::string& text)
{
    std::vector<std::string> groups;
    // An empty side of "::" must count as no groups. Otherwise "::1" would gain an empty group on
    // the left.
    if (text.empty())
        return groups;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        groups.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return groups;
        start = colon + 1;
    }
}

} // namespace

int drx_inet_pton(int family, const char* text, void* address)
{
    if (family == AF_INET) {
        unsigned char bytes[4];
        // IPv4 does not go to the system parser, so that leading zeros are accepted and read as
        // decimal: "010" is 10.
        if (!parseDottedDecimal(text, bytes))
            return 0;
        std::memcpy(address, bytes, 4);
        return 1;
    }
    if (family == AF_INET6)
        return ::inet_pton(AF_INET6, text, address);
    errno = EAFNOSUPPORT;
    return -1;
}

bool NormalizeIPv6(std::string& text)
{
    size_t gap = text.find("::");
    std::vector<std::string> left, right;
    if (gap == std::string::npos) {
        left = splitGroups(text);
    } else {
        left = splitGroups(text.substr(0, gap));
        right = splitGroups(text.substr(gap + 2));
    }
    size_t present = left.size() + right.size();
    std::vector<std::string> groups = left;
    // "::" stands for as many zero groups as are missing: "1::2" has 2 and gets 6 more between
    // them. With 8 groups present nothing is inserted.
    if (gap != std::string::npos && present < 8)
        groups.insert(groups.end(), 8 - present, "0000");
    groups.insert(groups.end(), right.begin(), right.end());
    if (groups.size() != 8)
        return false;
    for (std::string& group : groups) {
        // This must come before the padding, where 4 - size would underflow for a longer group.
        if (group.size() > 4)
            return false;
        group.insert(0, 4 - group.size(), '0');
    }
    text = DRXSPrintf("%s:%s:%s:%s:%s:%s:%s:%s", groups[0].c_str(), groups[1].c_str(), groups[2].c_str(),
                      groups[3].c_str(), groups[4].c_str(), groups[5].c_str(), groups[6].c_str(),
                      groups[7].c_str());
    return true;
}

bool NormalizeIP(std::string& text)
{
    unsigned char v4[4];
    if (drx_inet_pton(AF_INET, text.c_str(), v4) == 1) {
        char out[INET_ADDRSTRLEN];
        text = drx_inet_ntop(AF_INET, v4, out, sizeof out);
        return true;
    }
    unsigned char v6[16];
    if (drx_inet_pton(AF_INET6, text.c_str(), v6) == 1) {
        size_t lastColon = text.rfind(':');
        if (lastColon != std::string::npos && text.find('.', lastColon) != std::string::npos) {
            text = text.substr(lastColon + 1);
            return NormalizeIP(text);
        }
        char out[INET6_ADDRSTRLEN];
        if (drx_inet_ntop(AF_INET6, v6, out, sizeof out) == nullptr)
            return false;
        text = out;
        return NormalizeIPv6(text);
    }
    uint32_t hostOrder = 0;
    in_addr classic{};
    // inet_aton knows short, octal and hexadecimal forms, such as "1.2" for 1.0.0.2. It may ignore
    // what follows white space, so texts containing any go to the integer parser, which checks the
    // whole text.
    if (::inet_aton(text.c_str(), &classic) != 0 && text.find_first_of(" \t\r\n\f\v") == std::string::npos) {
        hostOrder = ntohl(classic.s_addr);
    } else if (!parseDecimalInteger(text, hostOrder)) {
        return false;
    }
    // Both branches leave the value in host order, so shifting yields the highest byte first:
    // 2130706433 is 0x7F000001 and prints as 127.0.0.1.
    text = DRXSPrintf("%d.%d.%d.%d", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF, (hostOrder >> 8) & 0xFF,
                      hostOrder & 0xFF);
    return true;
}

} // namespace drx
