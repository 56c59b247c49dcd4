#include "drx/UrlHost.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <cstdlib>
#include <cstring>

namespace drx {

namespace {

bool isAscii(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 128)
            return false;
    }
    return true;
}

void lowerAscii(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

bool startsWithAceMark(const std::string& label)
{
    return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
           label[2] == '-' && label[3] == '-';
}

// The length of a label separator at `at`: the full stop, or one of the three that UTS #46
// maps to it (ideographic, full-width and half-width ideographic full stops); 0 when none.
size_t separatorAt(const std::string& text, size_t at)
{
    if (text[at] == '.')
        return 1;
    static const char* const kMapped[] = {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};
    for (const char* dot : kMapped) {
        if (text.compare(at, 3, dot) == 0)
            return 3;
    }
    return 0;
}

// One label through UTS #46. An ASCII label that carries no "xn--" mark only has its case
// folded: the standard asks for no hyphen checks there, which IDNA2008 libraries make (a
// browser reaches "ab--cd.example" and "-x.example", and so must the filter).
bool labelToAscii(const std::string& label, std::string& out)
{
    if (label.empty()) {
        out.clear();
        return true;
    }
    if (isAscii(label) && !startsWithAceMark(label)) {
        out = label;
        lowerAscii(out);
        return true;
    }
    char* converted = nullptr;
    const int result = idn2_to_ascii_8z(label.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (result != IDN2_OK || converted == nullptr) {
        std::free(converted);
        return false;
    }
    out = converted;
    std::free(converted);
    // A decoded "xn--" label must name a label of its own kind: libidn2 hands an ASCII
    // label back as written, in any case.
    lowerAscii(out);
    return true;
}

} // namespace

bool DomainToAscii(const std::string& domain, std::string& ascii)
{
    std::string out;
    out.reserve(domain.size());
    size_t start = 0;
    for (size_t i = 0;; ) {
        const size_t dot = i < domain.size() ? separatorAt(domain, i) : 0;
        if (i < domain.size() && dot == 0) {
            ++i;
            continue;
        }
        std::string label;
        if (!labelToAscii(domain.substr(start, i - start), label))
            return false;
        out += label;
        if (i >= domain.size())
            break;
        out += '.';
        i += dot;
        start = i;
    }
    ascii.swap(out);
    return true;
}

bool Ipv6LiteralToExpanded(const std::string& literal, std::string& expanded)
{
    // The system reader takes the forms browsers take: "::" for any run of zero groups, hex
    // in either case, a dotted IPv4 address of four decimal parts without leading zeros in
    // the last 32 bits; no zone, no blanks.
    unsigned char bytes[16];
    if (literal.find('\0') != std::string::npos || ::inet_pton(AF_INET6, literal.c_str(), bytes) != 1)
        return false;
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(8 * 5);
    for (int i = 0; i < 16; ++i) {
        if (i > 0 && i % 2 == 0)
            text += ':';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    expanded.swap(text);
    return true;
}

} // namespace drx
