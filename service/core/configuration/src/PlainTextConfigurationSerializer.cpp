#include "Tivor/Configuration/PlainTextConfigurationSerializer.h"

namespace Tivor::Configuration {

void PlainTextConfigurationSerializer::load(Poco::Util::JSONConfiguration& tree, const std::string& path)
{
    parseInto(tree, readWhole(path));
}

void PlainTextConfigurationSerializer::save(const Poco::Util::JSONConfiguration& tree, const std::string& path)
{
    writeWhole(path, render(tree));
}

} // namespace Tivor::Configuration
