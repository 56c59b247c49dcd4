#pragma once

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <string>

namespace hx::test {

// The digest a client sends with a pushed signature file: MD5, lower-case hex.
inline std::string md5Hex(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

} // namespace hx::test
