#pragma once

#include <Poco/DateTime.h>

#include <string>

namespace Tivor::QuarantineArchive {

// The archive layout: one ZIP entry named like the file (a name a ZIP reader would take for
// a path escaped, see zipEntryName), deflated at the highest level,
// whose content is the file enciphered with AES-256-CBC under a key derived from the pass
// phrase and salt (2000 MD5 rounds), so archives written by any build stay readable.
std::string encipher(const std::string& plain, const std::string& passphrase, const std::string& salt);
std::string decipher(const std::string& cipherText, const std::string& passphrase, const std::string& salt);

// The ZIP bytes holding the one entry.
std::string pack(const std::string& entryName, const std::string& content, const Poco::DateTime& modified);
// The content of the entry of that name; throws Poco::Exception when the archive lacks it.
std::string unpack(const std::string& zipBytes, const std::string& entryName);

} // namespace Tivor::QuarantineArchive
