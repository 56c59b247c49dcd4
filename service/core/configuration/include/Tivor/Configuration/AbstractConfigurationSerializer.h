#pragma once

#include "Tivor/Configuration/ConfigurationTree.h"

#include <string>

namespace Tivor::Configuration {

// Turns the configuration tree into a file and back. Failures are Poco exceptions:
// a document that cannot be read, deciphered or parsed, or whose top-level value is not
// a JSON object, fails to load and leaves the tree as it was; a file that cannot be
// written throws Poco::IOException "Unable to write config to the file, check paths and
// permissions". Files are replaced atomically with mode 0600.
class AbstractConfigurationSerializer {
public:
    virtual ~AbstractConfigurationSerializer() = default;

    virtual void load(ConfigurationTree& tree, const std::string& path) = 0;
    virtual void save(const ConfigurationTree& tree, const std::string& path) = 0;

    // The tree as JSON text, indented 2 spaces: what the plain serializer writes.
    static std::string render(const ConfigurationTree& tree);

protected:
    // Parses text into the tree; throws Poco::DataFormatException when it is no JSON object.
    static void parseInto(ConfigurationTree& tree, const std::string& text);
    // The whole file; throws Poco::FileException when it cannot be read.
    static std::string readWhole(const std::string& path);
    // Atomic replacement; every failure becomes the one I/O error of the serializers.
    static void writeWhole(const std::string& path, const std::string& bytes);
};

} // namespace Tivor::Configuration
