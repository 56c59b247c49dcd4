#pragma once

#include <map>
#include <string>

namespace Tivor::ZaZodizoz {

// The "Digest" argument of an account web-service call: "1:" + time + ":" + the hex MD5 of
// the MD5 of "1\n" + time + "\n" + every other argument's value and "/" in ascending name
// order + "\n" + secret. The service recomputes it with the shared secret.
std::string requestDigest(
    const std::map<std::string, std::string>& arguments, const std::string& time, const std::string& secret);

// The current UTC time as the digest wants it ("%Y%m%d%H%M%S").
std::string digestTime();

} // namespace Tivor::ZaZodizoz
