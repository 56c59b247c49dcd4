#pragma once

// How lists are stored as one text, shared by the manager and the type validator.

#include <Poco/Types.h>

#include <string>
#include <vector>

namespace Tivor::Configuration {

// A decimal unsigned 64-bit number, surrounding blanks allowed; false on anything else,
// including values that do not fit in 64 bits.
bool tryParseUInt64(const std::string& text, Poco::UInt64& number);

// Split at StringListSeparator; empty elements dropped, elements not trimmed.
std::vector<std::string> splitStringList(const std::string& text);
// Split at every character of Uint64ListSeparator; elements trimmed, empty ones dropped.
// Elements that are no unsigned decimal number are skipped; the result says whether
// there were any.
bool splitUInt64List(const std::string& text, std::vector<Poco::UInt64>& numbers);

// Stored forms: elements joined by "\n"; compact JSON array text ("[80,8080]").
std::string joinStringList(const std::vector<std::string>& list);
std::string joinUInt64List(const std::vector<Poco::UInt64>& list);

} // namespace Tivor::Configuration
