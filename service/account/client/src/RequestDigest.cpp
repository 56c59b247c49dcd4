/*
 * Computes the keyed digest text that goes out with a request's arguments, and the UTC timestamp
 * that is mixed into it.
 */
#include "Tivor/Account/RequestDigest.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/Timestamp.h>

namespace Tivor::ZaZodizoz {

std::string requestDigest(
    const std::map<std::string, std::string>& arguments, const std::string& time, const std::string& secret)
{
    std::string text = "1\n" + time + "\n";
    // The map iterates by name: Email "a" and Password "b" at time T give "1\nT\na/b/\n", followed
    // by the secret.
    for (const auto& [name, value] : arguments) {
        if (name != "Digest") {
            text += value + "/";
        }
    }
    text += "\n" + secret;
    Poco::MD5Engine inner;
    inner.update(text);
    const Poco::DigestEngine::Digest first = inner.digest();
    Poco::MD5Engine outer;
    // The second MD5 takes the raw digest bytes, not their hex form.
    outer.update(first.data(), static_cast<unsigned>(first.size()));
    return "1:" + time + ":" + Poco::DigestEngine::digestToHex(outer.digest());
}

std::string digestTime()
{
    return Poco::DateTimeFormatter::format(Poco::Timestamp(), "%Y%m%d%H%M%S");
}

} // namespace Tivor::ZaZodizoz
