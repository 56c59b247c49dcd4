#pragma once

#include <Poco/JSON/Object.h>
#include <Poco/Util/JSONConfiguration.h>

#include <map>
#include <mutex>
#include <string>

namespace Tivor::Configuration {

// The configuration tree: Poco's JSON configuration over a root object this class keeps hold
// of, so that the tree can be written out without Poco's stringifier. That one streams the
// text a character at a time and was most of the cost of every configuration write; text()
// appends to one string and gives the same bytes.
//
// Every write of the file follows a change of one key, so text() keeps the text of each
// second-level member ("default.engine") and makes again only those that a change touched:
// every change goes through the setters below, which forget the member on the key's path.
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

    // The raw text at the path, without taking the library's lock (readers hold the manager's)
    // and without an exception when nothing is there; false then.
    bool lookup(const std::string& key, std::string& value) const { return getRaw(key, value); }

    void setInt(const std::string& key, int value) override;
    void setBool(const std::string& key, bool value) override;
    void setDouble(const std::string& key, double value) override;
    void setString(const std::string& key, const std::string& value) override;
    void removeRaw(const std::string& key) override;

protected:
    // Where every read ends up.
    bool getRaw(const std::string& key, std::string& value) const override;
    // Where AbstractConfiguration's other setters end up.
    void setRaw(const std::string& key, const std::string& value) override;

private:
    using JSONConfiguration::load;
    using JSONConfiguration::loadEmpty;

    // The indent of the fragments kept: the one of the configuration files.
    static constexpr unsigned int FragmentIndent = 2;

    explicit ConfigurationTree(const Poco::JSON::Object::Ptr& root);
    // Drops the kept text of the second-level member on the key's path (all of it for an
    // empty key, a top-level key or one with array indexes).
    void forget(const std::string& key);

    Poco::JSON::Object::Ptr _root;
    mutable std::mutex _fragmentsMutex;
    // Top-level name → second-level name → its value's text.
    mutable std::map<std::string, std::map<std::string, std::string>> _fragments;
};

} // namespace Tivor::Configuration
