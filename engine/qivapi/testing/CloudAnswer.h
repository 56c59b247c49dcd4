// Answers of the extended-query service as the tests serve them: enciphered over
// their whole 8-byte blocks with openssl's Blowfish (ECB, no padding) under the
// test's key, the 1 to 7 bytes of the tail left as they are.
#pragma once

#include <string>

namespace Tivor::QivapiTest {

inline constexpr char kTestBlowfishKey[] = "00112233445566778899aabbccddeeff";
inline constexpr char kOtherBlowfishKey[] = "ffeeddccbbaa99887766554433221100";

// The enciphered bytes; scratch is a folder for openssl's files. Empty when
// openssl fails.
std::string encipherAnswer(const std::string& plain, const std::string& scratch,
                           const std::string& key = kTestBlowfishKey);
// The secrets file that gives the crypto module the test's key, under a data folder.
void writeTestSecrets(const std::string& dataFolder);
// An XML answer naming identifiers: pairs of identifier and name.
std::string iexmAnswerXml(const std::initializer_list<std::pair<unsigned, std::string>>& names);

} // namespace Tivor::QivapiTest
