#pragma once

// The host of a URL read as browsers read it: a domain is mapped to its ASCII form by UTS #46
// (non-transitional, so "faß" stays itself; full-width forms and ideographic full stops become
// their ASCII twins; case is folded beyond ASCII; the text is put in NFC), and a bracketed
// literal is an IPv6 address in any spelling browsers accept, the embedded-IPv4 one included.
// A filter that keys its verdicts by another host than the one connected to is bypassed by
// whoever types the host differently.

#include <string>

namespace drx {

// The ASCII form of a percent-decoded domain, labels lower-cased and internationalised labels
// in their "xn--" form; false when UTS #46 refuses the domain (invalid UTF-8, a disallowed
// code point, a label that is not valid Punycode). Empty labels are kept as they are.
bool DomainToAscii(const std::string& domain, std::string& ascii);

// The bracket-less text of an IPv6 literal written as eight groups of four lower-case
// hexadecimal digits; false when it is no IPv6 address.
bool Ipv6LiteralToExpanded(const std::string& literal, std::string& expanded);

} // namespace drx
