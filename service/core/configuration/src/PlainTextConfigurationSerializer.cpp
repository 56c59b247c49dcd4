/*
 * Keeps the configuration as unenciphered text; a failed read reaches the caller before parsing
 * touches the tree.
 */
#include "Tivor/Configuration/PlainTextConfigurationSerializer.h"

namespace Tivor::Configuration {

void PlainTextConfigurationSerializer::load(ConfigurationTree& tree, const std::string& path)
{
    parseInto(tree, readWhole(path));
}

void PlainTextConfigurationSerializer::save(const ConfigurationTree& tree, const std::string& path)
{
    writeWhole(path, render(tree));
}

} // namespace Tivor::Configuration
