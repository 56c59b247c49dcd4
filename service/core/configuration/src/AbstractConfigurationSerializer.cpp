/*
 * Supplies the shared steps between a configuration tree and a file: tree to JSON text and back,
 * and whole files to bytes and back. Text and file access are kept apart, so a serializer can
 * transform the bytes in between. Failures leave here as exceptions, not as return values.
 */
#include "Tivor/Configuration/AbstractConfigurationSerializer.h"

#include "Tivor/Base/AtomicFile.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <fstream>
#include <sstream>

namespace Tivor::Configuration {

std::string AbstractConfigurationSerializer::render(const ConfigurationTree& tree)
{
    return tree.text(2);
}

void AbstractConfigurationSerializer::parseInto(ConfigurationTree& tree, const std::string& text)
{
    // The configuration library silently ignores a document that is no object, which
    // would let a damaged file pass as loaded and be rewritten from an empty tree.
    Poco::JSON::Parser parser;
    const Poco::Dynamic::Var document = parser.parse(text);
    if (document.type() != typeid(Poco::JSON::Object::Ptr))
        throw Poco::DataFormatException("the document is not a JSON object");
    // Reached only after parsing and the type check, so broken text or an array such as "[1]"
    // leaves the tree untouched.
    tree.assign(*document.extract<Poco::JSON::Object::Ptr>());
}

std::string AbstractConfigurationSerializer::readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Poco::FileNotFoundException(path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw Poco::ReadFileException(path);
    return bytes.str();
}

void AbstractConfigurationSerializer::writeWhole(const std::string& path, const std::string& bytes)
{
    try {
        if (path.empty())
            throw Poco::FileException("empty path");
        writeFileAtomically(path, bytes, 0600);
    } catch (const Poco::Exception&) {
        // Any Poco failure, the empty path above included, becomes this one exception type.
        throw Poco::IOException("Unable to write config to the file, check paths and permissions");
    }
}

} // namespace Tivor::Configuration
