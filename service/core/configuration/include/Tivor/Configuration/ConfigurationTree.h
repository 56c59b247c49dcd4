#pragma once

#include <Poco/JSON/Object.h>
#include <Poco/Util/JSONConfiguration.h>

#include <string>

namespace Tivor::Configuration {

// The configuration tree: Poco's JSON configuration over a root object this class keeps hold
// of, so that the tree can be written out without Poco's stringifier. That one streams the
// text a character at a time and was most of the cost of every configuration write; text()
// appends to one string and gives the same bytes.
//
// Content is replaced only through assign(): Poco's load() would swap the root underneath.
class ConfigurationTree : public Poco::Util::JSONConfiguration {
public:
    ConfigurationTree();

    // Replaces the whole content with the document's top-level entries (shared, not copied).
    void assign(const Poco::JSON::Object& document);

    // The tree as JSON text, `indent` spaces a level: byte for byte what
    // JSONConfiguration::save writes.
    std::string text(unsigned int indent = 2) const;

private:
    using JSONConfiguration::load;
    using JSONConfiguration::loadEmpty;

    explicit ConfigurationTree(const Poco::JSON::Object::Ptr& root);

    Poco::JSON::Object::Ptr _root;
};

} // namespace Tivor::Configuration
