#pragma once

#include <hx/test/Installation.h>

#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <sstream>
#include <string>

namespace hx::test {

// Sets one entry of the installation's secrets file (a publisher key the test trusts), as
// provisioning leaves the file: root's, 0600.
inline void setSecret(const Installation& installation, const std::string& name, const std::string& value)
{
    const std::string secrets = installation.path("etc/hx_secrets.json");
    auto json = Poco::JSON::Parser().parse(readFile(secrets)).extract<Poco::JSON::Object::Ptr>();
    json->set(name, value);
    std::ostringstream text;
    Poco::JSON::Stringifier::stringify(json, text);
    writeFile(secrets, text.str(), 0600);
}

} // namespace hx::test
